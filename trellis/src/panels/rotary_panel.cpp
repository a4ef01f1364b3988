#include "panels/effect_panels.h"
#include "panels/panel_placeholder.h"

namespace trellis {

PanelContent rotary_panel(const PanelContext& ctx) {
    tessel::FxRotaryParams& r = ctx.fx.rotary;
    PanelContent out{plot_stand_in("Rotary"), {}};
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
