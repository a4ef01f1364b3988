#include "effects/tempo_sync.h"
#include "panels/effect_panels.h"
#include "panels/panel_placeholder.h"

namespace trellis {

float flanger_shown_rate(const PanelContext& ctx) {
    tessel::FxFlangerParams& f = ctx.fx.flanger;
    const auto division = static_cast<tessel::SyncDivision>(sync_division(f.sync));
    if (const auto synced = tessel::synced_lfo_rate(division, ctx.inputs.bpm)) return *synced;
    return live_value(ctx, f.rate, 9);
}

PanelContent flanger_panel(const PanelContext& ctx) {
    tessel::FxFlangerParams& f = ctx.fx.flanger;
    [[maybe_unused]] const float rate = flanger_shown_rate(ctx);
    PanelContent out{plot_stand_in("Flanger"), {}};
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
