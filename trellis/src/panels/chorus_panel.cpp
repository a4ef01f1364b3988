#include "effects/tempo_sync.h"
#include "panels/effect_panels.h"
#include "panels/panel_placeholder.h"

namespace trellis {

float chorus_shown_rate(const PanelContext& ctx) {
    tessel::FxChorusParams& c = ctx.fx.chorus;
    const auto division = static_cast<tessel::SyncDivision>(sync_division(c.sync));
    if (const auto synced = tessel::synced_lfo_rate(division, ctx.inputs.bpm)) return *synced;
    return live_value(ctx, c.rate, 6);
}

PanelContent chorus_panel(const PanelContext& ctx) {
    tessel::FxChorusParams& c = ctx.fx.chorus;
    [[maybe_unused]] const float rate = chorus_shown_rate(ctx);
    [[maybe_unused]] const float depth = live_value(ctx, c.depth, 7);
    PanelContent out{plot_stand_in("Chorus"), {}};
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
