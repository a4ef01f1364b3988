/*
 * Holds the destination table and the small pure functions that name matrix choices, translate a
 * via index and describe a slot for display. The via functions share one mapping, with each source
 * shifted up by one to make room for none. mod_slot_range and mod_amount_text restate arithmetic
 * done per sample in params/matrix.cpp, so a change there to flip, via or the toggle threshold
 * affects them too.
 */
#include "params/mod_types.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace tessel {

// Rows are looked up by ModDestination number, so their order must follow the enum. The first and
// last columns can differ, as in fx_filter_resonance and fx_filter_res.
const std::array<ModDestinationInfo, MOD_DESTINATION_COUNT> MOD_DESTINATIONS = {{
    {"none", "None", "Off", ""},
    {"fx_rotary_speed", "FxRotarySpeed", "Rotary Speed", "fx_rotary_speed"},
    {"fx_rotary_brake", "FxRotaryBrake", "Rotary Brake", "fx_rotary_brake"},
    {"fx_filter_cutoff", "FxFilterCutoff", "Filter Cutoff", "fx_filter_cutoff"},
    {"fx_filter_resonance", "FxFilterResonance", "Filter Resonance", "fx_filter_res"},
    {"fx_filter_mix", "FxFilterMix", "Filter Mix", "fx_filter_mix"},
    {"fx_dist_drive", "FxDistDrive", "Dist Drive", "fx_dist_drive"},
    {"fx_dist_tone", "FxDistTone", "Dist Tone", "fx_dist_tone"},
    {"fx_dist_mix", "FxDistMix", "Dist Mix", "fx_dist_mix"},
    {"fx_chorus_rate", "FxChorusRate", "Chorus Rate", "fx_chorus_rate"},
    {"fx_chorus_depth", "FxChorusDepth", "Chorus Depth", "fx_chorus_depth"},
    {"fx_chorus_mix", "FxChorusMix", "Chorus Mix", "fx_chorus_mix"},
    {"fx_flanger_rate", "FxFlangerRate", "Flanger Rate", "fx_flanger_rate"},
    {"fx_flanger_depth", "FxFlangerDepth", "Flanger Depth", "fx_flanger_depth"},
    {"fx_flanger_feedback", "FxFlangerFeedback", "Flanger Feedback", "fx_flanger_fb"},
    {"fx_flanger_mix", "FxFlangerMix", "Flanger Mix", "fx_flanger_mix"},
    {"fx_delay_time", "FxDelayTime", "Delay Time", "fx_delay_time"},
    {"fx_delay_feedback", "FxDelayFeedback", "Delay Feedback", "fx_delay_fb"},
    {"fx_delay_mix", "FxDelayMix", "Delay Mix", "fx_delay_mix"},
    {"fx_reverb_size", "FxReverbSize", "Reverb Size", "fx_reverb_size"},
    {"fx_reverb_damp", "FxReverbDamp", "Reverb Damp", "fx_reverb_damp"},
    {"fx_reverb_mix", "FxReverbMix", "Reverb Mix", "fx_reverb_mix"},
    {"fx_eq_low_gain", "FxEqLowGain", "EQ Low Gain", "fx_eq_lgain"},
    {"fx_eq_mid_freq", "FxEqMidFreq", "EQ Mid Freq", "fx_eq_mfreq"},
    {"fx_eq_mid_gain", "FxEqMidGain", "EQ Mid Gain", "fx_eq_mgain"},
    {"fx_eq_high_gain", "FxEqHighGain", "EQ High Gain", "fx_eq_hgain"},
}};

// Bipolar sources are taken to run from -1 to 1 and the others from 0 to 1; flipping and
// mod_slot_range both rest on this.
bool is_bipolar(ModSource s) {
    switch (s) {
        case ModSource::Lfo1:
        case ModSource::Lfo2:
        case ModSource::KeyTrack:
        case ModSource::PitchBend:
        case ModSource::Random:
            return true;
        default:
            return false;
    }
}

