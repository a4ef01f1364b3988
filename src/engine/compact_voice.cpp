/*
 * Renders the Compact one sample at a time. The contacts are stepped first; then the tapped notes
 * are summed onto the busbars, the tab gains glide toward their targets, and the same twelve
 * treble busbars feed both the flute ladders and the sharp band-passes before the output stage
 * mixes them with the bass. The busbar numbering set by the tap functions is what the band and
 * footage sums rely on, so the two must change together. Filters and smoothers advance on each
 * render, so a voice has to be rendered exactly once per sample.
 */
#include "engine/compact_voice.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "synthesis/numeric.h"

namespace ravelino {
namespace {

using tessel::clamp_value;

// Stands for a missing dB value; db_gain turns it into a gain of 1.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
// With the 47 k source and 15 k load these make 143 k in series, of which the load takes 15 k:
// hence the DC gain of 15/143.
constexpr std::array<float, 3> LADDER_RESISTORS = {33000.0f, 15000.0f, 33000.0f};
constexpr float LADDER_SOURCE_RESISTANCE = 47000.0f;
constexpr float LADDER_LOAD = 15000.0f;
// The ladders' DC gain 15/143: dividing by it gives each band its input level.
constexpr float LADDER_DC_GAIN = 0.104895107f;
constexpr float LADDER_FLUSH = 1e-30f;
constexpr float MIN_SCALE = 0.25f;
constexpr float MAX_SCALE = 4.0f;
constexpr float SHARP_FALLBACK_HZ = 1000.0f;
constexpr float SHARP_MIN_HZ = 20.0f;
constexpr float SHARP_FLUSH = 1e-24f;
constexpr float FLUTE_LOWPASS_HZ = 1500.0f;
// At full booster the flute's content above the low-pass is raised to 1 + 3 = 4 times, about 12
// dB.
constexpr float BOOSTER_LIFT = 3.0f;
constexpr float LOWPASS_FLUSH = 1e-20f;
constexpr float BASS_CORNER_FALLBACK_HZ = 600.0f;
constexpr float OUTPUT_SCALE = 0.02f;

// dB to gain with the clamp -60..24 dB; a non-finite dB gives 1, a
// non-finite result 0.
float db_gain(float db) {
    if (!std::isfinite(db)) return 1.0f;
    const float gain = std::pow(10.0f, clamp_value(db, -60.0f, 24.0f) / 20.0f);
    return std::isfinite(gain) ? gain : 0.0f;
}

// Each memo must serve one parameter only, since it keeps the gain together with the dB value it
// came from.
float cached_db_gain(tessel::FloatMemo<1>& memo, float db) {
    return memo.get({db}, db_gain);
}

float finite_or_zero(float x) {
    return std::isfinite(x) ? x : 0.0f;
}

// Refits the ladder capacitors when the scale moves. The raw value is remembered, not the clamped
// one, so a scale held at 10 is applied once as 4 and then skipped on later samples. A non-finite
// scale leaves the last fit in place.
void apply_round_filter_scale(CompactVoice& voice, float scale) {
    if (!std::isfinite(scale) || scale == voice.round_filter_scale_applied) return;
    voice.round_filter_scale_applied = scale;
    const float s = clamp_value(scale, MIN_SCALE, MAX_SCALE);
    for (std::size_t b = 0; b < voice.ladders.size(); ++b) {
        const float c = s * FORMANT_CAPACITORS[b];
        tessel::rc_ladder_update(voice.ladders[b], LADDER_RESISTORS, {c, c, c},
                                 LADDER_SOURCE_RESISTANCE, LADDER_LOAD);
    }
}

float ladder_output(tessel::RcLadder& ladder, float u) {
    const double v = tessel::rc_ladder_step(ladder, static_cast<double>(u));
    // The clamp comes before the cast because converting a double beyond float's range is
    // undefined behaviour.
    const double max_float = static_cast<double>(std::numeric_limits<float>::max());
    return tessel::flush_below(static_cast<float>(clamp_value(v, -max_float, max_float)),
                               LADDER_FLUSH);
}

// The flute voices through the six formant ladders: F of the voice.
float flute_voices(CompactVoice& voice, const std::array<float, 12>& b, const CompactVoicing& v) {
    const auto& g = voice.voice_gains;
    std::array<float, 6> t{};
    for (std::size_t i = 0; i < t.size(); ++i)
        t[i] = cached_db_gain(voice.band_trims[i], v.band_trims_db[i]);
    // Groups busbars by sounding octave, not by key. Key 12 on 16' (b[1]) and key 0 on 8' (b[4])
    // both play note 48, so they share band 1. g[0], g[1] and g[2] are the flute gains of 16', 8'
    // and 4', and each band's trim acts ahead of its ladder.
    const std::array<float, 6> u = {
        t[0] * (g[0] * b[0]),
        t[1] * (g[0] * b[1] + g[1] * b[4]),
        t[2] * (g[0] * b[2] + g[1] * b[5] + g[2] * b[8]),
        t[3] * (g[0] * b[3] + g[1] * b[6] + g[2] * b[9]),
        t[4] * (g[1] * b[7] + g[2] * b[10]),
        t[5] * (g[2] * b[11]),
    };
    float sum = 0.0f;
    for (std::size_t i = 0; i < u.size(); ++i) {
        // A non-finite input is replaced before it can enter the ladder's state, where it would
        // persist.
        sum += ladder_output(voice.ladders[i], finite_or_zero(u[i]));
    }
    return sum / LADDER_DC_GAIN;
}

// The oboe, trumpet and strings groups through their band-passes: P.
float sharp_voices(CompactVoice& voice, const std::array<float, 12>& b, const CompactVoicing& v) {
    const auto& g = voice.voice_gains;
    // These filters are not split by pitch, so the four key groups of each footage are added
    // together first.
    const float f16 = b[0] + b[1] + b[2] + b[3];
    const float f8 = b[4] + b[5] + b[6] + b[7];
    const float f4 = b[8] + b[9] + b[10] + b[11];
    // Each row is one sharp group and each column one footage, which fixes the meaning of gains G3
    // to G11.
    const std::array<float, 3> x = {
        g[3] * f16 + g[4] * f8 + g[5] * f4,
        g[6] * f16 + g[7] * f8 + g[8] * f4,
        g[9] * f16 + g[10] * f8 + g[11] * f4,
    };
    const float fs = std::fmax(voice.sample_rate, 1.0f);
    float p = 0.0f;
    for (std::size_t i = 0; i < 3; ++i) {
        const SharpVoicePeak& peak = v.sharp_peaks[i];
        SvfState& filter = voice.sharp_filters[i];
        const float f = sharp_voice_frequency(v.sharp_voices, peak.frequency_hz, fs);
        const float q = std::isfinite(peak.q) ? clamp_value(peak.q, 0.5f, 10.0f) : 1.0f;
        // Written so that 2 (1 - k) below equals 1 / q: q = 2 gives k = 0.75 and a damping of 0.5.
        const float k = clamp_value(1.0f - 0.5f / q, 0.0f, 0.99f);
        // Has to run before the states are read, so that a bad value from an earlier sample does
        // not carry on.
        restart_if_not_finite(filter);
        const float gt = svf_tangent(filter, f, fs);
        // Solves the filter's feedback loop for this sample directly, without a one-sample delay;
        // gt is the warped cutoff.
        const float h = 1.0f / (1.0f + gt * (gt + 2.0f * (1.0f - k)));
        const float band = h * filter.s1 + gt * h * (x[i] - filter.s2);
        const float low = filter.s2 + gt * h * filter.s1 + gt * gt * h * (x[i] - filter.s2);
        // Trapezoidal integrator update: the new state is twice the output less the old state, so
        // band and low must both be worked out before either state changes.
        filter.s1 = 2.0f * band - filter.s1;
        filter.s2 = 2.0f * low - filter.s2;
        flush_svf(filter, SHARP_FLUSH);
        tessel::smooth_toward(voice.sharp_gains[i],
                              cached_db_gain(voice.sharp_peak_gains[i], peak.gain_db),
                              voice.coefficient);
        // The band output peaks at q, so dividing by q leaves sharp_gains alone to set the height
        // of the peak.
        p = p + (band / q) * voice.sharp_gains[i];
    }
    return p;
}

// Booster, trim, loading, bass manual and output level.
float compact_output(CompactVoice& voice, float flute, float sharp, float bass_bus,
                     const CompactVoicing& v) {
    const float fs = voice.sample_rate;
    const float c = voice.coefficient;
    const float two_pi = 2.0f * std::numbers::pi_v<float>;

    tessel::smooth_toward(voice.booster, booster_target(v), c);
    // One-pole coefficient 1 - exp(-2 pi f / rate), with expm1 keeping precision when the exponent
    // is small. At 48 kHz the 1500 Hz corner gives about 0.178; at low rates the corner is held to
    // 0.45 of the rate.
    const float c_f = voice.flute_lowpass_coefficient.get({fs}, [two_pi](float rate) {
        return -std::expm1(-two_pi * std::fmin(0.45f * rate, FLUTE_LOWPASS_HZ) / rate);
    });
    voice.flute_lowpass = tessel::flush_below(
        voice.flute_lowpass + (finite_or_zero(flute) - voice.flute_lowpass) * c_f, LOWPASS_FLUSH);
    // The flute less its low-pass is its upper part; adding only that lifts the highs and leaves
    // the lows unchanged.
    const float boosted = flute + BOOSTER_LIFT * voice.booster * (flute - voice.flute_lowpass);

    // Trim and booster act on the flutes alone; the sharp voices join after them.
    const float treble = cached_db_gain(voice.flute_trim, v.flute_trim_db) * boosted + sharp;

    // Keys beyond ten load the busbars no further, so the memo sees at most eleven different
    // counts.
    const float held = static_cast<float>(std::min<std::uint32_t>(voice.treble.held_count, 10));
    const float loading_target =
        voice.loading_target.get({held, v.loading_amount}, [](float keys, float amount) {
            return tessel::busbar_loading_target(static_cast<std::uint32_t>(keys), amount);
        });
    tessel::smooth_toward(voice.loading, loading_target, c);

    const auto level = static_cast<std::size_t>(v.bass_level);
    // A level outside the table becomes NaN and so plays at gain 1.
    const float bass_db = level < v.bass_levels_db.size() ? v.bass_levels_db[level] : NaN;
    tessel::smooth_toward(voice.bass_gain, cached_db_gain(voice.bass_gain_target, bass_db), c);

    const float c_b = voice.bass_lowpass_coefficient.get(
        {fs, v.bass_corner_hz}, [two_pi](float rate, float corner_hz) {
            const float corner = std::isfinite(corner_hz) ? clamp_value(corner_hz, 100.0f, 4000.0f)
                                                          : BASS_CORNER_FALLBACK_HZ;
            return -std::expm1(-two_pi * std::fmin(0.45f * rate, std::fmax(corner, 1.0f)) / rate);
        });
    voice.bass_lowpass = tessel::flush_below(
        voice.bass_lowpass + (finite_or_zero(bass_bus) - voice.bass_lowpass) * c_b, LOWPASS_FLUSH);

    const float out_gain = voice.output_gain.get({v.output_level_db}, [](float db) {
        return std::isfinite(db) ? OUTPUT_SCALE * db_gain(db) : OUTPUT_SCALE;
    });
    // Loading scales the treble only; the bass manual enters after it with its own gain.
    return out_gain * (voice.loading * treble + voice.bass_gain * voice.bass_lowpass);
}

}  // namespace

// Gives each treble contact one tap at full weight. Row 0 on 16' plays note 36 on busbar 0; row 48
// on 4' plays note 108 on busbar 11. A contact without a footage offset returns before any tap is
// filled in.
tessel::TapCandidates compact_treble_taps(std::uint32_t row, std::uint32_t contact) {
    tessel::TapCandidates result;
    if (contact >= COMPACT_FOOTAGE_OFFSETS.size()) return result;
    const auto note = static_cast<std::int32_t>(row) + 48 + COMPACT_FOOTAGE_OFFSETS[contact];
    // The 49th key would start a fifth group, so it joins the fourth, which holds 13 keys.
    const std::uint32_t group = std::min<std::uint32_t>(row / 12, 3);
    result.taps[0] = {1.0f, tessel::ToneGenerator::note_index({}, note),
                      static_cast<std::uint8_t>(4 * contact + group)};
    result.count = 1;
    return result;
}

// Rows 0 to 11 play notes 36 to 47, all on the single busbar 0.
tessel::TapCandidates compact_bass_taps(std::uint32_t row, std::uint32_t /*contact*/) {
    tessel::TapCandidates result;
    result.taps[0] = {
        1.0f, tessel::ToneGenerator::note_index({}, static_cast<std::int32_t>(row) + 36), 0};
    result.count = 1;
    return result;
}

// Every rate-dependent value is derived from the floored rate, so a new sample rate calls for a
// new voice. The tab gains start at 0 and glide up during the first renders.
CompactVoice build_compact_bank(float sample_rate) {
    CompactVoice voice;
    const float fs = tessel::floor_sample_rate(sample_rate);
    voice.treble = tessel::build_contact_bank({COMPACT_TREBLE_KEYS, 3, COMPACT_TREBLE_BUSBARS},
                                              COMPACT_TREBLE_SEED, &compact_treble_taps);
    voice.bass = tessel::build_contact_bank({COMPACT_BASS_KEYS, 1, 1}, COMPACT_BASS_SEED,
                                            &compact_bass_taps);
    for (std::size_t b = 0; b < voice.ladders.size(); ++b) {
        const float c = FORMANT_CAPACITORS[b];
        tessel::rc_ladder_setup(voice.ladders[b], LADDER_RESISTORS, {c, c, c},
                                LADDER_SOURCE_RESISTANCE, LADDER_LOAD, fs);
    }
    voice.sample_rate = fs;
    voice.sample_period = 1.0f / fs;
    voice.coefficient = 1.0f - std::exp(-1.0f / (0.01f * fs));
    // Must match the unscaled capacitors fitted above, because apply_round_filter_scale skips a
    // scale equal to this one.
    voice.round_filter_scale_applied = 1.0f;
    for (SvfState& filter : voice.sharp_filters) clear_svf(filter);
    return voice;
}

void clear_compact_state(CompactVoice& voice) {
    tessel::clear_contact_bank(voice.treble);
    tessel::clear_contact_bank(voice.bass);
    for (tessel::RcLadder& ladder : voice.ladders) tessel::rc_ladder_clear(ladder);
    for (SvfState& filter : voice.sharp_filters) clear_svf(filter);
    voice.flute_lowpass = 0.0f;
    voice.bass_lowpass = 0.0f;
    // The one smoothed gain that is reset: with the banks cleared, the treble starts again
    // unloaded.
    voice.loading = 1.0f;
}

// G0 to G2 are the flutes' 16', 8' and 4'; then come three gains in the same order for each sharp
// group.
std::array<float, 12> compact_voice_gain_targets(const std::array<bool, 7>& tabs,
                                                 const std::array<bool, 5>& booster) {
    auto on = [](bool b) { return b ? 1.0f : 0.0f; };
    if (booster[4]) {
        // MTB On: the booster tabs replace the voice tabs, flutes only.
        return {on(booster[0]), on(booster[1]), on(booster[2]), 0, 0, 0, 0, 0, 0, 0, 0, 0};
    }
    // Two tabs work in two places: tabs[1] opens G1 and G9, and tabs[4] opens G2 and G10.
    return {on(tabs[0]), on(tabs[1]), on(tabs[4]), 0.0f,        on(tabs[2]), on(tabs[5]),
            0.0f,        on(tabs[3]), 0.0f,        on(tabs[1]), on(tabs[4]), on(tabs[6])};
}

// Zero unless booster tab 4 is on; tab 3 then forces the full amount. Otherwise sharpness and
// wheel add up to at most 1: sharpness 0.5 with the wheel at 0.8 and depth 0.5 gives 0.9.
float booster_target(const CompactVoicing& v) {
    if (!v.booster_tabs[4]) return 0.0f;
    if (v.booster_tabs[3]) return 1.0f;
    auto unit = [](float x) { return std::isfinite(x) ? clamp_value(x, 0.0f, 1.0f) : 0.0f; };
    const float target =
        std::fmin(unit(v.booster_sharpness) + unit(v.mod_wheel) * unit(v.mod_wheel_depth), 1.0f);
    return std::isfinite(target) ? target : 0.0f;
}

// Multiplies the peak by the control held to 0.25..4, so 0.5 moves 420 Hz to 210 Hz. The result
// stays between 20 Hz and 0.45 of the sample rate, and a non-finite input falls back to 1000 Hz.
float sharp_voice_frequency(float sharp_voices, float peak_hz, float sample_rate) {
    const float fs = std::fmax(sample_rate, 1.0f);
    float f = SHARP_FALLBACK_HZ;
    if (std::isfinite(sharp_voices) && std::isfinite(peak_hz)) {
        f = std::fmax(clamp_value(sharp_voices, MIN_SCALE, MAX_SCALE) * peak_hz, SHARP_MIN_HZ);
    }
    return std::fmin(f, 0.45f * fs);
}

float render_compact(CompactVoice& voice, std::span<const float, tessel::GENERATOR_NOTES> notes,
                     const CompactVoicing& v) {
    step_compact_contacts(voice);
    return render_compact_stepped(voice, notes, v);
}

void step_compact_contacts(CompactVoice& voice) {
    tessel::step_contacts(voice.treble, voice.sample_period);
    tessel::step_contacts(voice.bass, voice.sample_period);
}

float render_compact_stepped(CompactVoice& voice,
                             std::span<const float, tessel::GENERATOR_NOTES> notes,
                             const CompactVoicing& v) {
    // Refits the ladders before flute_voices runs them, so a new scale is heard in this same
    // sample.
    apply_round_filter_scale(voice, v.round_filter_scale);

    std::array<float, COMPACT_TREBLE_BUSBARS> treble{};
    tessel::sum_busbars(voice.treble, notes, treble);
    std::array<float, 1> bass{};
    tessel::sum_busbars(voice.bass, notes, bass);

    // Tabs only set targets; the per-sample glide of about 10 ms keeps a switched tab from
    // clicking.
    const std::array<float, 12> targets = compact_voice_gain_targets(v.tabs, v.booster_tabs);
    for (std::size_t i = 0; i < targets.size(); ++i) {
        tessel::smooth_toward(voice.voice_gains[i], targets[i], voice.coefficient);
    }
    const float flute = flute_voices(voice, treble, v);
    const float sharp = sharp_voices(voice, treble, v);
    return compact_output(voice, flute, sharp, bass[0], v);
}

}  // namespace ravelino
