/*
 * Turns the chorus parameters into an animated display and an ordered list of control records. The
 * shown rate is settled first, then goes with the other values into a plain config that the
 * display is built from. The controls keep pointers to the parameters, so edits act on the
 * parameters themselves, while the config is only a snapshot.
 */
#include "effects/tempo_sync.h"
#include "panels/effect_panels.h"
#include "widgets/chorus_voices.h"

namespace trellis {

float chorus_shown_rate(const PanelContext& ctx) {
    tessel::FxChorusParams& c = ctx.fx.chorus;
    const auto division = static_cast<tessel::SyncDivision>(sync_division(c.sync));
    if (const auto synced = tessel::synced_lfo_rate(division, ctx.inputs.bpm)) return *synced;
    // Target 6 must match the one given to the rate control below, or display and knob would
    // follow different routes.
    return live_value(ctx, c.rate, 6);
}

ChorusVoicesConfig chorus_display_config(const PanelContext& ctx) {
    tessel::FxChorusParams& c = ctx.fx.chorus;
    ChorusVoicesConfig config;
    config.rate = chorus_shown_rate(ctx);
    config.depth = live_value(ctx, c.depth, 7);
    config.delay = c.delay.value();
    config.spread = c.spread.value();
    // Degrees become a fraction of a turn: 90 gives 0.25.
    config.phase = c.phase.value() / 360.0f;
    config.tone = c.tone.value();
    config.drift = c.drift.value();
    config.voices = static_cast<std::uint8_t>(c.voices.value());
    config.triangle = c.shape.index() == 1;
    config.colour = ctx.colour;
    config.right_colour = PANEL_RIGHT_COLOUR;
    return config;
}

PanelContent chorus_panel(const PanelContext& ctx) {
    tessel::FxChorusParams& c = ctx.fx.chorus;
    PanelContent out{ChorusVoices(chorus_display_config(ctx))
                         .width(toolkit::Length::fill())
                         .height(toolkit::Length::fill()),
                     {}};
    out.controls = {
        rate_sync_control(c.rate, c.sync, "Rate", 6),
        modulated_knob_control(c.depth, "Depth", 7),
        plain_knob_control(c.delay, "Time"),
        switch_control(&c.voices, {"1", "2", "3", "4"}, 96.0f),
        plain_knob_control(c.spread, "Spread"),
        shape_switch_control(c.shape),
        plain_knob_control(c.phase, "Phase"),
        plain_knob_control(c.tone, "Tone"),
        plain_knob_control(c.drift, "Drift"),
    };
    return out;
}

}  // namespace trellis
