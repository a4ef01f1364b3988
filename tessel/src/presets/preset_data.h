// A sound as one plain record (both organ registrations, vibrato switches,
// bass level, model, Key Click, gain in dB and every effect value) and the 51
// factory sounds, built on demand from a compact table. The Init record is the
// source of every parameter default and of the optional preset-text keys.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "params/fx_settings.h"

namespace tessel {

inline constexpr std::uint8_t model_continental = 0;
inline constexpr std::uint8_t model_compact = 1;
inline constexpr std::uint8_t bass_level_p = 0;
inline constexpr std::uint8_t bass_level_mf = 1;
inline constexpr std::uint8_t bass_level_f = 2;

struct PresetData {
    std::array<float, 6> slider{0.0f, 8.0f, 0.0f, 0.0f, 0.0f, 8.0f};  // plain 0..8
    float click = 0.4f;
    float gain_db = 0.0f;  // made linear only when the sound is loaded
    FxSettings fx{};
    std::array<bool, 7> tab{false, true, false, true, false, false, false};
    std::array<bool, 5> mtb{};
    bool vibrato_fast = false;
    bool vibrato_heavy = false;
    std::uint8_t bass_level = bass_level_f;
    std::uint8_t model = model_continental;
    bool vibrato = false;

    friend bool operator==(const PresetData&, const PresetData&) = default;
};

// The value set of the `preset` parameter, in index order.
enum class FactoryPreset : std::uint8_t {
    Init = 0,
    Garage,
    Flute,
    Reed,
    FullOrgan,
    Mellow,
    BrightLead,
    SubBass,
    Ballad,
    DoorsRiff,
    DoorsLead,
    BorderTown,
    RisingSun,
    IronButterfly,
    Believer,
    Mysterians,
    CompactInit,
    Surf,
    CompactFlute,
    Oboe,
    Trumpet,
    Strings,
    Booster,
    CompactFull,
    Wooly,
    Incense,
    ChurchOrgan1,
    ChurchOrgan2,
    ChurchOrgan3,
    ChurchOrgan4,
    StringsEnsemble,
    NewWaveOrgan,
    JazzOrgan,
    Carillon,
    ConcertOrgan,
    PlanetClaire,
    DoubleShot,
    Preset71_1,
    Preset71_2,
    Preset71_3,
    Preset71_4,
    Preset71_5,
    NordVox,
    Wash,
    TapeReed,
    IndiePump,
    PhasePad,
    DreamStrings,
    SynthpopOboe,
    FuzzStab,
    EchoFlute,
};

inline constexpr std::size_t factory_preset_count = 51;
// The preset index that means "no factory preset" (a pasted sound).
inline constexpr std::uint8_t no_preset = 255;

[[nodiscard]] constexpr FactoryPreset factory_preset(std::size_t index) {
    return static_cast<FactoryPreset>(index);
}
[[nodiscard]] constexpr std::size_t preset_index(FactoryPreset preset) {
    return static_cast<std::size_t>(preset);
}

// The preset out of range (as a stray parameter value may be) reads as Init.
[[nodiscard]] PresetData preset_data(FactoryPreset preset);
[[nodiscard]] PresetData init_preset_data();
[[nodiscard]] std::string_view preset_display_name(FactoryPreset preset);
// The `preset` parameter's variant id, stable in saved states.
[[nodiscard]] std::string_view preset_id(FactoryPreset preset);

// Registration strings: slider digits ("080008"), and "1" for an engaged tab
// or booster, any other character for one that is off.
[[nodiscard]] std::array<float, 6> parse_drawbar_digits(std::string_view digits);
[[nodiscard]] std::array<bool, 7> parse_tab_flags(std::string_view flags);
[[nodiscard]] std::array<bool, 5> parse_booster_flags(std::string_view flags);

}  // namespace tessel
