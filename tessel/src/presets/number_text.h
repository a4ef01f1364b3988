// Locale-free number texts of the preset format: the shortest round-trip float
// text in plain positional notation, and strict float and integer readers whose
// failures are the lower-case texts the paste error shows after the key.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "presets/result.h"

namespace tessel {

// "nan", "0" for both zeros, "inf", "-inf", else the shortest digits that read
// back as exactly x, never with an exponent ("0.0000001", "20000").
[[nodiscard]] std::string format_preset_float(float x);
void append_preset_float(std::string& out, float x);

// An optional sign, then digits with an optional "." (at least one digit) and an
// optional exponent, or "inf", "infinity", "nan" in any letter case; rounded to
// the nearest float, too large giving infinity and too small a signed zero.
// Failures: "cannot parse float from empty string", "invalid float literal".
[[nodiscard]] Result<float> parse_f32_text(std::string_view text);

// An optional "+" or "-" and decimal digits within the signed 32-bit range.
// Failures: "cannot parse integer from empty string", "invalid digit found in
// string" (a lone sign too), "number too large to fit in target type",
// "number too small to fit in target type".
[[nodiscard]] Result<std::int32_t> parse_i32_text(std::string_view text);

}  // namespace tessel
