// Two small passive RC filters the organ voices are built from: an ideal
// voltage source drives node 1 through Rs + R1, R2 (and R3) join the nodes,
// every node has its capacitor to ground and the last node an optional load.
// They are solved per sample by nodal analysis with trapezoidal companion
// models of the capacitors, in double precision; the step does no division.
#pragma once

#include <array>

namespace tessel {

// Two nodes; the output is V2.
struct RcStage {
    double r1 = 0.0, r2 = 0.0;
    double c1 = 0.0, c2 = 0.0;
    double l21 = 0.0;
    double inv_d1 = 0.0, inv_d2 = 0.0;
    double neg_g2 = 0.0;
    double gc1 = 0.0, gc2 = 0.0;
    double h1 = 0.0, h2 = 0.0;
    double v1 = 0.0, v2 = 0.0;
    double fs = 8000.0;
    double rs = 0.0;
    double r_load = 0.0;  // infinite = open
    double f_warp = 0.0;  // 0 = plain trapezoidal rule
    double g_in = 0.0;
};

// Three nodes; the output is V3.
struct RcLadder {
    double fs = 8000.0;
    double rs = 0.0, r1 = 0.0, r2 = 0.0, r3 = 0.0;
    double c1 = 0.0, c2 = 0.0, c3 = 0.0;
    double r_load = 0.0;
    double f_warp = 0.0;
    double g_in = 0.0;
    double l21 = 0.0, l32 = 0.0;
    double inv_d1 = 0.0, inv_d2 = 0.0, inv_d3 = 0.0;
    double neg_g2 = 0.0, neg_g3 = 0.0;
    double gc1 = 0.0, gc2 = 0.0, gc3 = 0.0;
    double h1 = 0.0, h2 = 0.0, h3 = 0.0;
    double v1 = 0.0, v2 = 0.0, v3 = 0.0;
};

// Component input rules shared by setup and update.
[[nodiscard]] double rc_resistance(float r);
[[nodiscard]] double rc_capacitance(float c);
[[nodiscard]] double rc_source_resistance(float rs);
[[nodiscard]] double rc_load_resistance(float r_load);
[[nodiscard]] double rc_sample_rate(float fs);

void rc_stage_setup(RcStage& stage, float r1, float r2, float c1, float c2, float rs, float r_load,
                    float fs);
// Refactors from the stored components, fs and f_warp, keeping each
// capacitor's current continuous.
void rc_stage_update(RcStage& stage);
[[nodiscard]] double rc_stage_step(RcStage& stage, double u);
void rc_stage_clear(RcStage& stage);

void rc_ladder_setup(RcLadder& ladder, const std::array<float, 3>& r, const std::array<float, 3>& c,
                     float rs, float r_load, float fs);
// New components; a non-finite R, C or Rs keeps the current value, a
// non-finite load means open.
void rc_ladder_update(RcLadder& ladder, const std::array<float, 3>& r,
                      const std::array<float, 3>& c, float rs, float r_load);
[[nodiscard]] double rc_ladder_step(RcLadder& ladder, double u);
void rc_ladder_clear(RcLadder& ladder);

// DC gain of the ladder's divider: R_load / (Rs + R1 + R2 + R3 + R_load), 1 when open.
[[nodiscard]] double rc_ladder_dc_gain(const RcLadder& ladder);

}  // namespace tessel
