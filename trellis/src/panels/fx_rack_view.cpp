#include "panels/fx_rack_view.h"

#include "elements/container.h"
#include "elements/text.h"

namespace trellis {

toolkit::Element<ParamEdit> fx_rack_view(tessel::FxKind, tessel::FxParams&, Color,
                                         const FxPanelInputs&) {
    // Until the panels exist, the selected effect shows an empty well.
    using toolkit::Length;
    return toolkit::Container<ParamEdit>(toolkit::Space<ParamEdit>(Length::fill(), Length::fill()))
        .width(Length::fill())
        .height(Length::fill());
}

}  // namespace trellis
