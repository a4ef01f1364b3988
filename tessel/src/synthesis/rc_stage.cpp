/*
 * Solves two- and three-node RC networks sample by sample. Setup limits the raw component values
 * and calls update, which eliminates the symmetric conductance matrix and stores inverse pivots
 * and multipliers; step then needs only products and sums. Each capacitor carries a history
 * between samples, equal to its conductance times its voltage plus its current. Setup has to run
 * before the first step, and changed components act only after an update.
 */
#include "synthesis/rc_stage.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace tessel {
namespace {

constexpr double MIN_RESISTANCE = 0.001;
constexpr double MIN_CAPACITANCE = 1e-15;
constexpr double MIN_SAMPLE_RATE = 8000.0;
constexpr double HISTORY_FLUSH = 1e-200;
constexpr double INFINITE = std::numeric_limits<double>::infinity();

// Companion-conductance factor: 2 for the plain trapezoidal rule, or the
// bilinear transform matched at the pre-warp frequency.
double warp_factor(double f_warp, double fs) {
    // Negated so that a NaN frequency also selects the plain rule.
    if (!(f_warp > 0.0)) return 2.0;
    // The cap holds theta at 0.45 pi or less, short of the tangent's pole at pi/2. A warp
    // frequency of fs / 4 gives theta = pi/4, tan = 1 and a factor of about 1.571 instead of 2.
    const double theta = std::numbers::pi * std::min(f_warp, 0.45 * fs) / fs;
    return 2.0 * theta / std::tan(theta);
}

double load_conductance(double r_load) {
    return std::isfinite(r_load) ? 1.0 / r_load : 0.0;
}

// Ends a decaying history in exact zero long before it reaches the subnormal range.
double flush_history(double h) {
    return std::fabs(h) < HISTORY_FLUSH ? 0.0 : h;
}

// A non-finite sample would otherwise persist, since each new history is computed from the
// previous one.
double sanitize_input(double u) {
    return std::isfinite(u) ? u : 0.0;
}

double keep_if_not_finite(float value, double current) {
    return std::isfinite(value) ? static_cast<double>(value) : current;
}

}  // namespace

// Finiteness is tested first because std::max would return a NaN first argument unchanged.
double rc_resistance(float r) {
    return std::isfinite(r) ? std::max(static_cast<double>(r), MIN_RESISTANCE) : MIN_RESISTANCE;
}

double rc_capacitance(float c) {
    return std::isfinite(c) ? std::max(static_cast<double>(c), MIN_CAPACITANCE) : MIN_CAPACITANCE;
}

double rc_source_resistance(float rs) {
    return std::isfinite(rs) ? std::max(static_cast<double>(rs), 0.0) : 0.0;
}

// A zero or negative load becomes 0.001, close to a short; NaN and the infinities mean open.
double rc_load_resistance(float r_load) {
    return std::isfinite(r_load) ? std::max(static_cast<double>(r_load), MIN_RESISTANCE) : INFINITE;
}

double rc_sample_rate(float fs) {
    return std::isfinite(fs) ? std::max(static_cast<double>(fs), MIN_SAMPLE_RATE) : MIN_SAMPLE_RATE;
}

void rc_stage_setup(RcStage& stage, float r1, float r2, float c1, float c2, float rs, float r_load,
                    float fs) {
    stage = RcStage{};
    stage.r1 = rc_resistance(r1);
    stage.r2 = rc_resistance(r2);
    stage.c1 = rc_capacitance(c1);
    stage.c2 = rc_capacitance(c2);
    stage.rs = rc_source_resistance(rs);
    stage.r_load = rc_load_resistance(r_load);
    stage.fs = rc_sample_rate(fs);
    stage.f_warp = 0.0;
    // Histories and voltages are 0, so the update's current correction is a no-op.
    rc_stage_update(stage);
}

void rc_stage_update(RcStage& s) {
    s.g_in = 1.0 / (s.rs + s.r1);
    const double g2 = 1.0 / s.r2;
    const double g_load = load_conductance(s.r_load);
    const double k = warp_factor(s.f_warp, s.fs);
    const double gc1 = k * s.c1 * s.fs;
    const double gc2 = k * s.c2 * s.fs;
    // Must precede the gc assignments. Between steps a capacitor's current is h - gc * v, so h
    // moves by the change in gc times v: with v = 0.5 and gc going from 2 to 3, h rises by 0.5.
    s.h1 = s.h1 + (gc1 - s.gc1) * s.v1;
    s.h2 = s.h2 + (gc2 - s.gc2) * s.v2;
    s.gc1 = gc1;
    s.gc2 = gc2;
    const double d1 = s.g_in + g2 + gc1;
    s.l21 = -g2 / d1;
    // Eliminating node 1 removes g2 * g2 / d1, which is less than g2 because d1 exceeds g2, so the
    // pivot stays positive.
    const double d2 = g2 + g_load + gc2 - g2 * g2 / d1;
    s.inv_d1 = 1.0 / d1;
    s.inv_d2 = 1.0 / d2;
    s.neg_g2 = -g2;
}

