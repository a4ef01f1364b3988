// The Compact model: a treble manual of 49 keys with three contacts each
// (16', 8', 4') on twelve busbars, one per footage and key group, and a bass
// manual of 12 keys on one busbar. Voice tabs route the footages to flute
// voices, which pass six formant RC ladders (one per pitch band), and to three
// sharp-voice groups, each a resonant band-pass. The Multi-Tone Booster lifts
// the flutes' treble, busbar loading lowers the treble as keys pile up, and
// the bass manual has its own level and low-pass. Owns both banks, the
// filters and the smoothed gains.
#pragma once

#include <array>
#include <span>

#include "engine/svf_state.h"
#include "engine/voicing.h"
#include "synthesis/busbar.h"
#include "synthesis/numeric.h"
#include "synthesis/rc_stage.h"
#include "synthesis/tone_generator.h"

namespace ravelino {

inline constexpr std::uint64_t COMPACT_TREBLE_SEED = 0x636f6d70;
inline constexpr std::uint64_t COMPACT_BASS_SEED = 0x626f7373;
inline constexpr std::uint32_t COMPACT_TREBLE_KEYS = 49;
inline constexpr std::uint32_t COMPACT_BASS_KEYS = 12;
inline constexpr std::uint32_t COMPACT_TREBLE_BUSBARS = 12;
// MIDI offsets of the 16', 8' and 4' contacts from a treble key's 8' pitch.
inline constexpr std::array<std::int32_t, 3> COMPACT_FOOTAGE_OFFSETS = {-12, 0, 12};
// Farads, bands 0..5 (lowest first), at Round Filter Scale 1.
inline constexpr std::array<float, 6> FORMANT_CAPACITORS = {33e-9f,  15e-9f,  6.8e-9f,
                                                            3.9e-9f, 1.8e-9f, 1.0e-9f};

struct CompactVoice {
    tessel::ContactBank treble;
    tessel::ContactBank bass;
    std::array<tessel::RcLadder, 6> ladders{};
    std::array<float, 12> voice_gains{};
    std::array<SvfState, 3> sharp_filters{};  // oboe, trumpet, strings band-passes
    float sample_rate = 8000.0f;
    float sample_period = 1.0f / 8000.0f;
    float round_filter_scale_applied = 1.0f;
    float flute_lowpass = 0.0f;
    float bass_lowpass = 0.0f;
    std::array<float, 3> sharp_gains{};
    float coefficient = 0.0f;  // 10 ms one-pole
    float bass_gain = 1.0f;
    float loading = 1.0f;
    float booster = 0.0f;
    // Targets and coefficients kept with their inputs (see FloatMemo).
    std::array<tessel::FloatMemo<1>, 6> band_trims{};
    std::array<tessel::FloatMemo<1>, 3> sharp_peak_gains{};
    tessel::FloatMemo<1> flute_trim;
    tessel::FloatMemo<1> bass_gain_target;
    tessel::FloatMemo<1> output_gain;
    tessel::FloatMemo<2> loading_target;
    tessel::FloatMemo<1> flute_lowpass_coefficient;
    tessel::FloatMemo<2> bass_lowpass_coefficient;
};

[[nodiscard]] tessel::TapCandidates compact_treble_taps(std::uint32_t row, std::uint32_t contact);
[[nodiscard]] tessel::TapCandidates compact_bass_taps(std::uint32_t row, std::uint32_t contact);

[[nodiscard]] CompactVoice build_compact_bank(float sample_rate);
// Silences both banks and every filter; smoothed gains and the Round Filter
// Scale applied stay.
void clear_compact_state(CompactVoice& voice);

// Targets of the twelve voice gains G0..G11 for the voice and booster tabs.
[[nodiscard]] std::array<float, 12> compact_voice_gain_targets(const std::array<bool, 7>& tabs,
                                                               const std::array<bool, 5>& booster);
// Target of the booster amount.
[[nodiscard]] float booster_target(const CompactVoicing& voicing);
// The centre frequency of a sharp-voice group for a Sharp Voices value.
[[nodiscard]] float sharp_voice_frequency(float sharp_voices, float peak_hz, float sample_rate);

// One Compact sample from this sample's note outputs.
[[nodiscard]] float render_compact(CompactVoice& voice,
                                   std::span<const float, tessel::GENERATOR_NOTES> notes,
                                   const CompactVoicing& voicing);
// render_compact in two steps: both manuals' contacts one sample on (they do
// not read the notes), then the rest; busbar_notes between the two names the
// notes the second step reads.
void step_compact_contacts(CompactVoice& voice);
[[nodiscard]] float render_compact_stepped(CompactVoice& voice,
                                           std::span<const float, tessel::GENERATOR_NOTES> notes,
                                           const CompactVoicing& voicing);

}  // namespace ravelino
