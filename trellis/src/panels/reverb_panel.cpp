#include "panels/effect_panels.h"
#include "panels/panel_placeholder.h"

namespace trellis {

PanelContent reverb_panel(const PanelContext& ctx) {
    tessel::FxReverbParams& r = ctx.fx.reverb;
    [[maybe_unused]] const float size = live_value(ctx, r.size, 16);
    [[maybe_unused]] const float damping = live_value(ctx, r.damp, 17);
    [[maybe_unused]] const std::int32_t type = display_index(r.type.index(), 2);
    PanelContent out{plot_stand_in("Reverb"), {}};
    out.controls = {
        type_column_control(r.type),
        modulated_knob_control(r.size, "Size", 16),
        modulated_knob_control(r.damp, "Damping", 17),
        plain_knob_control(r.width, "Width"),
        plain_knob_control(r.pre, "Pre-delay"),
    };
    return out;
}

}  // namespace trellis
