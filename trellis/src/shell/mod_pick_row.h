// The pick lists of the modulation slot rows (a slot's source and its
// target) and the look every effect-panel pick list shares: a raised face
// with a lit top edge, bordered in the panel colour under the pointer and
// pushed in while its menu is open. Picking an entry publishes one SetOnce
// edit of the bound parameter.
#pragma once

#include <cstddef>
#include <vector>

#include "elements/pick_list.h"
#include "param_edit.h"
#include "params/matrix.h"
#include "params/mod_types.h"
#include "theme.h"

namespace trellis {

inline constexpr float PICK_TEXT_SIZE = 11.0f;
inline constexpr float PICK_HANDLE_SIZE = 8.0f;

[[nodiscard]] toolkit::pick_list::Style panel_pick_list_style(Color rgb,
                                                              toolkit::pick_list::Status status);
[[nodiscard]] toolkit::menu::Style panel_menu_style();

// One gesture setting `param` to entry `index` in the framework's normalization.
[[nodiscard]] ParamEdit pick_list_edit(framework::params::Param& param, std::size_t index);

// The source form: `options` in their order, the entry `current` selected,
// bordered in `rgb`, `width` wide, its text `extra_left` further in.
[[nodiscard]] toolkit::Element<ParamEdit> mod_pick_row(
    const std::vector<tessel::ModSource>& options, std::size_t current, Color rgb,
    framework::params::EnumParam& source, float width, float extra_left);

// The target form, writing the slot's destination. The selection may be an
// entry that is not among the options (Off).
[[nodiscard]] toolkit::Element<ParamEdit> mod_pick_row(
    const std::vector<tessel::ModDestination>& options, std::size_t current, Color rgb,
    tessel::ModSlot& slot, float width);

}  // namespace trellis
