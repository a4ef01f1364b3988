// The modulated-delay helpers must give the values their plain forms give: the
// inline sine against the library's, the turn wrap against x − floor(x), and the
// doubled ring against DelayLine's cubic read.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>

#include "effects/delay.h"
#include "effects/lfo.h"

namespace tessel {
namespace {

TEST(LfoSinCos, MatchesTheLibraryWithinFloatRounding) {
    for (int i = 0; i <= 20000; ++i) {
        const float turns = static_cast<float>(i) / 20000.0f;
        // The angle is built in double from the already rounded float, so the rounding of turns
        // itself does not count against the helper. The tolerance is about one float epsilon.
        const double angle = 2.0 * std::numbers::pi * static_cast<double>(turns);
        const SinCos sc = lfo_sin_cos(turns);
        EXPECT_NEAR(sc.sin, std::sin(angle), 1.2e-7) << turns;
        EXPECT_NEAR(sc.cos, std::cos(angle), 1.2e-7) << turns;
    }
}

TEST(WrapTurns, EqualsTheFloorFormEverywhere) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The list covers negative zero, the largest float below 1, whole turns on both sides of zero,
    // and 1e9, where floats have no fractional part left. For example, -0.25 must wrap to 0.75.
    for (float x : {-2.5f, -1.0f, -0.25f, -0.0f, 0.0f, 0.5f, 0.99999994f, 1.0f, 1.75f, 2.0f, 7.25f, 1e9f}) {
        EXPECT_EQ(fx::wrap_turns(x), x - std::floor(x)) << x;
        EXPECT_EQ(fx::wrap_turns(static_cast<double>(x)), static_cast<double>(x) - std::floor(static_cast<double>(x)));
    }
    EXPECT_TRUE(std::isnan(fx::wrap_turns(nan)));
}

// Reads begin after the first write, so partly filled lines are compared too, and 3000 writes run
// past the length of 257 more than eleven times. Positions reach 10 samples beyond either end, and
// every 97th step reads at NaN.
TEST(SweptLine, ReadsWhatDelayLineReads) {
    constexpr std::size_t LENGTH = 257;
    SweptLine swept(LENGTH);
    DelayLine line(LENGTH);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> sample(-1.0f, 1.0f);
    std::uniform_real_distribution<float> position(-10.0f, LENGTH + 10.0f);
    for (int n = 0; n < 3000; ++n) {
        const float x = sample(rng);
        swept.write(x);
        line.write(x);
        const float d = n % 97 == 0 ? std::numeric_limits<float>::quiet_NaN() : position(rng);
        const float a = swept.read_cubic(d);
        const float b = delay_read_cubic(line, d);
        // Comparing bits tells 0.0 from -0.0 and lets two identical NaNs match, which a float
        // comparison would not.
        ASSERT_EQ(std::bit_cast<std::uint32_t>(a), std::bit_cast<std::uint32_t>(b)) << n << " at " << d;
    }
}

}  // namespace
}  // namespace tessel
