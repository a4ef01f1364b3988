#include "effects/fx_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tessel {
namespace {

TEST(FxMath, BoundsTakeTheirPlaceOfNaN) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(fx::at_least(nan, 20.0f), 20.0f);
    EXPECT_EQ(fx::at_most(nan, 3.0f), 3.0f);
    EXPECT_EQ(fx::clamp_low(nan, -1.0f, 1.0f), -1.0f);
    EXPECT_EQ(fx::clamp_low(5.0f, -1.0f, 1.0f), 1.0f);
    EXPECT_EQ(fx::clamp_or(nan, 0.0f, 1.0f, 0.5f), 0.5f);
    EXPECT_EQ(fx::sizing_rate(std::numeric_limits<double>::infinity()), 8000.0);
    EXPECT_EQ(fx::sizing_rate(-44100.0), 8000.0);
    EXPECT_EQ(fx::sizing_rate(1e12), 1536000.0);
    EXPECT_EQ(fx::sizing_rate(44100.0), 44100.0);
}

}  // namespace
}  // namespace tessel
