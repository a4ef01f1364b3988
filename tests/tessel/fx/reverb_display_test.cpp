#include "effects/reverb_display.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace tessel {
namespace {

constexpr float nan_f = std::numeric_limits<float>::quiet_NaN();

// Lagrange weights at r = 0.5 of the four samples s(u) .. s(u + 3).
constexpr float W0 = -0.0625f;
constexpr float W1 = 0.5625f;

TEST(DelayReadCubicDisplay, ReadsTheSignalDPlusOneWritesAgoWithinTheClamp) {
    // s(k) = (9 - k)^2: a cubic read of a quadratic is exact.
    DelayLine squares(8);
    for (int v = 1; v <= 8; ++v) squares.write(static_cast<float>(v * v));
    // An impulse three writes ago, so every weight shows on its own.
    DelayLine impulse(8);
    for (const float v : {0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f}) impulse.write(v);

    struct Case {
        const DelayLine* line;
        float d;
        float expected;
    };
    const Case cases[] = {
        {&squares, 1.0f, 49.0f},      // two writes ago
        {&squares, 2.5f, 30.25f},     // 3.5 writes ago: (9 - 3.5)^2
        {&squares, 4.75f, 10.5625f},  // 5.75 writes ago
        {&squares, 5.0f, 9.0f},       // the top of the clamp, length - 3
        {&squares, 7.0f, 9.0f},       // beyond it reads as length - 3
        {&squares, 0.3f, 49.0f},      // below 1 reads as 1
        {&squares, -4.0f, 49.0f},    {&squares, nan_f, 49.0f},
        {&impulse, 1.5f, W1},    // s(1) s(2) s(3) s(4): the impulse third
        {&impulse, 2.5f, W1},    // s(2) .. s(5): second
        {&impulse, 3.5f, W0},    // s(3) .. s(6): first
        {&impulse, 2.0f, 1.0f},  // exactly three writes ago
        {&impulse, 0.5f, 0.0f},  // read as d = 1: two writes ago
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(delay_read_cubic_display(*c.line, c.d), c.expected, 1e-5f) << c.d;
        // The same value the effects read.
        if (!std::isnan(c.d)) {
            EXPECT_EQ(delay_read_cubic_display(*c.line, c.d), delay_read_cubic(*c.line, c.d));
        }
    }
}

// A tank half whose element is a 16-sample ring read 4 writes back, as the
// plate builds it (g1 = -0.7).
PlateTank small_element() {
    PlateTank t;
    t.line_a = DelayLine(16);
    t.base_a = 4;
    return t;
}

TEST(EchoStep, ReadsTheDelayedSignalAndFeedsItBack) {
    struct Step {
        float input;
        float offset;
        float read;     // what echo_step returns
        float written;  // what the ring holds afterwards, newest
    };
    // An impulse circulates every 4 steps, scaled by g1 each time around; an
    // offset of 0.5 reads half way between two writes.
    const Step steps[] = {
        {1.0f, 0.0f, 0.0f, 1.0f},
        {0.0f, 0.0f, 0.0f, 0.0f},
        {0.0f, 0.0f, 0.0f, 0.0f},
        {0.0f, 0.0f, 0.0f, 0.0f},
        {0.0f, 0.0f, 1.0f, -0.7f},
        // 3.5 back: s(3) .. s(6) hold 0 0 1 0.
        {0.0f, 0.5f, W1, -0.7f * W1},
        // 2.5 back: s(2) .. s(5) hold -0.7 0 0 0.
        {0.5f, -0.5f, -0.7f * W0, 0.5f - 0.7f * (-0.7f * W0)},
        {0.0f, 0.0f, 0.0f, 0.0f},
        {0.0f, 0.0f, -0.7f, 0.49f},
    };
    PlateTank t = small_element();
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        const Step& s = steps[i];
        EXPECT_NEAR(echo_step(t, s.input, s.offset), s.read, 1e-6f) << "step " << i;
        EXPECT_NEAR(t.line_a.read(1), s.written, 1e-6f) << "step " << i;
    }
}

TEST(EchoStep, WritesZeroForValuesThatAreNoNormalNumbers) {
    const float inf = std::numeric_limits<float>::infinity();
    const float subnormal = std::numeric_limits<float>::denorm_min();
    for (const float input : {nan_f, inf, -inf, subnormal, 0.0f}) {
        PlateTank t = small_element();
        for (int k = 0; k < 3; ++k) t.line_a.write(0.25f);
        echo_step(t, input, 0.0f);
        EXPECT_EQ(std::bit_cast<std::uint32_t>(t.line_a.read(1)), 0u) << input;
    }
}

TEST(EchoStep, DoesWhatThePlateTankStepDoesToItsElement) {
    PlateTank tank = build_plate_tank({672, 4453, 1800, 3720}, 20, 24000.0f);
    PlateTank copy = tank;
    const TankParams params{0.8f, std::pow(0.8f, 8.0f), 0.3f};
    std::uint32_t state = 7;
    for (int i = 0; i < 6000; ++i) {
        state = state * 1664525u + 1013904223u;
        const float x = static_cast<float>(state >> 8) / 8388608.0f - 1.0f;
        const float m = 12.0f * std::sin(0.01f * static_cast<float>(i));
        plate_tank_step(tank, params, x, m);
        echo_step(copy, x, m);
        ASSERT_EQ(std::bit_cast<std::uint32_t>(copy.line_a.read(1)),
                  std::bit_cast<std::uint32_t>(tank.line_a.read(1)))
            << "sample " << i;
    }
}

}  // namespace
}  // namespace tessel
