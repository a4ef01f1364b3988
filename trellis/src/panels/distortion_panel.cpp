/*
 * Gathers the distortion's values into a config, draws its display from that and lists the
 * controls. Drive and tone are taken under their routes, the rest as set. The key covers the same
 * config fields, so a change in what is drawn brings a new picture.
 */
#include "kept_face.h"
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
    // Shapes 0 to 2 pass through and anything else becomes 0, so the cast stays within the
    // switch's three shapes.
    config.shape = static_cast<tessel::DistShape>(display_index(d.shape.index(), 2));
    config.colour = ctx.colour;
    return config;
}

PanelContent distortion_panel(const PanelContext& ctx) {
    tessel::FxDistParams& d = ctx.fx.dist;
    const DistDisplayConfig config = distortion_display_config(ctx);
    FaceKey key("distortion display");
    for (const float v :
         {config.drive, config.tone, config.bias, config.low_cut, config.presence, config.crossover,
          config.keep, config.colour.r, config.colour.g, config.colour.b, config.colour.a})
        key.add(v);
    key.add(static_cast<std::uint64_t>(config.shape));
    // Only these two values can move under a route, so they alone decide whether the picture is
    // kept.
    const bool at_rest = !routed(ctx, d.drive, 3) && !routed(ctx, d.tone, 4);
    PanelContent out{
        kept_display(
            DistDisplay(config).width(toolkit::Length::fill()).height(toolkit::Length::fill()),
            key.value(), at_rest),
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
