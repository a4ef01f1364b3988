// The delay's display. Its upper area shows the echo pattern on a time axis:
// the direct sound as a bar at time 0 and each repeat as a bar as tall as its
// level in dB, its colour drifting to blue as the loop filter darkens it. Its
// lower area shows the loop filter's response after one and after three
// passes. Three handles drag: the echo point (time left-right, feedback
// up-down; absent while the time is tempo-synced) and the loop filter's low-
// and high-cut points (left-right). It publishes ParamEdits only.
#pragma once

#include <chrono>
#include <cstddef>
#include <vector>

#include "core/event.h"
#include "core/mouse.h"
#include "effects/delay.h"
#include "param_edit.h"
#include "render/renderer.h"
#include "theme.h"
#include "widget/widget.h"
#include "widgets/display_widget.h"
#include "widgets/handle_drag.h"
#include "widgets/widget_input.h"
#include "widgets/widget_reaction.h"

namespace trellis {

inline constexpr std::size_t DELAY_MAX_REPEATS = 63;
inline constexpr Color DELAY_DARK_BLUE = Color::rgb8(106, 157, 234);

// What the delay panel hands the display on every view.
struct DelayTapsConfig {
    FloatParam* time_param = nullptr;  // none while the time is tempo-synced
    FloatParam* feedback_param = nullptr;
    FloatParam* low_cut_param = nullptr;
    FloatParam* high_cut_param = nullptr;
    Color colour = ACCENT;
    float time = 0.0f;      // seconds, as the effect runs with it
    float feedback = 0.0f;  // as the effect runs with it
};

// Where everything sits, from the widget's bounds.
struct DelayTapsLayout {
    float px = 0, py = 0, pw = 1, ph = 1;  // the plot, 8 px inside the bounds
    float c = 0;                           // height of the echo area, from py
    float d = 0;                           // top of the filter area
    float e = 1;                           // height of the filter area
    float span = 0.6f;                     // seconds across the time axis
};

[[nodiscard]] DelayTapsLayout delay_taps_layout(const DelayTapsConfig& config,
                                                const toolkit::Rectangle& bounds);
// A linear level on the echo area's axis: 0 at -48 dB, 1 at 0 dB, clamped.
[[nodiscard]] float delay_level_z(float level);
// Top of a bar of axis level z.
[[nodiscard]] float delay_bar_top(const DelayTapsLayout& l, float z);
// The filter area's y of a gain in dB after a number of passes.
[[nodiscard]] float delay_response_y(const DelayTapsLayout& l, float gain_db, int passes);
// How far the loop filter darkens the repeats: 0.12 wide open, more when narrow.
[[nodiscard]] float delay_tone(float low_cut_hz, float high_cut_hz);

struct DelayRepeat {
    float x = 0.0f;
    float top = 0.0f;
    float z = 0.0f;
};
// The repeats drawn: on the time axis, above -48 dB, at most 63.
[[nodiscard]] std::vector<DelayRepeat> delay_repeats(const DelayTapsConfig& config,
                                                     const DelayTapsLayout& l);

// The handle points in handle order: the echo point (when not synced), the
// low-cut point, the high-cut point; each kept inside the plot.
[[nodiscard]] std::vector<toolkit::Point> delay_tap_points(const DelayTapsConfig& config,
                                                           const DelayTapsLayout& l);
// The filter-area curve: one point per whole pixel of width.
[[nodiscard]] std::vector<toolkit::Point> feedback_filter_points(const DelayTapsLayout& l,
                                                                 tessel::FeedbackCoeffs coeffs,
                                                                 int passes);

struct DelayTapsState {
    HandleDrag drag;
};

struct DelayTapsInput {
    toolkit::Rectangle bounds;
    toolkit::mouse::Cursor cursor;
    std::chrono::steady_clock::time_point now;
};

WidgetReaction delay_taps_on_event(DelayTapsState& state, const DelayTapsConfig& config,
                                   const DelayTapsInput& input, const toolkit::Event& event,
                                   EditList& out);

void draw_delay_taps(toolkit::Painter& p, const DelayTapsState& state,
                     const DelayTapsConfig& config, const toolkit::Rectangle& bounds);

struct DelayTapsTraits {
    using State = DelayTapsState;
    using Config = DelayTapsConfig;
    using Input = DelayTapsInput;
    static WidgetReaction on_event(State& s, const Config& c, const Input& in,
                                   const toolkit::Event& e, EditList& out) {
        return delay_taps_on_event(s, c, in, e, out);
    }
    static void draw(toolkit::Renderer& r, State& s, const Config& c,
                     const toolkit::Rectangle& bounds) {
        draw_delay_taps(r.painter(), s, c, bounds);
    }
    static const HandleDrag& drag(const State& s) { return s.drag; }
};

using DelayTaps = DisplayWidget<DelayTapsTraits>;

}  // namespace trellis
