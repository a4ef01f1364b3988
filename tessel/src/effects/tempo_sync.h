// Tempo-synced rates: the chorus and flanger LFO rates and the delay time
// that replace their knobs when a sync division is chosen. Pure functions,
// callable from the audio thread and the editor alike.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "params/fx_settings.h"

namespace tessel {

struct FxDelayParams;

// Quarter-note beats of one LFO cycle or one delay, by division (0 = off).
inline constexpr std::array<float, 13> sync_division_beats{
    0.0f,  16.0f, 8.0f,        4.0f,  2.0f,        1.0f,  2.0f / 3.0f,
    0.75f, 0.5f,  1.0f / 3.0f, 0.25f, 1.0f / 6.0f, 0.125f};

// Delay seconds × BPM by division (60 × beats); note 1/4T = 40 before 1/8D = 45.
inline constexpr std::array<float, 13> sync_delay_seconds_bpm{
    0.0f, 960.0f, 480.0f, 240.0f, 120.0f, 60.0f, 40.0f, 45.0f, 30.0f, 20.0f, 15.0f, 10.0f, 7.5f};

// A stored sync value as a division: 1..12 as they are, anything else off.
[[nodiscard]] constexpr SyncDivision sync_division_from_value(std::int32_t value) {
    return value >= 1 && value <= 12 ? static_cast<SyncDivision>(value) : SyncDivision::Off;
}

// Rate in Hz for a division at a tempo held to 1..999 BPM (120 when not
// finite); nothing when off. Not limited to the rate knobs' ranges.
[[nodiscard]] std::optional<float> synced_lfo_rate(SyncDivision division, float bpm);

// Delay time in seconds for a division: table / max(bpm, 1) (NaN counts as 1),
// clamped to min_time..max_time; nothing when off.
[[nodiscard]] std::optional<float> synced_delay_time(SyncDivision division, float bpm,
                                                     float min_time, float max_time);

// The same from the delay's parameter group: reads Delay Sync and clamps to
// Delay Time's range.
[[nodiscard]] std::optional<float> fx_synced_delay_time(const FxDelayParams& delay, float bpm);

}  // namespace tessel