std::string_view fmt(ModSource s) {
    const auto i = static_cast<std::size_t>(s);
    return i < MOD_SOURCE_COUNT ? MOD_SOURCE_NAMES[i] : std::string_view{};
}

// Index 3 gives source 2, "lfo1". An index past the last via choice reads as none.
std::string_view mod_via_id(std::size_t index) {
    if (index == 0 || index >= MOD_VIA_COUNT) return "none";
    return MOD_SOURCE_IDS[index - 1];
}

std::string_view mod_via_name(std::size_t index) {
    if (index == 0 || index >= MOD_VIA_COUNT) return "\u2014";
    return MOD_SOURCE_NAMES[index - 1];
}

std::optional<ModSource> mod_via_source(std::size_t index) {
    if (index == 0 || index >= MOD_VIA_COUNT) return std::nullopt;
    return static_cast<ModSource>(index - 1);
}

std::string_view fmt(ModDestination d) {
    const auto i = static_cast<std::size_t>(d);
    return i < MOD_DESTINATION_COUNT ? MOD_DESTINATIONS[i].editor_name : std::string_view{};
}

std::pair<float, float> mod_slot_range(const ModRoute& r) {
    if (r.bypass) return {0.0f, 0.0f};
    const bool bipolar = is_bipolar(r.source);
    // A flip exchanges the ranges, so the low end is -1 for an unflipped bipolar or a flipped
    // unipolar source.
    const float s_lo = (bipolar != r.flip) ? -1.0f : 0.0f;
    const float s_hi = 1.0f;
    float v_lo = 1.0f, v_hi = 1.0f;
    if (r.via) {
        v_lo = is_bipolar(*r.via) ? -1.0f : 0.0f;
        v_hi = 1.0f;
    }
    // A product over two intervals has its extremes at the corners. A source of 0..1 with a via of
    // -1..1 gives -1..1.
    const float products[] = {s_lo * v_lo, s_lo * v_hi, s_hi * v_lo, s_hi * v_hi};
    const float p_lo = *std::min_element(std::begin(products), std::end(products));
    const float p_hi = *std::max_element(std::begin(products), std::end(products));
    const float a = p_lo * r.amount;
    const float b = p_hi * r.amount;
    // A negative amount swaps the ends: 0..1 times -0.5 gives -0.5..0.
    return {std::min(a, b), std::max(a, b)};
}

namespace {

// x with a fixed number of decimals, its sign always shown when `plus`; the sign
// follows the value's sign bit, so -0.001 at two decimals reads "-0.00".
std::string fixed(float x, int decimals, bool plus) {
    if (std::isnan(x)) return "NaN";
    std::string out;
    if (std::signbit(x)) {
        out = "-";
    } else if (plus) {
        out = "+";
    }
    const float mag = std::fabs(x);
    if (std::isinf(mag)) return out + "inf";
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, mag, std::chars_format::fixed, decimals);
    out.append(buf, res.ptr);
    return out;
}

}  // namespace

std::string mod_amount_text(ModAmountKind kind, float x) {
    switch (kind) {
        case ModAmountKind::Semitones: {
            const float s = 12.0f * x;
            // An amount of 0.05 is 0.6 semitones and reads "+60 ct"; 0.25 is 3 semitones and reads
            // "+3.0 st".
            if (std::fabs(s) >= 1.0f) return fixed(s, 1, true) + " st";
            return fixed(100.0f * s, 0, true) + " ct";
        }
        case ModAmountKind::Octaves:
            return fixed(4.0f * x, 1, true) + " oct";
        case ModAmountKind::SwitchPoint:
            // 0.5 / x is the source level at which a slot without a via reaches the toggle
            // threshold: 0.625 reads "at 80%", while 0.4 would need 1.25 and reads "never".
            // Testing x first avoids dividing by zero.
            if (x > 0.0f && 0.5f / x <= 1.0f) return "at " + fixed(100.0f * 0.5f / x, 0, false) + "%";
            return "never";
        case ModAmountKind::Plain:
        default:
            return fixed(x, 2, true);
    }
}

}  // namespace tessel
