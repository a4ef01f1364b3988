/*
 * Drives the chorus sample by sample and checks its panning, delay, voice and shape fades, LFO,
 * tone filter, reset and handling of out-of-range input. The Chorus tests start from one fully wet
 * settings object, change a few controls and compare frames or state getters with values worked
 * out at 48 kHz, where 1 ms is 48 samples. Settings go in with each process call, so a control
 * changes between two calls and the effect's own fades run from that sample on. Tests that compare
 * two renders feed both the same noise sequence.
 */
#include "effects/chorus.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "tessel/effects/signals.h"

namespace tessel {
namespace {

using testing::FS;

// Fully wet, so the output holds the voices alone and a delayed impulse can be compared with its
// exact level.
FxSettings wet_chorus() {
    FxSettings s;
    s.chorus_mix = 1.0f;
    return s;
}

TEST(ChorusPan, GainsAndPositions) {
    const float h = 0.70710677f;
    // The square root of one half. The expected gains keep left² + right² = 2/n for n voices: two
    // centred voices give h² + h² = 1, four give 0.25 + 0.25 = 0.5.
    const struct {
        std::uint8_t n;
        float spread;
        ChorusPanGains expected;
    } cases[] = {
        {0, 1.0f, {}},
        {1, 1.0f, {{{1.0f, 1.0f}}}},
        {2, 1.0f, {{{1.0f, 0.0f}, {0.0f, 1.0f}}}},
        {2, 0.0f, {{{h, h}, {h, h}}}},
        {4, 0.0f, {{{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}}}},
    };
    for (const auto& c : cases) {
        const ChorusPanGains g = chorus_pan_gains(c.n, c.spread);
        // The loop covers the four slots whatever the voice count, so slots past the count are
        // checked to be zero too.
        for (std::size_t k = 0; k < 4; ++k) {
            EXPECT_NEAR(g[k].left, c.expected[k].left, 1e-6f) << int(c.n) << " voice " << k;
            EXPECT_NEAR(g[k].right, c.expected[k].right, 1e-6f) << int(c.n) << " voice " << k;
        }
    }
    // Equal power whatever the spread.
    for (float spread : {0.0f, 0.3f, 1.0f}) {
        const ChorusPanGains g = chorus_pan_gains(3, spread);
        for (std::size_t k = 0; k < 3; ++k) {
            EXPECT_NEAR(g[k].left * g[k].left + g[k].right * g[k].right, 2.0f / 3.0f, 1e-6f);
        }
    }
    // A lone voice sits in the centre even at full spread. Three voices at spread 0.5 land at
    // -0.5, 0 and 0.5, and the last of four at full spread reaches the right edge.
    EXPECT_EQ(spread_position(1, 0, 1.0f), 0.0f);
    EXPECT_EQ(spread_position(3, 0, 0.5f), -0.5f);
    EXPECT_EQ(spread_position(3, 1, 0.5f), 0.0f);
    EXPECT_EQ(spread_position(3, 2, 0.5f), 0.5f);
    EXPECT_EQ(spread_position(4, 3, 1.0f), 1.0f);
}

// Past the 10 ms input fade, with no sweep, a voice is a plain delay.
TEST(Chorus, SingleVoiceDelaysEachChannelByTheTime) {
    FxSettings s = wet_chorus();
    s.chorus_voices = 1;
    s.chorus_depth = 0.0f;
    // 10 ms is 480 samples, so the impulse sent left at 1000 must come out at 1480 and the one
    // sent right at 1100 must come out at 1580, each on its own side.
    s.chorus_delay = 10.0f;
    Chorus chorus(FS);
    std::vector<StereoFrame> out;
    for (int n = 0; n < 2000; ++n)
        out.push_back(chorus.process({n == 1000 ? 1.0f : 0.0f, n == 1100 ? 0.5f : 0.0f}, s));
    for (int n = 0; n < 2000; ++n) {
        EXPECT_NEAR(out[n].left, n == 1480 ? 1.0f : 0.0f, 1e-6f) << n;
        EXPECT_NEAR(out[n].right, n == 1580 ? 0.5f : 0.0f, 1e-6f) << n;
    }
}

TEST(Chorus, SingleVoiceIgnoresThePhaseOffset) {
    FxSettings a = wet_chorus();
    a.chorus_voices = 1;
    // At 3 Hz the 3000 samples cover about a fifth of an LFO cycle, so the sweep is moving while
    // the two renders are compared.
    a.chorus_rate = 3.0f;
    FxSettings b = a;
    a.chorus_phase = 0.0f;
    b.chorus_phase = 180.0f;
    Chorus ca(FS);
    Chorus cb(FS);
    testing::Noise noise;
    for (int n = 0; n < 3000; ++n) {
        const StereoFrame in{noise.next(), noise.next()};
        const StereoFrame ya = ca.process(in, a);
        const StereoFrame yb = cb.process(in, b);
        ASSERT_EQ(ya.left, yb.left);
        ASSERT_EQ(ya.right, yb.right);
    }
}

TEST(Chorus, TwoVoicesAtFullSpreadKeepTheirSides) {
    FxSettings s = wet_chorus();
    s.chorus_voices = 2;
    s.chorus_spread = 1.0f;
    for (bool from_left : {true, false}) {
        Chorus chorus(FS);
        testing::Noise noise;
        double left = 0.0;
        double right = 0.0;
        for (int n = 0; n < 4800; ++n) {
            const float x = noise.next();
            const StereoFrame y =
                chorus.process(from_left ? StereoFrame{x, 0.0f} : StereoFrame{0.0f, x}, s);
            left += std::fabs(y.left);
            right += std::fabs(y.right);
        }
        // cos(π/2) in single precision leaves a −140 dB trace on the far side.
        EXPECT_GT(from_left ? left : right, 100.0);
        // The limit is not zero because the far side's pan gain is a rounding remainder; summed
        // over 4800 samples it still stays far below 1e-4 of a unit.
        EXPECT_LT(from_left ? right : left, 1e-4);
    }
}

TEST(Chorus, VoiceChangesCrossfadeOneAtATime) {
    FxSettings s = wet_chorus();
    Chorus chorus(FS);
    (void)chorus.process({}, s);
    EXPECT_EQ(chorus.voices(), 2);
    EXPECT_EQ(chorus.voice_fade(), 1.0f);  // the first sample takes the count at once

    s.chorus_voices = 4;
    (void)chorus.process({}, s);
    EXPECT_EQ(chorus.voices(), 4);
    // A fade moves by 1/480 per sample, 10 ms in all, and takes its first step on the very sample
    // that changes the count.
    EXPECT_NEAR(chorus.voice_fade(), 1.0f / 480.0f, 1e-7f);
    s.chorus_voices = 3;  // 5 ms later: waits for the running fade
    // With the sample above, this brings the fade to 240/480. The next 240 samples finish it at
    // exactly 1 with four voices still reported, and only the sample after that takes up the
    // waiting count of three.
    for (int n = 0; n < 239; ++n) (void)chorus.process({}, s);
    EXPECT_EQ(chorus.voices(), 4);
    for (int n = 0; n < 240; ++n) (void)chorus.process({}, s);
    EXPECT_EQ(chorus.voices(), 4);
    EXPECT_EQ(chorus.voice_fade(), 1.0f);
    (void)chorus.process({}, s);
    EXPECT_EQ(chorus.voices(), 3);
    EXPECT_NEAR(chorus.voice_fade(), 1.0f / 480.0f, 1e-7f);
}

TEST(Chorus, ShapeMorphsOver20msExceptRightAfterReset) {
    FxSettings s = wet_chorus();
    Chorus chorus(FS);
    (void)chorus.process({}, s);
    s.chorus_shape = LfoShape::Triangle;
    // 480 samples are half of the 20 ms morph. The tolerances allow for rounding in the summed
    // steps; one sample past the 960th the value must be exactly 1.
    for (int n = 0; n < 480; ++n) (void)chorus.process({}, s);
    EXPECT_NEAR(chorus.shape_morph(), 0.5f, 1e-4f);
    for (int n = 0; n < 480; ++n) (void)chorus.process({}, s);
    EXPECT_NEAR(chorus.shape_morph(), 1.0f, 1e-5f);
    (void)chorus.process({}, s);
    EXPECT_EQ(chorus.shape_morph(), 1.0f);

    chorus.reset();
    // After a reset the first sample takes the shape as it is, with no morph from the triangle,
    // hence an exact 0.
    s.chorus_shape = LfoShape::Sine;
    (void)chorus.process({}, s);
    EXPECT_EQ(chorus.shape_morph(), 0.0f);
}

TEST(Chorus, LfoAdvancesByRateAndFreezesOnNaN) {
    FxSettings s = wet_chorus();
    s.chorus_rate = 2.0f;
    Chorus chorus(FS);
    // The phase counts in cycles: 2 Hz over 6000 samples at 48 kHz is 0.25. A NaN rate must then
    // leave it where it stands, since a NaN added once would never leave the phase.
    for (int n = 0; n < 6000; ++n) (void)chorus.process({}, s);
    EXPECT_NEAR(chorus.lfo_phase(), 0.25, 1e-9);
    s.chorus_rate = std::numeric_limits<float>::quiet_NaN();
    for (int n = 0; n < 100; ++n) (void)chorus.process({}, s);
    EXPECT_NEAR(chorus.lfo_phase(), 0.25, 1e-9);
}

TEST(Chorus, ToneStartsFromTheCurrentOutput) {
    FxSettings s = wet_chorus();
    s.chorus_voices = 3;
    Chorus plain(FS);
    Chorus toned(FS);
    testing::Noise noise;
    for (int n = 0; n < 3000; ++n) {
        FxSettings t = s;
        // Sample 2000 is the first with the tone filter on and is still compared, so the filter
        // has to start from the signal of that moment and not from zero. Later samples may differ
        // and are not compared.
        if (n >= 2000) t.chorus_tone = 8000.0f;
        const StereoFrame in{noise.next(), noise.next()};
        const StereoFrame a = plain.process(in, s);
        const StereoFrame b = toned.process(in, t);
        if (n <= 2000) {
            ASSERT_EQ(a.left, b.left)
                << n;  // 20000 Hz is off; the switch sample itself is unchanged
            ASSERT_EQ(a.right, b.right) << n;
        }
    }
}

TEST(Chorus, ResetReplaysTheSameDrift) {
    FxSettings s = wet_chorus();
    s.chorus_drift = 1.0f;
    s.chorus_voices = 4;
    Chorus chorus(FS);
    std::vector<float> first;
    std::vector<float> second;
    for (int pass = 0; pass < 2; ++pass) {
        // Noise is built anew in each pass so that the input repeats. What remains to be shown is
        // that reset also restarts the drift, delay lines and fades, because the vectors are
        // compared exactly.
        testing::Noise noise;
        auto& out = pass == 0 ? first : second;
        for (int n = 0; n < 48000; ++n)
            out.push_back(chorus.process({noise.next(), noise.next()}, s).left);
        chorus.reset();
    }
    EXPECT_EQ(first, second);
}

TEST(Chorus, ExtremeSettingsStayFinite) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    FxSettings s = wet_chorus();
    // The last two rows lie outside the working ranges: 9 and 0 voices where the pan table has
    // four slots, and times and rates that are huge or NaN.
    const struct {
        float rate, depth, delay, drift, tone;
        std::uint8_t voices;
    } cases[] = {
        {10.0f, 15.0f, 1.0f, 1.0f, 20.0f, 4},  // depth limited to delay − 1 sample
        {0.05f, 0.0f, 30.0f, 1.0f, 20000.0f, 1},
        {1e6f, 1e6f, 1e6f, 1e6f, 1.0f, 9},
        {nan, nan, nan, nan, nan, 0},
    };
    for (const auto& c : cases) {
        s.chorus_rate = c.rate;
        s.chorus_depth = c.depth;
        s.chorus_delay = c.delay;
        s.chorus_drift = c.drift;
        s.chorus_tone = c.tone;
        s.chorus_voices = c.voices;
        Chorus chorus(FS);
        testing::Noise noise;
        for (int n = 0; n < 20000; ++n) {
            const StereoFrame y = chorus.process({noise.next(), noise.next()}, s);
            ASSERT_TRUE(std::isfinite(y.left) && std::isfinite(y.right)) << n;
        }
    }
}

TEST(Chorus, BuildsForAnyRate) {
    // Zero, negative, NaN and infinite rates could otherwise reach buffer sizes and step
    // divisions. Full drift is set so that its path runs at these rates as well.
    for (float fs : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(),
                     std::numeric_limits<float>::infinity(), 1.0f}) {
        Chorus chorus(fs);
        FxSettings s = wet_chorus();
        s.chorus_drift = 1.0f;
        for (int n = 0; n < 100; ++n) {
            const StereoFrame y = chorus.process({0.5f, -0.5f}, s);
            ASSERT_TRUE(std::isfinite(y.left) && std::isfinite(y.right));
        }
    }
}

}  // namespace
}  // namespace tessel
