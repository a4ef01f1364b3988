// The engine's plain inputs and the per-sample snapshots built from them.
//
// `EngineInputs` holds exactly the parameter and performance values the organ
// engine reads each sample. The plug-in fills it from its parameters; every
// field takes the parameter's current plain (unsmoothed) value:
//
//   model            <- `model` (0 Continental, 1 Compact)
//   sliders[0..5]    <- `slider_1` .. `slider_6` (16', 8', 4', IV, ~, M; 0..8)
//   tabs[0..6]       <- `tab_1` .. `tab_7`
//   booster_tabs[0..4] <- `mtb_1` .. `mtb_5` (16', 8', 4', All Booster, MTB On)
//   bass_level       <- `bass_level` (0 P, 1 Mf, 2 F)
//   vib_fast, vib_heavy, vib_on <- `vib_fast`, `vib_heavy`, `vib_on`
//   vib_rate, vib_depth         <- `vib_rate` (Hz), `vib_depth` (cents)
//   flute_hz, reed_tilt, oct_tone, pulse, low_cut
//                    <- `flute_hz`, `reed_tilt`, `oct_tone`, `pulse`, `low_cut`
//   c_round, c_sharp_shift, c_pulse, c_mtb_sharp
//                    <- `c_round`, `c_sharp_shift`, `c_pulse`, `c_mtb_sharp`
//   tuning           <- `tuning` (A4 in Hz)
//   mod_wheel        <- the performance state's mod wheel (CC 1, 0..1)
//   expression       <- the performance state's expression (CC 11, 0..1)
//
// Key Click does not appear here: it reaches the contacts through the
// `ContactTiming` passed to every press and release (the unsmoothed `click`
// value copied at each block start). The `gain` parameter's smoothed value
// goes to `output_stage` (organ_engine.h).
#pragma once

#include <array>
#include <cstdint>
#include <variant>

namespace ravelino {

enum class EngineModel : std::uint8_t { Continental = 0, Compact = 1 };
enum class EngineBassLevel : std::uint8_t { P = 0, Mf = 1, F = 2 };

// Defaults are the Init sound's values.
struct EngineInputs {
    EngineModel model = EngineModel::Continental;
    std::array<float, 6> sliders = {0.0f, 8.0f, 0.0f, 0.0f, 0.0f, 8.0f};
    std::array<bool, 7> tabs = {false, true, false, true, false, false, false};
    std::array<bool, 5> booster_tabs = {false, false, false, false, false};
    EngineBassLevel bass_level = EngineBassLevel::F;
    bool vib_fast = false;
    bool vib_heavy = false;
    bool vib_on = false;
    float vib_rate = 4.5f;
    float vib_depth = 6.8f;
    float flute_hz = 150.0f;
    float reed_tilt = 0.66f;
    float oct_tone = 2.7f;
    float pulse = 0.49f;
    float low_cut = 105.0f;
    float c_round = 0.52f;
    float c_sharp_shift = 1.0f;
    float c_pulse = 0.7f;
    float c_mtb_sharp = 0.0f;
    float tuning = 440.0f;
    float mod_wheel = 0.0f;
    float expression = 1.0f;
};

// What the generator, the vibrato and the swell take from the inputs.
struct GeneratorSettings {
    std::array<float, 12> detune{};  // cents
    float tuning = 440.0f;
    float pulse_width = 0.5f;
    float pulse_width_slope = 0.0f;
    float edge = 0.0f;
    float expression = 1.0f;
    float swell_range = 40.0f;   // dB
    float vibrato_rate = 4.5f;   // Hz
    float vibrato_depth = 0.0f;  // cents
    bool vibrato_on = false;
};

inline constexpr float SWELL_RANGE_DB = 40.0f;
inline constexpr float COMPACT_VIBRATO_RATE_FAST_HZ = 5.9f;
inline constexpr float COMPACT_VIBRATO_RATE_SLOW_HZ = 4.9f;
inline constexpr float COMPACT_VIBRATO_DEPTH_HEAVY_CENTS = 17.6f;
inline constexpr float COMPACT_VIBRATO_DEPTH_LIGHT_CENTS = 8.8f;

struct ContinentalVoicing {
    std::array<float, 6> sliders{};  // 16', 8', 4', IV, ~, M
    std::array<float, 4> footage_trims_db = {0.0f, 0.0f, 0.0f, 0.0f};
    std::array<float, 4> iv_rank_amounts = {0.35f, 0.35f, 0.35f, 0.35f};
    float level_law = 1.0f;
    float flute_corner_hz = 150.0f;
    float reed_tilt = 0.0f;
    float flute_makeup_db = 19.0f;
    float low_cut_hz = 0.0f;
    float loading_amount = 0.4f;
};

struct SharpVoicePeak {
    float frequency_hz;
    float q;
    float gain_db;
};

struct CompactVoicing {
    float mod_wheel = 0.0f;
    std::array<float, 6> band_trims_db = {3.95f, 4.04f, 1.16f, -4.94f, 0.0f, 0.0f};
    float round_filter_scale = 1.0f;
    // Oboe, trumpet and strings groups.
    std::array<SharpVoicePeak, 3> sharp_peaks = {SharpVoicePeak{689.0f, 2.74f, 6.56f},
                                                 SharpVoicePeak{420.0f, 3.22f, 13.5f},
                                                 SharpVoicePeak{450.0f, 4.47f, 8.83f}};
    float sharp_voices = 1.0f;
    float booster_sharpness = 0.0f;
    float mod_wheel_depth = 1.0f;
    std::array<float, 3> bass_levels_db = {5.0f, 8.2f, 13.3f};  // P, Mf, F
    float bass_corner_hz = 600.0f;
    float output_level_db = 0.0f;
    float flute_trim_db = -1.96f;
    float loading_amount = 0.4f;
    EngineBassLevel bass_level = EngineBassLevel::F;
    std::array<bool, 7> tabs{};
    std::array<bool, 5> booster_tabs{};
};

using Voicing = std::variant<ContinentalVoicing, CompactVoicing>;

[[nodiscard]] GeneratorSettings generator_settings_from_params(const EngineInputs& params);
// The voicing of the model `params.model` selects; the mod wheel feeds the
// Compact variant only.
[[nodiscard]] Voicing voicing_from_params(const EngineInputs& params, float mod_wheel);

}  // namespace ravelino
