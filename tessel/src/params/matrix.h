// The two modulation slots as host parameters: each routes a source, optionally
// scaled by a second ("via") source and flipped, by an amount to one effect control.
// Nested in the organ's parameters under the prefix "mod" and the group "Mod matrix".
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <span>

#include "params/bool_param.h"
#include "params/enum_param.h"
#include "params/float_param.h"
#include "params/fx.h"
#include "params/fx_settings.h"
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

// The plain value effect control `target` (a ModDestination minus 3, 0..22) takes
// when `offset` (normalized) is added to `value` in its parameter's knob travel,
// clamped to the range and snapped where the parameter is stepped. An unknown
// target leaves the value as it is.
[[nodiscard]] float modulated_value(const FxParams& fx, std::size_t target, float value,
                                    float offset);

// One sample of the matrix: steps both amount smoothers, sums each active slot's
// contribution into `offsets` (by ModDestination), toggles the rotary's speed and
// brake in `settings` when an odd number of slots drive them to one half or more,
// and moves each continuous control with a non-zero offset. Audio thread only.
void apply_mod_matrix(ModMatrixParams& matrix, const FxParams& fx,
                      std::span<const float, MOD_SOURCE_COUNT> sources, FxSettings& settings,
                      std::span<float, MOD_OFFSET_COUNT> offsets);

// What one sample of the matrix does to the settings: the rotary toggles and
// the destinations the slots reached (offsets[d] holds each one's sum).
struct ModMoves {
    bool speed_flip = false;
    bool brake_flip = false;
    std::array<std::uint8_t, 2> reached{};
    std::uint8_t reached_count = 0;
};

// apply_mod_matrix in two halves. The first steps the amount smoothers and
// writes `offsets`; it answers false when the second would leave every
// setting as it is (no toggle, no continuous control with a non-zero offset),
// so a caller holding a snapshot can skip its copy. The second moves the
// settings.
[[nodiscard]] bool mod_matrix_offsets(ModMatrixParams& matrix,
                                      std::span<const float, MOD_SOURCE_COUNT> sources,
                                      std::span<float, MOD_OFFSET_COUNT> offsets, ModMoves& moves);
void apply_mod_moves(const ModMoves& moves, const FxParams& fx,
                     std::span<const float, MOD_OFFSET_COUNT> offsets, FxSettings& settings);

}  // namespace tessel
