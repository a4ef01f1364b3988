/*
 * Checks how a smoother turns jumps of a target value into glides of a fixed number of samples.
 * The target is an atomic outside the smoother; a store to it needs no further call, as the next
 * sample picks it up and starts a glide from the current value. Glide time in milliseconds and the
 * sample rate together give the step count.
 */
#include "params/smoother.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>

namespace framework::params {
namespace {

// 10 ms at 1 kHz: every glide takes ten samples.
constexpr float RATE = 1000.0f;
constexpr int STEPS = 10;

// Keeps a target and the smoother that follows it together. The smoother is bound to the address
// of the target, which is declared first and so outlives it.
struct Followed {
    std::atomic<float> target;
    Smoother smoother;
    Followed(Smoothing style, float start) : target(start), smoother(style) {
        smoother.bind(&target);
        smoother.set_sample_rate(RATE);
    }
};

TEST(Smoother, EachStyleReachesTheTargetAfterItsTime) {
    struct Case {
        std::string what;
        Smoothing style;
        float midpoint;  // the value after half the glide from 1 to 4
    };
    // Half way, the linear style is at the mean, 2.5, and the logarithmic one at the geometric
    // mean, sqrt(1 * 4) = 2. The exponential one has 1 percent of the distance left.
    const Case cases[] = {
        {"linear", Smoothing::linear(10.0f), 2.5f},
        {"logarithmic", Smoothing::logarithmic(10.0f), 2.0f},
        {"exponential", Smoothing::exponential(10.0f), 4.0f - 3.0f * 0.01f},
    };
    for (const Case& c : cases) {
        Followed f(c.style, 1.0f);
        EXPECT_EQ(f.smoother.glide_steps(), STEPS) << c.what;
        f.target.store(4.0f);
        float value = 0.0f;
        for (int i = 1; i < STEPS; ++i) {
            value = f.smoother.next();
            EXPECT_LT(value, 4.0f) << c.what << " sample " << i;
            EXPECT_GT(value, 1.0f) << c.what << " sample " << i;
            if (i == STEPS / 2) {
                EXPECT_NEAR(value, c.midpoint, 1e-4f) << c.what;
            }
        }
        // The tenth sample has to equal the target exactly, although the exponential curve by
        // itself would still be about 0.0003 short.
        EXPECT_EQ(f.smoother.next(), 4.0f) << c.what;
        EXPECT_FALSE(f.smoother.is_smoothing()) << c.what;
        EXPECT_EQ(f.smoother.next(), 4.0f) << c.what;
    }
}

TEST(Smoother, NoneJumps) {
    Followed f(Smoothing::none(), 1.0f);
    f.target.store(3.0f);
    EXPECT_EQ(f.smoother.next(), 3.0f);
}

TEST(Smoother, NewTargetMidGlideRestartsFromCurrentValue) {
    Followed f(Smoothing::linear(10.0f), 0.0f);
    f.target.store(10.0f);
    for (int i = 0; i < 5; ++i) f.smoother.next();
    EXPECT_FLOAT_EQ(f.smoother.current(), 5.0f);
    // A fresh glide takes the full ten steps from 5, so each step is 0.5 and the first gives 4.5.
    f.target.store(0.0f);
    EXPECT_FLOAT_EQ(f.smoother.next(), 4.5f);
    for (int i = 1; i < STEPS; ++i) f.smoother.next();
    EXPECT_EQ(f.smoother.current(), 0.0f);
}

TEST(Smoother, LogarithmicJumpsWhenTheGlideWouldCrossZero) {
    Followed f(Smoothing::logarithmic(10.0f), 1.0f);
    // Logarithmic glides multiply by a constant ratio, which can neither reach zero nor change
    // sign, so the target is taken at once.
    f.target.store(0.0f);
    EXPECT_EQ(f.smoother.next(), 0.0f);
    f.target.store(-2.0f);
    EXPECT_EQ(f.smoother.next(), -2.0f);
}

TEST(Smoother, LongGlidesNeverPassTheirTarget) {
    // Thousands of float steps accumulate rounding; a gain glide across its whole range
    // must not end above the range's top, nor below its bottom on the way back.
    struct Case {
        Smoothing smoothing;
        float from, to;
    };
    // At 192 kHz, 50 ms are 9600 steps and 2000 ms are 384000.
    const Case cases[] = {
        {Smoothing::logarithmic(50.0f), 0.001f, 3.9810717f},
        {Smoothing::logarithmic(50.0f), 3.9810717f, 0.001f},
        {Smoothing::logarithmic(2000.0f), 0.3f, 7.7f},
        {Smoothing::linear(2000.0f), 0.0f, 0.7f},
        {Smoothing::linear(2000.0f), 0.7f, -0.3f},
    };
    for (const auto& c : cases) {
        Followed f(c.smoothing, c.from);
        f.smoother.set_sample_rate(192000.0f);
        f.target.store(c.to);
        const float lo = std::min(c.from, c.to), hi = std::max(c.from, c.to);
        for (int i = 0; i < f.smoother.glide_steps(); ++i) {
            const float v = f.smoother.next();
            ASSERT_TRUE(v >= lo && v <= hi) << c.from << " -> " << c.to << " step " << i << ": " << v;
        }
        EXPECT_EQ(f.smoother.current(), c.to);
    }
}

TEST(Smoother, SampleRateAndResetHooks) {
    Followed f(Smoothing::linear(10.0f), 0.0f);
    f.smoother.set_sample_rate(48000.0f);
    EXPECT_EQ(f.smoother.glide_steps(), 480);
    f.target.store(1.0f);
    f.smoother.next();
    EXPECT_TRUE(f.smoother.is_smoothing());
    f.smoother.reset_to_target();
    EXPECT_FALSE(f.smoother.is_smoothing());
    EXPECT_EQ(f.smoother.current(), 1.0f);
    EXPECT_EQ(f.smoother.next(), 1.0f);
    // A rate that is not usable keeps the previous one.
    f.smoother.set_sample_rate(std::nanf(""));
    EXPECT_EQ(f.smoother.glide_steps(), 480);
}

TEST(Smoother, NextBlockMatchesNext) {
    Followed a(Smoothing::exponential(10.0f), 0.0f);
    Followed b(Smoothing::exponential(10.0f), 0.0f);
    a.target.store(1.0f);
    b.target.store(1.0f);
    // Longer than the ten-step glide, so the comparison also covers the samples after arrival.
    float block[16];
    a.smoother.next_block(block);
    for (float v : block) EXPECT_EQ(v, b.smoother.next());
}

}  // namespace
}  // namespace framework::params
