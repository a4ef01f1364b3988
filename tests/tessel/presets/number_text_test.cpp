/*
 * Pins how numbers become preset text and come back. format_preset_float must write plain decimal
 * digits, parse_f32_text must read those digits back to the same bits, and parse_i32_text handles
 * whole numbers. Both parsers hand back a Result, and their error texts are compared word for
 * word, so a changed message fails here as surely as a changed value.
 */
#include "presets/number_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace tessel {
namespace {

constexpr float INF = std::numeric_limits<float>::infinity();

TEST(PresetFloatText, WritesShortestPlainDigits) {
    // Shortest means the fewest digits that still read back to the same float. 123456789 is held
    // as 123456792 in a float, but 12345679 followed by a zero is enough to identify it. Negative
    // zero and negative NaN both lose their sign.
    const struct {
        float value;
        const char* text;
    } cases[] = {
        {0.1f, "0.1"},
        {0.4f, "0.4"},
        {-6.4f, "-6.4"},
        {1.0f / 3.0f, "0.33333334"},
        {1e-7f, "0.0000001"},
        {20000.0f, "20000"},
        {123456789.0f, "123456790"},
        {1e20f, "100000000000000000000"},
        {std::numeric_limits<float>::max(), "340282350000000000000000000000000000000"},
        {std::numeric_limits<float>::denorm_min(),
         "0.000000000000000000000000000000000000000000001"},
        {-std::numeric_limits<float>::min(), "-0.000000000000000000000000000000000000011754944"},
        {1.5f, "1.5"},
        {-11.2f, "-11.2"},
        {8.0f, "8"},
        {0.0f, "0"},
        {-0.0f, "0"},
        {INF, "inf"},
        {-INF, "-inf"},
        {std::numeric_limits<float>::quiet_NaN(), "nan"},
        {-std::numeric_limits<float>::quiet_NaN(), "nan"},
    };
    for (const auto& c : cases) EXPECT_EQ(format_preset_float(c.value), c.text) << c.text;
}

TEST(PresetFloatText, EveryFiniteBitPatternClassRoundTripsWithoutExponent) {
    // A stride through all 2^32 patterns hits subnormals, normals of every
    // exponent and both signs; each must read back bit for bit.
    for (std::uint64_t bits = 0; bits < (1ULL << 32); bits += 65537) {
        // The step 65537 is 2^16 + 1, so round k has k in both its upper and lower half: k =
        // 0x3F80 gives 0x3F803F80. The 65536 rounds thus reach each sign, exponent and top
        // mantissa bits.
        const float x = std::bit_cast<float>(static_cast<std::uint32_t>(bits));
        const std::string text = format_preset_float(x);
        ASSERT_EQ(text.find_first_of("eE"), std::string::npos) << text;
        const Result<float> back = parse_f32_text(text);
        ASSERT_TRUE(back.ok()) << text;
        // A NaN never equals itself and its payload is not in the text, so only its being NaN can
        // be checked.
        if (std::isnan(x)) {
            EXPECT_TRUE(std::isnan(back.value()));
        } else if (x == 0.0f) {
            EXPECT_EQ(back.value(), 0.0f);
        } else {
            // Comparing bits catches an error of one unit in the last place.
            EXPECT_EQ(std::bit_cast<std::uint32_t>(back.value()), static_cast<std::uint32_t>(bits))
                << text;
        }
    }
}

TEST(PresetFloatText, ReadsTheAcceptedForms) {
    // Values out of range are accepted: too large becomes infinity, too small becomes zero.
    // 3.4028236e38 lies just past the midpoint between the largest float and 2^128, so it rounds
    // up to infinity.
    const struct {
        const char* text;
        float value;
    } cases[] = {
        {"0.5", 0.5f},      {"+0.5", 0.5f},
        {"-0.5", -0.5f},    {".5", 0.5f},
        {"5.", 5.0f},       {"12", 12.0f},
        {"1e3", 1000.0f},   {"1E+3", 1000.0f},
        {"25e-1", 2.5f},    {"007", 7.0f},
        {"inf", INF},       {"-INF", -INF},
        {"+Infinity", INF}, {"1e39", INF},
        {"-1e39", -INF},    {"3.4028236e38", INF},
        {"1e-50", 0.0f},    {"1e99999999999999999999", INF},
        {"0.1", 0.1f},      {"0.000000000000000000000000000000000000000000001", 1.4e-45f},
    };
    for (const auto& c : cases) {
        const Result<float> r = parse_f32_text(c.text);
        ASSERT_TRUE(r.ok()) << c.text << ": " << r.error();
        EXPECT_EQ(r.value(), c.value) << c.text;
    }
    // Negative zero equals zero under EXPECT_EQ, so the kept sign needs signbit.
    EXPECT_TRUE(std::signbit(parse_f32_text("-1e-50").value()));
    EXPECT_TRUE(std::signbit(parse_f32_text("-0").value()));
    for (const char* nan : {"nan", "NaN", "-nan", "+NAN"}) {
        EXPECT_TRUE(std::isnan(parse_f32_text(nan).value())) << nan;
    }
}

TEST(PresetFloatText, RejectsEverythingElse) {
    EXPECT_EQ(parse_f32_text("").error(), "cannot parse float from empty string");
    // Several of these start with a valid number, such as 1.5.2 and nan(1), so a parser that stops
    // at the first bad character would wrongly pass them.
    for (const char* bad : {"+", "-", ".", "1,5", "1.5.2", "e5", "1e", "1e+", "0x10", " 1", "1 ",
                            "infin", "nan(1)", "1_000", "--1", "+-1", "1e5.0", "inff", "١"}) {
        EXPECT_EQ(parse_f32_text(bad).error(), "invalid float literal") << bad;
    }
}

TEST(PresetIntegerText, ReadsAndRejectsLikeTheFormatSays) {
    // The first problem from the left decides the error: 1x99999999999 meets the x first, while
    // 99999999999x has already overflowed before its x is reached.
    const struct {
        const char* text;
        std::int32_t value;
        // An empty text marks a row that must parse; in the other rows the value is not looked at.
        const char* error;
    } cases[] = {
        {"2", 2, ""},
        {"+4", 4, ""},
        {"-7", -7, ""},
        {"0009", 9, ""},
        {"2147483647", 2147483647, ""},
        {"-2147483648", -2147483647 - 1, ""},
        {"", 0, "cannot parse integer from empty string"},
        {"+", 0, "invalid digit found in string"},
        {"-", 0, "invalid digit found in string"},
        {"2.0", 0, "invalid digit found in string"},
        {" 2", 0, "invalid digit found in string"},
        {"1x99999999999", 0, "invalid digit found in string"},
        {"2147483648", 0, "number too large to fit in target type"},
        {"99999999999x", 0, "number too large to fit in target type"},
        {"-2147483649", 0, "number too small to fit in target type"},
    };
    for (const auto& c : cases) {
        const Result<std::int32_t> r = parse_i32_text(c.text);
        if (std::string(c.error).empty()) {
            ASSERT_TRUE(r.ok()) << c.text << ": " << r.error();
            EXPECT_EQ(r.value(), c.value) << c.text;
        } else {
            EXPECT_EQ(r.error(), c.error) << c.text;
        }
    }
}

}  // namespace
}  // namespace tessel
