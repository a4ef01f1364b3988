/*
 * Builds the reverb panel as a display filling its area plus a list of control records, both drawn
 * from the same reverb parameters.
 */
#include "panels/effect_panels.h"
#include "widgets/reverb_echo.h"

namespace trellis {

ReverbEchoConfig reverb_display_config(const PanelContext& ctx) {
    tessel::FxReverbParams& r = ctx.fx.reverb;
    ReverbEchoConfig config;
    // The config carries this parameter's address as well as its value, so the parameters must
    // outlive any use of it.
    config.pre_delay_param = &r.pre;
    config.left_colour = ctx.colour;
    config.right_colour = PANEL_RIGHT_COLOUR;
    // Targets 16 and 17 must match those of the Size and Damping knobs below, or display and knob
    // would follow different routes.
    config.size = live_value(ctx, r.size, 16);
    config.damping = live_value(ctx, r.damp, 17);
    config.width = r.width.value();
    config.pre_delay = r.pre.value();
    config.type = static_cast<tessel::ReverbType>(display_index(r.type.index(), 2));
    return config;
}

PanelContent reverb_panel(const PanelContext& ctx) {
    tessel::FxReverbParams& r = ctx.fx.reverb;
    PanelContent out{ReverbEcho(reverb_display_config(ctx))
                         .width(toolkit::Length::fill())
                         .height(toolkit::Length::fill()),
                     {}};
    out.controls = {
        type_column_control(r.type),
        modulated_knob_control(r.size, "Size", 16),
        modulated_knob_control(r.damp, "Damping", 17),
        plain_knob_control(r.width, "Width"),
        plain_knob_control(r.pre, "Pre-delay"),
    };
    return out;
}

}  // namespace trellis
