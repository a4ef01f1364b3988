/*
 * Pins the text forms of parameter values: rounded numbers, decibels, frequencies and switches,
 * and the parsers that read them back. Larger sets of cases sit in local tables pairing an input
 * with its expected output, so a new case is one more row. The v2s_ and s2v_ functions return
 * callables, which the tests then apply to each row. Parsers answer with an optional, and an empty
 * one means the text was refused.
 */
#include "params/formatters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace framework::params {
namespace {

TEST(FormatRounded, RoundsToTheDigitsWithoutNegativeZero) {
    struct Case {
        float value;
        int digits;
        const char* text;
    };
    // The sign is judged after rounding: -0.004 rounds to zero and loses its minus, while -0.006
    // rounds to -0.01 and keeps it.
    const Case cases[] = {
        {0.0f, 2, "0.00"},
        {-0.0f, 2, "0.00"},
        {-0.004f, 2, "0.00"},
        {-0.005f, 2, "0.00"},  // just above -0.005 in binary
        {-0.4f, 0, "0"},
        {-0.00001f, 1, "0.0"},
        {-0.006f, 2, "-0.01"},
        {0.125f, 2, "0.12"},  // an exact tie goes to the even digit
        {0.375f, 2, "0.38"},
        {2.5f, 0, "2"},
        {3.5f, 0, "4"},
        {0.05f, 1, "0.1"},  // 0.05 as a float lies just above the tie
        {64.0f, 1, "64.0"},
        {0.66f, 2, "0.66"},
        {440.0f, 1, "440.0"},
        {1.0f, 3, "1.000"},
        {1e10f, 0, "10000000000"},
        {std::numeric_limits<float>::infinity(), 2, "inf"},
        {-std::numeric_limits<float>::infinity(), 2, "-inf"},
        {std::numeric_limits<float>::quiet_NaN(), 2, "NaN"},
    };
    for (const Case& c : cases) EXPECT_EQ(format_rounded(c.value, c.digits), c.text) << c.value;
    EXPECT_EQ(format_rounded(-0.0001, 2), "0.00");
}

TEST(ParseFloat, AcceptsDecimalSyntaxOnly) {
    struct Case {
        const char* text;
        std::optional<float> value;
    };
    // Numbers outside the float range still count as numbers: 1e50 exceeds the maximum of about
    // 3.4e38 and gives infinity, and 1e-50 underflows to zero.
    const Case cases[] = {
        {"1.5", 1.5f},
        {"  -2.25\t", -2.25f},
        {"+3", 3.0f},
        {".5", 0.5f},
        {"1e3", 1000.0f},
        {"1E-2", 0.01f},
        {"1e50", std::numeric_limits<float>::infinity()},
        {"-1e400", -std::numeric_limits<float>::infinity()},
        {"1e-50", 0.0f},
        {"inf", std::numeric_limits<float>::infinity()},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"abc", std::nullopt},
        {"1.5x", std::nullopt},
        {"1,5", std::nullopt},
        {"+-1", std::nullopt},
        {"0x10", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_float(c.text), c.value) << c.text;
    // NaN compares unequal to itself, so it can't be a row above. parse_float lets it through,
    // whereas parse_int below refuses it.
    EXPECT_TRUE(std::isnan(*parse_float("nan")));
}

TEST(ParseInt, ReadsIntegersAndRoundsDecimals) {
    EXPECT_EQ(parse_int("-2"), -2);
    EXPECT_EQ(parse_int(" +7 "), 7);
    // Halves go away from zero here, 1.5 to 2 and -1.5 to -2, unlike the ties to even in
    // format_rounded.
    EXPECT_EQ(parse_int("1.5"), 2);
    EXPECT_EQ(parse_int("-1.5"), -2);
    EXPECT_EQ(parse_int("1e12"), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(parse_int("two"), std::nullopt);
    EXPECT_EQ(parse_int("nan"), std::nullopt);
}

TEST(GainText, DecibelsWithMinusInfinity) {
    const auto text = v2s_gain_to_db(2);
    struct Case {
        float gain;
        const char* text;
    };
    // Decibels are 20 * log10(gain), so 0.001 gives -60. The floor is at -100 dB: 1e-5 is still
    // printed, while 9.9e-6, about -100.09 dB, reads as minus infinity.
    const Case cases[] = {
        {1.0f, "0.00"},
        {0.001f, "-60.00"},
        {3.9810717f, "12.00"},
        {0.063095734f, "-24.00"},
        {1e-5f, "-100.00"},
        {9.9e-6f, "-inf"},
        {0.0f, "-inf"},
        {-1.0f, "-inf"},
        {std::numeric_limits<float>::quiet_NaN(), "-inf"},
    };
    for (const Case& c : cases) EXPECT_EQ(text(c.gain), c.text) << c.gain;
}

TEST(GainText, ParsesDecibels) {
    const auto parse = s2v_db_to_gain();
    struct Case {
        const char* text;
        std::optional<float> gain;
    };
    const Case cases[] = {
        {"-inf", 0.0f},        {"-INF", 0.0f},
        {" -inf dB ", 0.0f},   {"0", 1.0f},
        {"0 dB", 1.0f},        {"-60dB", 0.001f},
        {"12 db", 3.9810717f}, {"+6", 1.9952623f},
        {"-200", 0.0f},        {"", std::nullopt},
        {"dB", std::nullopt},  {"loud", std::nullopt},
        {"nan", std::nullopt}, {"6 dB dB", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto got = parse(c.text);
        // Must be an ASSERT: the check below dereferences both optionals, so they have to agree on
        // holding a value.
        ASSERT_EQ(got.has_value(), c.gain.has_value()) << c.text;
        if (got) {
            // The tolerance scales with the expected gain, so for an expected 0 it is 0 and
            // silence has to be exact.
            EXPECT_NEAR(*got, *c.gain, *c.gain * 1e-6f) << c.text;
        }
    }
}

TEST(FrequencyText, HertzThenKilohertz) {
    const auto text = v2s_hz_then_khz(0);
    struct Case {
        float hz;
        const char* text;
    };
    // The unit follows the rounded number: 999.6 would print as 1000 Hz, so it moves to kilohertz.
    // One decimal is kept there even with zero digits asked for.
    const Case cases[] = {
        {20.0f, "20 Hz"},     {440.0f, "440 Hz"},   {999.4f, "999 Hz"},   {999.6f, "1.0 kHz"},
        {1000.0f, "1.0 kHz"}, {1560.0f, "1.6 kHz"}, {2000.0f, "2.0 kHz"}, {20000.0f, "20.0 kHz"},
    };
    for (const Case& c : cases) EXPECT_EQ(text(c.hz), c.text) << c.hz;
    EXPECT_EQ(v2s_hz_then_khz(2)(12345.0f), "12.35 kHz");
}

TEST(FrequencyText, ParsesNumbersUnitsAndNoteNames) {
    const auto parse = s2v_hz_then_khz();
    struct Case {
        const char* text;
        std::optional<float> hz;
    };
    // Notes are equal tempered around A4 = 440 Hz, and octave numbers change at C, so C4 lies nine
    // semitones below A4: 440 * 2^(-9/12) = 261.63. The minus in C-1 belongs to the octave, but
    // after an octave digit, as in A4-1200 ct, it starts an offset in cents.
    const Case cases[] = {
        {"440", 440.0f},
        {"440 Hz", 440.0f},
        {"440hz", 440.0f},
        {"1.2k", 1200.0f},
        {"1.2 kHz", 1200.0f},
        {"1.2KHZ", 1200.0f},
        {"A4", 440.0f},
        {"a4", 440.0f},
        {"A3", 220.0f},
        {"C4", 261.62557f},
        {"C#3", 138.59131f},
        {"Db3", 138.59131f},
        {"Bb2", 116.54094f},
        {"C-1", 8.175799f},
        {"A4 +100", 466.16376f},
        {"A4-1200 ct", 220.0f},
        {"A4 +50 cents", 452.89297f},
        {"H4", std::nullopt},
        {"A", std::nullopt},
        {"A4x", std::nullopt},
        {"k", std::nullopt},
        {"Hz", std::nullopt},
        {"440 Hz x", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto got = parse(c.text);
        ASSERT_EQ(got.has_value(), c.hz.has_value()) << c.text;
        if (got) {
            EXPECT_NEAR(*got, *c.hz, *c.hz * 1e-6f) << c.text;
        }
    }
}

TEST(BoolText, OnOffAndCommonSpellings) {
    EXPECT_EQ(bool_to_text(true), "On");
    EXPECT_EQ(bool_to_text(false), "Off");
    for (const char* on : {"on", "ON", " true ", "yes", "1"})
        EXPECT_EQ(text_to_bool(on), true) << on;
    for (const char* off : {"off", "False", "no", "0"}) EXPECT_EQ(text_to_bool(off), false) << off;
    EXPECT_EQ(text_to_bool("maybe"), std::nullopt);
}

TEST(Decibels, ConvertBothWays) {
    EXPECT_EQ(db_to_gain(0.0f), 1.0f);
    // -100 dB stands for silence and gives exactly 0 instead of 1e-5. Gain 0 returns the same
    // floor, where a logarithm would give minus infinity.
    EXPECT_EQ(db_to_gain(-100.0f), 0.0f);
    EXPECT_NEAR(db_to_gain(12.0f), 3.9810717f, 1e-6f);
    EXPECT_EQ(gain_to_db(0.0f), -100.0f);
    EXPECT_NEAR(gain_to_db(0.001f), -60.0f, 1e-5f);
}

}  // namespace
}  // namespace framework::params
