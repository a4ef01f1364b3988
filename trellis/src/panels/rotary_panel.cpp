#include "panels/effect_panels.h"
#include "widgets/rotary_mics.h"

namespace trellis {

RotaryMicsConfig rotary_display_config(const PanelContext& ctx) {
    tessel::FxRotaryParams& r = ctx.fx.rotary;
    // The rotary has no modulation targets: its display shows the set values.
    RotaryMicsConfig c{
        &r.dist, &r.spread, ctx.colour, r.dist.value(), r.spread.value(), ctx.inputs.rotor_phases,
        {}};
    // While the audio side publishes phases the display reads them as they move.
    if (c.rotor_phases) {
        const tessel::SharedValues& published = ctx.fx.rotor_phases;
        c.rotor_source = [&published] {
            return std::array<float, 2>{published.get(0), published.get(1)};
        };
    }
    return c;
}

PanelContent rotary_panel(const PanelContext& ctx) {
    tessel::FxRotaryParams& r = ctx.fx.rotary;
    PanelContent out{RotaryMics(rotary_display_config(ctx))
                         .width(toolkit::Length::fill())
                         .height(toolkit::Length::fill()),
                     {}};
    out.controls = {
        switch_control(&r.speed, {"Stop", "Slow", "Fast"}, 150.0f),
        switch_control(&r.brake, {"Run", "Brake"}, 110.0f),
        plain_knob_control(r.dist, "Distance"),
        plain_knob_control(r.spread, "Spread"),
        plain_knob_control(r.bal, "Balance", true),
    };
    return out;
}

}  // namespace trellis
