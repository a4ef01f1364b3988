/*
 * Converts numbers to and from preset text. Writing takes the shortest scientific digits from
 * std::to_chars and lays them out again without an exponent. Reading a float strips the sign,
 * settles the special words, checks the grammar by hand and only then lets std::from_chars
 * convert, so the accepted syntax is decided here. Integers are read digit by digit, which fixes
 * the error reported when several could apply. No state is kept between calls, and a failed read
 * returns one of the fixed texts below.
 */
#include "presets/number_text.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace tessel {
namespace {

constexpr std::string_view EMPTY_FLOAT = "cannot parse float from empty string";
constexpr std::string_view INVALID_FLOAT = "invalid float literal";
constexpr std::string_view EMPTY_INT = "cannot parse integer from empty string";
constexpr std::string_view INVALID_DIGIT = "invalid digit found in string";
constexpr std::string_view TOO_LARGE = "number too large to fit in target type";
constexpr std::string_view TOO_SMALL = "number too small to fit in target type";

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

char ascii_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Only a is folded, so lower has to be in lower case already; a capital letter in it could not
// match.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view lower) {
    if (a.size() != lower.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ascii_lower(a[i]) != lower[i]) return false;
    }
    return true;
}

Failure fail(std::string_view text) {
    return Failure{std::string(text)};
}

// The decimal exponent of the leading significant digit of a validated
// literal, so an out-of-range result can be told apart as overflow or
// underflow. Exponent digits saturate far beyond any float's reach.
long long leading_decimal_exponent(std::string_view body) {
    // NONE marks a literal whose digits are all zero. It is returned without the exponent added,
    // because adding a negative exponent to the smallest long long would overflow.
    constexpr long long NONE = std::numeric_limits<long long>::min();
    std::size_t integer_digits = 0;
    while (integer_digits < body.size() && is_digit(body[integer_digits])) ++integer_digits;
    long long leading = NONE;
    // In "1500" the first digit counts, giving 4 - 1 - 0 = 3; in "007" the third does, giving 3 -
    // 1 - 2 = 0.
    for (std::size_t j = 0; j < integer_digits && leading == NONE; ++j) {
        if (body[j] != '0') leading = static_cast<long long>(integer_digits - 1 - j);
    }
    std::size_t i = integer_digits;
    if (i < body.size() && body[i] == '.') {
        // Places after the point count down from -1, so "0.005" leads at -3.
        long long place = -1;
        for (++i; i < body.size() && is_digit(body[i]); ++i, --place) {
            if (leading == NONE && body[i] != '0') leading = place;
        }
    }
    long long exponent = 0;
    if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
        ++i;
        bool negative = false;
        if (i < body.size() && (body[i] == '+' || body[i] == '-')) negative = body[i++] == '-';
        for (; i < body.size(); ++i) {
            // Accumulation stops once the value reaches 10^12, so it stays below 10^13 and cannot
            // overflow; further exponent digits are skipped.
            if (exponent < 1'000'000'000'000LL) exponent = exponent * 10 + (body[i] - '0');
        }
        if (negative) exponent = -exponent;
    }
    // "12e40" leads at 1 and yields 41.
    return leading == NONE ? NONE : leading + exponent;
}

// digits ["." digits] with at least one digit, then an optional exponent.
bool is_decimal_literal(std::string_view body) {
    std::size_t i = 0;
    std::size_t digits = 0;
    while (i < body.size() && is_digit(body[i])) ++i, ++digits;
    if (i < body.size() && body[i] == '.') {
        ++i;
        while (i < body.size() && is_digit(body[i])) ++i, ++digits;
    }
    // "5." and ".5" pass, a point alone does not.
    if (digits == 0) return false;
    if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
        ++i;
        if (i < body.size() && (body[i] == '+' || body[i] == '-')) ++i;
        std::size_t exponent_digits = 0;
        while (i < body.size() && is_digit(body[i])) ++i, ++exponent_digits;
        // "1e" and "1e+" are refused here; std::from_chars would read the 1 and stop before the e.
        if (exponent_digits == 0) return false;
    }
    return i == body.size();
}

}  // namespace