double rc_stage_step(RcStage& s, double u) {
    u = sanitize_input(u);
    const double a1 = (s.g_in * u + s.h1) * s.inv_d1;
    const double v2 = (s.h2 - s.neg_g2 * a1) * s.inv_d2;
    const double v1 = a1 - s.l21 * v2;
    s.v1 = v1;
    s.v2 = v2;
    s.h1 = flush_history(2.0 * s.gc1 * v1 - s.h1);
    s.h2 = flush_history(2.0 * s.gc2 * v2 - s.h2);
    return v2;
}

void rc_stage_clear(RcStage& s) {
    s.h1 = s.h2 = 0.0;
    s.v1 = s.v2 = 0.0;
}

void rc_ladder_setup(RcLadder& ladder, const std::array<float, 3>& r, const std::array<float, 3>& c,
                     float rs, float r_load, float fs) {
    ladder = RcLadder{};
    ladder.fs = rc_sample_rate(fs);
    ladder.rs = rc_source_resistance(rs);
    ladder.r1 = rc_resistance(r[0]);
    ladder.r2 = rc_resistance(r[1]);
    ladder.r3 = rc_resistance(r[2]);
    ladder.c1 = rc_capacitance(c[0]);
    ladder.c2 = rc_capacitance(c[1]);
    ladder.c3 = rc_capacitance(c[2]);
    ladder.r_load = rc_load_resistance(r_load);
    ladder.f_warp = 0.0;
    // Update reads the raw inputs again; a non-finite one falls back on the value just stored, so
    // a NaN r[0] ends as 0.001.
    rc_ladder_update(ladder, r, c, rs, r_load);
}

void rc_ladder_update(RcLadder& l, const std::array<float, 3>& r, const std::array<float, 3>& c,
                      float rs, float r_load) {
    l.r1 = std::max(keep_if_not_finite(r[0], l.r1), MIN_RESISTANCE);
    l.r2 = std::max(keep_if_not_finite(r[1], l.r2), MIN_RESISTANCE);
    l.r3 = std::max(keep_if_not_finite(r[2], l.r3), MIN_RESISTANCE);
    l.c1 = std::max(keep_if_not_finite(c[0], l.c1), MIN_CAPACITANCE);
    l.c2 = std::max(keep_if_not_finite(c[1], l.c2), MIN_CAPACITANCE);
    l.c3 = std::max(keep_if_not_finite(c[2], l.c3), MIN_CAPACITANCE);
    l.rs = std::max(keep_if_not_finite(rs, l.rs), 0.0);
    l.r_load = rc_load_resistance(r_load);

    l.g_in = 1.0 / (l.rs + l.r1);
    const double g2 = 1.0 / l.r2;
    const double g3 = 1.0 / l.r3;
    const double g_load = load_conductance(l.r_load);
    const double k = warp_factor(l.f_warp, l.fs);
    const double gc1 = k * l.c1 * l.fs;
    const double gc2 = k * l.c2 * l.fs;
    const double gc3 = k * l.c3 * l.fs;
    l.h1 = l.h1 + (gc1 - l.gc1) * l.v1;
    l.h2 = l.h2 + (gc2 - l.gc2) * l.v2;
    l.h3 = l.h3 + (gc3 - l.gc3) * l.v3;
    l.gc1 = gc1;
    l.gc2 = gc2;
    l.gc3 = gc3;
    const double d1 = l.g_in + g2 + gc1;
    l.l21 = -g2 / d1;
    const double d2 = g2 + g3 + gc2 - g2 * g2 / d1;
    l.l32 = -g3 / d2;
    const double d3 = g3 + g_load + gc3 - g3 * g3 / d2;
    l.inv_d1 = 1.0 / d1;
    l.inv_d2 = 1.0 / d2;
    l.inv_d3 = 1.0 / d3;
    l.neg_g2 = -g2;
    l.neg_g3 = -g3;
}

double rc_ladder_step(RcLadder& l, double u) {
    u = sanitize_input(u);
    // Eliminates forward to node 3, then substitutes back for v2 and v1, which the histories need.
    const double a1 = (l.g_in * u + l.h1) * l.inv_d1;
    const double a2 = (l.h2 - l.neg_g2 * a1) * l.inv_d2;
    const double v3 = (l.h3 - l.neg_g3 * a2) * l.inv_d3;
    const double v2 = a2 - l.l32 * v3;
    const double v1 = a1 - l.l21 * v2;
    l.v1 = v1;
    l.v2 = v2;
    l.v3 = v3;
    l.h1 = flush_history(2.0 * l.gc1 * v1 - l.h1);
    l.h2 = flush_history(2.0 * l.gc2 * v2 - l.h2);
    l.h3 = flush_history(2.0 * l.gc3 * v3 - l.h3);
    return v3;
}

// Keeps the factors, so stepping can resume without an update.
void rc_ladder_clear(RcLadder& l) {
    l.h1 = l.h2 = l.h3 = 0.0;
    l.v1 = l.v2 = l.v3 = 0.0;
}

double rc_ladder_dc_gain(const RcLadder& l) {
    // An infinite load would make the quotient below NaN. With Rs = 0, three resistors of 1000 and
    // a load of 3000 the gain is 0.5.
    if (!std::isfinite(l.r_load)) return 1.0;
    return l.r_load / (l.rs + l.r1 + l.r2 + l.r3 + l.r_load);
}

}  // namespace tessel
