// The filter effect's display: the magnitude response of the effect's filter
// for its mode, cutoff and resonance over 20 Hz..20 kHz (log axis) and +12..-48 dB,
// with one handle at the cutoff. Left-right sets the cutoff; up-down moves the
// resonance relative to where the press happened (160 px for its whole range).
// A handle whose level lies off the plot (a notch, or a strong resonance) is
// drawn and grabbed at the plot's edge so it always stays reachable. It
// publishes ParamEdits only.
#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

#include "core/event.h"
#include "core/mouse.h"
#include "param_edit.h"
#include "render/renderer.h"
#include "theme.h"
#include "widget/widget.h"
#include "widgets/display_widget.h"
#include "widgets/handle_drag.h"
#include "widgets/param_binding.h"
#include "widgets/widget_input.h"
#include "widgets/widget_reaction.h"

namespace trellis {

inline constexpr float FILTER_GRAPH_TOP_DB = 12.0f;       // the plot's top
inline constexpr float FILTER_GRAPH_RANGE_DB = 60.0f;     // top to bottom (-48 dB)
inline constexpr float FILTER_RESONANCE_TRAVEL = 160.0f;  // px of upward drag for the whole range

// What the filter panel hands the display on every view.
struct FilterGraphConfig {
    FloatParam* cutoff_param = nullptr;
    FloatParam* resonance_param = nullptr;
    Color colour = ACCENT;
    float cutoff = 1000.0f;  // Hz, as the effect runs with it (modulation included)
    float resonance = 0.0f;  // 0..1, as the effect runs with it
    std::uint8_t mode = 0;   // FilterMode index; anything beyond notch reads as low-pass
};

// The plot: the bounds inset by 8 on every side, at least 1 x 1.
[[nodiscard]] toolkit::Rectangle filter_graph_plot(const toolkit::Rectangle& bounds);

// The level in dB of the effect's own filter response at hz (at 48 kHz),
// floored at -180 dB; a mode beyond notch reads as low-pass.
[[nodiscard]] float filter_graph_level_db(std::uint8_t mode, float cutoff, float resonance,
                                          float hz);
// The y of a level in dB, not limited to the plot.
[[nodiscard]] float filter_graph_level_y(const toolkit::Rectangle& plot, float db);

// Where the cutoff and its level put the handle, possibly off the plot.
[[nodiscard]] toolkit::Point filter_handle_target(const FilterGraphConfig& config,
                                                  const toolkit::Rectangle& plot);
// Where the handle is drawn and grabbed: the target held inside the plot.
[[nodiscard]] toolkit::Point filter_handle_point(const FilterGraphConfig& config,
                                                 const toolkit::Rectangle& plot);
// One curve point per whole pixel column of the plot (at least one), each
// held inside the plot.
[[nodiscard]] std::vector<toolkit::Point> filter_curve_points(const FilterGraphConfig& config,
                                                              const toolkit::Rectangle& plot);

struct FilterGraphState {
    HandleDrag drag;
    float anchor_y = 0.0f;          // pointer y at the press
    float anchor_resonance = 0.0f;  // the resonance's normalized value at the press
};

struct FilterGraphInput {
    toolkit::Rectangle bounds;
    toolkit::mouse::Cursor cursor;
    std::chrono::steady_clock::time_point now;
};

// The display's behaviour: one event in, edits appended to `out`.
WidgetReaction filter_graph_on_event(FilterGraphState& state, const FilterGraphConfig& config,
                                     const FilterGraphInput& input, const toolkit::Event& event,
                                     EditList& out);

void draw_filter_graph(toolkit::Painter& p, const FilterGraphState& state,
                       const FilterGraphConfig& config, const toolkit::Rectangle& bounds);

struct FilterGraphTraits {
    using State = FilterGraphState;
    using Config = FilterGraphConfig;
    using Input = FilterGraphInput;
    static WidgetReaction on_event(State& s, const Config& c, const Input& in,
                                   const toolkit::Event& e, EditList& out) {
        return filter_graph_on_event(s, c, in, e, out);
    }
    static void draw(toolkit::Renderer& r, State& s, const Config& c,
                     const toolkit::Rectangle& bounds) {
        draw_filter_graph(r.painter(), s, c, bounds);
    }
    static const HandleDrag& drag(const State& s) { return s.drag; }
};

using FilterGraph = DisplayWidget<FilterGraphTraits>;

}  // namespace trellis
