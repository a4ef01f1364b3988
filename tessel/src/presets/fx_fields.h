// The 58 stored effect fields of a sound in preset-text order, each with its
// preset-text key, the id of the effect parameter that holds it and whether a
// pasted text must carry it. The text writer, the text reader and the
// parameter writes all walk this one list, so their orders cannot drift apart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

#include "params/fx_settings.h"

namespace tessel {

struct FxField {
    std::size_t index;  // 0..57, the position in preset-text order
    std::string_view key;
    std::string_view param_id;
    bool required;
};

inline constexpr std::size_t fx_field_count = 58;

// The two one-byte fields that are not enumerations are told apart by type.
template <class Byte>
struct VoiceCountRef {
    Byte& value;
};
template <class Byte>
struct FlagRef {
    Byte& value;
};

// Calls visitor(field, member) for every stored field in order. The member is
// a float&, an enumeration&, a VoiceCountRef (chorus_voices) or a FlagRef
// (rotary_brake), const when the settings are.
template <class Settings, class Visitor>
requires std::is_same_v<std::remove_const_t<Settings>, FxSettings>
void visit_fx_fields(Settings& s, Visitor&& visit) {
    using Byte = std::conditional_t<std::is_const_v<Settings>, const std::uint8_t, std::uint8_t>;
    std::size_t i = 0;
    const auto field = [&i](std::string_view key, std::string_view id, bool required = false) {
        return FxField{i++, key, id, required};
    };
    visit(field("dist_drive", "fx_dist_drive", true), s.dist_drive);
    visit(field("dist_tone", "fx_dist_tone", true), s.dist_tone);
    visit(field("dist_mix", "fx_dist_mix", true), s.dist_mix);
    visit(field("dist_shape", "fx_dist_shape"), s.dist_shape);
    visit(field("dist_bias", "fx_dist_bias"), s.dist_bias);
    visit(field("dist_low_cut", "fx_dist_lcut"), s.dist_low_cut);
    visit(field("dist_presence", "fx_dist_pres"), s.dist_presence);
    visit(field("dist_xover", "fx_dist_xover"), s.dist_xover);
    visit(field("dist_keep", "fx_dist_keep"), s.dist_keep);
    visit(field("chorus_rate", "fx_chorus_rate", true), s.chorus_rate);
    visit(field("chorus_depth", "fx_chorus_depth", true), s.chorus_depth);
    visit(field("chorus_delay", "fx_chorus_delay", true), s.chorus_delay);
    visit(field("chorus_mix", "fx_chorus_mix", true), s.chorus_mix);
    visit(field("chorus_voices", "fx_chorus_voices"), VoiceCountRef<Byte>{s.chorus_voices});
    visit(field("chorus_spread", "fx_chorus_spread"), s.chorus_spread);
    visit(field("chorus_shape", "fx_chorus_shape"), s.chorus_shape);
    visit(field("chorus_phase", "fx_chorus_phase"), s.chorus_phase);
    visit(field("chorus_tone", "fx_chorus_tone"), s.chorus_tone);
    visit(field("chorus_drift", "fx_chorus_drift"), s.chorus_drift);
    visit(field("delay_time", "fx_delay_time", true), s.delay_time);
    visit(field("delay_feedback", "fx_delay_fb", true), s.delay_feedback);
    visit(field("delay_mix", "fx_delay_mix", true), s.delay_mix);
    visit(field("delay_type", "fx_delay_type"), s.delay_type);
    visit(field("delay_low_cut", "fx_delay_lcut"), s.delay_low_cut);
    visit(field("delay_high_cut", "fx_delay_hcut"), s.delay_high_cut);
    visit(field("reverb_size", "fx_reverb_size", true), s.reverb_size);
    visit(field("reverb_damp", "fx_reverb_damp", true), s.reverb_damp);
    visit(field("reverb_width", "fx_reverb_width", true), s.reverb_width);
    visit(field("reverb_mix", "fx_reverb_mix", true), s.reverb_mix);
    visit(field("reverb_type", "fx_reverb_type"), s.reverb_type);
    visit(field("flanger_rate", "fx_flanger_rate"), s.flanger_rate);
    visit(field("flanger_depth", "fx_flanger_depth"), s.flanger_depth);
    visit(field("flanger_delay", "fx_flanger_delay"), s.flanger_delay);
    visit(field("flanger_feedback", "fx_flanger_fb"), s.flanger_feedback);
    visit(field("flanger_mix", "fx_flanger_mix"), s.flanger_mix);
    visit(field("flanger_shape", "fx_flanger_shape"), s.flanger_shape);
    visit(field("flanger_phase", "fx_flanger_phase"), s.flanger_phase);
    visit(field("flanger_damp", "fx_flanger_damp"), s.flanger_damp);
    visit(field("fxfilter_mode", "fx_filter_mode"), s.fxfilter_mode);
    visit(field("fxfilter_cutoff", "fx_filter_cutoff"), s.fxfilter_cutoff);
    visit(field("fxfilter_res", "fx_filter_res"), s.fxfilter_res);
    visit(field("fxfilter_mix", "fx_filter_mix"), s.fxfilter_mix);
    visit(field("eq_low_cut", "fx_eq_lcut"), s.eq_low_cut);
    visit(field("eq_low_freq", "fx_eq_lfreq"), s.eq_low_freq);
    visit(field("eq_low_gain", "fx_eq_lgain"), s.eq_low_gain);
    visit(field("eq_mid_freq", "fx_eq_mfreq"), s.eq_mid_freq);
    visit(field("eq_mid_gain", "fx_eq_mgain"), s.eq_mid_gain);
    visit(field("eq_mid_q", "fx_eq_mq"), s.eq_mid_q);
    visit(field("eq_high_freq", "fx_eq_hfreq"), s.eq_high_freq);
    visit(field("eq_high_gain", "fx_eq_hgain"), s.eq_high_gain);
    visit(field("eq_high_cut", "fx_eq_hcut"), s.eq_high_cut);
    visit(field("eq_mix", "fx_eq_mix"), s.eq_mix);
    visit(field("rotary_speed", "fx_rotary_speed"), s.rotary_speed);
    visit(field("rotary_brake", "fx_rotary_brake"), FlagRef<Byte>{s.rotary_brake});
    visit(field("rotary_distance", "fx_rotary_dist"), s.rotary_distance);
    visit(field("rotary_spread", "fx_rotary_spread"), s.rotary_spread);
    visit(field("rotary_balance", "fx_rotary_bal"), s.rotary_balance);
    visit(field("rotary_mix", "fx_rotary_mix"), s.rotary_mix);
}

}  // namespace tessel
