// Reads preset text back into a PresetData. Lenient about layout (blank lines,
// "#" comments, spacing, key order, unknown keys), strict about values: the
// first problem ends the read with one lower-case message, and nothing is
// returned that the caller could half apply.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "params/fx_settings.h"
#include "presets/clipboard.h"
#include "presets/preset_data.h"
#include "presets/result.h"

namespace tessel {

// The keys and trimmed values of one text; a later line replaces an earlier
// value of the same key; keys are case-sensitive.
class PresetFields {
  public:
    void set(std::string_view key, std::string_view value);
    // The value, or nothing when the key is absent.
    [[nodiscard]] const std::string* find(std::string_view key) const;

  private:
    std::map<std::string, std::string, std::less<>> values_;
};

// The lines after the first (which the caller has checked as the header),
// numbered from 1 for the header: "line {}: expected `key = value`".
[[nodiscard]] Result<PresetFields> parse_preset_text(std::string_view text);

[[nodiscard]] Result<std::string_view> require_field(const PresetFields& fields,
                                                     std::string_view key);
[[nodiscard]] Result<float> parse_f32_field(const PresetFields& fields, std::string_view key);
[[nodiscard]] Result<std::int32_t> parse_i32_field(const PresetFields& fields,
                                                   std::string_view key);
[[nodiscard]] Result<bool> parse_bool_field(const PresetFields& fields, std::string_view key);
[[nodiscard]] Result<std::uint8_t> parse_model_value(const PresetFields& fields);
[[nodiscard]] Result<std::uint8_t> parse_bass_level_value(const PresetFields& fields);
// The optional enumerated effect fields: the Init value when absent.
[[nodiscard]] Result<FilterMode> parse_filter_mode_field(const PresetFields& fields);
[[nodiscard]] Result<RotarySpeed> parse_rotary_speed_field(const PresetFields& fields);
[[nodiscard]] Result<DelayType> parse_delay_type_field(const PresetFields& fields);
[[nodiscard]] Result<ReverbType> parse_reverb_type_field(const PresetFields& fields);
[[nodiscard]] Result<LfoShape> parse_lfo_shape_field(const PresetFields& fields,
                                                     std::string_view key);

[[nodiscard]] Result<FxSettings> read_fx_section(const PresetFields& fields);

// The whole text as it came from the clipboard: the header check, the syntax,
// then every value in fetch order.
[[nodiscard]] Result<PresetData> read_preset_data(std::string_view text);

// Reads the clipboard and then the text; a clipboard failure comes back as the
// bridge's message.
[[nodiscard]] Result<PresetData> read_preset_text(Clipboard& clipboard);

}  // namespace tessel
