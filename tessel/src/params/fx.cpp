/*
 * Builds the effect chain's host parameters from a sound's FxSettings and offers the lookups and
 * write lists that work on them. The FxParams constructor calls one builder per effect group, then
 * fills the slot and pad arrays. The map functions hand out pointers into that FxParams object, so
 * it has to stay in place while a map, knob list or write list is in use. Chain order travels as
 * slot values 1 to 8, which normalize_fx_order turns into a full permutation before fx_chain_order
 * packs it into a word. The write functions return lists and change no parameter themselves.
 */
#include "params/fx.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include "params/formatters.h"

namespace tessel {

namespace {

using fxp::BoolParam;
using fxp::EnumParam;
using fxp::FloatParam;
using fxp::FloatRange;
using fxp::IntParam;
using fxp::IntRange;
using fxp::ParamFlags;
using fxp::ParamMap;
using fxp::Smoothing;

// Default for rounded_param and linear_param, and used directly by fx_freq_param.
constexpr Smoothing fx_smoothing = Smoothing::linear(20.0f);
// Ten times the usual setting; the rotary distance and spread use it.
constexpr Smoothing slow_smoothing = Smoothing::linear(200.0f);
// 2^-1.5 as a 32-bit float.
constexpr float rate_skew = 0.35355338f;
// Upper end of the slot and pad ranges, wider than the values in use. fx_order_param_writes
// divides by it, so it must stay the end of the range in slot_param, or a normalized write would
// land on a different slot value.
constexpr std::int32_t slot_max = 15;

// Turns an enumeration's variant table into a host parameter. The enumerator's number serves as
// the index into the table, so enumerators must count up from 0 in table order: DelayType::Tape is
// 2 and "tape" is the third row.
template <typename E>
EnumParam enum_param(std::string name, E default_value) {
    std::vector<fxp::EnumVariant> variants;
    // Copies the texts into owned strings. The third text, ident, is for preset files and is left
    // out here.
    for (const EnumVariant& v : enum_variants<E>())
        variants.push_back({std::string(v.id), std::string(v.name)});
    return EnumParam(std::move(name), static_cast<std::int32_t>(default_value),
                     std::move(variants));
}

// Common base for float parameters shown with a fixed number of decimals. A caller that gives no
// smoothing gets fx_smoothing.
FloatParam rounded_param(std::string name, float default_value, FloatRange range, int digits,
                         std::string unit = {}, Smoothing smoothing = fx_smoothing) {
    return FloatParam(std::move(name), default_value, range)
        .with_unit(std::move(unit))
        .with_smoother(smoothing)
        .with_value_to_string(fxp::v2s_rounded(digits));
}

// Evenly spread range with two decimals, so a gain of 3 reads "3.00" before its unit.
FloatParam linear_param(std::string name, float default_value, float min, float max,
                        std::string unit = {}, Smoothing smoothing = fx_smoothing) {
    return rounded_param(std::move(name), default_value, FloatRange::linear(min, max), 2,
                         std::move(unit), smoothing);
}

// The switch has no field of its own in FxSettings; its default follows from the effect's mix.
// With default settings only the reverb starts on, as its mix is 0.1 and the others are 0.
BoolParam on_param_for(std::string name, const FxSettings& settings, FxKind kind) {
    return BoolParam(std::move(name), fx_on_from_settings(settings, kind));
}

// Accepts "off" in any letter case with blanks around it, such as " OFF ". Longer texts like
// "offset" fail on length.
bool is_off_text(std::string_view text) {
    const std::string_view t = fxp::trim(text);
    // Must come before the indexing below, which reads three characters.
    if (t.size() != 3) return false;
    const auto lower = [](char c) {
        // tolower is undefined for negative values other than EOF, and a plain char can be
        // negative for non-ASCII bytes, hence the detour through unsigned char.
        return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    };
    return lower(t[0]) == 'o' && lower(t[1]) == 'f' && lower(t[2]) == 'f';
}

// Milliseconds for a value in seconds; the text strips any trailing "ms".
FloatParam pre_delay_param() {
    // The default is a constant because FxSettings carries no pre-delay; fx_unsaved_param_writes
    // returns to it when a sound is loaded. The stored value stays in seconds, so 0.012 is
    // displayed as 12.
    return FloatParam("Reverb Pre-delay", 0.0f, FloatRange::linear(0.0f, 0.25f))
        .with_unit(" ms")
        .with_value_to_string(
            [](float seconds) { return fxp::format_rounded(seconds * 1000.0f, 0); })
        .with_string_to_value([](std::string_view text) -> std::optional<float> {
            while (text.size() >= 2 && text.substr(text.size() - 2) == "ms") text.remove_suffix(2);
            // Trimming follows the unit removal because "12 ms" leaves "12 " behind. The number 12
            // then becomes 0.012 seconds.
            const auto ms = fxp::parse_float(fxp::trim(text));
            // Text that is no number yields no value instead of 0.
            if (!ms) return std::nullopt;
            return *ms / 1000.0f;
        });
}

// Reads one byte of the order word and stores it plus 1, which keeps 0 free for "names no effect".
// With the default word, slot index 2 finds byte 6 (EQ), so "FX Slot 3" defaults to 7.
IntParam slot_param(FxOrderWord default_order, std::size_t slot) {
    const auto byte = static_cast<std::uint8_t>((default_order >> (8 * slot)) & 0xffu);
    const auto value = static_cast<std::uint8_t>(byte + 1);
    // Names count from 1 while the index counts from 0. The range runs past 8, so readers of these
    // values go through normalize_fx_order, which skips what names no effect.
    return IntParam("FX Slot " + std::to_string(slot + 1), value, IntRange::linear(0, slot_max))
        .with_flags(ParamFlags::NonAutomatable | ParamFlags::Hidden);
}

// The same defaults serve each effect: X drives the first knob of its fx_knobs list and Y the
// second, for example Cutoff and Resonance on the filter. Reordering a knob list therefore changes
// what its pad controls.
FxPad pad_params() {
    return FxPad{
        IntParam("FX Pad X", 0, IntRange::linear(0, slot_max))
            .with_flags(ParamFlags::NonAutomatable | ParamFlags::Hidden),
        IntParam("FX Pad Y", 1, IntRange::linear(0, slot_max))
            .with_flags(ParamFlags::NonAutomatable | ParamFlags::Hidden),
    };
}

template <std::size_t... I>
std::array<IntParam, fx_kind_count> slot_params(FxOrderWord order, std::index_sequence<I...>) {
    // The pack expands to one call per index, in rising order, so element n is built for slot n +
    // 1 and no default-constructed IntParam is needed.
    return {slot_param(order, I)...};
}

template <std::size_t... I>
std::array<FxPad, fx_kind_count> all_pads(std::index_sequence<I...>) {
    // The index is discarded; it is there just to repeat the call once per effect.
    return {((void)I, pad_params())...};
}

// This builder and the seven after it fill a struct by position. The entries must follow the field
// order in the struct, since two swapped float parameters would still compile and quietly trade
// places.
FxFilterParams filter_params(const FxSettings& s) {
    return {
        on_param_for("Filter On", s, FxKind::Filter),
        enum_param("Filter Mode", s.fxfilter_mode),
        fx_freq_param("Filter Cutoff", s.fxfilter_cutoff, 20.0f, 20000.0f),
        fx_amount_param("Filter Resonance", s.fxfilter_res),
        fx_amount_param("Filter Mix", s.fxfilter_mix),
    };
}

FxDistParams dist_params(const FxSettings& s) {
    return {
        on_param_for("Dist On", s, FxKind::Distortion),
        rounded_param("Dist Drive", s.dist_drive, FloatRange::skewed(1.0f, 20.0f, 0.5f), 2),
        fx_amount_param("Dist Tone", s.dist_tone),
        fx_amount_param("Dist Mix", s.dist_mix),
        enum_param("Dist Shape", s.dist_shape),
        linear_param("Dist Bias", s.dist_bias, -1.0f, 1.0f),
        fx_freq_param("Dist Low Cut", s.dist_low_cut, 20.0f, 800.0f),
        linear_param("Dist Presence", s.dist_presence, 0.0f, 12.0f, " dB"),
        fx_freq_param("Dist Crossover", s.dist_xover, 60.0f, 500.0f),
        fx_amount_param("Dist Keep", s.dist_keep),
    };
}

// Sync starts at Off because the settings hold no sync choice. Tone treats 20000 as its off end,
// which is also the default in FxSettings, so an untouched chorus shows "Off" there.
FxChorusParams chorus_params(const FxSettings& s) {
    return {
        on_param_for("Chorus On", s, FxKind::Chorus),
        rounded_param("Chorus Rate", s.chorus_rate, FloatRange::skewed(0.05f, 10.0f, rate_skew), 2,
                      " Hz"),
        enum_param("Chorus Sync", SyncDivision::Off),
        linear_param("Chorus Depth", s.chorus_depth, 0.0f, 15.0f, " ms"),
        linear_param("Chorus Delay", s.chorus_delay, 1.0f, 25.0f, " ms"),
        fx_amount_param("Chorus Mix", s.chorus_mix),
        IntParam("Chorus Voices", s.chorus_voices, IntRange::linear(1, 4)),
        fx_amount_param("Chorus Spread", s.chorus_spread),
        enum_param("Chorus Shape", s.chorus_shape),
        linear_param("Chorus Phase", s.chorus_phase, 0.0f, 180.0f, "°"),
        fx_freq_param_with_off("Chorus Tone", s.chorus_tone, 1000.0f, 20000.0f, 20000.0f),
        fx_amount_param("Chorus Drift", s.chorus_drift),
    };
}

FxFlangerParams flanger_params(const FxSettings& s) {
    return {
        on_param_for("Flanger On", s, FxKind::Flanger),
        rounded_param("Flanger Rate", s.flanger_rate, FloatRange::skewed(0.05f, 10.0f, rate_skew),
                      2, " Hz"),
        enum_param("Flanger Sync", SyncDivision::Off),
        linear_param("Flanger Depth", s.flanger_depth, 0.1f, 7.0f, " ms"),
        linear_param("Flanger Delay", s.flanger_delay, 1.0f, 15.0f, " ms"),
        linear_param("Flanger Feedback", s.flanger_feedback, -0.95f, 0.95f),
        fx_amount_param("Flanger Mix", s.flanger_mix),
        enum_param("Flanger Shape", s.flanger_shape),
        linear_param("Flanger Phase", s.flanger_phase, 0.0f, 180.0f, "°"),
        fx_freq_param("Flanger Damp", s.flanger_damp, 500.0f, 20000.0f),
    };
}

// Time is shown with three decimals, so the lower limit of 0.02 s reads "0.020".
FxDelayParams delay_params(const FxSettings& s) {
    return {
        on_param_for("Delay On", s, FxKind::Delay),
        enum_param("Delay Type", s.delay_type),
        enum_param("Delay Sync", SyncDivision::Off),
        // The delay glides its time itself.
        rounded_param("Delay Time", s.delay_time, FloatRange::skewed(0.02f, 2.0f, 0.5f), 3, " s",
                      Smoothing::none()),
        linear_param("Delay Feedback", s.delay_feedback, 0.0f, 0.95f),
        fx_freq_param("Delay Low Cut", s.delay_low_cut, 20.0f, 2000.0f),
        fx_freq_param("Delay High Cut", s.delay_high_cut, 500.0f, 20000.0f),
        fx_amount_param("Delay Mix", s.delay_mix),
    };
}

// Pre-delay is the one entry here that takes nothing from the settings.
FxReverbParams reverb_params(const FxSettings& s) {
    return {
        on_param_for("Reverb On", s, FxKind::Reverb),
        enum_param("Reverb Type", s.reverb_type),
        fx_amount_param("Reverb Size", s.reverb_size),
        fx_amount_param("Reverb Damp", s.reverb_damp),
        fx_amount_param("Reverb Width", s.reverb_width),
        fx_amount_param("Reverb Mix", s.reverb_mix),
        pre_delay_param(),
    };
}

// The two cuts switch off at opposite ends: the low cut at its minimum of 20, the high cut at its
// maximum of 20000. Both are the FxSettings defaults, so both start off.
FxEqParams eq_params(const FxSettings& s) {
    return {
        on_param_for("EQ On", s, FxKind::EQ),
        fx_freq_param_with_off("EQ Low Cut", s.eq_low_cut, 20.0f, 1000.0f, 20.0f),
        fx_freq_param("EQ Low Freq", s.eq_low_freq, 30.0f, 500.0f),
        fx_gain_param("EQ Low Gain", s.eq_low_gain),
        fx_freq_param("EQ Mid Freq", s.eq_mid_freq, 100.0f, 10000.0f),
        fx_gain_param("EQ Mid Gain", s.eq_mid_gain),
        rounded_param("EQ Mid Q", s.eq_mid_q, FloatRange::skewed(0.3f, 8.0f, rate_skew), 2),
        fx_freq_param("EQ High Freq", s.eq_high_freq, 1000.0f, 16000.0f),
        fx_gain_param("EQ High Gain", s.eq_high_gain),
        fx_freq_param_with_off("EQ High Cut", s.eq_high_cut, 1000.0f, 20000.0f, 20000.0f),
        fx_amount_param("EQ Mix", s.eq_mix),
    };
}

// The brake is stored as a byte and any nonzero value counts as on. Balance keeps the usual
// smoothing, unlike distance and spread.
FxRotaryParams rotary_params(const FxSettings& s) {
    return {
        on_param_for("Rotary On", s, FxKind::Rotary),
        enum_param("Rotary Speed", s.rotary_speed),
        BoolParam("Rotary Brake", s.rotary_brake != 0),
        linear_param("Rotary Distance", s.rotary_distance, 0.4f, 2.0f, " m", slow_smoothing),
        linear_param("Rotary Spread", s.rotary_spread, 0.0f, 180.0f, "°", slow_smoothing),
        linear_param("Rotary Balance", s.rotary_balance, -1.0f, 1.0f),
        fx_amount_param("Rotary Mix", s.rotary_mix),
    };
}

// The type of the group picks the matching fx_group_param_map overload, so a new group struct
// needs its own overload before it can be appended.
template <typename Group>
void append_group(ParamMap& out, Group& group, std::string_view prefix, std::string_view name) {
    fxp::append_nested(out, fx_group_param_map(group), prefix, name);
}

}  // namespace

FloatParam fx_amount_param(std::string name, float default_value) {
    return linear_param(std::move(name), default_value, 0.0f, 1.0f);
}

// The display and parsing functions are set as a pair, so the text a knob shows can be typed back
// in.
FloatParam fx_freq_param(std::string name, float default_value, float min, float max) {
    return FloatParam(std::move(name), default_value, FloatRange::skewed(min, max, 0.25f))
        .with_smoother(fx_smoothing)
        .with_value_to_string(fxp::v2s_hz_then_khz(0))
        .with_string_to_value(fxp::s2v_hz_then_khz());
}

// A frequency parameter whose one end means "Off". The end is passed as off and should equal min
// or max, because the display and the parser compare values against it.
FloatParam fx_freq_param_with_off(std::string name, float default_value, float min, float max,
                                  float off) {
    // Off counts as the low end unless it lies above min. For the EQ low cut (20 to 1000, off 20)
    // this is true; for the high cut (1000 to 20000, off 20000) it is false.
    const bool off_is_low = !(off > min);
    // Values just inside the off end show the end's own number ("20 Hz", "20.0 kHz"), so that
    // number typed back must stay on: it reads as a value a hair inside, far below what the
    // text resolves yet above what the knob's finest step there can tell from the end.
    const float hair = (max - min) * 1e-5f;
    // For the EQ low cut the hair is 980 * 1e-5 = 0.0098, giving 20.0098; for the high cut it is
    // 0.19, giving 19999.81.
    const float nearest_on = off_is_low ? off + hair : off - hair;
    auto hz_text = fxp::v2s_hz_then_khz(0);
    auto hz_value = fxp::s2v_hz_then_khz();
    // Range and smoothing come from fx_freq_param; the two texts set here take account of the off
    // end. The lambdas capture by copy, as they outlive this call.
    return fx_freq_param(std::move(name), default_value, min, max)
        .with_value_to_string([=](float v) -> std::string {
            // The comparison includes the end itself, while nearest_on falls just inside it and is
            // shown as a number.
            if (off_is_low ? v <= off : v >= off) return "Off";
            return hz_text(v);
        })
        .with_string_to_value([=](std::string_view text) -> std::optional<float> {
            // Checked before number parsing, since "Off" is no number.
            if (is_off_text(text)) return off;
            const auto hz = hz_value(text);
            // Only "Off" names the off end; numbers beyond it still clamp there.
            if (hz && *hz == off) return nearest_on;
            // Passes on parse failures as well as ordinary numbers.
            return hz;
        });
}

FloatParam fx_gain_param(std::string name, float default_value) {
    return linear_param(std::move(name), default_value, -18.0f, 18.0f, " dB");
}

// Each group reads just the settings, and the slots just the order word, so no member depends on
// another being built first.
FxParams::FxParams(const FxSettings& s, FxOrderWord default_order)
    : filter(filter_params(s)),
      dist(dist_params(s)),
      chorus(chorus_params(s)),
      flanger(flanger_params(s)),
      delay(delay_params(s)),
      reverb(reverb_params(s)),
      eq(eq_params(s)),
      rotary(rotary_params(s)),
      kind(slot_params(default_order, std::make_index_sequence<fx_kind_count>{})),
      pad(all_pads(std::make_index_sequence<fx_kind_count>{})) {}

// Reuses the const overload so that the switch exists once. Casting const away is valid because
// this object is not const here.
fxp::BoolParam& FxParams::on_param(FxKind k) {
    return const_cast<fxp::BoolParam&>(static_cast<const FxParams&>(*this).on_param(k));
}

// An out-of-range kind also ends at the rotary switch, since a reference must refer to some
// parameter.
const fxp::BoolParam& FxParams::on_param(FxKind k) const {
    switch (k) {
        case FxKind::Filter:
            return filter.on;
        case FxKind::Distortion:
            return dist.on;
        case FxKind::Chorus:
            return chorus.on;
        case FxKind::Flanger:
            return flanger.on;
        case FxKind::Delay:
            return delay.on;
        case FxKind::Reverb:
            return reverb.on;
        case FxKind::EQ:
            return eq.on;
        case FxKind::Rotary:
            break;
    }
    return rotary.on;
}

// The entries point at the group's own fields, so the map must not outlive the group. This holds
// for the overloads below too. The ids are short forms separate from the display names: "res"
// belongs to "Filter Resonance".
ParamMap fx_group_param_map(FxFilterParams& g) {
    return {{"on", &g.on, ""},
            {"mode", &g.mode, ""},
            {"cutoff", &g.cutoff, ""},
            {"res", &g.res, ""},
            {"mix", &g.mix, ""}};
}

ParamMap fx_group_param_map(FxDistParams& g) {
    return {{"on", &g.on, ""},     {"drive", &g.drive, ""}, {"tone", &g.tone, ""},
            {"mix", &g.mix, ""},   {"shape", &g.shape, ""}, {"bias", &g.bias, ""},
            {"lcut", &g.lcut, ""}, {"pres", &g.pres, ""},   {"xover", &g.xover, ""},
            {"keep", &g.keep, ""}};
}

ParamMap fx_group_param_map(FxChorusParams& g) {
    return {{"on", &g.on, ""},         {"rate", &g.rate, ""},     {"sync", &g.sync, ""},
            {"depth", &g.depth, ""},   {"delay", &g.delay, ""},   {"mix", &g.mix, ""},
            {"voices", &g.voices, ""}, {"spread", &g.spread, ""}, {"shape", &g.shape, ""},
            {"phase", &g.phase, ""},   {"tone", &g.tone, ""},     {"drift", &g.drift, ""}};
}

ParamMap fx_group_param_map(FxFlangerParams& g) {
    return {{"on", &g.on, ""},       {"rate", &g.rate, ""},   {"sync", &g.sync, ""},
            {"depth", &g.depth, ""}, {"delay", &g.delay, ""}, {"fb", &g.fb, ""},
            {"mix", &g.mix, ""},     {"shape", &g.shape, ""}, {"phase", &g.phase, ""},
            {"damp", &g.damp, ""}};
}

ParamMap fx_group_param_map(FxDelayParams& g) {
    return {{"on", &g.on, ""}, {"type", &g.type, ""}, {"sync", &g.sync, ""}, {"time", &g.time, ""},
            {"fb", &g.fb, ""}, {"lcut", &g.lcut, ""}, {"hcut", &g.hcut, ""}, {"mix", &g.mix, ""}};
}

ParamMap fx_group_param_map(FxReverbParams& g) {
    return {{"on", &g.on, ""},     {"type", &g.type, ""},   {"size", &g.size, ""},
            {"damp", &g.damp, ""}, {"width", &g.width, ""}, {"mix", &g.mix, ""},
            {"pre", &g.pre, ""}};
}

ParamMap fx_group_param_map(FxEqParams& g) {
    return {{"on", &g.on, ""},       {"lcut", &g.lcut, ""},   {"lfreq", &g.lfreq, ""},
            {"lgain", &g.lgain, ""}, {"mfreq", &g.mfreq, ""}, {"mgain", &g.mgain, ""},
            {"mq", &g.mq, ""},       {"hfreq", &g.hfreq, ""}, {"hgain", &g.hgain, ""},
            {"hcut", &g.hcut, ""},   {"mix", &g.mix, ""}};
}

ParamMap fx_group_param_map(FxRotaryParams& g) {
    return {{"on", &g.on, ""},     {"speed", &g.speed, ""},   {"brake", &g.brake, ""},
            {"dist", &g.dist, ""}, {"spread", &g.spread, ""}, {"bal", &g.bal, ""},
            {"mix", &g.mix, ""}};
}

// Gives the pad entries the same shape as an effect group, for fx_pad_param_map to number.
ParamMap fx_group_param_map(FxPad& pad) {
    return {{"x", &pad.x, ""}, {"y", &pad.y, ""}};
}

// Array elements are numbered from 1, in line with the "FX Slot" names: kind[0] goes in as element
// 1.
ParamMap fx_order_param_map(FxParams& params) {
    ParamMap out;
    for (std::size_t n = 0; n < fx_kind_count; ++n) {
        fxp::append_array_element(out, ParamMap{{"kind", &params.kind[n], ""}}, "FX order", n + 1);
    }
    return out;
}

// Numbered by effect, not by chain position: element 1 is the filter's pad wherever the filter
// sits in the chain.
ParamMap fx_pad_param_map(FxParams& params) {
    ParamMap out;
    for (std::size_t n = 0; n < fx_kind_count; ++n) {
        fxp::append_array_element(out, fx_group_param_map(params.pad[n]), "FX pad", n + 1);
    }
    return out;
}

// Lists 94 parameters: 70 in the eight groups, 8 slots and 16 pad axes. The sequence of calls is
// the host order, so moving a line reorders the list.
ParamMap fx_chain_param_map(FxParams& params) {
    ParamMap out;
    append_group(out, params.filter, "filter", "Filter");
    append_group(out, params.dist, "dist", "Distortion");
    append_group(out, params.chorus, "chorus", "Chorus");
    append_group(out, params.flanger, "flanger", "Flanger");
    append_group(out, params.delay, "delay", "Delay");
    append_group(out, params.reverb, "reverb", "Reverb");
    append_group(out, params.eq, "eq", "EQ");
    append_group(out, params.rotary, "rotary", "Rotary");
    // The entries can be moved out because the map is a temporary, which lives until the loop
    // ends.
    for (auto& entry : fx_order_param_map(params)) out.push_back(std::move(entry));
    for (auto& entry : fx_pad_param_map(params)) out.push_back(std::move(entry));
    return out;
}

// The position in each list is what the pad axes store, and the list length must match the entry
// in fx_knob_count. Just float parameters fit into FxKnob, so switches, enumerations and the
// chorus voices do not appear.
std::vector<FxKnob> fx_knobs(FxParams& p, FxKind kind) {
    switch (kind) {
        case FxKind::Filter:
            return {{"Cutoff", &p.filter.cutoff, 0},
                    {"Resonance", &p.filter.res, 1},
                    {"Mix", &p.filter.mix, 2}};
        case FxKind::Distortion:
            return {{"Drive", &p.dist.drive, 3},
                    {"Tone", &p.dist.tone, 4},
                    {"Mix", &p.dist.mix, 5},
                    {"Bias", &p.dist.bias, no_mod_target},
                    {"Low cut", &p.dist.lcut, no_mod_target},
                    {"Presence", &p.dist.pres, no_mod_target},
                    {"Crossover", &p.dist.xover, no_mod_target},
                    {"Low keep", &p.dist.keep, no_mod_target}};
        case FxKind::Chorus:
            return {{"Rate", &p.chorus.rate, 6},
                    {"Depth", &p.chorus.depth, 7},
                    {"Time", &p.chorus.delay, no_mod_target},
                    {"Mix", &p.chorus.mix, 8},
                    {"Spread", &p.chorus.spread, no_mod_target},
                    {"Phase", &p.chorus.phase, no_mod_target},
                    {"Tone", &p.chorus.tone, no_mod_target},
                    {"Drift", &p.chorus.drift, no_mod_target}};
        // Display order and modulation numbering are independent: Feedback stands second here but
        // has target 11, after Rate with 9 and Depth with 10.
        case FxKind::Flanger:
            return {{"Time", &p.flanger.delay, no_mod_target},
                    {"Feedback", &p.flanger.fb, 11},
                    {"Rate", &p.flanger.rate, 9},
                    {"Depth", &p.flanger.depth, 10},
                    {"Mix", &p.flanger.mix, 12},
                    {"Phase", &p.flanger.phase, no_mod_target},
                    {"Damp", &p.flanger.damp, no_mod_target}};
        case FxKind::Delay:
            return {{"Time", &p.delay.time, 13},
                    {"Feedback", &p.delay.fb, 14},
                    {"Low cut", &p.delay.lcut, no_mod_target},
                    {"High cut", &p.delay.hcut, no_mod_target},
                    {"Mix", &p.delay.mix, 15}};
        case FxKind::Reverb:
            return {{"Size", &p.reverb.size, 16},
                    {"Damping", &p.reverb.damp, 17},
                    {"Width", &p.reverb.width, no_mod_target},
                    {"Pre-delay", &p.reverb.pre, no_mod_target},
                    {"Mix", &p.reverb.mix, 18}};
        case FxKind::EQ:
            return {{"Mid freq", &p.eq.mfreq, 20},           {"Mid gain", &p.eq.mgain, 21},
                    {"Low", &p.eq.lfreq, no_mod_target},     {"Low gain", &p.eq.lgain, 19},
                    {"Q", &p.eq.mq, no_mod_target},          {"High", &p.eq.hfreq, no_mod_target},
                    {"High gain", &p.eq.hgain, 22},          {"Low cut", &p.eq.lcut, no_mod_target},
                    {"High cut", &p.eq.hcut, no_mod_target}, {"Mix", &p.eq.mix, no_mod_target}};
        // No rotary knob is a modulation target.
        case FxKind::Rotary:
            return {{"Spread", &p.rotary.spread, no_mod_target},
                    {"Distance", &p.rotary.dist, no_mod_target},
                    {"Balance", &p.rotary.bal, no_mod_target},
                    {"Mix", &p.rotary.mix, no_mod_target}};
    }
    // An out-of-range kind gets an empty list, matching the count of 0 from fx_knob_count.
    return {};
}

std::size_t fx_knob_count(FxKind kind) {
    // Has to be kept in step with the list lengths in fx_knobs by hand. It allows a count without
    // building a vector or needing a mutable FxParams.
    constexpr std::array<std::size_t, fx_kind_count> counts{3, 8, 8, 7, 5, 5, 10, 4};
    const auto i = static_cast<std::size_t>(kind);
    return i < counts.size() ? counts[i] : 0;
}

std::pair<std::size_t, std::size_t> fx_pad_axes(const FxParams& params, FxKind kind) {
    const std::size_t n = fx_knob_count(kind);
    // Leaves before the pad array is indexed, as an out-of-range kind has a count of 0. It also
    // keeps n - 1 and the modulo below valid.
    if (n == 0) return {0, 0};
    const FxPad& pad = params.pad[static_cast<std::size_t>(kind)];
    const auto clamp_index = [n](std::int32_t v) {
        // Pad values may go up to 15 while the lists hold 3 to 10 knobs, so larger ones settle on
        // the last knob. Values of 0 or less are caught before the unsigned cast, where a negative
        // would turn huge.
        return v <= 0 ? std::size_t{0} : std::min(static_cast<std::size_t>(v), n - 1);
    };
    const std::size_t x = clamp_index(pad.x.value());
    const std::size_t y = clamp_index(pad.y.value());
    if (x != y) return {x, y};
    // Moves Y to the next knob, wrapping at the end. On the filter, X = 9 and Y = 12 both clamp to
    // 2, and the result is {2, 0}. The two differ because each list has more than one knob.
    return {x, (x + 1) % n};
}

// Returns each effect exactly once whatever the input. For the values 3, 3, 0, 1 the first pass
// gives Chorus, Filter; the second appends Distortion, Flanger, Delay, Reverb, EQ, Rotary.
std::array<FxKind, fx_kind_count> normalize_fx_order(std::span<const std::int32_t> slot_values) {
    std::array<FxKind, fx_kind_count> order{};
    std::array<bool, fx_kind_count> taken{};
    std::size_t count = 0;
    for (const std::int32_t v : slot_values) {
        if (count == fx_kind_count) break;
        // Drops empty slots (0) and numbers that name no effect, which also keeps the index into
        // taken within bounds.
        if (v < 1 || v > 8) continue;
        const auto k = static_cast<std::size_t>(v - 1);
        if (taken[k]) continue;
        taken[k] = true;
        order[count++] = static_cast<FxKind>(k);
    }
    // Each effect not yet taken fills one remaining place, so count ends at exactly fx_kind_count.
    for (std::size_t k = 0; k < fx_kind_count; ++k) {
        if (!taken[k]) order[count++] = static_cast<FxKind>(k);
    }
    return order;
}

// Reads the current slot values, not the defaults, and repairs duplicates or gaps on the way, so
// the word names each effect once.
FxOrderWord fx_chain_order(const FxParams& params) {
    std::array<std::int32_t, fx_kind_count> values{};
    for (std::size_t i = 0; i < fx_kind_count; ++i) values[i] = params.kind[i].value();
    return fx_order_word(normalize_fx_order(values));
}

std::vector<ParamWrite> fx_order_param_writes(FxParams& params, std::span<const FxKind> order) {
    std::vector<ParamWrite> writes;
    writes.reserve(fx_kind_count);
    for (std::size_t i = 0; i < fx_kind_count; ++i) {
        // Adds 1 as slot_param does. Entries of order beyond the eighth are ignored, and a slot
        // written as 0 is skipped later by normalize_fx_order.
        const std::int32_t value =
            i < order.size() ? static_cast<std::uint8_t>(static_cast<std::uint8_t>(order[i]) + 1)
                             : 0;
        // Scales to the host's 0 to 1 span: Reverb is kind 5, so its value is 6 and 6 / 15 = 0.4.
        const float normalized =
            std::clamp(static_cast<float>(value) / static_cast<float>(slot_max), 0.0f, 1.0f);
        writes.push_back({fxp::ParamKind::Int, &params.kind[i], normalized});
    }
    return writes;
}

std::vector<ParamWrite> fx_unsaved_param_writes(FxParams& params) {
    std::vector<ParamWrite> writes;
    // Eight slots, three sync choices and one pre-delay. The pad axes are not among them.
    writes.reserve(12);
    for (IntParam& slot : params.kind)
        writes.push_back({fxp::ParamKind::Int, &slot, slot.default_normalized()});
    // Takes pointers so that the writes refer to the actual parameters and not to copies.
    for (EnumParam* sync : {&params.chorus.sync, &params.flanger.sync, &params.delay.sync}) {
        const std::int32_t d = sync->default_index();
        // A default outside the note lengths 1 to 12 falls back to 0, the unsynced choice.
        const std::int32_t index = d >= 1 && d <= 12 ? d : 0;
        writes.push_back({fxp::ParamKind::Enum, sync, sync->range().normalize(index)});
    }
    writes.push_back(
        {fxp::ParamKind::Float, &params.reverb.pre, params.reverb.pre.default_normalized()});
    return writes;
}

// Takes a value in the parameter's own unit, for example 0.3 seconds for the delay time, and lets
// the parameter convert it to normalized form.
ParamWrite fx_float_param_write(FloatParam& param, float value) {
    return {fxp::ParamKind::Float, &param, param.normalize(value)};
}

}  // namespace tessel
