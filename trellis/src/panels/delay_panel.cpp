/*
 * Builds the delay's echo display and its controls. The config is worked out once and feeds both
 * the display and the key that names its drawn picture, so the picture is reused only while what
 * it shows is unchanged.
 */
#include "effects/tempo_sync.h"
#include "kept_face.h"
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
    const DelayTapsConfig config = delay_display_config(ctx);
    FaceKey key("delay taps");
    // The two cuts are read from the parameters because the config holds only pointers to them.
    for (const float v : {config.time, config.feedback, d.lcut.value(), d.hcut.value(),
                          config.colour.r, config.colour.g, config.colour.b, config.colour.a})
        key.add(v);
    // A synced and a free time can be equal, say both 0.5, yet only the free one has a handle, so
    // its presence belongs in the key.
    key.add(std::uint64_t{config.time_param != nullptr});
    const bool at_rest = !routed(ctx, d.time, 13) && !routed(ctx, d.fb, 14);
    PanelContent out{
        kept_display(
            DelayTaps(config).width(toolkit::Length::fill()).height(toolkit::Length::fill()),
            key.value(), at_rest),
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
