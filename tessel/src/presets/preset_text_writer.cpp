/*
 * Builds the preset text as one growing string, passed by reference through the line writers so
 * that each appends in place. format_preset_text fixes the order of the lines: header, model,
 * sliders, both registrations, the vibrato and bass values, click, effects, gain. write_fx_section
 * takes its keys and their order from the visit_fx_fields walk instead of naming them here.
 */
#include "presets/preset_text_writer.h"

#include <cmath>
#include <type_traits>

#include "presets/fx_fields.h"
#include "presets/number_text.h"

namespace tessel {
namespace {

void write_line(std::string& text, std::string_view key, std::string_view value) {
    text += key;
    text += " = ";
    text += value;
    text += '\n';
}

void write_indexed_bools(std::string& text, std::string_view stem, const bool* flags,
                         std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        std::string key(stem);
        // The digit counts up from '1', so index 0 of "tab" gives tab1 and index 8 gives tab9; the
        // scheme holds for up to nine flags.
        key += static_cast<char>('1' + i);
        write_bool_line(text, key, flags[i]);
    }
}

}  // namespace

void write_float_line(std::string& text, std::string_view key, float value) {
    text += key;
    text += " = ";
    append_preset_float(text, value);
    text += '\n';
}

void write_bool_line(std::string& text, std::string_view key, bool value) {
    write_line(text, key, value ? "true" : "false");
}

void write_fx_section(std::string& text, const FxSettings& fx) {
    visit_fx_fields(fx, [&text](const FxField& field, const auto& member) {
        using Member = std::remove_cvref_t<decltype(member)>;
        // The member's type picks the text form at compile time. The two wrapper types tell a
        // voice count from a flag, since both hold a std::uint8_t; any other type is written by
        // its variant name.
        if constexpr (std::is_same_v<Member, float>) {
            write_float_line(text, field.key, member);
        } else if constexpr (std::is_same_v<Member, VoiceCountRef<const std::uint8_t>>) {
            write_line(text, field.key, std::to_string(static_cast<int>(member.value)));
        } else if constexpr (std::is_same_v<Member, FlagRef<const std::uint8_t>>) {
            write_bool_line(text, field.key, member.value != 0);
        } else {
            write_line(text, field.key, variant_ident(member));
        }
    });
}

// A gain of 1 gives 0 dB and 0.1 gives -20 dB. Negative gains land on the floor too, so the
// logarithm stays finite for them.
float gain_db_from_linear(float gain) {
    // fmax drops a NaN gain in favour of the floor.
    return 20.0f * std::log10(std::fmax(gain, 0.00001f));
}

std::string format_preset_text(const PresetData& sound) {
    std::string text;
    text.reserve(2048);
    text += preset_text_header;
    text += '\n';
    write_line(text, "model", sound.model == model_compact ? "Compact" : "Continental");
    for (std::size_t i = 0; i < sound.slider.size(); ++i) {
        std::string key = "slider";
        key += static_cast<char>('1' + i);
        write_float_line(text, key, sound.slider[i]);
    }
    write_indexed_bools(text, "tab", sound.tab.data(), sound.tab.size());
    write_indexed_bools(text, "mtb", sound.mtb.data(), sound.mtb.size());
    write_bool_line(text, "vibrato_fast", sound.vibrato_fast);
    write_bool_line(text, "vibrato_heavy", sound.vibrato_heavy);
    write_line(text, "bass_level",
               sound.bass_level == bass_level_f    ? "F"
               : sound.bass_level == bass_level_mf ? "Mf"
                                                   : "P");
    write_bool_line(text, "vibrato", sound.vibrato);
    write_float_line(text, "click", sound.click);
    write_fx_section(text, sound.fx);
    write_float_line(text, "gain_db", sound.gain_db);
    return text;
}

}  // namespace tessel