void append_preset_float(std::string& out, float x) {
    if (std::isnan(x)) {
        out += "nan";
        return;
    }
    // Negative zero also compares equal to 0.0f, so it returns here before the sign handling below
    // could write a minus.
    if (x == 0.0f) {
        out += '0';
        return;
    }
    if (std::isinf(x)) {
        out += x < 0.0f ? "-inf" : "inf";
        return;
    }
    // The shortest round-trip digits come from the scientific form; laying
    // them out by hand keeps large values zero-filled ("1e20" as 1 and twenty
    // zeros) where a fixed conversion would print the binary value's digits.
    char buffer[64];
    // With no precision given, std::to_chars writes the fewest digits that read back as x. A float
    // needs at most nine, so both buffers are large enough and the error code needs no check.
    const auto converted =
        std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::scientific);
    const std::string_view sci(buffer, static_cast<std::size_t>(converted.ptr - buffer));
    std::size_t i = 0;
    if (sci[0] == '-') {
        out += '-';
        i = 1;
    }
    char digits[16];
    int count = 0;
    for (; i < sci.size() && sci[i] != 'e'; ++i) {
        if (sci[i] != '.') digits[count++] = sci[i];
    }
    int exponent = 0;
    // std::from_chars accepts a minus but no plus, so the plus of "e+04" is stepped over.
    std::from_chars(sci.data() + i + 1 + (sci[i + 1] == '+' ? 1 : 0), sci.data() + sci.size(),
                    exponent);
    // The number of digits before the decimal point. For 1.5e-03 it is -2, so two zeros follow
    // "0." and the text is "0.0015".
    const int integer_digits = exponent + 1;
    if (integer_digits <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-integer_digits), '0');
        out.append(digits, static_cast<std::size_t>(count));
    } else if (integer_digits >= count) {
        // 2e+04 has one digit and five integer places, so four zeros are added: "20000".
        out.append(digits, static_cast<std::size_t>(count));
        out.append(static_cast<std::size_t>(integer_digits - count), '0');
    } else {
        // 1.25e+01 has three digits and two integer places, which makes "12.5".
        out.append(digits, static_cast<std::size_t>(integer_digits));
        out += '.';
        out.append(digits + integer_digits, static_cast<std::size_t>(count - integer_digits));
    }
}

std::string format_preset_float(float x) {
    std::string out;
    append_preset_float(out, x);
    return out;
}

Result<float> parse_f32_text(std::string_view text) {
    if (text.empty()) return fail(EMPTY_FLOAT);
    bool negative = false;
    std::string_view body = text;
    // A lone sign leaves body empty; it matches none of the words below and fails the grammar
    // check.
    if (body[0] == '+' || body[0] == '-') {
        negative = body[0] == '-';
        body.remove_prefix(1);
    }
    const float sign = negative ? -1.0f : 1.0f;
    if (equals_ignoring_ascii_case(body, "inf") || equals_ignoring_ascii_case(body, "infinity")) {
        return sign * std::numeric_limits<float>::infinity();
    }
    if (equals_ignoring_ascii_case(body, "nan")) {
        return std::copysign(std::numeric_limits<float>::quiet_NaN(), sign);
    }
    // std::from_chars takes a leading minus itself, so without this check "--5" would be read as a
    // number after the first sign is removed.
    if (!is_decimal_literal(body)) return fail(INVALID_FLOAT);

    float magnitude = 0.0f;
    const auto parsed = std::from_chars(body.data(), body.data() + body.size(), magnitude,
                                        std::chars_format::general);
    // "1e39" leads at 39 and becomes infinity; "1e-60" leads at -60 and becomes zero.
    if (parsed.ec == std::errc::result_out_of_range) {
        // from_chars reports both ends the same way; the literal's magnitude
        // tells whether it rounded past the largest float or below the smallest.
        magnitude =
            leading_decimal_exponent(body) >= 0 ? std::numeric_limits<float>::infinity() : 0.0f;
    } else if (parsed.ec != std::errc() || parsed.ptr != body.data() + body.size()) {
        return fail(INVALID_FLOAT);
    }
    // The sign goes back on last, so "-0" and a negative value rounded to zero keep it.
    return std::copysign(magnitude, sign);
}

Result<std::int32_t> parse_i32_text(std::string_view text) {
    if (text.empty()) return fail(EMPTY_INT);
    bool negative = false;
    std::string_view digits = text;
    if (digits[0] == '+' || digits[0] == '-') {
        // Caught here because the loop below would see no digits and return 0.
        if (digits.size() == 1) return fail(INVALID_DIGIT);
        negative = digits[0] == '-';
        digits.remove_prefix(1);
    }
    // Left to right, as the digits arrive: a bad digit after an overflow is
    // never reached, and an overflow after a bad digit is never reported.
    std::int64_t value = 0;
    for (const char c : digits) {
        if (!is_digit(c)) return fail(INVALID_DIGIT);
        // Negative numbers are built downwards, so -2147483648 is reached without passing
        // 2147483648, which the check would refuse. Checking after each digit keeps value far
        // inside 64 bits.
        value = value * 10 + (negative ? -(c - '0') : (c - '0'));
        if (value > std::numeric_limits<std::int32_t>::max()) return fail(TOO_LARGE);
        if (value < std::numeric_limits<std::int32_t>::min()) return fail(TOO_SMALL);
    }
    return static_cast<std::int32_t>(value);
}

}  // namespace tessel
