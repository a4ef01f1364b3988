/*
 * Reads preset text, a header line followed by `key = value` lines, into a PresetData.
 * read_preset_text fetches the clipboard text, read_preset_data checks the header, and
 * parse_preset_text collects the pairs as strings in a PresetFields. The typed readers then look
 * up their keys by name, so the order of the lines does not matter and keys nobody asks for are
 * ignored. Errors travel as Failure values, and the first one met ends the reading without a
 * partial sound.
 */
#include "presets/preset_text_reader.h"

#include <algorithm>
#include <array>
#include <optional>
#include <type_traits>

#include "presets/fx_fields.h"
#include "presets/number_text.h"
#include "presets/preset_text_writer.h"
#include "presets/unicode_text.h"

namespace tessel {
namespace {

Failure missing(std::string_view key) {
    return Failure{"missing key: " + std::string(key)};
}

Failure value_error(std::string_view key, const std::string& error) {
    return Failure{std::string(key) + ": " + error};
}

// The first line-ending-free line of the text, and where the rest begins.
std::string_view first_line(std::string_view text, std::size_t& rest) {
    // The offset counts from the start of the view passed in, so a caller scanning a longer text
    // adds it to its own position. For ab, a newline and cd, the line is ab and rest is 3; without
    // a newline rest is the size, which ends the caller's loop.
    const std::size_t end = text.find('\n');
    rest = end == std::string_view::npos ? text.size() : end + 1;
    return text.substr(0, end == std::string_view::npos ? text.size() : end);
}

// A named value among the names of its key, in index order.
template <std::size_t N>
Result<std::uint8_t> parse_name(const PresetFields& fields, std::string_view key,
                                const std::array<std::string_view, N>& names) {
    const Result<std::string_view> value = require_field(fields, key);
    if (!value) return Failure{value.error()};
    // The position of the match becomes the stored value, so the order of the names has to follow
    // the constants: Compact at position 1 is model_compact. The comparison is exact, including
    // case.
    for (std::size_t i = 0; i < N; ++i) {
        if (names[i] == value.value()) return static_cast<std::uint8_t>(i);
    }
    return Failure{"unknown " + std::string(key) + ": " + std::string(value.value())};
}

// An optional effect choice by its preset-text names; the fallback when absent.
template <class E>
Result<E> parse_choice(const PresetFields& fields, std::string_view key, E fallback) {
    const std::string* value = fields.find(key);
    if (value == nullptr) return fallback;
    if (const auto choice = enum_from_ident<E>(*value)) return *choice;
    return Failure{"unknown " + std::string(key) + ": " + *value};
}

// Reads one optional effect field into its member; false with the message set
// when the key is present but unreadable.
struct FxFieldReader {
    const PresetFields& fields;
    // Doubles as the stop signal: the overloads return nothing that could end the visit, so each
    // one returns at once when this is set, and the first failure is the one reported.
    std::string error;

    bool present(const FxField& field) {
        if (fields.find(field.key) != nullptr) return true;
        if (field.required) error = missing(field.key).message;
        return false;
    }

