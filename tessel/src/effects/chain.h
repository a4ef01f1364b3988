// The effect chain of one instance: the eight effects' states run once per
// sample in the user's slot order, each with its own wet gain that glides over
// 10 ms when it is switched on or off and an input ramp that starts it from a
// cleared state. Also the per-sample settings snapshot the effects read
// (smoothed values, sanitised choices, tempo-synced rates). A change of the
// slot order crossfades from the old order to the new one over the same 10 ms,
// running a twin of the affected effects in the old order meanwhile. Owned by
// the plug-in, used only on the audio thread; it allocates only when built.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "effects/chorus.h"
#include "effects/delay.h"
#include "effects/distortion.h"
#include "effects/eq.h"
#include "effects/filter.h"
#include "effects/flanger.h"
#include "effects/reverb.h"
#include "effects/rotary.h"
#include "params/fx.h"
#include "params/fx_settings.h"

namespace tessel {

inline constexpr float fx_delay_max_time = 2.5f;

struct FxChain {
    // Built in this order, each for the chain's rate (members after sample_rate
    // would see it unset, so the constructor passes the rate explicitly).
    StereoFilter filter;
    StereoDistortion distortion;
    Chorus chorus;
    Flanger flanger;
    Delay delay;
    Reverb reverb;
    Rotary rotary;
    Equalizer eq;
    // By FxKind: the On switch at the last block update.
    std::array<std::uint8_t, fx_kind_count> enabled{1, 1, 1, 1, 1, 1, 1, 1};
    std::array<FxKind, fx_kind_count> order{FxKind::Filter,  FxKind::Distortion, FxKind::Chorus,
                                            FxKind::Flanger, FxKind::Delay,      FxKind::Reverb,
                                            FxKind::EQ,      FxKind::Rotary};
    // By FxKind: 1 while the effect's state is live and the slot pass runs it.
    std::array<std::uint8_t, fx_kind_count> active{};
    // By FxKind: the On switch turned on since the effect last ran.
    std::array<std::uint8_t, fx_kind_count> newly_enabled{};
    std::array<float, fx_kind_count> wet_gain{};
    std::array<float, fx_kind_count> input_ramp{};
    float sample_rate = 44100.0f;
    // Per-sample increment of a 10 ms ramp.
    float ramp_step = 0.0f;

    // The reorder crossfade. While `fading`, the slots from `fade_from` on run
    // twice: in `order` on these effects and in the order before the change on
    // the twin's copies of them; the output glides from the old order's sound
    // to the new one's as `fade_mix` rises to 1 in ramp steps.
    std::unique_ptr<FxChain> twin;
    bool fading = false;
    std::uint8_t fade_from = 0;
    float fade_mix = 0.0f;
    // The order the slot parameters last settled on; `order` follows it.
    std::array<FxKind, fx_kind_count> settled = order;
    // Slot values that name some kind twice or none, and the samples left
    // until such values count as meant (see settle_fx_order).
    std::array<std::int32_t, fx_kind_count> held_slots{};
    bool holding = false;
    std::uint32_t hold_left = 0;

    FxChain() : FxChain(44100.0f) {}
    // Allocates every effect buffer (sized for fx_sample_rate) for itself and its
    // twin; the chain and its effects compute with the rate as given (fx_working_rate).
    explicit FxChain(float sample_rate);
    // A chain without a twin (the twin itself).
    struct Single {};
    FxChain(float sample_rate, Single);
};

// Slot values that stand for a kind twice or none are taken only after they
// held this long.
inline constexpr float fx_order_hold_seconds = 0.2f;

// One effect back to its reset state; flags, gains and ramps stay.
void reset_fx(FxChain& chain, FxKind kind);
// Every effect reset and Off, a crossfade ended; enabled, order and
// newly_enabled stay.
void reset_all_fx(FxChain& chain);
// Updates newly_enabled from the new mask and the old one, then stores both.
void mark_newly_enabled(FxChain& chain, const std::array<std::uint8_t, fx_kind_count>& mask,
                        const std::array<FxKind, fx_kind_count>& order);
// Once per block: chain order, On switches and reverb pre-delay from the
// parameters, and the rotor phases out to the editor.
void update_fx_chain(FxParams& params, FxChain& chain);
// Takes this block's slot values into `settled` when they count (see the
// definition for when), and keeps the hold of values that do not count yet.
void settle_fx_order(FxChain& chain, const std::array<std::int32_t, fx_kind_count>& slots);
// Moves the chain to `settled`: at once when nothing that sounds depends on the
// difference, else by starting the crossfade. Does nothing while one runs.
void follow_settled_fx_order(FxChain& chain);
// One effect's whole state from one chain into another built for the same rate.
void copy_fx_state(FxChain& to, const FxChain& from, FxKind kind);
// Horn and drum rotor phases in turns.
[[nodiscard]] std::array<float, 2> fx_rotor_phases(const FxChain& chain);

// One stereo sample through one effect.
StereoFrame process_fx_slot(FxChain& chain, FxKind kind, const FxSettings& settings,
                            StereoFrame in);
// One mono organ sample through the eight slots.
StereoFrame run_fx_slots(FxChain& chain, const FxSettings& settings, float input);
// n mono organ samples through the eight slots, all with the same settings:
// the outputs run_fx_slots gives sample after sample, bit for bit, worked out
// slot after slot so the dispatch and the gates run once per slot, not once
// per slot and sample.
void run_fx_slots_block(FxChain& chain, const FxSettings& settings, const float* input, float* left,
                        float* right, std::size_t n);

// The per-sample snapshot before modulation: every continuous value one
// smoother step on, choices sanitised, synced rates and delay time in place.
[[nodiscard]] FxSettings fx_settings_unmodulated(FxParams& params, float bpm);
// True while every smoothed control rests on its parameter's value: until a
// parameter changes, each further snapshot then equals the last one.
[[nodiscard]] bool fx_smoothers_resting(const FxParams& params);
// The snapshot the slots read. Modulation routes apply between the
// unmodulated values and the slots; until the matrix drives them they leave
// every value as it is.
[[nodiscard]] FxSettings fx_settings_snapshot(FxParams& params, float bpm);

}  // namespace tessel
