/*
 * Checks the mapping between plain values and normalized positions in 0 to 1, for float ranges
 * (linear, skewed, symmetrical and reversed) and for integer ranges. One table of expected pairs
 * feeds both the two-way conversion test and the test of bad input, so a range added there is also
 * tried with infinities and NaN. Step snapping and the skew helpers have tests of their own.
 */
#include "params/range.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace framework::params {
namespace {

// One point on a range, given from both sides, so that a row checks either direction.
struct RangeCase {
    std::string what;
    FloatRange range;
    float plain;
    float normalized;
};

const float GAIN_MAX = 3.9810717f;
// Follows from placing -24 dB at the middle: ln(0.5) / ln((0.0631 - 0.001) / (3.981 - 0.001)) =
// 0.1666.
const float GAIN_SKEW = 0.1666068f;

std::vector<RangeCase> range_cases() {
    const FloatRange lin = FloatRange::linear(0.0f, 8.0f);
    // Each side of the centre is skewed by the distance from it: 0.25 gives 0.5 + 0.5 * 0.25^0.5 =
    // 0.75.
    const FloatRange sym = FloatRange::symmetrical_skewed(-1.0f, 1.0f, 0.5f, 0.0f);
    const FloatRange rev = FloatRange::reversed(FloatRange::linear(0.0f, 10.0f));
    // Reversing takes one minus the inner position, so 25 gives 1 - (25 / 100)^0.5 = 0.5.
    const FloatRange rev_skew = FloatRange::reversed(FloatRange::skewed(0.0f, 100.0f, 0.5f));
    const FloatRange gain = FloatRange::skewed(0.001f, GAIN_MAX, GAIN_SKEW);
    // A skewed range gives ((plain - min) / (max - min))^factor. For the edge default that is (2.7
    // / 64)^0.25 = 0.4532; a factor of one is linear.
    return {
        {"linear low end", lin, 0.0f, 0.0f},
        {"linear middle", lin, 4.0f, 0.5f},
        {"linear high end", lin, 8.0f, 1.0f},
        {"linear negative", FloatRange::linear(-1.0f, 1.0f), 0.5f, 0.75f},
        {"edge default", FloatRange::skewed(0.0f, 64.0f, 0.25f), 2.7f, 0.4532f},
        {"low cut default", FloatRange::skewed(0.0f, 400.0f, 0.5f), 105.0f, 0.5123f},
        {"flute corner default", FloatRange::skewed(40.0f, 8000.0f, 0.5f), 150.0f, 0.1176f},
        {"round filter default", FloatRange::skewed(0.25f, 4.0f, 0.5f), 0.52f, 0.2683f},
        {"skew factor one", FloatRange::skewed(0.5f, 2.0f, 1.0f), 1.0f, 0.3333f},
        {"gain at unity", gain, 1.0f, 0.7943f},
        {"gain at -24 dB", gain, 0.063095734f, 0.5f},
        {"gain at max", gain, GAIN_MAX, 1.0f},
        {"gain at min", gain, 0.001f, 0.0f},
        {"symmetric centre", sym, 0.0f, 0.5f},
        {"symmetric upper quarter", sym, 0.25f, 0.75f},
        {"symmetric lower quarter", sym, -0.25f, 0.25f},
        {"symmetric ends", sym, 1.0f, 1.0f},
        {"symmetric off-centre", FloatRange::symmetrical_skewed(0.0f, 10.0f, 1.0f, 2.0f), 6.0f,
         0.75f},
        {"reversed min", rev, 0.0f, 1.0f},
        {"reversed max", rev, 10.0f, 0.0f},
        {"reversed quarter", rev, 2.5f, 0.75f},
        {"reversed skewed", rev_skew, 25.0f, 0.5f},
    };
}

TEST(FloatRange, ConvertsBothWays) {
    for (const RangeCase& c : range_cases()) {
        // Expected positions are given to at most four decimals, and half a unit in the last one
        // is 5e-5.
        EXPECT_NEAR(c.range.normalize(c.plain), c.normalized, 5e-5f) << c.what;
        EXPECT_NEAR(c.range.unnormalize(c.range.normalize(c.plain)), c.plain,
                    std::fabs(c.plain) * 1e-5f + 1e-6f)
            << c.what;
    }
}

TEST(FloatRange, ReversingTwiceRestores) {
    const FloatRange inner = FloatRange::skewed(1.0f, 20.0f, 0.5f);
    const FloatRange twice = FloatRange::reversed(FloatRange::reversed(inner));
    EXPECT_FALSE(twice.is_reversed());
    EXPECT_FLOAT_EQ(twice.normalize(5.0f), inner.normalize(5.0f));
}

TEST(FloatRange, ClampsOutOfRangeAndNonFiniteInput) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const RangeCase& c : range_cases()) {
        const FloatRange& r = c.range;
        // Position of the plain minimum. A reversed range has it at 1, and the maximum is then at
        // 1 - at_min.
        const float at_min = r.is_reversed() ? 1.0f : 0.0f;
        EXPECT_EQ(r.normalize(r.max() + 100.0f), 1.0f - at_min) << c.what;
        EXPECT_EQ(r.normalize(inf), 1.0f - at_min) << c.what;
        EXPECT_EQ(r.normalize(-inf), at_min) << c.what;
        EXPECT_FALSE(std::isnan(r.normalize(nan))) << c.what;
        EXPECT_EQ(r.unnormalize(2.0f), r.unnormalize(1.0f)) << c.what;
        EXPECT_EQ(r.unnormalize(-1.0f), r.unnormalize(0.0f)) << c.what;
        const float from_nan = r.unnormalize(nan);
        // Comparisons with NaN are false, so this also rules out NaN as a result.
        EXPECT_TRUE(from_nan >= r.min() && from_nan <= r.max()) << c.what;
    }
}

