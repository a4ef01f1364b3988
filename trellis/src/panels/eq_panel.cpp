/*
 * Builds the equaliser's curve and its controls. There is no config step: the curve is given the
 * parameter group directly, and the key is made from the same group's set values and the panel
 * colour.
 */
#include "kept_face.h"
#include "panels/effect_panels.h"
#include "widgets/eq_curve.h"

namespace trellis {

PanelContent eq_panel(const PanelContext& ctx) {
    tessel::FxEqParams& e = ctx.fx.eq;
    // The curve reads its band values from the group itself.
    // It shows the set values, never a route's.
    FaceKey key("eq curve");
    for (const float v : {e.lcut.value(), e.lfreq.value(), e.lgain.value(), e.mfreq.value(),
                          e.mgain.value(), e.mq.value(), e.hfreq.value(), e.hgain.value(),
                          e.hcut.value(), ctx.colour.r, ctx.colour.g, ctx.colour.b, ctx.colour.a})
        key.add(v);
    // Always at rest: routes on the gains and the mid frequency move only their knobs, so the
    // curve's key is steady while modulation runs.
    PanelContent out{
        kept_display(
            EqCurve(e, ctx.colour).width(toolkit::Length::fill()).height(toolkit::Length::fill()),
            key.value(), true),
        {}};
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
