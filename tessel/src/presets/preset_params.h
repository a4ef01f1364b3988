// Where a sound meets the host parameters: the ordered parameter-write list
// that loads a PresetData, the effect half of it (which effects a sound
// switches on), the test of whether the current values still match a list,
// and the reverse road that reads the live parameters back into a sound for
// the preset text. Everything here runs on the editor's thread and takes no
// lock; each parameter value is one atomic read.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "params/bool_param.h"
#include "params/enum_param.h"
#include "params/float_param.h"
#include "params/fx.h"
#include "params/fx_settings.h"
#include "params/matrix.h"
#include "params/mod_types.h"
#include "params/param_write.h"
#include "presets/clipboard.h"
#include "presets/fx_fields.h"
#include "presets/preset_data.h"
#include "presets/result.h"

namespace tessel {

// The parameters a sound touches, filled by the plug-in from its parameter
// tree (which this library cannot see). Every pointer must be set.
struct PresetTargets {
    framework::params::EnumParam* preset = nullptr;
    framework::params::EnumParam* model = nullptr;
    std::array<framework::params::FloatParam*, 6> sliders{};
    std::array<framework::params::BoolParam*, 7> tabs{};
    std::array<framework::params::BoolParam*, 5> mtbs{};
    framework::params::BoolParam* vib_fast = nullptr;
    framework::params::BoolParam* vib_heavy = nullptr;
    framework::params::EnumParam* bass_level = nullptr;
    framework::params::BoolParam* vib_on = nullptr;
    framework::params::FloatParam* click = nullptr;
    framework::params::FloatParam* gain = nullptr;
    FxParams* fx = nullptr;
    std::array<const ModSlot*, 2> mod_slots{};
};

// The targets of a parameter tree whose members carry the parameters' own
// names (preset, model, sliders, tabs, mtbs, vib_fast, vib_heavy, bass_level,
// vib_on, click, gain), with its effect parameters and modulation slots.
template <class Tree>
[[nodiscard]] PresetTargets preset_targets(Tree& tree, FxParams& fx, const ModMatrixParams& mod) {
    PresetTargets t;
    t.preset = &tree.preset;
    t.model = &tree.model;
    for (std::size_t i = 0; i < t.sliders.size(); ++i) t.sliders[i] = &tree.sliders[i];
    for (std::size_t i = 0; i < t.tabs.size(); ++i) t.tabs[i] = &tree.tabs[i];
    for (std::size_t i = 0; i < t.mtbs.size(); ++i) t.mtbs[i] = &tree.mtbs[i];
    t.vib_fast = &tree.vib_fast;
    t.vib_heavy = &tree.vib_heavy;
    t.bass_level = &tree.bass_level;
    t.vib_on = &tree.vib_on;
    t.click = &tree.click;
    t.gain = &tree.gain;
    t.fx = &fx;
    t.mod_slots = {mod.slots[0].get(), mod.slots[1].get()};
    return t;
}

// The 10^(dB / 20) gain in single precision; 0 at or below -100 dB and for NaN.
[[nodiscard]] float linear_gain_from_db(float gain_db);

// The load list: model; the sound's own registration only (Continental: six
// sliders; Compact: tabs, boosters, fast, heavy, bass level); vibrato, click,
// gain; the effect part; and last `preset` unless the index is 255.
[[nodiscard]] std::vector<ParamWrite> preset_param_writes(const PresetData& sound,
                                                          const PresetTargets& targets,
                                                          std::uint8_t preset_index);

// The 58 effect values, the eight On switches and the twelve resets of what a
// sound does not store. A route that is not bypassed and has a finite, non-zero
// amount keeps the effect it drives on (the rotary's speed and brake excepted);
// only its destination, amount and bypass count.
[[nodiscard]] std::vector<ParamWrite> preset_fx_param_writes(FxParams& params,
                                                             const FxSettings& settings,
                                                             std::span<const ModRoute, 2> routes);

// Flag k: the mix of the k-th kind of the order is above 0.
[[nodiscard]] std::array<bool, fx_kind_count> fx_enabled_mask(
    std::span<const FxKind, fx_kind_count> order, const FxSettings& settings);

// One On write per position of the order, each from the flag of its kind
// (flags are indexed by FxKind, not by position).
[[nodiscard]] std::vector<ParamWrite> fx_on_param_writes(
    std::span<const FxKind, fx_kind_count> order, FxParams& params,
    const std::array<bool, fx_kind_count>& flags);

// The parameter behind each stored effect field, in field order.
[[nodiscard]] std::array<framework::params::Param*, fx_field_count> fx_field_params(
    FxParams& params);

// True when a write's value, snapped the way the parameter would store it,
// is more than 1e-4 from the parameter's current normalized value. Stops at
// the first difference; allocates nothing.
[[nodiscard]] bool params_differ_from_writes(std::span<const ParamWrite> writes);

// The current values of the 58 stored effect fields; an enumeration index out
// of its range reads as the first variant.
[[nodiscard]] FxSettings fx_settings_from_params(FxParams& params);

// The current sound, gain converted to dB.
[[nodiscard]] PresetData preset_data_from_params(const PresetTargets& targets);

// Writes the current sound as preset text to the clipboard; the clipboard's
// failure text comes back unchanged.
[[nodiscard]] Status write_preset_text(const PresetTargets& targets, Clipboard& clipboard);

}  // namespace tessel
