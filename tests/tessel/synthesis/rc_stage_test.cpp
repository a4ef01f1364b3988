/*
 * Runs the RC filter models sample by sample and compares them with circuit theory: DC gain,
 * frequency response, decay to zero, component changes while running and unusable inputs. A setup
 * call fills a plain struct, a step call advances its state by one sample, and an update call
 * recomputes the coefficients after components or f_warp change. measured_gain reads the gain off
 * the running filter, while analogue_ladder_gain solves the same circuit with complex numbers.
 * Where the two meet without pre-warp, the tests first map between digital and circuit frequency.
 */
#include "synthesis/rc_stage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <numbers>

namespace tessel {
namespace {

constexpr double PI = std::numbers::pi;
constexpr float INF = std::numeric_limits<float>::infinity();

// Gain of a filter step function for a sine at f, from the steady state.
template <typename Step>
double measured_gain(Step&& step, double f, double fs) {
    // The first second lets the start-up transient die away, and n runs on into the second loop so
    // the sine has no phase jump. One more second holds a whole number of cycles when f is a whole
    // number of hertz, which keeps the sine and cosine sums from leaking into each other.
    const int settle = static_cast<int>(fs);  // one second
    const int measure = static_cast<int>(fs);
    for (int n = 0; n < settle; ++n) step(std::sin(2.0 * PI * f * n / fs));
    double i_sum = 0.0, q_sum = 0.0;
    for (int n = settle; n < settle + measure; ++n) {
        const double phase = 2.0 * PI * f * n / fs;
        const double y = step(std::sin(phase));
        i_sum += y * std::sin(phase);
        q_sum += y * std::cos(phase);
    }
    // Sine squared averages one half, hence the factor 2. Taking hypot of both sums makes the
    // result independent of the filter's phase shift: an output A sin(phase + p) gives A.
    return 2.0 / measure * std::hypot(i_sum, q_sum);
}

// The analogue ladder's response at angular frequency w, by nodal analysis.
double analogue_ladder_gain(double rs, double r1, double r2, double r3, double c, double r_load,
                            double w) {
    using cd = std::complex<double>;
    const cd yc(0.0, w * c);
    // rs and r1 are in series with no capacitor between them, so they act as one conductance into
    // node 1.
    const double g_in = 1.0 / (rs + r1), g2 = 1.0 / r2, g3 = 1.0 / r3, gl = 1.0 / r_load;
    // Eliminate forward as the solver does: node 1, 2, 3.
    const cd d1 = g_in + g2 + yc;
    const cd d2 = g2 + g3 + yc - g2 * g2 / d1;
    const cd d3 = g3 + gl + yc - g3 * g3 / d2;
    const cd a1 = g_in / d1;
    const cd a2 = g2 * a1 / d2;
    return std::abs(g3 * a2 / d3);
}

RcLadder compact_ladder(float c, float fs) {
    RcLadder ladder;
    rc_ladder_setup(ladder, {33000.0f, 15000.0f, 33000.0f}, {c, c, c}, 47000.0f, 15000.0f, fs);
    return ladder;
}

TEST(RcLadder, SettlesAtItsDividerGainForEveryCapacitor) {
    for (float c : {33e-9f, 6.8e-9f, 1.0e-9f, 132e-9f}) {
        RcLadder ladder = compact_ladder(c, 48000.0f);
        double y = 0.0;
        for (int n = 0; n < 96000; ++n) y = rc_ladder_step(ladder, 0.5);
        // At DC the capacitors carry no current, leaving a resistive divider: 47k + 33k + 15k +
        // 33k + 15k = 143k, with the output across the last 15k. The capacitor value must
        // therefore not show in the result.
        EXPECT_NEAR(y / 0.5, 15.0 / 143.0, 1e-9) << "C = " << c;
    }
}

TEST(RcStage, OpenLoadPassesDcUnchanged) {
    RcStage stage;
    rc_stage_setup(stage, 10000.0f, 10000.0f, 1e-7f, 1e-7f, 10000.0f, INF, 44100.0f);
    double y = 0.0;
    // With an infinite load no DC current flows, so no resistor drops any voltage. R times C is 1
    // ms here, so one second is ample settling time.
    for (int n = 0; n < 44100; ++n) y = rc_stage_step(stage, 0.25);
    EXPECT_NEAR(y, 0.25, 1e-9);
}

// The flute stage's capacitance formula puts -3 dB at the corner, and the
// pre-warp makes the digital stage match the circuit exactly there.
TEST(RcStage, PrewarpedFluteCornerIsMinus3Db) {
    const float fs = 48000.0f;
    for (double corner : {150.0, 1000.0, 8000.0}) {
        // For a 1000 Hz corner this gives about 3.46 nF in both capacitor positions.
        const auto c = static_cast<float>(0.2172436 / (2.0 * PI * corner * 10000.0));
        RcStage stage;
        rc_stage_setup(stage, 10000.0f, 10000.0f, c, c, 10000.0f, INF, fs);
        // Setting f_warp changes no coefficient by itself; the rc_stage_update call after it
        // applies the value.
        stage.f_warp = corner;
        rc_stage_update(stage);
        const double gain =
            measured_gain([&](double u) { return rc_stage_step(stage, u); }, corner, fs);
        EXPECT_NEAR(gain, std::sqrt(0.5), 2e-4) << corner << " Hz";
    }
}

// Without pre-warp the ladder is the bilinear transform of the circuit: its
// gain at f is the circuit's gain at 2 fs tan(pi f / fs).
TEST(RcLadder, FollowsTheBilinearImageOfTheCircuit) {
    const double fs = 44100.0;
    struct Case {
        float c;
        double f;
    };
    for (const Case& k : {Case{33e-9f, 50.0}, Case{33e-9f, 300.0}, Case{1.0e-9f, 3000.0},
                          Case{1.0e-9f, 12000.0}, Case{3.9e-9f, 800.0}}) {
        RcLadder ladder = compact_ladder(k.c, static_cast<float>(fs));
        const double gain =
            measured_gain([&](double u) { return rc_ladder_step(ladder, u); }, k.f, fs);
        // The shift grows towards half the sample rate: 50 Hz hardly moves, while 12000 Hz at
        // 44100 Hz corresponds to about 16.1 kHz in the circuit.
        const double w = 2.0 * fs * std::tan(PI * k.f / fs);
        const double expected =
            analogue_ladder_gain(47000.0, 33000.0, 15000.0, 33000.0, k.c, 15000.0, w);
        // Comparing the ratio makes the tolerance relative, so strongly attenuated cases are held
        // to the same precision as the rest.
        EXPECT_NEAR(gain / expected, 1.0, 2e-3) << "C " << k.c << " f " << k.f;
    }
}

TEST(RcLadder, LargerCapacitorsLowerTheCornerInProportion) {
    const double fs = 48000.0;
    const double dc = 15.0 / 143.0;
    auto corner = [&](double c) {
        double lo = 1.0, hi = 20000.0;
        for (int i = 0; i < 80; ++i) {
            // Bisection on a logarithmic scale. It relies on the gain falling steadily with
            // frequency: lo stays above the -3 dB level and hi at or below it, and 80 halvings
            // exhaust double precision.
            const double mid = std::sqrt(lo * hi);
            const double g =
                analogue_ladder_gain(47000.0, 33000.0, 15000.0, 33000.0, c, 15000.0, 2 * PI * mid);
            (g > dc * std::sqrt(0.5) ? lo : hi) = mid;
        }
        return lo;
    };
    const double f1 = corner(33e-9), f4 = corner(4 * 33e-9);
    // Frequency and capacitance enter the circuit only as the product w * c, so four times the
    // capacitance gives a quarter of the corner frequency.
    EXPECT_NEAR(f1 / f4, 4.0, 1e-6);
    // The digital ladder at the pre-image of the analogue corner sits at -3 dB.
    for (double c : {33e-9, 1e-9}) {
        const double fc = corner(c);
        // Solves 2 pi fc = 2 fs tan(pi fd / fs) for fd, the inverse of the bilinear frequency map.
        const double fd = fs / PI * std::atan(PI * fc / fs);
        RcLadder ladder = compact_ladder(static_cast<float>(c), static_cast<float>(fs));
        const double gain =
            measured_gain([&](double u) { return rc_ladder_step(ladder, u); }, fd, fs);
        EXPECT_NEAR(gain / dc, std::sqrt(0.5), 2e-3) << "C " << c;
    }
}

TEST(RcLadder, SilenceDecaysToExactZero) {
    RcLadder ladder = compact_ladder(33e-9f, 44100.0f);
    for (int n = 0; n < 1000; ++n) (void)rc_ladder_step(ladder, std::sin(n * 0.1));
    int n = 0;
    // The limit turns a state that never reaches zero into a failure instead of an endless loop.
    // At 44100 Hz it is about 227 seconds of silence.
    while ((ladder.h1 != 0.0 || ladder.h2 != 0.0 || ladder.h3 != 0.0) && n < 10'000'000) {
        (void)rc_ladder_step(ladder, 0.0);
        ++n;
    }
    EXPECT_LT(n, 10'000'000);
    EXPECT_EQ(rc_ladder_step(ladder, 0.0), 0.0);
}

TEST(RcLadder, UpdateWithUnchangedComponentsChangesNothing) {
    RcLadder a = compact_ladder(6.8e-9f, 44100.0f);
    RcLadder b = a;
    for (int n = 0; n < 2000; ++n) {
        // The update comes while the states are non-zero, so a reset or rescaling would show up in
        // the exact comparison that follows.
        if (n == 700) {
            rc_ladder_update(b, {33000.0f, 15000.0f, 33000.0f}, {6.8e-9f, 6.8e-9f, 6.8e-9f},
                             47000.0f, 15000.0f);
        }
        const double u = std::sin(n * 0.05);
        ASSERT_EQ(rc_ladder_step(a, u), rc_ladder_step(b, u)) << n;
    }
}

TEST(RcLadder, CapacitorChangeCarriesTheCurrentAcross) {
    RcLadder ladder = compact_ladder(6.8e-9f, 44100.0f);
    for (int n = 0; n < 300; ++n) (void)rc_ladder_step(ladder, std::sin(n * 0.05));
    const RcLadder before = ladder;
    const float c = 4.0f * 6.8e-9f;
    rc_ladder_update(ladder, {33000.0f, 15000.0f, 33000.0f}, {c, c, c}, 47000.0f, 15000.0f);
    // Keeping gc * v - h the same across the change is what preserves the capacitor current, so h
    // must move by the change in gc times the last node voltage. The copy in before is needed
    // because the update overwrites h.
    EXPECT_DOUBLE_EQ(ladder.h1, before.h1 + (ladder.gc1 - before.gc1) * before.v1);
    EXPECT_DOUBLE_EQ(ladder.h2, before.h2 + (ladder.gc2 - before.gc2) * before.v2);
    EXPECT_DOUBLE_EQ(ladder.h3, before.h3 + (ladder.gc3 - before.gc3) * before.v3);
    EXPECT_DOUBLE_EQ(ladder.gc1, 4.0 * before.gc1);
}

TEST(RcInputs, OutOfRangeValuesFollowTheRules) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    RcLadder low_rate = compact_ladder(1e-9f, 4000.0f);
    EXPECT_EQ(low_rate.fs, 8000.0);
    EXPECT_EQ(compact_ladder(1e-9f, nan).fs, 8000.0);

