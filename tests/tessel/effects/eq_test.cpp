/*
 * Checks the equaliser in two layers: the functions that turn settings into bands and
 * coefficients, and the stateful processor that runs samples through them. Tests begin from flat
 * settings and switch on just the bands they need. The response computed from the settings is
 * first held to fixed decibel figures, then serves as the reference for the level measured on a
 * processed sine. The last two tests depend on call order, since fade position and filter state
 * carry over from one sample to the next.
 */
#include "effects/eq.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "tessel/effects/signals.h"

namespace tessel {
namespace {

using testing::FS;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Default settings leave all five bands off, which the first loop of SwitchesAndClampsBands
// confirms; the other tests rely on it to isolate the band they change.
EqValues flat() {
    return EqValues{};
}

TEST(EqResponse, MatchesTheDesignFigures) {
    EqValues low_shelf = flat();
    low_shelf.low_freq = 200.0f;
    low_shelf.low_gain = 6.0f;
    EqValues peak = flat();
    peak.mid_freq = 1000.0f;
    peak.mid_gain = 6.0f;
    peak.mid_q = 1.0f;
    EqValues high_cut = flat();
    high_cut.high_cut = 1000.0f;
    EqValues low_cut = flat();
    low_cut.low_cut = 100.0f;
    EqValues high_shelf = flat();
    high_shelf.high_freq = 4000.0f;
    high_shelf.high_gain = -12.0f;

    // A shelf reaches half its decibel gain at its corner, so +6 dB reads 3 at 200 Hz and -12 dB
    // reads -6 at 4000 Hz. A cut is at half power there: 10·log10(0.5) = -3.0103. The flat case
    // has zero tolerance, so it must give exactly 0 dB.
    const struct {
        EqValues values;
        float freq;
        double expected_db;
        double tolerance;
    } cases[] = {
        {flat(), 1000.0f, 0.0, 0.0},        {low_shelf, 20.0f, 6.0, 0.15},
        {low_shelf, 200.0f, 3.0, 0.1},      {low_shelf, 2000.0f, 0.0, 0.1},
        {peak, 1000.0f, 6.0, 0.01},         {peak, 50.0f, 0.0, 0.1},
        {high_cut, 1000.0f, -3.0103, 0.01}, {high_cut, 50.0f, 0.0, 0.01},
        {low_cut, 100.0f, -3.0103, 0.01},   {high_shelf, 4000.0f, -6.0, 0.1},
        {high_shelf, 20000.0f, -12.0, 0.2},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(eq_response_db(c.values, c.freq, FS), c.expected_db, c.tolerance) << c.freq;
    }
}

TEST(EqBands, SwitchesAndClampsBands) {
    EqValues v = flat();
    for (const EqBand& b : eq_bands(v)) EXPECT_EQ(b.type, EqBand::Off);

    v.low_gain = 0.005f;  // within ±0.01 dB: still off
    v.mid_gain = 40.0f;
    v.mid_q = 0.05f;
    v.high_gain = kNaN;
    v.low_cut = 20.5f;
    v.high_cut = kNaN;
    // Bands come back in a fixed order: low cut, low shelf, mid peak, high shelf, high cut. A NaN
    // gain or cut turns its band off, while out-of-range mid values are clamped: 40 dB to 30, Q
    // 0.05 to 0.1 and, below, 50 to 20.
    auto bands = eq_bands(v);
    EXPECT_EQ(bands[0].type, EqBand::HighPass);
    EXPECT_EQ(bands[1].type, EqBand::Off);
    EXPECT_EQ(bands[2].type, EqBand::Peak);
    EXPECT_EQ(bands[2].gain_db, 30.0f);
    EXPECT_EQ(bands[2].q, 0.1f);
    EXPECT_EQ(bands[3].type, EqBand::Off);
    EXPECT_EQ(bands[4].type, EqBand::Off);

    v.mid_q = 50.0f;
    EXPECT_EQ(eq_bands(v)[2].q, 20.0f);
}

TEST(EqDesign, NearUnityShelfIsTheIdentity) {
    const auto c = matched_shelf_design(true, 3000.0f, 1e-6f, FS);
    ASSERT_TRUE(c.has_value());
    EXPECT_EQ(*c, (BiquadCoeffs{1.0, 0.0, 0.0, 0.0, 0.0}));
}

TEST(EqDesign, StaysFiniteAtEveryRate) {
    // Rates where 10..0.49·fs is empty or meaningless still give usable numbers.
    for (float fs : {1.0f, 15.0f, 8000.0f, 192000.0f}) {
        // Counts through the type values, so a band type numbered outside HighPass to LowPass
        // would not be covered here.
        for (std::int32_t type = EqBand::HighPass; type <= EqBand::LowPass; ++type) {
            const BiquadCoeffs c = eq_band_design(EqBand{type, 1000.0f, 6.0f, 1.0f}, fs);
            EXPECT_TRUE(std::isfinite(c.b0) && std::isfinite(c.b1) && std::isfinite(c.b2) &&
                        std::isfinite(c.a1) && std::isfinite(c.a2))
                << "type " << type << " at " << fs;
        }
    }
}

TEST(Equalizer, AllBandsOffPassesTheClampedInput) {
    Equalizer eq(FS);
    const struct {
        float in;
        float out;
    } cases[] = {{0.25f, 0.25f},
                 {1e6f, 100.0f},
                 {-1e6f, -100.0f},
                 {kNaN, 0.0f},
                 {std::numeric_limits<float>::infinity(), 0.0f}};
    for (const auto& c : cases) {
        // With all bands off the wet signal equals the dry one, so a mix of 0.3 must not change
        // the result. Infinity becomes 0 rather than the limit of 100.
        const StereoFrame out = eq.process({c.in, -c.in}, flat(), 0.3f);
        EXPECT_EQ(out.left, c.out);
        EXPECT_EQ(out.right, c.out == 0.0f ? 0.0f : -c.out);
    }
}

TEST(Equalizer, SteadySineFollowsTheResponse) {
    EqValues v = flat();
    v.mid_freq = 1000.0f;
    v.mid_gain = 6.0f;
    v.low_cut = 300.0f;
    v.high_gain = -9.0f;
    Equalizer eq(FS);
    for (float f : {250.0f, 1000.0f, 8000.0f}) {
        // Clears what the previous frequency left in the filters.
        eq.reset();
        std::vector<float> out;
        for (std::size_t n = 0; n < 24000; ++n) {
            const float x = testing::sine(f, FS, n, 0.5f);
            const StereoFrame y = eq.process({x, x}, v, 1.0f);
            // Only the second half is measured, after the filters' start-up transient and the
            // bands' fade-in have died away.
            if (n >= 12000) out.push_back(y.left);
        }
        const double measured = testing::db(testing::rms(out) / (0.5 / std::sqrt(2.0)));
        EXPECT_NEAR(measured, eq_response_db(v, f, FS), 0.05) << f;
    }
}

// A low shelf at +6 dB doubles DC once settled; switched off, it fades toward
// the dry value over 10 ms.
TEST(Equalizer, BandTurnedBackOnWhileFadingKeepsItsState) {
    EqValues on = flat();
    on.low_freq = 200.0f;
    on.low_gain = 6.0206f;
    EqValues off = on;
    off.low_gain = 0.0f;
    Equalizer eq(FS);
    for (int n = 0; n < 48000; ++n) (void)eq.process({0.5f, 0.5f}, on, 1.0f);
    EXPECT_NEAR(eq.process({0.5f, 0.5f}, on, 1.0f).left, 1.0f, 1e-4f);

    // The fade takes 480 samples, so 240 bring it from 1 to 0.5.
    for (int n = 0; n < 240; ++n) (void)eq.process({0.5f, 0.5f}, off, 1.0f);  // halfway down
    const float back = eq.process({0.5f, 0.5f}, on, 1.0f).left;
    // The next sample raises the fade to 241/480, giving about 0.751. A cleared shelf would have
    // to settle again and would fall short of this.
    EXPECT_NEAR(back, 0.5f + 0.5f * (241.0f / 480.0f), 1e-3f);
    float out = back;
    for (int n = 0; n < 239; ++n) out = eq.process({0.5f, 0.5f}, on, 1.0f).left;
    EXPECT_NEAR(out, 1.0f, 1e-4f);
}

TEST(Equalizer, BandSwitchedOffIsClearedAfterItsFade) {
    EqValues on = flat();
    on.high_freq = 2000.0f;
    on.high_gain = 12.0f;
    EqValues off = on;
    off.high_gain = 0.0f;
    Equalizer eq(FS);
    testing::Noise noise;
    for (int n = 0; n < 1000; ++n) (void)eq.process({noise.next(), noise.next()}, on, 1.0f);
    // Fully faded out, the output is the dry input again.
    for (int n = 0; n < 480; ++n) (void)eq.process({0.0f, 0.0f}, off, 1.0f);
    // This sample must not enter the faded-out band either, or its history would show in the first
    // output below.
    EXPECT_EQ(eq.process({0.7f, 0.7f}, off, 1.0f).left, 0.7f);
    // Back on, it starts from fresh states: the first output is x + fade·(b0·x − x).
    const StereoFrame first = eq.process({0.7f, 0.7f}, on, 1.0f);
    const BiquadCoeffs c = eq_band_design(eq_bands(on)[3], FS);
    // With empty history only b0 contributes to the first output, and the fade stands at its first
    // step, 1/480.
    const double y = c.b0 * 0.7;
    EXPECT_NEAR(first.left, 0.7 + (1.0 / 480.0) * (y - 0.7), 1e-6);
}

}  // namespace
}  // namespace tessel
