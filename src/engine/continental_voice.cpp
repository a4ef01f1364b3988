/*
 * Renders the Continental one sample at a time from a contact bank that the caller owns. The
 * stepped busbars are weighted by smoothed levels into one sum, which feeds two parallel voices: a
 * two-stage RC low-pass for the flute and a high-frequency lift for the reed. Their mix passes
 * loading, output scale and an optional low cut. Level targets are worked out again only when the
 * voicing or held-key count changes, and smoothing stops once a step moves nothing, so code that
 * alters a level or target elsewhere must clear levels_settled.
 */
#include "engine/continental_voice.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

#include "synthesis/numeric.h"

namespace ravelino {
namespace {

using tessel::clamp_value;

constexpr float FLUTE_RESISTANCE = 10000.0f;
constexpr float FLUTE_SOURCE_RESISTANCE = 10000.0f;
// The capacitance C = FLUTE_CORNER_CONSTANT / (2 pi f R) puts the open-loaded
// two-stage ladder's -3 dB point at f.
constexpr double FLUTE_CORNER_CONSTANT = 0.2172436;
// Corner fitted at build time, before any voicing has been seen.
constexpr float FLUTE_START_CORNER_HZ = 150.0f;
constexpr float FLUTE_MIN_CORNER_HZ = 40.0f;
constexpr float FLUTE_MAX_CORNER_HZ = 12000.0f;
constexpr float MIN_CAPACITANCE = 1e-15f;
constexpr float FLUTE_FLUSH = 1e-30f;
constexpr float REED_CORNER_HZ = 2000.0f;
constexpr float REED_FLUSH = 1e-20f;
constexpr float OUTPUT_SCALE = 0.015f;
constexpr float LOW_CUT_ENGAGE_HZ = 20.0f;
constexpr float LOW_CUT_MAX_HZ = 1000.0f;
constexpr float LOW_CUT_FLUSH = 1e-24f;
// k = sqrt 2: a Butterworth response.
constexpr float LOW_CUT_K = std::numbers::sqrt2_v<float>;
constexpr float MAX_SLIDER = 8.0f;

// Slider position to gain through the level law, kept per slider so the power is not taken again
// for unchanged inputs.
float level(ContinentalVoice& voice, std::size_t slider, const ContinentalVoicing& v) {
    return voice.slider_targets[slider].get({v.sliders[slider], v.level_law}, slider_level);
}

// For 150 Hz this gives 0.2172436 / (2 pi x 150 x 10000), about 23 nF; both stages take the same
// value.
float flute_capacitance(double corner_hz) {
    return static_cast<float>(FLUTE_CORNER_CONSTANT /
                              (2.0 * std::numbers::pi * corner_hz * FLUTE_RESISTANCE));
}

float db_to_gain(float db) {
    return std::pow(10.0f, db / 20.0f);
}

// Moves the flute's corner when the control moves. Capacitors come from the corner held to
// 40..12000 Hz, while f_warp takes the control's own value with negatives as 0. The raw value is
// remembered, so a setting held out of range is not refitted on each sample; a non-finite one
// keeps the last corner.
void apply_flute_corner(ContinentalVoice& voice, float f0) {
    if (!std::isfinite(f0) || f0 == voice.flute_corner_applied) return;
    const float f = clamp_value(f0, FLUTE_MIN_CORNER_HZ, FLUTE_MAX_CORNER_HZ);
    const float c = flute_capacitance(static_cast<double>(f));
    if (std::isfinite(c)) {
        const double cap = static_cast<double>(std::fmax(c, MIN_CAPACITANCE));
        voice.flute.c1 = cap;
        voice.flute.c2 = cap;
    }
    tessel::rc_stage_update(voice.flute);
    voice.flute.f_warp = f0 < 0.0f ? 0.0 : static_cast<double>(f0);
    tessel::rc_stage_update(voice.flute);
    voice.flute_corner_applied = f0;
}

// The low cut's coefficients for a cutoff, worked out again only when the
// cutoff moves.
const LowCutCoefficients& low_cut_coefficients(ContinentalVoice& voice, float cutoff_hz) {
    LowCutCoefficients& c = voice.low_cut_coefficients;
    // Comparing bit patterns makes the test exact, and valid forces the first calculation. The
    // sample rate is not part of the key, so changing it in a live voice would also require
    // clearing valid.
    if (std::bit_cast<std::uint32_t>(cutoff_hz) != std::bit_cast<std::uint32_t>(c.cutoff_hz) ||
        !c.valid) {
        const float fc = std::fmin(cutoff_hz, LOW_CUT_MAX_HZ);
        const float fs = std::fmax(voice.sample_rate, 1.0f);
        // Holds the cutoff to 20..1000 Hz and below 0.45 of the sample rate, where the tangent
        // stays finite.
        const float fc_used = std::fmin(std::fmax(fc, LOW_CUT_ENGAGE_HZ), 0.45f * fs);
        c.g = svf_tangent(voice.low_cut, fc_used, fs);
        // Closed-form solution of the filter's feedback loop, with LOW_CUT_K as the damping.
        c.a1 = 1.0f / (1.0f + c.g * (c.g + LOW_CUT_K));
        c.a2 = c.g * c.a1;
        c.cutoff_hz = cutoff_hz;
        c.valid = true;
    }
    return c;
}

float low_cut_step(ContinentalVoice& voice, float y, float cutoff_hz) {
    const LowCutCoefficients& c = low_cut_coefficients(voice, cutoff_hz);
    SvfState& filter = voice.low_cut;
    // Clears out a non-finite state first; otherwise it would feed back into each later sample.
    restart_if_not_finite(filter);
    const float band = c.a1 * filter.s1 + c.a2 * (y - filter.s2);
    const float low = filter.s2 + c.a2 * filter.s1 + c.g * c.a2 * (y - filter.s2);
    // Trapezoidal integrator update; band and low must both be taken from the old states before
    // these lines replace them.
    filter.s1 = 2.0f * band - filter.s1;
    filter.s2 = 2.0f * low - filter.s2;
    flush_svf(filter, LOW_CUT_FLUSH);
    // The high-pass is what remains of the input after the damped band and the low output are
    // taken away.
    return y - LOW_CUT_K * band - low;
}

}  // namespace

// Builds a voice whose flute already sits at the start corner. The infinite load leaves the
// ladder's output open, the condition under which FLUTE_CORNER_CONSTANT holds.
ContinentalVoice build_continental_voice(float sample_rate) {
    ContinentalVoice voice;
    const float fs = tessel::floor_sample_rate(sample_rate);
    const float c = flute_capacitance(static_cast<double>(FLUTE_START_CORNER_HZ));
    tessel::rc_stage_setup(voice.flute, FLUTE_RESISTANCE, FLUTE_RESISTANCE, c, c,
                           FLUTE_SOURCE_RESISTANCE, std::numeric_limits<float>::infinity(), fs);
    voice.flute.f_warp = static_cast<double>(FLUTE_START_CORNER_HZ);
    tessel::rc_stage_update(voice.flute);
    // Must agree with the corner fitted above, since apply_flute_corner skips a value equal to
    // this one.
    voice.flute_corner_applied = FLUTE_START_CORNER_HZ;
    voice.sample_rate = fs;
    voice.sample_period = 1.0f / fs;
    voice.coefficient = 1.0f - std::exp(-1.0f / (0.01f * fs));
    clear_svf(voice.low_cut);
    return voice;
}

void clear_continental_voice(ContinentalVoice& voice) {
    voice.reed_lowpass = 0.0f;
    tessel::rc_stage_clear(voice.flute);
    clear_svf(voice.low_cut);
    voice.levels[CONTINENTAL_LOADING] = 1.0f;
    // Loading was just moved off its target without any input changing, so smoothing has to be
    // switched on again or it would stay at 1 while keys are held.
    voice.levels_settled = false;
}

// Maps position 0..8 to gain 0..1 raised to the law: position 4 gives 0.5 at law 1 and 0.25 at law
// 2. Zero, negative and non-finite positions are silent, and a non-finite law counts as 1.
float slider_level(float position, float law) {
    if (!(position > 0.0f) || !std::isfinite(position)) return 0.0f;
    const float p = std::isfinite(law) ? clamp_value(law, 0.25f, 4.0f) : 1.0f;
    return std::pow(std::fmin(position, MAX_SLIDER) * 0.125f, p);
}

float render_continental(ContinentalVoice& voice, tessel::ContactBank& bank,
                         std::span<const float, tessel::GENERATOR_NOTES> notes,
                         const ContinentalVoicing& v) {
    step_continental_contacts(voice, bank);
    return render_continental_stepped(voice, bank, notes, v);
}

// Reads only the sample period from the voice; the bank is what changes.
void step_continental_contacts(const ContinentalVoice& voice, tessel::ContactBank& bank) {
    tessel::step_contacts(bank, voice.sample_period);
}

namespace {

// The targets of the smoothed levels for a voicing and a held-key count; a
// target that is not a finite number counts as 0.
void update_level_targets(ContinentalVoice& voice, const ContinentalVoicing& v,
                          std::uint32_t held_keys) {
    // Slots 0 to 2 hold the first three footages, 3 to 6 the four ranks under the fourth slider,
    // and the named slots the rest. The busbar sum reads slots 0 to 6 in this same order.
    auto& t = voice.level_targets;
    std::array<float, 4> footage{};
    for (std::size_t i = 0; i < footage.size(); ++i) {
        const float trim_gain = voice.trim_gains[i].get({v.footage_trims_db[i]}, [](float trim) {
            return std::isfinite(trim) ? db_to_gain(clamp_value(trim, -24.0f, 24.0f)) : 1.0f;
        });
        footage[i] = level(voice, i, v) * trim_gain;
    }
    t[0] = footage[0];
    t[1] = footage[1];
    t[2] = footage[2];
    for (std::size_t r = 0; r < 4; ++r) {
        // One slider drives all four ranks, each scaled by its own amount of 0 to 2; a rank with a
        // non-finite amount is silent.
        const float amount = v.iv_rank_amounts[r];
        const float a = std::isfinite(amount) ? clamp_value(amount, 0.0f, 2.0f) : 0.0f;
        t[3 + r] = a * footage[3];
    }
    t[CONTINENTAL_TILT] = std::isfinite(v.reed_tilt) ? clamp_value(v.reed_tilt, 0.0f, 1.0f) : 0.0f;
    t[CONTINENTAL_FLUTE] = level(voice, 4, v);
    t[CONTINENTAL_REED] = level(voice, 5, v);
    // The count stops at ten, so further keys do not change the loading.
    const float held = static_cast<float>(std::min<std::uint32_t>(held_keys, 10));
    t[CONTINENTAL_LOADING] =
        voice.loading_target.get({held, v.loading_amount}, [](float keys, float amount) {
            return tessel::busbar_loading_target(static_cast<std::uint32_t>(keys), amount);
        });
    t[CONTINENTAL_MAKEUP] = voice.makeup_target.get({v.flute_makeup_db}, [](float db) {
        return std::isfinite(db) ? db_to_gain(clamp_value(db, -60.0f, 36.0f)) : 1.0f;
    });
    // Finite targets let step_levels recover, because it replaces a non-finite level with its
    // target.
    for (float& target : t) target = std::isfinite(target) ? target : 0.0f;
}

// One step of every smoothed level toward its target, as smooth_toward takes
// it, all levels side by side; true when the step changed no level. The step
// is a function of the levels and the targets alone, so with the targets held
// it then changes nothing ever after: a level on its target, or one a step
// too small to move (a level above 2 can stop one unit in the last place
// short of a target it never reaches).
bool step_levels(std::array<float, CONTINENTAL_LEVELS>& levels,
                 const std::array<float, CONTINENTAL_LEVELS>& targets, float coefficient) {
    std::uint32_t moved = 0;
    for (std::size_t i = 0; i < CONTINENTAL_LEVELS; ++i) {
        const float value = levels[i];
        const float d = targets[i] - value;
        const float stepped = value + d * coefficient;
        // The negated comparison is true for NaN as well as for infinity; otherwise the snap ends
        // the glide once the distance is below SMOOTH_SNAP.
        const bool snap = !(std::fabs(value) <= std::numeric_limits<float>::max()) ||
                          std::fabs(d) < tessel::SMOOTH_SNAP;
        const float next = snap ? targets[i] : stepped;
        // Collects the changed bits of all levels, so the loop needs no early exit and moved stays
        // 0 only if every level kept its exact value.
        moved |= std::bit_cast<std::uint32_t>(next) ^ std::bit_cast<std::uint32_t>(value);
        levels[i] = next;
    }
    return moved == 0;
}

}  // namespace

float render_continental_stepped(ContinentalVoice& voice, tessel::ContactBank& bank,
                                 std::span<const float, tessel::GENERATOR_NOTES> notes,
                                 const ContinentalVoicing& v) {
    apply_flute_corner(voice, v.flute_corner_hz);

    std::array<float, tessel::CONTINENTAL_BUSBARS> bus{};
    tessel::sum_busbars(bank, notes, bus);

    // The levels move only with their inputs; they read no signal, so they
    // step before the signal path reads them.
    const std::uint32_t held = bank.held_count;
    // A bytewise comparison treats an unchanged NaN field as equal, which a float comparison would
    // not. Bytes that differ without changing a value cost only a needless recalculation.
    if (!voice.targets_current || held != voice.settled_held ||
        std::memcmp(&v, &voice.settled_voicing, sizeof v) != 0) {
        update_level_targets(voice, v, held);
        voice.settled_voicing = v;
        voice.settled_held = held;
        voice.targets_current = true;
        // New targets must restart the smoothing, or the levels would stay where they last
        // settled.
        voice.levels_settled = false;
    }
    if (!voice.levels_settled) {
        voice.levels_settled = step_levels(voice.levels, voice.level_targets, voice.coefficient);
    }

    const auto& g = voice.levels;
    const float s = bus[0] * g[0] + bus[1] * g[1] + bus[2] * g[2] + bus[3] * g[3] + bus[4] * g[4] +
                    bus[5] * g[5] + bus[6] * g[6];

    const double flute_v = tessel::rc_stage_step(voice.flute, static_cast<double>(s));
    // The ladder runs in double; the clamp keeps the cast to float within range, as converting a
    // larger value is undefined.
    const double max_float = static_cast<double>(std::numeric_limits<float>::max());
    const float flute = tessel::flush_below(
        static_cast<float>(clamp_value(flute_v, -max_float, max_float)), FLUTE_FLUSH);

    // At 48 kHz the 2 kHz corner gives a coefficient of about 0.23.
    const float reed_c = voice.reed_coefficient.get({voice.sample_rate}, [](float fs) {
        return 1.0f - std::exp(-2.0f * std::numbers::pi_v<float> * REED_CORNER_HZ / fs);
    });
    voice.reed_lowpass =
        tessel::flush_below(voice.reed_lowpass + reed_c * (s - voice.reed_lowpass), REED_FLUSH);
    // The sum less its low-pass is its upper part; at full tilt twice that is added, so the highs
    // reach 3 times, about 9.5 dB, and the lows stay put.
    const float reed = s + 2.0f * g[CONTINENTAL_TILT] * (s - voice.reed_lowpass);

    // Makeup gain lifts the flute only, while loading and the output scale act on both voices.
    float y = g[CONTINENTAL_LOADING] * OUTPUT_SCALE *
              (g[CONTINENTAL_MAKEUP] * flute * g[CONTINENTAL_FLUTE] + g[CONTINENTAL_REED] * reed);

    // A cutoff below 20 Hz or not finite bypasses the filter, so low_cut_coefficients is given
    // only finite cutoffs.
    if (std::isfinite(v.low_cut_hz) && v.low_cut_hz >= LOW_CUT_ENGAGE_HZ) {
        y = low_cut_step(voice, y, v.low_cut_hz);
    }
    return y;
}

}  // namespace ravelino
