#include "panels/effect_panels.h"
#include "widgets/distortion_display.h"

namespace trellis {

DistDisplayConfig distortion_display_config(const PanelContext& ctx) {
    tessel::FxDistParams& d = ctx.fx.dist;
    DistDisplayConfig config;
    config.drive = live_value(ctx, d.drive, 3);
    config.tone = live_value(ctx, d.tone, 4);
    config.bias = d.bias.value();
    config.low_cut = d.lcut.value();
    config.presence = d.pres.value();
    config.crossover = d.xover.value();
    config.keep = d.keep.value();
    config.shape = static_cast<tessel::DistShape>(display_index(d.shape.index(), 2));
    config.colour = ctx.colour;
    return config;
}

PanelContent distortion_panel(const PanelContext& ctx) {
    tessel::FxDistParams& d = ctx.fx.dist;
    PanelContent out{DistDisplay(distortion_display_config(ctx))
                         .width(toolkit::Length::fill())
                         .height(toolkit::Length::fill()),
                     {}};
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
