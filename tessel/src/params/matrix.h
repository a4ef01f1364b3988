// The two modulation slots as host parameters: each routes a source, optionally
// scaled by a second ("via") source and flipped, by an amount to one effect control.
// Nested in the organ's parameters under the prefix "mod" and the group "Mod matrix".
#pragma once

#include <array>
#include <cstddef>
#include <memory>

#include "params/bool_param.h"
#include "params/enum_param.h"
#include "params/float_param.h"
#include "params/mod_types.h"
#include "params/param_map.h"

namespace tessel {

struct ModSlotDefaults {
    ModSource source;
    ModDestination destination;
    float amount;
};

class ModSlot {
public:
    // `number` (1 or 2) goes into the display names ("Mod 1 Src").
    ModSlot(std::size_t number, ModSlotDefaults defaults);

    framework::params::EnumParam src;
    framework::params::EnumParam dst;
    framework::params::FloatParam amt;
    framework::params::EnumParam via;
    framework::params::BoolParam flip;
    framework::params::BoolParam byp;

    // src, dst, amt, via, flip, byp with their inner ids and no group.
    [[nodiscard]] framework::params::ParamMap param_map();

    // The slot's current values as the editor shows a route (amount unsmoothed).
    [[nodiscard]] ModRoute route() const;
};

class ModMatrixParams {
public:
    ModMatrixParams();

    std::array<std::unique_ptr<ModSlot>, 2> slots;

    // Both slots' entries, each under "Mod slot {n}" with ids "{id}_{n}".
    [[nodiscard]] framework::params::ParamMap param_map();
};

framework::params::ParamMap mod_slot_array_param_map(ModMatrixParams& matrix);

}  // namespace tessel
