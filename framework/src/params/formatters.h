// Ready value-to-text formatters and text-to-value parsers for parameters. Locale-free
// throughout: numbers are written with std::to_chars and read with std::from_chars.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace framework::params {

using FloatToString = std::function<std::string(float)>;
using StringToFloat = std::function<std::optional<float>(std::string_view)>;
using IntToString = std::function<std::string(std::int32_t)>;
using StringToInt = std::function<std::optional<std::int32_t>(std::string_view)>;

// The value brought to the nearest multiple of 10^-digits (exact ties to even) and printed
// with exactly `digits` decimals; never a minus sign before a zero ("-0.00" reads "0.00").
// Non-finite values read "inf", "-inf" and "NaN".
[[nodiscard]] std::string format_rounded(float value, int digits);
// The same with double input, for callers that format f64 quantities.
[[nodiscard]] std::string format_rounded(double value, int digits);

// A decimal number in the usual syntax: optional sign, digits with an optional point,
// optional exponent, "inf"/"infinity"/"nan" in any case; surrounding white space allowed,
// nothing else. A leading "+" is accepted.
[[nodiscard]] std::optional<float> parse_float(std::string_view text);
// An integer, optionally signed; surrounding white space allowed. A decimal text such as
// "2.0" or "1.6" is read and rounded to the nearest integer (halves away from zero).
[[nodiscard]] std::optional<std::int32_t> parse_int(std::string_view text);

// Strips ASCII white space from both ends.
[[nodiscard]] std::string_view trim(std::string_view text);

// Rounded decimals.
[[nodiscard]] FloatToString v2s_rounded(int digits);

// A linear gain factor shown in decibels with `digits` decimals: "-inf" below a gain of
// 1e-5, otherwise 20·log10(gain).
[[nodiscard]] FloatToString v2s_gain_to_db(int digits);
// Decibels to a linear gain: a number, optionally followed by the unit letters ("dB", any
// case, with or without a space); "-inf" (any case, also "-inf dB") means silence (0).
[[nodiscard]] StringToFloat s2v_db_to_gain();

// Frequencies: below 1000 Hz after rounding, the value with `digits` decimals and " Hz";
// otherwise the value / 1000 with max(digits, 1) decimals and " kHz".
[[nodiscard]] FloatToString v2s_hz_then_khz(int digits);
// A number with an optional "Hz", "k" or "kHz" (any case, with or without a space), or a
// note name with octave (A4 = 440 Hz, "C#3", "Bb2", "c-1") optionally followed by cents
// ("A4 +50", "A4-12 ct", "A4 +50 cents").
[[nodiscard]] StringToFloat s2v_hz_then_khz();

// The frequency of a note name with octave and optional cents; nullopt when it is no note.
[[nodiscard]] std::optional<float> parse_note_name(std::string_view text);

// "On"/"Off"; and reading "on", "off", "true", "false", "yes", "no", "1", "0" in any case.
[[nodiscard]] std::string bool_to_text(bool value);
[[nodiscard]] std::optional<bool> text_to_bool(std::string_view text);

// Decibels <-> linear gain as the gain parameter uses them: 10^(db/20) above -100 dB, else 0;
// and 20·log10(gain), or -100 dB for gains at or below 1e-5.
[[nodiscard]] float db_to_gain(float db);
[[nodiscard]] float gain_to_db(float gain);

}  // namespace framework::params
