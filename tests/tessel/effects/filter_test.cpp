#include "effects/filter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "tessel/effects/signals.h"

namespace tessel {
namespace {

using testing::FS;

std::vector<float> run(FilterMode mode, float cutoff, float res, float fs, std::size_t n = 512) {
    FxFilter f;
    f.mode = mode;
    testing::Noise noise;
    std::vector<float> out(n);
    for (auto& y : out) y = svf_step(f, noise.next(), cutoff, res, fs);
    return out;
}

// Settings outside the working range act exactly as their bound.
TEST(FxFilter, OutOfRangeSettingsActAsTheirBounds) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float cutoff, res, fs;
        float same_cutoff, same_res;
    } cases[] = {
        {10.0f, 0.2f, FS, 20.0f, 0.2f},
        {nan, 0.2f, FS, 20.0f, 0.2f},
        {30000.0f, 0.2f, 44100.0f, 19845.0f, 0.2f},
        {1000.0f, 1.0f, FS, 1000.0f, 0.99f},
        {1000.0f, -1.0f, FS, 1000.0f, 0.0f},
        {1000.0f, nan, FS, 1000.0f, 0.0f},
    };
    for (const auto& c : cases) {
        for (FilterMode mode : {FilterMode::Lowpass, FilterMode::Bandpass}) {
            EXPECT_EQ(run(mode, c.cutoff, c.res, c.fs), run(mode, c.same_cutoff, c.same_res, c.fs))
                << c.cutoff << " " << c.res;
        }
    }
}

TEST(FxFilter, ConstantInputSettlesPerMode) {
    const struct {
        FilterMode mode;
        float settled;
    } cases[] = {
        {FilterMode::Lowpass, 0.5f},
        {FilterMode::Highpass, 0.0f},
        {FilterMode::Bandpass, 0.0f},
        {FilterMode::Notch, 0.5f},
    };
    for (const auto& c : cases) {
        FxFilter f;
        f.mode = c.mode;
        float y = 0.0f;
        for (int n = 0; n < 48000; ++n) y = svf_step(f, 0.5f, 1000.0f, 0.5f, FS);
        EXPECT_NEAR(y, c.settled, 1e-5f) << static_cast<int>(c.mode);
    }
}

TEST(FxFilter, NotchDipsAtTheCutoffOnly) {
    const auto level = [](float freq) {
        FxFilter f;
        f.mode = FilterMode::Notch;
        std::vector<float> out;
        for (std::size_t n = 0; n < 24000; ++n) {
            const float y = svf_step(f, testing::sine(freq, FS, n), 1000.0f, 0.0f, FS);
            if (n >= 12000) out.push_back(y);
        }
        return testing::db(testing::rms(out) * std::sqrt(2.0));
    };
    EXPECT_LT(level(1000.0f), -40.0);
    EXPECT_NEAR(level(50.0f), 0.0, 0.05);
    EXPECT_NEAR(level(15000.0f), 0.0, 0.1);
}

TEST(FxFilter, NonFiniteStateIsDropped) {
    FxFilter broken;
    broken.ic1eq = std::numeric_limits<float>::infinity();
    broken.ic2eq = 3.0f;
    FxFilter fresh;
    for (float x : {0.3f, -0.1f, 0.7f}) {
        EXPECT_EQ(svf_step(broken, x, 500.0f, 0.5f, FS), svf_step(fresh, x, 500.0f, 0.5f, FS));
    }
}

TEST(FxFilter, StaysBoundedAtFullResonanceAndSweptCutoff) {
    FxFilter f;
    f.mode = FilterMode::Bandpass;
    testing::Noise noise;
    double biggest = 0.0;
    for (int n = 0; n < 96000; ++n) {
        const float cutoff = 20.0f * std::pow(1000.0f, 0.5f + 0.5f * std::sin(n * 0.001f));
        const float y = svf_step(f, noise.next(), cutoff, 1.0f, FS);
        ASSERT_TRUE(std::isfinite(y));
        biggest = std::fmax(biggest, std::fabs(y));
    }
    EXPECT_LT(biggest, 200.0);
}

TEST(StereoFilter, MixBlendsDryAndFiltered) {
    FxSettings s;
    s.fxfilter_mode = FilterMode::Highpass;
    s.fxfilter_cutoff = 1000.0f;
    for (float mix : {0.0f, 1.0f, 0.25f}) {
        s.fxfilter_mix = mix;
        StereoFilter filter(FS);
        FxFilter reference;
        reference.mode = FilterMode::Highpass;
        testing::Noise noise;
        for (int n = 0; n < 64; ++n) {
            const float x = noise.next();
            const StereoFrame y = filter.process({x, x}, s);
            const float wet = svf_step(reference, x, 1000.0f, s.fxfilter_res, FS);
            EXPECT_FLOAT_EQ(y.left, x + mix * (wet - x));
            EXPECT_EQ(y.left, y.right);
        }
    }
}

// Switching mode mid-stream reads the same integrators: no restart.
TEST(StereoFilter, ModeChangeKeepsTheIntegrators) {
    FxSettings s;
    s.fxfilter_mix = 1.0f;
    StereoFilter filter(FS);
    for (int n = 0; n < 200; ++n) (void)filter.process({1.0f, 1.0f}, s);
    const FxFilter before = filter.channel(0);
    s.fxfilter_mode = FilterMode::Highpass;
    FxFilter copy = before;
    copy.mode = FilterMode::Highpass;
    EXPECT_EQ(filter.process({1.0f, 1.0f}, s).left,
              svf_step(copy, 1.0f, s.fxfilter_cutoff, s.fxfilter_res, FS));
    EXPECT_NE(before.ic2eq, 0.0f);
}

}  // namespace
}  // namespace tessel
