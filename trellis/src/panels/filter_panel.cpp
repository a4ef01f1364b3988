/*
 * Builds the filter's graph and its controls from one config, which carries the two parameters for
 * the handle as well as their values under routes for drawing. The key is taken from the drawn
 * values.
 */
#include "kept_face.h"
#include "panels/effect_panels.h"
#include "widgets/filter_graph.h"

namespace trellis {

FilterGraphConfig filter_display_config(const PanelContext& ctx) {
    // The config below is filled by position, so its order must follow the struct's fields; a mode
    // above 3 becomes 0.
    tessel::FxFilterParams& f = ctx.fx.filter;
    // The graph is drawn from the values that play, modulation included.
    return {&f.cutoff,
            &f.res,
            ctx.colour,
            live_value(ctx, f.cutoff, 0),
            live_value(ctx, f.res, 1),
            static_cast<std::uint8_t>(display_index(f.mode.index(), 3))};
}

PanelContent filter_panel(const PanelContext& ctx) {
    tessel::FxFilterParams& f = ctx.fx.filter;
    const FilterGraphConfig config = filter_display_config(ctx);
    FaceKey key("filter graph");
    for (const float c : {config.colour.r, config.colour.g, config.colour.b, config.colour.a})
        key.add(c);
    key.add(config.cutoff).add(config.resonance).add(std::uint64_t{config.mode});
    // A route on either value turns keeping off while it runs.
    const bool at_rest = !routed(ctx, f.cutoff, 0) && !routed(ctx, f.res, 1);
    PanelContent out{
        kept_display(
            FilterGraph(config).width(toolkit::Length::fill()).height(toolkit::Length::fill()),
            key.value(), at_rest),
        {}};
    out.controls = {
        switch_control(&f.mode, {"LP", "HP", "BP", "Notch"}, 180.0f),
        modulated_knob_control(f.cutoff, "Cutoff", 0),
        modulated_knob_control(f.res, "Resonance", 1),
    };
    return out;
}

}  // namespace trellis
