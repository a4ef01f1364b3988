// The preset text of a sound: a header line and one "key = value" line per
// stored value, in a fixed order, every line ended by a line feed. The text is
// built from a PresetData; reading the live parameters into one is the
// parameter side's job.
#pragma once

#include <string>
#include <string_view>

#include "params/fx_settings.h"
#include "presets/preset_data.h"

namespace tessel {

inline constexpr std::string_view preset_text_header = "ravelino-preset v1";

void write_float_line(std::string& text, std::string_view key, float value);
void write_bool_line(std::string& text, std::string_view key, bool value);
// The 58 effect lines in their fixed order.
void write_fx_section(std::string& text, const FxSettings& fx);

// 20 × log10(max(gain, 0.00001)) in single precision: -100 for 0 and NaN.
[[nodiscard]] float gain_db_from_linear(float gain);

// The whole text: both registrations whatever the model, "Compact" only for
// model 1, bass level "F" for 2, "Mf" for 1 and "P" for anything else.
[[nodiscard]] std::string format_preset_text(const PresetData& sound);

}  // namespace tessel
