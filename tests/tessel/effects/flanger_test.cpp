#include "effects/flanger.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "tessel/effects/signals.h"

namespace tessel {
namespace {

using testing::FS;

FxSettings wet_flanger() {
    FxSettings s;
    s.flanger_mix = 1.0f;
    s.flanger_feedback = 0.0f;
    return s;
}

// A ramp input reads back exactly through the cubic read, so the output tells
// the delay each channel used: out = in(n − d − 1).
struct Delays {
    std::vector<double> left;
    std::vector<double> right;
};

Delays measure_delays(const FxSettings& s, int n_samples) {
    Flanger flanger(FS);
    constexpr double step = 1e-4;
    Delays d;
    for (int n = 0; n < n_samples; ++n) {
        const auto x = static_cast<float>(n * step);
        const StereoFrame y = flanger.process({x, x}, s);
        if (n > 2000) {
            d.left.push_back(n - y.left / step - 1.0);
            d.right.push_back(n - y.right / step - 1.0);
        }
    }
    return d;
}

TEST(Flanger, HalfTurnPhaseSweepsTheChannelsInOpposition) {
    FxSettings s = wet_flanger();
    s.flanger_rate = 5.0f;
    s.flanger_depth = 2.0f;
    s.flanger_delay = 5.0f;
    s.flanger_phase = 180.0f;
    const Delays d = measure_delays(s, 12000);
    double lo = 1e9;
    double hi = 0.0;
    for (std::size_t i = 0; i < d.left.size(); ++i) {
        EXPECT_NEAR(d.left[i] + d.right[i], 2.0 * 240.0, 0.05) << i;
        lo = std::fmin(lo, d.left[i]);
        hi = std::fmax(hi, d.left[i]);
    }
    EXPECT_NEAR(lo, 240.0 - 96.0, 0.1);
    EXPECT_NEAR(hi, 240.0 + 96.0, 0.1);
}

TEST(Flanger, ReadPositionStopsAtOneSample) {
    FxSettings s = wet_flanger();
    s.flanger_rate = 5.0f;
    s.flanger_depth = 7.0f;
    s.flanger_delay = 1.0f;
    const Delays d = measure_delays(s, 12000);
    double lo = 1e9;
    std::size_t at_floor = 0;
    for (double v : d.left) {
        lo = std::fmin(lo, v);
        if (v < 1.01) ++at_floor;
    }
    EXPECT_NEAR(lo, 1.0, 0.01);
    EXPECT_GT(at_floor, d.left.size() / 4);  // a good part of each cycle
}

std::vector<float> impulse_response(FxSettings s, int n) {
    Flanger flanger(FS);
    std::vector<float> out;
    for (int i = 0; i < n; ++i)
        out.push_back(flanger.process({i == 0 ? 1.0f : 0.0f, 0.0f}, s).left);
    return out;
}

TEST(Flanger, NegativeFeedbackAlternatesTheRepeats) {
    FxSettings s = wet_flanger();
    s.flanger_rate = 0.0f;  // the LFO rests at 0: a fixed 3 ms delay
    for (float fb : {0.95f, -0.95f}) {
        s.flanger_feedback = fb;
        const std::vector<float> out = impulse_response(s, 1000);
        // Each pass takes delay + 1 = 145 samples.
        EXPECT_NEAR(out[145], 1.0f, 1e-6f);
        EXPECT_NEAR(out[290], fb, 1e-6f);
        EXPECT_NEAR(out[435], fb * fb, 1e-6f);
        EXPECT_NEAR(out[580], fb * fb * fb, 1e-6f);
    }
}

TEST(Flanger, DampingDarkensOnlyTheRepeats) {
    FxSettings s = wet_flanger();
    s.flanger_rate = 0.0f;
    s.flanger_feedback = 0.9f;
    const std::vector<float> bright = impulse_response(s, 400);
    s.flanger_damp = 2000.0f;
    const std::vector<float> dark = impulse_response(s, 400);
    for (int n = 0; n < 200; ++n) EXPECT_EQ(bright[n], dark[n]) << n;
    EXPECT_NEAR(bright[290], 0.9f, 1e-6f);
    EXPECT_LT(dark[290], 0.5f);  // the repeat is smeared by the loop's low-pass
    EXPECT_GT(dark[291], 0.0f);
}

TEST(Flanger, NaNRateFreezesTheLfo) {
    FxSettings s = wet_flanger();
    s.flanger_rate = 1.0f;
    Flanger flanger(FS);
    for (int n = 0; n < 12000; ++n) (void)flanger.process({}, s);
    EXPECT_NEAR(flanger.lfo_phase(), 0.25, 1e-9);
    s.flanger_rate = std::numeric_limits<float>::quiet_NaN();
    for (int n = 0; n < 100; ++n) (void)flanger.process({}, s);
    EXPECT_NEAR(flanger.lfo_phase(), 0.25, 1e-9);
}

TEST(Flanger, FullFeedbackStaysBoundedAndRecoversFromBadInput) {
    for (float fb : {0.95f, -0.95f, 5.0f}) {
        FxSettings s = wet_flanger();
        s.flanger_feedback = fb;
        s.flanger_depth = 7.0f;
        s.flanger_delay = 15.0f;
        s.flanger_damp = 500.0f;
        Flanger flanger(FS);
        testing::Noise noise;
        for (int n = 0; n < 48000; ++n) {
            const float x =
                n == 1000 ? std::numeric_limits<float>::infinity()
                          : (n == 1001 ? std::numeric_limits<float>::quiet_NaN() : noise.next());
            const StereoFrame y = flanger.process({x, x}, s);
            if (n > 1001) {
                ASSERT_TRUE(std::isfinite(y.left) && std::isfinite(y.right)) << n;
                ASSERT_LE(std::fabs(y.left), 33.0f);
            }
        }
    }
}

}  // namespace
}  // namespace tessel
