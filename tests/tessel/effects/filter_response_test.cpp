#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "effects/filter.h"
#include "tessel/effects/signals.h"

namespace tessel {
namespace {

using testing::FS;

// The gain svf_step gives a steady sine: 0.5 s to settle, then the RMS over
// 0.1 s (a whole number of periods for frequencies in 10 Hz steps).
double measured_db(FilterMode mode, float cutoff, float res, float hz) {
    FxFilter f;
    f.mode = mode;
    constexpr std::size_t SETTLE = 24000;
    constexpr std::size_t WINDOW = 4800;
    std::vector<float> out;
    out.reserve(WINDOW);
    for (std::size_t n = 0; n < SETTLE + WINDOW; ++n) {
        const float y = svf_step(f, testing::sine(hz, FS, n), cutoff, res, FS);
        if (n >= SETTLE) out.push_back(y);
    }
    return testing::db(testing::rms(out) * std::sqrt(2.0));
}

// The response function is what the filter does, in every mode, across
// resonances (including the clamp at 0.99) and up to near the axis' end.
TEST(SvfResponse, MatchesTheFilterOnSteadySines) {
    struct Row {
        FilterMode mode;
        float cutoff, res;
    };
    const Row rows[] = {
        {FilterMode::Lowpass, 1000, 0},      {FilterMode::Lowpass, 2000, 0.9f},
        {FilterMode::Highpass, 500, 0.5f},   {FilterMode::Bandpass, 1000, 0},
        {FilterMode::Bandpass, 3000, 0.75f}, {FilterMode::Notch, 800, 0.3f},
        {FilterMode::Lowpass, 400, 1.5f},
    };
    for (const Row& r : rows) {
        for (const float hz : {100.0f, 630.0f, 1000.0f, 2500.0f, 12000.0f}) {
            const double expected =
                testing::db(std::fmax(svf_response(r.mode, r.cutoff, r.res, hz, FS), 1e-9f));
            if (expected < -60.0) continue;  // too quiet to measure by RMS
            EXPECT_NEAR(measured_db(r.mode, r.cutoff, r.res, hz), expected, 0.05)
                << static_cast<int>(r.mode) << " " << r.cutoff << " Hz, res " << r.res << ", at "
                << hz << " Hz";
        }
    }
}

TEST(SvfResponse, FiguresAtTheCutoff) {
    struct Row {
        FilterMode mode;
        float res;
        double db;
    };
    // Damping 2 (resonance 0) halves the low- and high-pass at the cutoff;
    // the band output peaks at 1 / damping; the notch is silent there.
    for (const Row r : {Row{FilterMode::Lowpass, 0, -6.0206}, Row{FilterMode::Highpass, 0, -6.0206},
                        Row{FilterMode::Bandpass, 0, -6.0206}, Row{FilterMode::Lowpass, 0.5f, 0},
                        Row{FilterMode::Lowpass, 1, 33.9794}}) {
        EXPECT_NEAR(testing::db(svf_response(r.mode, 1000, r.res, 1000, FS)), r.db, 1e-3)
            << static_cast<int>(r.mode) << " " << r.res;
    }
    EXPECT_EQ(svf_response(FilterMode::Notch, 1000, 0.5f, 1000, FS), 0.0f);
    // Far below the cutoff the low-pass passes, far above the high-pass does.
    EXPECT_NEAR(svf_response(FilterMode::Lowpass, 5000, 0, 20, FS), 1.0f, 1e-4f);
    EXPECT_NEAR(svf_response(FilterMode::Highpass, 30, 0, 20000, FS), 1.0f, 1e-4f);
}

}  // namespace
}  // namespace tessel