    void operator()(const FxField& field, float& member) {
        if (!error.empty() || !present(field)) return;
        const Result<float> value = parse_f32_field(fields, field.key);
        if (value)
            member = value.value();
        else
            error = value.error();
    }
    void operator()(const FxField& field, VoiceCountRef<std::uint8_t> member) {
        if (!error.empty() || !present(field)) return;
        const Result<std::int32_t> value = parse_i32_field(fields, field.key);
        // A count outside 1 to 4 is pulled to the nearer end instead of being refused, and this
        // happens before the narrowing: 300 becomes 4, where a bare cast to std::uint8_t would
        // give 44.
        if (value)
            member.value = static_cast<std::uint8_t>(std::clamp(value.value(), 1, 4));
        else
            error = value.error();
    }
    void operator()(const FxField& field, FlagRef<std::uint8_t> member) {
        if (!error.empty() || !present(field)) return;
        const Result<bool> value = parse_bool_field(fields, field.key);
        if (value)
            member.value = value.value() ? 1 : 0;
        else
            error = value.error();
    }
    template <class E>
    requires std::is_enum_v<E>
    void operator()(const FxField& field, E& member) {
        if (!error.empty() || !present(field)) return;
        const Result<E> value = parse_choice<E>(fields, field.key, member);
        if (value)
            member = value.value();
        else
            error = value.error();
    }
};

}  // namespace

void PresetFields::set(std::string_view key, std::string_view value) {
    // Key and value are copied, so the fields may outlive the text they came from. A key given
    // twice keeps its last value.
    values_.insert_or_assign(std::string(key), std::string(value));
}

const std::string* PresetFields::find(std::string_view key) const {
    const auto it = values_.find(key);
    return it == values_.end() ? nullptr : &it->second;
}

Result<PresetFields> parse_preset_text(std::string_view text) {
    PresetFields fields;
    std::size_t at = 0;
    (void)first_line(text, at);
    for (std::size_t number = 2; at < text.size(); ++number) {
        std::size_t next = 0;
        std::string_view line = first_line(text.substr(at), next);
        at += next;
        // Cutting at # comes first so that a comment line ends up empty and an = inside a comment
        // is not taken for a pair. The cut applies anywhere in the line, so a value cannot contain
        // #.
        line = line.substr(0, line.find('#'));
        line = trim_unicode_whitespace(line);
        if (line.empty()) continue;
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            return Failure{"line " + std::to_string(number) + ": expected `key = value`"};
        }
        // Splitting at the first = leaves later ones in the value: `a = b = c` stores `b = c`
        // under a.
        fields.set(trim_unicode_whitespace(line.substr(0, equals)),
                   trim_unicode_whitespace(line.substr(equals + 1)));
    }
    return fields;
}

Result<std::string_view> require_field(const PresetFields& fields, std::string_view key) {
    const std::string* value = fields.find(key);
    if (value == nullptr) return missing(key);
    // The view points into the string held by fields, so it must not be used after fields is gone.
    return std::string_view(*value);
}

Result<float> parse_f32_field(const PresetFields& fields, std::string_view key) {
    const Result<std::string_view> text = require_field(fields, key);
    if (!text) return Failure{text.error()};
    Result<float> value = parse_f32_text(text.value());
    if (!value) return value_error(key, value.error());
    return value;
}

Result<std::int32_t> parse_i32_field(const PresetFields& fields, std::string_view key) {
    const Result<std::string_view> text = require_field(fields, key);
    if (!text) return Failure{text.error()};
    Result<std::int32_t> value = parse_i32_text(text.value());
    if (!value) return value_error(key, value.error());
    return value;
}

Result<bool> parse_bool_field(const PresetFields& fields, std::string_view key) {
    const Result<std::string_view> text = require_field(fields, key);
    if (!text) return Failure{text.error()};
    if (text.value() == "true") return true;
    if (text.value() == "false") return false;
    return Failure{std::string(key) + ": expected true/false, got " + std::string(text.value())};
}

Result<std::uint8_t> parse_model_value(const PresetFields& fields) {
    return parse_name(fields, "model", std::array<std::string_view, 2>{"Continental", "Compact"});
}

Result<std::uint8_t> parse_bass_level_value(const PresetFields& fields) {
    return parse_name(fields, "bass_level", std::array<std::string_view, 3>{"P", "Mf", "F"});
}

Result<FilterMode> parse_filter_mode_field(const PresetFields& fields) {
    return parse_choice(fields, "fxfilter_mode", FilterMode::Lowpass);
}

Result<RotarySpeed> parse_rotary_speed_field(const PresetFields& fields) {
    return parse_choice(fields, "rotary_speed", RotarySpeed::Slow);
}

