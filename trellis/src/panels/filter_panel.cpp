#include "panels/effect_panels.h"
#include "widgets/filter_graph.h"

namespace trellis {

FilterGraphConfig filter_display_config(const PanelContext& ctx) {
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
    PanelContent out{FilterGraph(filter_display_config(ctx))
                         .width(toolkit::Length::fill())
                         .height(toolkit::Length::fill()),
                     {}};
    out.controls = {
        switch_control(&f.mode, {"LP", "HP", "BP", "Notch"}, 180.0f),
        modulated_knob_control(f.cutoff, "Cutoff", 0),
        modulated_knob_control(f.res, "Resonance", 1),
    };
    return out;
}

}  // namespace trellis
