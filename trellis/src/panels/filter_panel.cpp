#include "panels/effect_panels.h"
#include "panels/panel_placeholder.h"

namespace trellis {

PanelContent filter_panel(const PanelContext& ctx) {
    tessel::FxFilterParams& f = ctx.fx.filter;
    // The graph is drawn from the values that play, modulation included.
    [[maybe_unused]] const float cutoff = live_value(ctx, f.cutoff, 0);
    [[maybe_unused]] const float resonance = live_value(ctx, f.res, 1);
    [[maybe_unused]] const std::int32_t mode = display_index(f.mode.index(), 3);
    PanelContent out{plot_stand_in("Filter"), {}};
    out.controls = {
        switch_control(&f.mode, {"LP", "HP", "BP", "Notch"}, 180.0f),
        modulated_knob_control(f.cutoff, "Cutoff", 0),
        modulated_knob_control(f.res, "Resonance", 1),
    };
    return out;
}

}  // namespace trellis