Result<DelayType> parse_delay_type_field(const PresetFields& fields) {
    return parse_choice(fields, "delay_type", DelayType::Digital);
}

Result<ReverbType> parse_reverb_type_field(const PresetFields& fields) {
    return parse_choice(fields, "reverb_type", ReverbType::Room);
}

Result<LfoShape> parse_lfo_shape_field(const PresetFields& fields, std::string_view key) {
    return parse_choice(fields, key, LfoShape::Sine);
}

Result<FxSettings> read_fx_section(const PresetFields& fields) {
    // Absent optional keys keep the Init values the record starts with.
    FxSettings fx = init_preset_data().fx;
    FxFieldReader reader{fields, {}};
    // The reader writes straight into fx, so fields read before a failure have already changed it;
    // the test below discards that half-filled record.
    visit_fx_fields(fx, reader);
    if (!reader.error.empty()) return Failure{std::move(reader.error)};
    return fx;
}

Result<PresetData> read_preset_data(std::string_view text) {
    if (text.empty()) return Failure{"the clipboard is empty"};
    std::size_t rest = 0;
    // parse_preset_text drops the first line unread, so the header has to be checked here. The
    // offset in rest is not needed, because the whole text is handed on and line numbers then
    // include the header.
    if (trim_unicode_whitespace(first_line(text, rest)) != preset_text_header) {
        return Failure{"the clipboard doesn't hold a Ravelino sound"};
    }
    const Result<PresetFields> parsed = parse_preset_text(text);
    if (!parsed) return Failure{parsed.error()};
    const PresetFields& fields = parsed.value();

    PresetData sound = init_preset_data();
    // An empty optional means success and that the value has been stored; a filled one carries the
    // failure for the caller to return.
    const auto take = [](auto result, auto& into) {
        if (!result) return std::optional<Failure>(Failure{result.error()});
        into = result.value();
        return std::optional<Failure>();
    };
    std::string key;
    // The sliders, tabs and boosters are all required whichever model the text names, and their
    // keys count from 1, so slider[0] is read from slider1.
    for (std::size_t i = 0; i < sound.slider.size(); ++i) {
        key = "slider" + std::to_string(i + 1);
        if (auto e = take(parse_f32_field(fields, key), sound.slider[i])) return *e;
    }
    for (std::size_t i = 0; i < sound.tab.size(); ++i) {
        key = "tab" + std::to_string(i + 1);
        if (auto e = take(parse_bool_field(fields, key), sound.tab[i])) return *e;
    }
    for (std::size_t i = 0; i < sound.mtb.size(); ++i) {
        key = "mtb" + std::to_string(i + 1);
        if (auto e = take(parse_bool_field(fields, key), sound.mtb[i])) return *e;
    }
    // The order of these reads decides which error is shown when several keys are wrong: a bad
    // click is reported before a missing gain_db.
    if (auto e = take(parse_model_value(fields), sound.model)) return *e;
    if (auto e = take(parse_bool_field(fields, "vibrato_fast"), sound.vibrato_fast)) return *e;
    if (auto e = take(parse_bool_field(fields, "vibrato_heavy"), sound.vibrato_heavy)) return *e;
    if (auto e = take(parse_bass_level_value(fields), sound.bass_level)) return *e;
    if (auto e = take(parse_bool_field(fields, "vibrato"), sound.vibrato)) return *e;
    if (auto e = take(parse_f32_field(fields, "click"), sound.click)) return *e;
    if (auto e = take(read_fx_section(fields), sound.fx)) return *e;
    if (auto e = take(parse_f32_field(fields, "gain_db"), sound.gain_db)) return *e;
    return sound;
}

Result<PresetData> read_preset_text(Clipboard& clipboard) {
    const Result<std::string> text = clipboard_read_text(clipboard);
    if (!text) return Failure{text.error()};
    return read_preset_data(text.value());
}

}  // namespace tessel
