// The pick lists of the modulation slot rows (a slot's source and its
// target), in the look every effect-panel pick list shares. Picking an entry
// publishes one SetOnce edit of the bound parameter.
#pragma once

#include <cstddef>
#include <vector>

#include "elements/pick_list.h"
#include "panels/panel_controls.h"
#include "param_edit.h"
#include "params/matrix.h"
#include "params/mod_types.h"
#include "theme.h"

namespace trellis {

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
