/*
 * Checks the numbers behind the editor's tone curves: a logarithmic grid of 240 frequencies, the
 * laws from drawbar to decibels, filter gains at one frequency, and whole curves sampled on the
 * grid. Element i of a curve belongs to GRID[i], so tests tune a filter to a grid point and read
 * the curve at the same index. The last two tests compare labelled sets of curves with the plain
 * curve functions that earlier tests have pinned to figures.
 */
#include "editor/editor_build.h"
#if RAVELINO_EDITOR

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "editor/tone_curve_data.h"

namespace ravelino {
namespace {

constexpr float NAN_F = std::numeric_limits<float>::quiet_NaN();

const auto& GRID = tone_curve_grid();

// The grid point nearest a frequency.
std::size_t grid_index(float hz) {
    // Nearness is the absolute log of the ratio, so a point a factor of 1.01 above and one the
    // same factor below count as equally near. On a tie the strict < keeps the lower index. The
    // frequency must be positive.
    std::size_t best = 0;
    for (std::size_t i = 1; i < GRID.size(); ++i)
        if (std::fabs(std::log(GRID[i] / hz)) < std::fabs(std::log(GRID[best] / hz))) best = i;
    return best;
}

TEST(ToneCurveData, TheGridRunsFrom20HzTo20kHzInEvenLogSteps) {
    EXPECT_FLOAT_EQ(GRID.front(), 20.0f);
    EXPECT_NEAR(GRID.back(), 20000.0f, 0.01f);
    const float step = GRID[1] / GRID[0];
    // 240 points have 239 gaps over a span of 1000 to 1, so each point lies a factor of
    // 1000^(1/239), about 1.0293, above the last.
    EXPECT_NEAR(step, std::pow(1000.0f, 1.0f / 239.0f), 1e-6f);
    for (std::size_t i = 1; i < GRID.size(); ++i)
        EXPECT_NEAR(GRID[i] / GRID[i - 1], step, 1e-5f) << i;
}

TEST(ToneCurveData, VoiceLevelsFromTheDrawbars) {
    struct Row {
        float drawbar;
        float flute;
        float reed;
    };
    // Both laws follow 20 log10(drawbar / 8), the flute 19 dB higher: a drawbar at 4 gives the
    // reed -6.0206 dB and the flute 19 - 6.0206 = 12.979 dB. Above 8 the position is held at 8,
    // but infinity counts as pushed in, like zero, negatives and NaN, and gets the floor of -120
    // dB, or -101 dB on the flute.
    const Row rows[] = {
        {8.0f, 19.0f, 0.0f},        {4.0f, 12.979f, -6.0206f},
        {2.0f, 6.9588f, -12.0412f}, {12.0f, 19.0f, 0.0f},
        {0.0f, -101.0f, -120.0f},   {-1.0f, -101.0f, -120.0f},
        {NAN_F, -101.0f, -120.0f},  {std::numeric_limits<float>::infinity(), -101.0f, -120.0f},
    };
    for (const Row& r : rows) {
        EXPECT_NEAR(flute_level_db(r.drawbar), r.flute, 1e-3f) << r.drawbar;
        EXPECT_NEAR(reed_level_db(r.drawbar), r.reed, 1e-3f) << r.drawbar;
    }
}

TEST(ToneCurveData, LowCutIsASecondOrderHighPassWhenOn) {
    // A second-order high-pass has a gain equal to its Q at the corner, so 1/sqrt(2) fixes the
    // Butterworth shape as well as the corner.
    EXPECT_NEAR(low_cut_gain(100.0f, 100.0), 1.0 / std::sqrt(2.0), 1e-12);
    // 40 dB a decade below the corner.
    EXPECT_NEAR(20.0 * std::log10(low_cut_gain(100.0f, 1.0) / low_cut_gain(100.0f, 10.0)), -40.0,
                0.01);
    EXPECT_NEAR(low_cut_gain(100.0f, 20000.0), 1.0, 1e-6);
    // Below 20 Hz the cut is off, and NaN counts as off. A working cut at 19.9 Hz would pass about
    // 0.915 at 30 Hz, so the exact 1 shows a true bypass.
    for (const float off : {19.9f, 0.0f, -50.0f, NAN_F}) {
        EXPECT_EQ(low_cut_gain(off, 30.0), 1.0) << off;
    }
}

TEST(ToneCurveData, FluteIsThreeDecibelsDownAtItsCorner) {
    for (const std::size_t i : {60u, 120u, 200u}) {
        const auto v = flute_curve_db(GRID[i], 0.0f, 0.0f);
        ASSERT_EQ(v.size(), 240u);
        EXPECT_NEAR(v[i], -3.0103f, 0.001f) << GRID[i];
        EXPECT_GT(v[0], v[i] + 2.8f) << GRID[i];  // near 0 dB well below the corner
    }
    // Level and low cut: at the low cut's own frequency a further 3 dB down.
    const auto v = flute_curve_db(20000.0f, GRID[40], 19.0f);
    // With the flute corner up at 20 kHz, level and low cut are nearly all that is left: 19 -
    // 3.0103 = 15.99 dB at index 40, about 64 Hz. By index 100, about 360 Hz, the cut has all but
    // faded.
    EXPECT_NEAR(v[40], 19.0f - 3.0103f, 0.01f);
    EXPECT_NEAR(v[100], 19.0f, 0.05f);
    // A low cut below 20 Hz leaves the low end flat.
    EXPECT_NEAR(flute_curve_db(20000.0f, 19.0f, 0.0f)[0], 0.0f, 0.001f);
}

TEST(ToneCurveData, AFluteDrawbarPushedInDrawsTheCurveNearMinus101) {
    const auto v = flute_curve_db(8000.0f, 0.0f, flute_level_db(0.0f));
    EXPECT_NEAR(v[0], -101.0f, 0.01f);
    for (const float x : v) EXPECT_LE(x, -101.0f + 1e-3f);
}

TEST(ToneCurveData, ReedTiltLiftsTheTopEnd) {
    const auto flat = reed_curve_db(0.0f, 0.0f, -6.0f);
    ASSERT_EQ(flat.size(), 240u);
    for (const float x : flat) EXPECT_NEAR(x, -6.0f, 1e-4f);
    const auto tilted = reed_curve_db(1.0f, 0.0f, 0.0f);
    EXPECT_NEAR(tilted[0], 0.0f, 0.01f);
    EXPECT_GT(tilted.back(), 9.4f);  // towards 20 log10(3) = 9.54
    EXPECT_LT(tilted.back(), 9.5424f);
    EXPECT_TRUE(std::is_sorted(tilted.begin(), tilted.end()));
    // Beyond 0..1 the tilt is held at the ends; not a number adds nothing.
    EXPECT_EQ(reed_curve_db(5.0f, 0.0f, 0.0f), tilted);
    // Whole vectors are compared exactly, so a tilt out of range has to be replaced before the
    // curve is computed, not corrected afterwards.
    EXPECT_EQ(reed_curve_db(NAN_F, 0.0f, -6.0f), flat);
}

TEST(ToneCurveData, RegisterFilters) {
    for (unsigned k = 0; k < 6; ++k) {
        for (const float a : {0.25f, 1.0f, 4.0f}) {
            EXPECT_NEAR(register_filter_magnitude(k, a, 0.0f), 1.0f, 1e-6f) << k << " " << a;
        }
    }
    const auto db = [](unsigned k, float a, float hz) {
        return 20.0f * std::log10(register_filter_magnitude(k, a, hz));
    };
    EXPECT_NEAR(db(0, 1.0f, 100.0f), -4.7f, 0.1f);
    EXPECT_NEAR(db(5, 1.0f, 1000.0f), -0.7f, 0.1f);
    // Third order: 60 dB a decade far above the corner.
    EXPECT_NEAR(db(0, 1.0f, 1e6f) - db(0, 1.0f, 1e5f), -60.0f, 0.1f);
    // A larger scale moves the corner down.
    EXPECT_LT(db(2, 2.0f, 500.0f), db(2, 1.0f, 500.0f));
    struct Same {
        unsigned k;
        float a;
        unsigned as_k;
        float as_a;
    };
    // Scales are held to 0.25..4 and register numbers above 5 to 5; a NaN scale takes the lower
    // end, 0.25. The comparison below asks for equal floats, so the limits must act on the inputs,
    // ahead of the filter arithmetic.
    const Same same[] = {{0, 0.1f, 0, 0.25f},
                         {3, 10.0f, 3, 4.0f},
                         {6, 1.0f, 5, 1.0f},
                         {100, 2.0f, 5, 2.0f},
                         {1, NAN_F, 1, 0.25f}};
    for (const Same& s : same) {
        for (const float hz : {50.0f, 700.0f, 9000.0f}) {
            EXPECT_EQ(register_filter_magnitude(s.k, s.a, hz),
                      register_filter_magnitude(s.as_k, s.as_a, hz))
                << s.k << " " << s.a << " " << hz;
        }
    }
    const auto curve = register_curve_db(0, 1.0f);
    ASSERT_EQ(curve.size(), 240u);
    EXPECT_NEAR(curve[17], db(0, 1.0f, GRID[17]), 1e-4f);
}

TEST(ToneCurveData, BandPassPeaksAtItsCentreWithItsGain) {
    for (const std::size_t i : {50u, 150u}) {
        // Tuning to a grid point puts a sample on the very peak; between grid points the highest
        // sample would fall short of the gain.
        const auto v = bandpass_curve_db(GRID[i], 3.0f, 8.0f);
        EXPECT_NEAR(v[i], 8.0f, 1e-4f);
        EXPECT_EQ(std::max_element(v.begin(), v.end()) - v.begin(), static_cast<long>(i));
    }
    EXPECT_EQ(bandpass_curve_db(500.0f, 0.2f, 6.0f), bandpass_curve_db(500.0f, 0.5f, 6.0f));
    EXPECT_EQ(bandpass_curve_db(0.0f, 2.0f, 6.0f), bandpass_curve_db(1.0f, 2.0f, 6.0f));
}

TEST(ToneCurveData, CompactCurvesCarryTheirLabelsAndColours) {
    std::array<toolkit::Color, 6> six{};
    for (std::size_t k = 0; k < six.size(); ++k) six[k] = toolkit::Color::rgb8(10 * k, 0, 0);
    const auto octaves = octave_curves(1.5f, six);
    ASSERT_EQ(octaves.size(), 6u);
    const char* names[] = {"C2", "C3", "C4", "C5", "C6", "C7"};
    for (unsigned k = 0; k < 6; ++k) {
        EXPECT_EQ(octaves[k].label, names[k]);
        EXPECT_EQ(octaves[k].colour, six[k]);
        EXPECT_EQ(octaves[k].values, register_curve_db(k, 1.5f));
    }

    const std::array<toolkit::Color, 3> three = {toolkit::Color::rgb8(1, 2, 3),
                                                 toolkit::Color::rgb8(4, 5, 6),
                                                 toolkit::Color::rgb8(7, 8, 9)};
    const std::array<std::string, 3> labels = {"Oboe", "Trumpet", "Strings"};
    const auto voices = sharp_voice_curves(1.0f, three, labels);
    ASSERT_EQ(voices.size(), 3u);
    for (std::size_t p = 0; p < 3; ++p) {
        EXPECT_EQ(voices[p].label, labels[p]);
        EXPECT_EQ(voices[p].colour, three[p]);
        const SharpVoicePeak& peak = SHARP_VOICE_PEAKS[p];
        EXPECT_EQ(voices[p].values, bandpass_curve_db(peak.centre_hz, peak.q, peak.gain_db));
    }
}

TEST(ToneCurveData, SharpVoicesShiftMovesThePeaksNotTheirHeight) {
    const std::array<toolkit::Color, 3> colours{};
    const std::array<std::string, 3> labels = {"Oboe", "Trumpet", "Strings"};
    const auto shifted = sharp_voice_curves(2.0f, colours, labels);
    const auto& oboe = shifted[0].values;
    const auto top = std::max_element(oboe.begin(), oboe.end());
    // The peak now lies at 1378 Hz: highest at the grid point nearest it,
    // which lies within 1.5 % of it, a hair below the peak's +6.56 dB.
    EXPECT_EQ(static_cast<std::size_t>(top - oboe.begin()), grid_index(1378.0f));
    EXPECT_NEAR(*top, 6.56f, 0.05f);
    EXPECT_LE(*top, 6.56f);
    // Doubling a float is exact, so the shifted curve can be compared for equality with one built
    // directly at 1378 Hz.
    EXPECT_EQ(oboe, bandpass_curve_db(1378.0f, 2.74f, 6.56f));
}

}  // namespace
}  // namespace ravelino

#endif  // RAVELINO_EDITOR
