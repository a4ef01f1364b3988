// Every host parameter of one instance: preset, model, both models' registrations,
// vibrato, the voicing controls, octave, tuning, Key Click, gain, the effect
// parameters, the two modulation slots and the pedal option. Defaults come from the
// Init sound. Declaration order here is the host order of the parameter map.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "params/bool_param.h"
#include "params/enum_param.h"
#include "params/float_param.h"
#include "params/fx.h"
#include "params/int_param.h"
#include "params/matrix.h"
#include "params/params.h"
#include "presets/preset_params.h"

namespace ravelino {

enum class OrganModel : std::uint8_t { Continental = 0, Compact = 1 };
enum class BassLevel : std::uint8_t { P = 0, Mf = 1, F = 2 };

[[nodiscard]] std::string_view fmt(OrganModel model);
[[nodiscard]] std::string_view fmt(BassLevel level);

// The "Gain" parameter: a linear gain from -60 dB to `max_db`, skewed so that the dB
// value halfway between sits at half travel, shown and typed in dB.
[[nodiscard]] framework::params::FloatParam gain_db_param(float default_db, float max_db);

// Value texts of Edge ("Off" below 0.05, else "2.7x") and Low Cut ("Off" below 20 Hz).
[[nodiscard]] std::string edge_text(float value);
[[nodiscard]] std::string low_cut_text(float value);

class OrganParams final : public framework::params::Params {
public:
    OrganParams();

    framework::params::EnumParam preset;
    framework::params::EnumParam model;
    std::vector<framework::params::FloatParam> sliders;  // 6, footage order 16' 8' 4' IV ~ M
    std::vector<framework::params::BoolParam> tabs;      // 7 voice tabs
    std::vector<framework::params::BoolParam> mtbs;      // 5 booster tabs
    framework::params::EnumParam bass_level;
    framework::params::BoolParam vib_fast;
    framework::params::BoolParam vib_heavy;
    framework::params::BoolParam vib_on;
    framework::params::FloatParam vib_rate;
    framework::params::FloatParam vib_depth;
    framework::params::FloatParam flute_hz;
    framework::params::FloatParam reed_tilt;
    framework::params::FloatParam oct_tone;
    framework::params::FloatParam pulse;
    framework::params::FloatParam low_cut;
    framework::params::FloatParam c_round;
    framework::params::FloatParam c_sharp_shift;
    framework::params::FloatParam c_pulse;
    framework::params::FloatParam c_mtb_sharp;
    framework::params::IntParam octave;
    framework::params::FloatParam tuning;
    framework::params::FloatParam click;
    framework::params::FloatParam gain;
    tessel::FxParams fx;
    tessel::ModMatrixParams mod;
    framework::params::BoolParam pedal_hold;

    // Bumped by every value write of every parameter above, whichever thread writes.
    std::atomic<std::uint32_t> value_writes{0};

    // The parameters a sound writes, for the preset code.
    [[nodiscard]] tessel::PresetTargets preset_targets() { return tessel::preset_targets(*this, fx, mod); }

    [[nodiscard]] bool compact() const { return model.index() == static_cast<int>(OrganModel::Compact); }

    // framework::params::Params
    [[nodiscard]] framework::params::ParamMap param_map() override;
    [[nodiscard]] std::map<std::string, std::string> save_fields() const override;
    void restore_fields(const std::map<std::string, std::string>& fields) override;
};

framework::params::ParamMap slider_array_param_map(OrganParams& params);
framework::params::ParamMap voice_tab_array_param_map(OrganParams& params);
framework::params::ParamMap booster_tab_array_param_map(OrganParams& params);

}  // namespace ravelino
