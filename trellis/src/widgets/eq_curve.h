// The equaliser's display: the magnitude response of the five bands over
// 20 Hz..20 kHz (log axis) and +-24 dB, computed by the effect's own response
// function at 48 kHz, and one round point per band that the user drags: left
// and right set the band's frequency, up and down its gain. Bands in order:
// 0 low cut, 1 low shelf, 2 mid peak, 3 high shelf, 4 high cut; the cuts have
// no gain and sit on the 0 dB line. It publishes ParamEdits only.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <optional>
#include <vector>

#include "core/event.h"
#include "core/mouse.h"
#include "effects/eq.h"
#include "param_edit.h"
#include "params/fx.h"
#include "render/renderer.h"
#include "theme.h"
#include "widget/widget.h"
#include "widgets/display_widget.h"
#include "widgets/handle_drag.h"
#include "widgets/widget_input.h"
#include "widgets/widget_reaction.h"

namespace trellis {

inline constexpr std::size_t EQ_BAND_COUNT = 5;
inline constexpr float EQ_RANGE_DB = 24.0f;  // the plot's top; its bottom is the negative
inline constexpr float EQ_RESPONSE_RATE = 48000.0f;

// The plot: the bounds inset by 8 on every side, at least 1 x 1.
[[nodiscard]] toolkit::Rectangle eq_plot_rect(const toolkit::Rectangle& bounds);
// Frequency to x fraction (0 at 20 Hz, 1 at 20 kHz, clamped) and back.
[[nodiscard]] float eq_freq_x(float hz);
[[nodiscard]] float eq_x_freq(float t);
// Gain to y fraction (0 at +24 dB, 1 at -24 dB, clamped) and back.
[[nodiscard]] float eq_gain_y(float db);
[[nodiscard]] float eq_y_gain(float t);

// The parameters a band's point edits; gain is null for the two cuts.
struct EqBandParams {
    FloatParam* freq = nullptr;
    FloatParam* gain = nullptr;
};
[[nodiscard]] EqBandParams eq_band_params(tessel::FxEqParams& params, std::size_t band);

// The nine values the response function takes, read from the parameters.
[[nodiscard]] tessel::EqValues eq_curve_values(const tessel::FxEqParams& params);
[[nodiscard]] std::array<toolkit::Point, EQ_BAND_COUNT> eq_band_points(
    const tessel::FxEqParams& params, const toolkit::Rectangle& plot);
// The band whose point is within reach of p, nearest first, ties to the lower band.
[[nodiscard]] std::optional<std::size_t> eq_point_at(const tessel::FxEqParams& params,
                                                     const toolkit::Rectangle& bounds,
                                                     toolkit::Point p);
// A shelf or peak with gain, a cut away from its off end.
[[nodiscard]] bool eq_band_active(const tessel::FxEqParams& params, std::size_t band);
// One point per whole pixel column of the plot (at least one).
[[nodiscard]] std::vector<toolkit::Point> eq_curve_points(const tessel::EqValues& values,
                                                          const toolkit::Rectangle& plot);

struct EqCurveState {
    HandleDrag drag;
};

struct EqCurveInput {
    toolkit::Rectangle bounds;
    toolkit::mouse::Cursor cursor;
    std::chrono::steady_clock::time_point now;
};

// The display's behaviour: one event in, edits appended to `out`.
WidgetReaction eq_curve_on_event(EqCurveState& state, tessel::FxEqParams& params,
                                 const EqCurveInput& input, const toolkit::Event& event,
                                 EditList& out);

void draw_eq_curve(toolkit::Painter& p, const EqCurveState& state, const tessel::FxEqParams& params,
                   Color colour, const toolkit::Rectangle& bounds);

// What the EQ panel hands the display on every view.
struct EqCurveConfig {
    tessel::FxEqParams* params = nullptr;
    Color colour = ACCENT;
};

struct EqCurveTraits {
    using State = EqCurveState;
    using Config = EqCurveConfig;
    using Input = EqCurveInput;
    static WidgetReaction on_event(State& s, const Config& c, const Input& in,
                                   const toolkit::Event& e, EditList& out) {
        return eq_curve_on_event(s, *c.params, in, e, out);
    }
    static void draw(toolkit::Renderer& r, State& s, const Config& c,
                     const toolkit::Rectangle& bounds) {
        draw_eq_curve(r.painter(), s, *c.params, c.colour, bounds);
    }
    static const HandleDrag& drag(const State& s) { return s.drag; }
};

class EqCurve final : public DisplayWidget<EqCurveTraits> {
  public:
    EqCurve(tessel::FxEqParams& params, Color colour)
        : DisplayWidget<EqCurveTraits>({&params, colour}) {}
};

}  // namespace trellis
