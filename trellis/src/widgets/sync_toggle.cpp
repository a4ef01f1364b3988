/*
 * Builds the button from the parameter's current index: one test, sync_toggle_synced, decides both
 * the lit style and the edit a press publishes, so the two agree within a build.
 */
#include "widgets/sync_toggle.h"

#include "elements/button.h"
#include "elements/container.h"
#include "elements/text.h"
#include "theme.h"

namespace trellis {
namespace {

constexpr toolkit::Font LABEL_FONT{"Geist Mono", toolkit::Weight::Normal};
constexpr float LABEL_SIZE = 9.5f;

}  // namespace

bool sync_toggle_synced(const framework::params::EnumParam& param) {
    const std::int32_t i = param.index();
    return i >= 1 && i <= 12;
}

ParamEdit sync_toggle_message(framework::params::EnumParam& param) {
    // An index outside 1..12 counts as unsynced, so 7 leads to 0, while 0 or 13 leads to 5.
    const std::int32_t target = sync_toggle_synced(param) ? 0 : SYNC_TOGGLE_DIVISION;
    return ParamEdit::set_once(param, param.preview_normalized(target));
}

toolkit::Element<ParamEdit> sync_toggle(framework::params::EnumParam& param) {
    const bool synced = sync_toggle_synced(param);
    // No colour on the label: the button's appearance gives it (accent when lit).
    auto label =
        toolkit::Text<ParamEdit>("Sync").font(LABEL_FONT).size(LABEL_SIZE).line_height(1.3f);
    auto button = toolkit::Button<ParamEdit>(std::move(label))
                      .padding(toolkit::Padding::symmetric(2.0f, 4.0f))
                      .style([synced](toolkit::button::Status status) {
                          // The lambda holds its own copy of synced, because the button keeps the
                          // style callback after this function's locals are gone.
                          return button_style(ACCENT, synced, status);
                      })
                      .on_press(sync_toggle_message(param));
    return toolkit::Container<ParamEdit>(std::move(button)).padding(2.0f).style(inset_well_style());
}

}  // namespace trellis
