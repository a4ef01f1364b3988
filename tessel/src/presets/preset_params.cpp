/*
 * Converts a sound into an ordered list of normalized parameter writes and reads the live
 * parameters back into a sound. preset_param_writes puts the model, the registration and the
 * general controls first, then lets append_fx_param_writes add the effects; preset_fx_param_writes
 * uses that same part on its own. The lists are only returned, not applied. Both directions match
 * effect fields to parameters by position through fx_field_params, so that table and
 * visit_fx_fields have to agree.
 */
#include "presets/preset_params.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <type_traits>

#include "presets/preset_text_writer.h"

namespace tessel {
namespace {

namespace fp = framework::params;

// Position and enumeration value have to coincide here: fx_enabled_mask fills its flags by
// position in this order, while append_fx_param_writes and fx_on_param_writes look them up by
// FxKind value. Reordering the entries alone would switch on the wrong effects.
constexpr std::array<FxKind, fx_kind_count> KIND_ORDER{
    FxKind::Filter, FxKind::Distortion, FxKind::Chorus, FxKind::Flanger,
    FxKind::Delay,  FxKind::Reverb,     FxKind::EQ,     FxKind::Rotary};

// The terms are the model; 7 tabs, 5 boosters, fast, heavy and bass level; vibrato, click and
// gain; 58 effect values with 8 On switches and 12 resets; and the preset index. It only sizes a
// reserve, so a longer list would still work.
constexpr std::size_t LARGEST_LIST = 1 + 15 + 3 + 78 + 1;  // a Compact sound with its index

ParamWrite enum_write(fp::EnumParam& param, std::int32_t index) {
    return {fp::ParamKind::Enum, &param, param.range().normalize(index)};
}

ParamWrite bool_write(fp::BoolParam& param, bool on) {
    return {fp::ParamKind::Bool, &param, on ? 1.0f : 0.0f};
}

ParamWrite float_write(fp::FloatParam& param, float plain) {
    return {fp::ParamKind::Float, &param, param.normalize(plain)};
}

// The effect that a modulation destination drives, if it switches one on.
std::optional<FxKind> routed_effect(std::uint8_t destination) {
    // The ranges follow the numeric values of the destinations, so renumbering those means
    // changing these bounds too. Destination 13, for instance, falls in 12 to 15 and gives
    // Flanger, while 0 to 2 and 26 upwards match no range.
    if (destination >= 3 && destination <= 5) return FxKind::Filter;
    if (destination >= 6 && destination <= 8) return FxKind::Distortion;
    if (destination >= 9 && destination <= 11) return FxKind::Chorus;
    if (destination >= 12 && destination <= 15) return FxKind::Flanger;
    if (destination >= 16 && destination <= 18) return FxKind::Delay;
    if (destination >= 19 && destination <= 21) return FxKind::Reverb;
    if (destination >= 22 && destination <= 25) return FxKind::EQ;
    return std::nullopt;  // Off, and the rotary's speed and brake
}

void append_fx_param_writes(std::vector<ParamWrite>& out, FxParams& params,
                            const FxSettings& settings, std::span<const ModRoute, 2> routes) {
    // The mix alone decides first; the loop below can only turn further flags on. A reverb with
    // mix 0 still gets its On switch if a route to destination 20 has amount 0.3 and no bypass.
    std::array<bool, fx_kind_count> flags = fx_enabled_mask(KIND_ORDER, settings);
    for (const ModRoute& route : routes) {
        // A subnormal amount still drives its target; zero, NaN and infinity do not.
        if (route.bypass || route.amount == 0.0f || !std::isfinite(route.amount)) continue;
        if (const auto kind = routed_effect(static_cast<std::uint8_t>(route.destination))) {
            flags[static_cast<std::size_t>(*kind)] = true;
        }
    }

    const auto targets = fx_field_params(params);
    // The member's type selects the cast, and static_cast checks nothing at run time, so the
    // parameter at field.index must really be of the matching class. The two wrapper types keep
    // voice counts and flags apart, both of which are stored as std::uint8_t.
    visit_fx_fields(settings, [&](const FxField& field, const auto& member) {
        using Member = std::remove_cvref_t<decltype(member)>;
        fp::Param* param = targets[field.index];
        if constexpr (std::is_same_v<Member, float>) {
            out.push_back(fx_float_param_write(static_cast<fp::FloatParam&>(*param), member));
        } else if constexpr (std::is_same_v<Member, VoiceCountRef<const std::uint8_t>>) {
            auto& voices = static_cast<fp::IntParam&>(*param);
            out.push_back({fp::ParamKind::Int, param, voices.normalize(member.value)});
        } else if constexpr (std::is_same_v<Member, FlagRef<const std::uint8_t>>) {
            out.push_back(bool_write(static_cast<fp::BoolParam&>(*param), member.value != 0));
        } else {
            out.push_back(
                enum_write(static_cast<fp::EnumParam&>(*param), static_cast<std::int32_t>(member)));
        }
    });

    const std::vector<ParamWrite> on = fx_on_param_writes(KIND_ORDER, params, flags);
    out.insert(out.end(), on.begin(), on.end());
    const std::vector<ParamWrite> unsaved = fx_unsaved_param_writes(params);
    out.insert(out.end(), unsaved.begin(), unsaved.end());
}

template <class E>
E enum_or_first(std::int32_t index) {
    // An index outside the variants would otherwise be cast to a value with no name. With four
    // variants, 3 is kept while 4 and -1 both give value 0.
    const bool known = index >= 0 && static_cast<std::size_t>(index) < enum_variants<E>().size();
    return known ? static_cast<E>(index) : static_cast<E>(0);
}

std::uint8_t index_byte(std::int32_t index) {
    // Clamping comes before the narrowing, which would wrap 256 round to 0; here it becomes 255,
    // and a negative index becomes 0.
    return static_cast<std::uint8_t>(std::clamp(index, 0, 255));
}

}  // namespace

float linear_gain_from_db(float gain_db) {
    // The comparison is false for NaN, which therefore gives silence's floor too.
    return gain_db > -100.0f ? std::pow(10.0f, gain_db * 0.05f) : 0.0f;
}

std::vector<ParamWrite> preset_param_writes(const PresetData& sound, const PresetTargets& targets,
                                            std::uint8_t preset_index) {
    std::vector<ParamWrite> out;
    out.reserve(LARGEST_LIST);
    out.push_back(enum_write(*targets.model, sound.model));
    // The registration that is not written keeps its current parameter values. A model byte other
    // than model_continental takes the Compact branch, whatever its value.
    if (sound.model == model_continental) {
        for (std::size_t i = 0; i < targets.sliders.size(); ++i) {
            out.push_back(float_write(*targets.sliders[i], sound.slider[i]));
        }
    } else {
        for (std::size_t i = 0; i < targets.tabs.size(); ++i) {
            out.push_back(bool_write(*targets.tabs[i], sound.tab[i]));
        }
        for (std::size_t i = 0; i < targets.mtbs.size(); ++i) {
            out.push_back(bool_write(*targets.mtbs[i], sound.mtb[i]));
        }
        out.push_back(bool_write(*targets.vib_fast, sound.vibrato_fast));
        out.push_back(bool_write(*targets.vib_heavy, sound.vibrato_heavy));
        out.push_back(enum_write(*targets.bass_level, sound.bass_level));
    }
    out.push_back(bool_write(*targets.vib_on, sound.vibrato));
    out.push_back(float_write(*targets.click, sound.click));
    out.push_back(float_write(*targets.gain, linear_gain_from_db(sound.gain_db)));

    // The routes come from the live slots at the moment the list is built, not from the sound. A
    // list kept while a route changes may therefore hold outdated On switches.
    const std::array<ModRoute, 2> routes{targets.mod_slots[0]->route(),
                                         targets.mod_slots[1]->route()};
    append_fx_param_writes(out, *targets.fx, sound.fx, routes);

    if (preset_index != no_preset) out.push_back(enum_write(*targets.preset, preset_index));
    return out;
}

std::vector<ParamWrite> preset_fx_param_writes(FxParams& params, const FxSettings& settings,
                                               std::span<const ModRoute, 2> routes) {
    std::vector<ParamWrite> out;
    out.reserve(fx_field_count + 2 * fx_kind_count + 4);
    append_fx_param_writes(out, params, settings, routes);
    return out;
}

std::array<bool, fx_kind_count> fx_enabled_mask(std::span<const FxKind, fx_kind_count> order,
                                                const FxSettings& settings) {
    std::array<bool, fx_kind_count> flags{};
    // A NaN or negative mix leaves its effect off.
    for (std::size_t k = 0; k < fx_kind_count; ++k) flags[k] = fx_mix(settings, order[k]) > 0.0f;
    return flags;
}

std::vector<ParamWrite> fx_on_param_writes(std::span<const FxKind, fx_kind_count> order,
                                           FxParams& params,
                                           const std::array<bool, fx_kind_count>& flags) {
    std::vector<ParamWrite> out;
    out.reserve(fx_kind_count);
    for (const FxKind kind : order) {
        const auto k = static_cast<std::size_t>(kind);
        // The size test comes before the lookup, so a kind value past the end of the flags counts
        // as off and reads nothing outside the array.
        out.push_back(bool_write(params.on_param(kind), k < flags.size() && flags[k]));
    }
    return out;
}

std::array<fp::Param*, fx_field_count> fx_field_params(FxParams& p) {
    // Entry i must be the parameter of the field whose index is i: 0 is the distortion drive, 9
    // the chorus rate, 57 the rotary mix. A new field needs its parameter at the same place; with
    // too few entries the rest of the array would be null pointers, which the visitors then
    // dereference.
    return {
        &p.dist.drive,    &p.dist.tone,     &p.dist.mix,      &p.dist.shape,    &p.dist.bias,
        &p.dist.lcut,     &p.dist.pres,     &p.dist.xover,    &p.dist.keep,     &p.chorus.rate,
        &p.chorus.depth,  &p.chorus.delay,  &p.chorus.mix,    &p.chorus.voices, &p.chorus.spread,
        &p.chorus.shape,  &p.chorus.phase,  &p.chorus.tone,   &p.chorus.drift,  &p.delay.time,
        &p.delay.fb,      &p.delay.mix,     &p.delay.type,    &p.delay.lcut,    &p.delay.hcut,
        &p.reverb.size,   &p.reverb.damp,   &p.reverb.width,  &p.reverb.mix,    &p.reverb.type,
        &p.flanger.rate,  &p.flanger.depth, &p.flanger.delay, &p.flanger.fb,    &p.flanger.mix,
        &p.flanger.shape, &p.flanger.phase, &p.flanger.damp,  &p.filter.mode,   &p.filter.cutoff,
        &p.filter.res,    &p.filter.mix,    &p.eq.lcut,       &p.eq.lfreq,      &p.eq.lgain,
        &p.eq.mfreq,      &p.eq.mgain,      &p.eq.mq,         &p.eq.hfreq,      &p.eq.hgain,
        &p.eq.hcut,       &p.eq.mix,        &p.rotary.speed,  &p.rotary.brake,  &p.rotary.dist,
        &p.rotary.spread, &p.rotary.bal,    &p.rotary.mix};
}

bool params_differ_from_writes(std::span<const ParamWrite> writes) {
    for (const ParamWrite& write : writes) {
        if (write.param == nullptr) continue;
        // The target value takes the parameter's own round trip from normalized to plain and back,
        // because a stepped parameter may settle beside the value written. Comparing the raw value
        // could then report a difference right after loading.
        const float stored =
            write.param->preview_normalized(write.param->preview_plain(write.normalized));
        // A NaN difference is no difference.
        if (std::fabs(stored - write.param->normalized()) > 1e-4f) return true;
    }
    return false;
}

FxSettings fx_settings_from_params(FxParams& params) {
    FxSettings settings;
    const auto sources = fx_field_params(params);
    visit_fx_fields(settings, [&](const FxField& field, auto&& member) {
        using Member = std::remove_cvref_t<decltype(member)>;
        const fp::Param* param = sources[field.index];
        if constexpr (std::is_same_v<Member, float>) {
            member = static_cast<const fp::FloatParam&>(*param).value();
        } else if constexpr (std::is_same_v<Member, VoiceCountRef<std::uint8_t>>) {
            member.value = index_byte(static_cast<const fp::IntParam&>(*param).value());
        } else if constexpr (std::is_same_v<Member, FlagRef<std::uint8_t>>) {
            member.value = static_cast<const fp::BoolParam&>(*param).value() ? 1 : 0;
        } else {
            member = enum_or_first<Member>(static_cast<const fp::EnumParam&>(*param).index());
        }
    });
    return settings;
}

PresetData preset_data_from_params(const PresetTargets& targets) {
    PresetData sound;
    sound.model = index_byte(targets.model->index());
    // Both registrations are read whatever the model is, unlike in preset_param_writes, so the
    // record also carries the one that is not in use.
    for (std::size_t i = 0; i < sound.slider.size(); ++i) {
        sound.slider[i] = targets.sliders[i]->value();
    }
    for (std::size_t i = 0; i < sound.tab.size(); ++i) sound.tab[i] = targets.tabs[i]->value();
    for (std::size_t i = 0; i < sound.mtb.size(); ++i) sound.mtb[i] = targets.mtbs[i]->value();
    sound.vibrato_fast = targets.vib_fast->value();
    sound.vibrato_heavy = targets.vib_heavy->value();
    sound.bass_level = index_byte(targets.bass_level->index());
    sound.vibrato = targets.vib_on->value();
    sound.click = targets.click->value();
    sound.fx = fx_settings_from_params(*targets.fx);
    sound.gain_db = gain_db_from_linear(targets.gain->value());
    return sound;
}

Status write_preset_text(const PresetTargets& targets, Clipboard& clipboard) {
    return clipboard_write_text(clipboard, format_preset_text(preset_data_from_params(targets)));
}

}  // namespace tessel
