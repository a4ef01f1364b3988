/*
 * Turns a sync division and a tempo into an LFO rate or a delay time by table lookup, with an
 * empty result when the division is off.
 */
#include "effects/tempo_sync.h"

#include <cmath>

#include "params/fx.h"

namespace tessel {

namespace {

constexpr float fallback_bpm = 120.0f;
constexpr float min_lfo_bpm = 1.0f;
constexpr float max_lfo_bpm = 999.0f;

// An index past 12 becomes 0, which keeps the lookups inside the 13-entry tables and reads as off.
std::size_t division_index(SyncDivision division) {
    const auto i = static_cast<std::size_t>(division);
    return i <= 12 ? i : 0;
}

}  // namespace

std::optional<float> synced_lfo_rate(SyncDivision division, float bpm) {
    const std::size_t i = division_index(division);
    if (i == 0) return std::nullopt;
    // Without the finite test, fmax would turn NaN into 1 BPM instead of the fallback.
    const float tempo =
        std::isfinite(bpm) ? std::fmin(std::fmax(bpm, min_lfo_bpm), max_lfo_bpm) : fallback_bpm;
    // At 120 BPM, division 3 (4 beats) gives 120 / 60 / 4 = 0.5 Hz.
    return tempo / 60.0f / sync_division_beats[i];
}

std::optional<float> synced_delay_time(SyncDivision division, float bpm, float min_time,
                                       float max_time) {
    const std::size_t i = division_index(division);
    if (i == 0) return std::nullopt;
    // At 120 BPM, division 5 gives 60 / 120 = 0.5 s; an infinite tempo gives 0 s before the clamp.
    const float seconds = sync_delay_seconds_bpm[i] / std::fmax(bpm, 1.0f);
    return std::fmin(std::fmax(seconds, min_time), max_time);
}

std::optional<float> fx_synced_delay_time(const FxDelayParams& delay, float bpm) {
    const SyncDivision division = sync_division_from_value(delay.sync.index());
    if (division == SyncDivision::Off) return std::nullopt;
    const auto& range = delay.time.range();
    return synced_delay_time(division, bpm, range.unnormalize(0.0f), range.unnormalize(1.0f));
}

}  // namespace tessel
