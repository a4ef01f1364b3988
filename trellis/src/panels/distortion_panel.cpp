#include "panels/effect_panels.h"
#include "panels/panel_placeholder.h"

namespace trellis {

PanelContent distortion_panel(const PanelContext& ctx) {
    tessel::FxDistParams& d = ctx.fx.dist;
    [[maybe_unused]] const float drive = live_value(ctx, d.drive, 3);
    [[maybe_unused]] const float tone = live_value(ctx, d.tone, 4);
    [[maybe_unused]] const std::int32_t shape = display_index(d.shape.index(), 2);
    PanelContent out{plot_stand_in("Distortion"), {}};
    out.controls = {
        modulated_knob_control(d.drive, "Drive", 3),
        modulated_knob_control(d.tone, "Tone", 4),
        switch_control(&d.shape, {"Soft", "Hard", "Fold"}, 150.0f),
        plain_knob_control(d.bias, "Bias"),
        plain_knob_control(d.lcut, "Low cut"),
        plain_knob_control(d.pres, "Presence"),
        plain_knob_control(d.xover, "Crossover"),
        plain_knob_control(d.keep, "Low keep"),
    };
    return out;
}

}  // namespace trellis