TEST(FloatRange, SnapsToNearestStepWithinRange) {
    const FloatRange r = FloatRange::linear(0.0f, 10.0f);
    EXPECT_EQ(r.snap_to_step(4.3f, 1.0f), 4.0f);
    EXPECT_EQ(r.snap_to_step(4.5f, 1.0f), 5.0f);
    EXPECT_EQ(r.snap_to_step(12.0f, 1.0f), 10.0f);
    // A range that is not a whole number of steps long never snaps past its end.
    const FloatRange odd = FloatRange::linear(0.0f, 1.0f);
    EXPECT_NEAR(odd.snap_to_step(0.98f, 0.3f), 0.9f, 1e-6f);
    // Steps count from the minimum, not from zero.
    EXPECT_EQ(FloatRange::linear(0.5f, 3.0f).snap_to_step(1.4f, 1.0f), 1.5f);
    // No usable step: only clamping.
    EXPECT_EQ(r.snap_to_step(4.3f, 0.0f), 4.3f);
    EXPECT_EQ(r.snap_to_step(4.3f, std::numeric_limits<float>::quiet_NaN()), 4.3f);
}

TEST(FloatRange, SkewHelpers) {
    // The gain range's factor puts -24 dB at the middle of the travel.
    EXPECT_NEAR(skew_factor_for_center(0.001f, GAIN_MAX, 0.063095734f), GAIN_SKEW, 1e-5f);
    // The factor is 2 to the given power, 2^-1.5 = 0.35355. Negative arguments therefore give
    // factors below one, which spread the low end over more of the travel.
    EXPECT_NEAR(skew_factor(-1.5f), 0.35355338f, 1e-7f);
}

TEST(IntRange, ConvertsAndRounds) {
    const IntRange octave = IntRange::linear(-2, 2);
    EXPECT_EQ(octave.step_count(), 4u);
    EXPECT_EQ(octave.normalize(0), 0.5f);
    EXPECT_EQ(octave.normalize(-5), 0.0f);
    struct Case {
        float normalized;
        std::int32_t plain;
    };
    // Positions are scaled by the four steps and rounded: 0.12 gives 0.48 and stays at -2, while
    // 0.125 gives 0.5 and goes up to -1. NaN falls to the minimum here, not to a default, which a
    // range doesn't have.
    for (const Case c : {Case{0.0f, -2}, Case{0.12f, -2}, Case{0.125f, -1}, Case{0.5f, 0},
                         Case{0.9f, 2}, Case{1.0f, 2}, Case{7.0f, 2}, Case{-3.0f, -2},
                         Case{std::numeric_limits<float>::quiet_NaN(), -2}}) {
        EXPECT_EQ(octave.unnormalize(c.normalized), c.plain) << c.normalized;
    }
    const IntRange rev = IntRange::reversed(IntRange::linear(0, 15));
    EXPECT_EQ(rev.normalize(0), 1.0f);
    EXPECT_EQ(rev.unnormalize(1.0f), 0);
    EXPECT_EQ(rev.unnormalize(0.0f), 15);
    // The full int32 span has no overflow in the step count or the conversion.
    const IntRange full = IntRange::linear(std::numeric_limits<std::int32_t>::min(),
                                           std::numeric_limits<std::int32_t>::max());
    // 2^32 - 1 steps fit an unsigned 32-bit count but would overflow a signed one.
    EXPECT_EQ(full.step_count(), 0xffff'ffffu);
    // A float can't hold 2147483647 and rounds it to 2147483648, so the result must not come from
    // a bare cast of a float.
    EXPECT_EQ(full.unnormalize(1.0f), std::numeric_limits<std::int32_t>::max());
}

}  // namespace
}  // namespace framework::params
