#include "panels/effect_panels.h"
#include "widgets/eq_curve.h"

namespace trellis {

PanelContent eq_panel(const PanelContext& ctx) {
    tessel::FxEqParams& e = ctx.fx.eq;
    // The curve reads its band values from the group itself.
    PanelContent out{
        EqCurve(e, ctx.colour).width(toolkit::Length::fill()).height(toolkit::Length::fill()), {}};
    out.controls = {
        plain_knob_control(e.lcut, "Low cut"),
        plain_knob_control(e.lfreq, "Low"),
        modulated_knob_control(e.lgain, "Low gain", 19),
        modulated_knob_control(e.mfreq, "Mid", 20),
        modulated_knob_control(e.mgain, "Mid gain", 21),
        plain_knob_control(e.mq, "Q"),
        plain_knob_control(e.hfreq, "High"),
        modulated_knob_control(e.hgain, "High gain", 22),
        plain_knob_control(e.hcut, "High cut"),
    };
    return out;
}

}  // namespace trellis
