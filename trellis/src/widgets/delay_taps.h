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

class DelayTaps final : public toolkit::Widget<ParamEdit> {
  public:
    explicit DelayTaps(DelayTapsConfig config) : config_(config) {}

    DelayTaps&& width(toolkit::Length w) && {
        width_ = w;
        return std::move(*this);
    }
    DelayTaps&& height(toolkit::Length h) && {
        height_ = h;
        return std::move(*this);
    }
    DelayTaps&& clock(WidgetClock clock) && {
        clock_ = std::move(clock);
        return std::move(*this);
    }

    toolkit::LengthSize size() const override { return {width_, height_}; }
    toolkit::Node layout(toolkit::Tree& tree, const toolkit::Renderer& renderer,
                         const toolkit::Limits& limits) override;
    void draw(toolkit::Tree& tree, toolkit::Renderer& renderer, const toolkit::DrawStyle& style,
              toolkit::Layout layout, toolkit::Cursor cursor,
              const toolkit::Rectangle& viewport) override;
    toolkit::Tag tag() const override { return toolkit::Tag::of<DelayTapsState>(); }
    std::unique_ptr<toolkit::State> state() const override {
        return toolkit::make_state<DelayTapsState>();
    }
    toolkit::Status on_event(toolkit::Tree& tree, const toolkit::Event& event,
                             toolkit::Layout layout, toolkit::Cursor cursor,
                             toolkit::Renderer& renderer, toolkit::Clipboard& clipboard,
                             toolkit::Shell<ParamEdit>& shell,
                             const toolkit::Rectangle& viewport) override;
    toolkit::mouse::Interaction mouse_interaction(const toolkit::Tree& tree, toolkit::Layout layout,
                                                  toolkit::Cursor cursor,
                                                  const toolkit::Rectangle& viewport,
                                                  const toolkit::Renderer& renderer) const override;

  private:
    DelayTapsConfig config_;
    toolkit::Length width_ = toolkit::Length::fill();
    toolkit::Length height_ = toolkit::Length::fill();
    WidgetClock clock_ = steady_widget_clock();
};

}  // namespace trellis
