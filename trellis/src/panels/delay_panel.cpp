#include "effects/tempo_sync.h"
#include "panels/effect_panels.h"

namespace trellis {

DelayTapsConfig delay_display_config(const PanelContext& ctx) {
    tessel::FxDelayParams& d = ctx.fx.delay;
    DelayTapsConfig config;
    const auto synced = tessel::fx_synced_delay_time(d, ctx.inputs.bpm);
    if (!synced) {
        // Only a free time can be dragged on the display.
        config.time_param = &d.time;
        config.feedback_param = &d.fb;
    }
    config.low_cut_param = &d.lcut;
    config.high_cut_param = &d.hcut;
    config.colour = ctx.colour;
    config.time = synced ? *synced : live_value(ctx, d.time, 13);
    config.feedback = live_value(ctx, d.fb, 14);
    return config;
}

PanelContent delay_panel(const PanelContext& ctx) {
    tessel::FxDelayParams& d = ctx.fx.delay;
    PanelContent out{DelayTaps(delay_display_config(ctx))
                         .width(toolkit::Length::fill())
                         .height(toolkit::Length::fill()),
                     {}};
    // The panel's own labels read "Low Cut" and "High Cut".
    out.controls = {
        type_column_control(d.type),
        rate_sync_control(d.time, d.sync, "Time", 13),
        modulated_knob_control(d.fb, "Feedback", 14),
        plain_knob_control(d.lcut, "Low Cut"),
        plain_knob_control(d.hcut, "High Cut"),
    };
    return out;
}

}  // namespace trellis
