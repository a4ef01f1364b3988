/*
 * Builds the flanger's moving display and its controls. The config takes the synced or free rate
 * first, then depth, feedback and mix under their routes and the remaining settings as stored. The
 * display is not wrapped in a kept face, since its picture moves on by itself.
 */
#include "effects/tempo_sync.h"
#include "panels/effect_panels.h"
#include "widgets/flanger_sweep.h"

namespace trellis {

float flanger_shown_rate(const PanelContext& ctx) {
    tessel::FxFlangerParams& f = ctx.fx.flanger;
    const auto division = static_cast<tessel::SyncDivision>(sync_division(f.sync));
    // No synced rate comes back when no division is chosen, and the routed rate is used.
    if (const auto synced = tessel::synced_lfo_rate(division, ctx.inputs.bpm)) return *synced;
    return live_value(ctx, f.rate, 9);
}

FlangerSweepConfig flanger_display_config(const PanelContext& ctx) {
    tessel::FxFlangerParams& f = ctx.fx.flanger;
    FlangerSweepConfig config;
    config.rate = flanger_shown_rate(ctx);
    config.depth = live_value(ctx, f.depth, 10);
    config.delay = f.delay.value();
    config.feedback = live_value(ctx, f.fb, 11);
    // Mix can be routed but has no control in the list below; the pad's wheel turns it.
    config.mix = live_value(ctx, f.mix, 12);
    config.phase = f.phase.value() / 360.0f;
    config.damping = f.damp.value();
    config.triangle = f.shape.index() == 1;
    config.colour = ctx.colour;
    config.right_colour = PANEL_RIGHT_COLOUR;
    return config;
}

PanelContent flanger_panel(const PanelContext& ctx) {
    tessel::FxFlangerParams& f = ctx.fx.flanger;
    PanelContent out{FlangerSweep(flanger_display_config(ctx))
                         .width(toolkit::Length::fill())
                         .height(toolkit::Length::fill()),
                     {}};
    out.controls = {
        rate_sync_control(f.rate, f.sync, "Rate", 9),
        modulated_knob_control(f.depth, "Depth", 10),
        plain_knob_control(f.delay, "Time"),
        modulated_knob_control(f.fb, "Feedback", 11, true),
        shape_switch_control(f.shape),
        plain_knob_control(f.phase, "Phase"),
        plain_knob_control(f.damp, "Damp"),
    };
    return out;
}

}  // namespace trellis