    RcLadder ladder;
    // Each unusable value gets its own substitute: resistors and capacitors a small positive
    // floor, the source resistance 0, and the load infinity, meaning an open output.
    rc_ladder_setup(ladder, {nan, -5.0f, 1.0f}, {nan, 0.0f, 1e-9f}, -3.0f, nan, 44100.0f);
    EXPECT_EQ(ladder.r1, 0.001);
    EXPECT_EQ(ladder.r2, 0.001);
    EXPECT_EQ(ladder.c1, 1e-15);
    EXPECT_EQ(ladder.c2, 1e-15);
    EXPECT_EQ(ladder.rs, 0.0);
    EXPECT_TRUE(std::isinf(ladder.r_load));
    // Non-finite update values keep the current components.
    rc_ladder_update(ladder, {nan, nan, nan}, {nan, nan, 2e-9f}, nan, 1000.0f);
    // Values are judged one by one: r3 keeps the 1.0 from setup although c3 and the load in the
    // same call are accepted.
    EXPECT_EQ(ladder.r3, 1.0);
    EXPECT_EQ(ladder.c3, static_cast<double>(2e-9f));
    EXPECT_EQ(ladder.r_load, 1000.0);
    // A non-finite input sample counts as 0.
    RcLadder a = compact_ladder(1e-9f, 44100.0f), b = a;
    EXPECT_EQ(rc_ladder_step(a, std::nan("")), rc_ladder_step(b, 0.0));

    // A pre-warp frequency above 0.45 fs acts as 0.45 fs; 0 or less means k = 2.
    RcStage high, limit, none;
    for (RcStage* s : {&high, &limit, &none}) {
        rc_stage_setup(*s, 10000.0f, 10000.0f, 1e-8f, 1e-8f, 10000.0f, INF, 10000.0f);
    }
    high.f_warp = 9000.0;
    limit.f_warp = 4500.0;
    none.f_warp = -3.0;
    for (RcStage* s : {&high, &limit, &none}) rc_stage_update(*s);
    EXPECT_EQ(high.gc1, limit.gc1);
    // With k = 2 the conductance is k * C * fs, here 2 * 1e-8 * 10000 = 2e-4.
    EXPECT_EQ(none.gc1, 2.0 * 1e-8f * 10000.0);
}

}  // namespace
}  // namespace tessel
