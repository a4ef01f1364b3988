#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "json_reader.h"

namespace framework {
namespace {

// Reads `text` as one JSON number from a stream that hands over `chunk` bytes at a time, so
// that runs of digits are split across buffers.
JsonNumber read_number(const std::string& text, std::size_t chunk) {
    std::size_t position = 0;
    const ByteReader read = [&](void* buffer, std::uint64_t size) {
        const std::size_t n =
            std::min({static_cast<std::size_t>(size), chunk, text.size() - position});
        std::memcpy(buffer, text.data() + position, n);
        position += n;
        return static_cast<std::int64_t>(n);
    };
    ByteSource source(read, text.size(), true);
    JsonReader reader(source, 4);
    JsonNumber number;
    EXPECT_EQ(reader.next(), JsonReader::Token::Number) << text.substr(0, 80);
    EXPECT_TRUE(reader.read_number(&number)) << text.substr(0, 80);
    EXPECT_EQ(reader.next(), JsonReader::Token::End) << text.substr(0, 80);
    return number;
}

// The C library's correctly rounded reading of the whole text, with overflow as nullopt.
template <class T>
std::optional<T> exact(const std::string& text) {
    const T value = std::is_same_v<T, float> ? std::strtof(text.c_str(), nullptr)
                                             : std::strtod(text.c_str(), nullptr);
    if (std::isinf(value)) return std::nullopt;
    return value;
}

// The exact decimal expansion of `value` ("d.ddd…e±n", trailing zeros dropped); every
// midpoint between neighbouring doubles and floats fits a long double.
std::string exact_decimal(long double value) {
    std::vector<char> buffer(2000);
    std::snprintf(buffer.data(), buffer.size(), "%.1100Le", value);
    std::string text = buffer.data();
    const std::size_t e = text.find('e');
    const std::size_t last = text.find_last_not_of('0', e - 1);
    return text.substr(0, last + 1) + text.substr(e);
}

// The same number in other spellings: all digits before the point, or behind a run of
// leading zeros, or with a zero-padded exponent.
std::vector<std::string> spellings(const std::string& scientific) {
    const std::size_t e = scientific.find('e');
    const std::string mantissa = scientific.substr(0, e);
    const long exponent = std::stol(scientific.substr(e + 1));
    std::string digits = mantissa;
    digits.erase(1, 1);  // "d.ddd" to "dddd"
    const long shift = static_cast<long>(digits.size()) - 1;
    return {
        scientific,
        digits + std::string(900, '0') + "e" + std::to_string(exponent - shift - 900),
        "0." + std::string(700, '0') + digits + "e" + std::to_string(exponent + 701),
        mantissa + (exponent < 0 ? "E-" : "E+") + std::string(50, '0') +
            std::to_string(std::labs(exponent)),
    };
}

template <class T>
auto bits(T value) {
    if constexpr (std::is_same_v<T, float>) {
        return std::bit_cast<std::uint32_t>(value);
    } else {
        return std::bit_cast<std::uint64_t>(value);
    }
}

template <class T>
void expect_reads_as_exact(const std::string& text) {
    const std::optional<T> want = exact<T>(text);
    for (const std::size_t chunk : {std::size_t{1} << 20, std::size_t{7}}) {
        const std::optional<T> got = read_number(text, chunk).to<T>();
        ASSERT_EQ(got.has_value(), want.has_value()) << text.substr(0, 120);
        if (want) {
            EXPECT_EQ(bits(*got), bits(*want))
                << text.substr(0, 120) << " (" << text.size() << " bytes)";
        }
    }
}

// Midpoints between neighbouring values are where rounding is hardest: exactly on one, the
// even neighbour wins; a non-zero digit a thousand places further out, or a shortfall there,
// decides the other way.
template <class T>
void expect_midpoints_round_exactly(const std::vector<long double>& midpoints) {
    for (const long double midpoint : midpoints) {
        const std::string on = exact_decimal(midpoint);
        const std::size_t e = on.find('e');
        std::string below = on.substr(0, e);
        --below.back();  // an odd multiple of a power of two ends in 5
        below += std::string(1500, '9') + on.substr(e);
        const std::string above = on.substr(0, e) + std::string(1500, '0') + "1" + on.substr(e);
        ASSERT_NE(exact<T>(below), exact<T>(above)) << on;
        for (const std::string& text : {on, below, above}) {
            for (const std::string& spelled : spellings(text)) {
                expect_reads_as_exact<T>(spelled);
                expect_reads_as_exact<T>("-" + spelled);
            }
        }
    }
}

TEST(JsonNumber, DoubleMidpointsRoundAsTheWholeText) {
    expect_midpoints_round_exactly<double>({
        1.0L + std::ldexp(1.0L, -53),                          // between 1 and its successor
        std::ldexp(1.0L, -1075),                               // half the smallest subnormal
        (std::ldexp(1.0L, 53) - 1) * std::ldexp(1.0L, -1075),  // below the smallest normal
        (std::ldexp(1.0L, 54) - 1) * std::ldexp(1.0L, -1075),  // the longest of all
        (std::ldexp(1.0L, 54) - 1) * std::ldexp(1.0L, 970),    // past the largest double
    });
}

TEST(JsonNumber, FloatMidpointsRoundAsTheWholeText) {
    expect_midpoints_round_exactly<float>({
        1.0L + std::ldexp(1.0L, -24),
        std::ldexp(1.0L, -150),
        (std::ldexp(1.0L, 24) - 1) * std::ldexp(1.0L, -150),
        (std::ldexp(1.0L, 25) - 1) * std::ldexp(1.0L, -150),
        (std::ldexp(1.0L, 25) - 1) * std::ldexp(1.0L, 103),
    });
}

TEST(JsonNumber, ReadsNumbersOfAnyLengthAndExponent) {
    const std::string cases[] = {
        "0",
        "-0",
        "0.0e-5",
        "1",
        "-0.5",
        "1e999",
        "-1e999",
        "1e-999",
        "-1e-999",
        "1" + std::string(600, '0') + "e-100",
        "1" + std::string(600, '0') + "e-600",
        "0." + std::string(2000, '3'),
        "0." + std::string(400, '0') + "1",
        "-0." + std::string(400, '0') + "1",
        "0." + std::string(300, '0') + "1",
        "123456789" + std::string(100000, '0') + "e-100000",
        "1" + std::string(2'000'000, '0') + "e-2000000",
        "1e" + std::string(100000, '9'),
        "1e-" + std::string(100000, '9'),
        std::string(100000, '9') + "e-" + std::string(40, '0') + "99990",
        "3.4028235677973366e38",
        "2.2250738585072011e-308",
        "4.9406564584124654e-324",
        "2.4703282292062328e-324",
    };
    for (const std::string& text : cases) {
        expect_reads_as_exact<float>(text);
        expect_reads_as_exact<double>(text);
    }
    // Zero keeps its sign, however it was written.
    EXPECT_TRUE(std::signbit(*read_number("-0." + std::string(400, '0') + "1", 7).to<float>()));
    EXPECT_TRUE(std::signbit(*read_number("-0e7", 7).to<double>()));
    EXPECT_FALSE(std::signbit(*read_number("1e-99999999999999999999", 7).to<float>()));
}

// GCC 12 falsely warns of overlap in an inlined std::string concatenation.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
TEST(JsonNumber, ReadsIntegersWrittenAsIntegersWithinTheRange) {
    const struct {
        std::string text;
        std::optional<std::int32_t> value;
    } cases[] = {
        {"0", 0},
        {"-0", 0},
        {"7", 7},
        {"-2147483648", INT32_MIN},
        {"2147483647", INT32_MAX},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"9999999999", std::nullopt},
        {"1" + std::string(900, '0'), std::nullopt},
        {"1.0", std::nullopt},
        {"1e0", std::nullopt},
        {"0.5", std::nullopt},
    };
    for (const auto& c : cases) {
        for (const std::size_t chunk : {std::size_t{1} << 20, std::size_t{3}}) {
            EXPECT_EQ(read_number(c.text, chunk).to_i32(), c.value) << c.text.substr(0, 40);
        }
    }
}
#pragma GCC diagnostic pop

}  // namespace
}  // namespace framework
