// The modulation matrix's value sets: 13 sources, the via choice (none or a source)
// and 26 destinations, with the ids the saved state stores and the names shown to the
// host and in the editor; and the pure helpers the editor uses to show a route.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tessel {

enum class ModSource : std::uint8_t {
    Env1, Env2, Lfo1, Lfo2, Velocity, KeyTrack, ModWheel, PitchBend, Aftertouch, Random,
    Breath, Pedal, PedalLatch,
};
inline constexpr std::size_t MOD_SOURCE_COUNT = 13;

inline constexpr std::array<std::string_view, MOD_SOURCE_COUNT> MOD_SOURCE_IDS = {
    "env1", "env2", "lfo1", "lfo2", "vel", "key", "mw", "bend", "at", "rnd", "breath", "ped", "ped_l"};
inline constexpr std::array<std::string_view, MOD_SOURCE_COUNT> MOD_SOURCE_NAMES = {
    "Env 1",      "Env 2",  "LFO 1",      "LFO 2",  "Velocity", "Key track", "Mod wheel",
    "Pitch bend", "Aftertouch", "Random", "Breath", "Pedal",    "Pedal latch"};

[[nodiscard]] bool is_bipolar(ModSource s);
[[nodiscard]] std::string_view fmt(ModSource s);

// Via: 0 is none ("—"), 1..13 the sources 0..12.
inline constexpr std::size_t MOD_VIA_COUNT = 14;
[[nodiscard]] std::string_view mod_via_id(std::size_t index);
[[nodiscard]] std::string_view mod_via_name(std::size_t index);
[[nodiscard]] std::optional<ModSource> mod_via_source(std::size_t index);

inline constexpr std::size_t MOD_DESTINATION_COUNT = 26;
enum class ModDestination : std::uint8_t {
    None, FxRotarySpeed, FxRotaryBrake, FxFilterCutoff, FxFilterResonance, FxFilterMix,
    FxDistDrive, FxDistTone, FxDistMix, FxChorusRate, FxChorusDepth, FxChorusMix, FxFlangerRate,
    FxFlangerDepth, FxFlangerFeedback, FxFlangerMix, FxDelayTime, FxDelayFeedback, FxDelayMix,
    FxReverbSize, FxReverbDamp, FxReverbMix, FxEqLowGain, FxEqMidFreq, FxEqMidGain, FxEqHighGain,
};

struct ModDestinationInfo {
    std::string_view id;           // saved state
    std::string_view variant_name; // host
    std::string_view editor_name;  // editor
    std::string_view param_id;     // the FxParams control it drives, "" for none
};
extern const std::array<ModDestinationInfo, MOD_DESTINATION_COUNT> MOD_DESTINATIONS;

[[nodiscard]] std::string_view fmt(ModDestination d);
// The continuous destinations 3..25 drive the effect knobs with target index d - 3.
inline constexpr std::uint8_t FIRST_CONTINUOUS_DESTINATION = 3;
inline constexpr std::size_t MOD_TARGET_COUNT = 23;
inline constexpr std::size_t MOD_OFFSET_COUNT = 64;

// A plain snapshot of one slot, as the editor passes it.
struct ModRoute {
    float amount = 0.0f;
    ModDestination destination = ModDestination::None;
    std::optional<ModSource> via;
    ModSource source = ModSource::ModWheel;
    bool flip = false;
    bool bypass = false;
};

// The range (low <= high) of normalized offsets a slot can add.
[[nodiscard]] std::pair<float, float> mod_slot_range(const ModRoute& route);

// How the editor shows a slot's amount. Plain "+0.50"; Semitones "+1.2 st" / "+50 ct";
// Octaves "+2.0 oct"; SwitchPoint "at 50%" or "never".
enum class ModAmountKind : std::uint8_t { Plain = 0, Semitones = 1, Octaves = 2, SwitchPoint = 3 };
[[nodiscard]] std::string mod_amount_text(ModAmountKind kind, float amount);

}  // namespace tessel
