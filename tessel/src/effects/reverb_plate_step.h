// The Plate design's sample step, inline, for the plate's own entry point and
// for the reverb's step, which takes it into its own body while the Plate runs
// alone (one call less per sample). Not for other users.
#pragma once

#include <array>
#include <cstdint>

#include "effects/reverb_plate.h"

namespace tessel::plate_step {

using lanes::Lanes;
using lanes::pair;

inline constexpr float output_scale = 0.6f;

inline constexpr std::array<PlateTap, 7> taps_l_ref{{
    {3, 266, 1.0f},
    {3, 2974, 1.0f},
    {4, 1913, -1.0f},
    {5, 1996, 1.0f},
    {0, 1990, -1.0f},
    {1, 187, -1.0f},
    {2, 1066, -1.0f},
}};
inline constexpr std::array<PlateTap, 7> taps_r_ref{{
    {0, 353, 1.0f},
    {0, 3627, 1.0f},
    {1, 1228, -1.0f},
    {2, 2673, 1.0f},
    {3, 2111, -1.0f},
    {4, 335, -1.0f},
    {5, 121, -1.0f},
}};

// Σ sign · tap in table order. The rings and signs are the reference table's,
// fixed when compiled; adding or subtracting a tap is exactly adding it times ±1.
template <const std::array<PlateTap, 7>& Table, std::size_t I = 0>
[[gnu::always_inline]] inline float sum_taps(const PlateReverb& plate,
                                             const std::array<std::uint64_t, 7>& reads,
                                             float sum = 0.0f) {
    if constexpr (I == Table.size()) {
        return sum;
    } else {
        constexpr PlateTap tap = Table[I];
        const PlateTank& tank = plate.tank[tap.line_index < 3 ? 0 : 1];
        const DelayLine& line = tap.line_index % 3 == 0   ? tank.line_b
                                : tap.line_index % 3 == 1 ? tank.line_c
                                                          : tank.line_d;
        const float v = line.read_within(reads[I]);
        return sum_taps<Table, I + 1>(plate, reads, tap.sign > 0.0f ? sum + v : sum - v);
    }
}

// Both halves of the tank at once, one per lane: within a sample each half
// reads only its own rings and the other half's previous output, so the two
// steps are independent. Every lane takes tank_step's operations in its order
// (the vector operations round each lane as the scalar ones do), so the
// results are those of two tank_step calls.
[[gnu::always_inline]] inline void tank_pair_step(PlateReverb& plate, Lanes x, Lanes m) {
    PlateTank& t0 = plate.tank[0];
    PlateTank& t1 = plate.tank[1];
    const TankParams& params = plate.tank_params;
    const Lanes v = delay_read_cubic_within(
        t0.line_a, t1.line_a,
        m + pair(static_cast<float>(t0.base_a), static_cast<float>(t1.base_a)) - 1.0f);
    const Lanes b = pair(t0.line_b.read_within(t0.delay_b), t1.line_b.read_within(t1.delay_b));
    const Lanes c = pair(t0.line_c.read_within(t0.delay_c), t1.line_c.read_within(t1.delay_c));
    const Lanes d = pair(t0.line_d.read_within(t0.delay_d), t1.line_d.read_within(t1.delay_d));
    const Lanes g1 = pair(t0.g1, t1.g1);
    const Lanes g2 = pair(t0.g2, t1.g2);
    const Lanes w = x + g1 * v;
    const Lanes to_a = lanes::flush_denormal(w);
    const Lanes to_b = lanes::flush_denormal(v - g1 * w);
    const Lanes damp = lanes::flush_denormal((1.0f - params.pole) * b +
                                             params.pole * pair(t0.damp_state, t1.damp_state));
    const Lanes u = g2 * c + params.decay * ((1.0f - params.bright) * damp + params.bright * b);
    const Lanes to_c = lanes::flush_denormal(u);
    const Lanes to_d = lanes::flush_denormal(c - g2 * u);
    t0.line_a.write(to_a[0]);
    t1.line_a.write(to_a[1]);
    t0.line_b.write(to_b[0]);
    t1.line_b.write(to_b[1]);
    t0.damp_state = damp[0];
    t1.damp_state = damp[1];
    t0.line_c.write(to_c[0]);
    t1.line_c.write(to_c[1]);
    t0.line_d.write(to_d[0]);
    t1.line_d.write(to_d[1]);
    t0.out = d[0];
    t1.out = d[1];
}

// One sample, compiled once for every processor and once for AVX2, whose
// encodings take fewer instructions for the same operations and roundings.
[[gnu::always_inline]] inline StereoFrame plate_body(PlateReverb& plate, float x_left,
                                                     float x_right) {
    float x = (x_left + x_right) * 0.5f;
    x = diffuser_chain(plate.diff, x);

    const float t_l = sum_taps<taps_l_ref>(plate, plate.tap_reads_l);
    const float t_r = sum_taps<taps_r_ref>(plate, plate.tap_reads_r);

    quad_lfo_advance(plate.lfo);
    const Lanes m = pair(plate.lfo.x, plate.lfo.y) * plate.excursion;

    // Each half takes the other's output from the previous sample, times the decay.
    const Lanes others = pair(plate.tank[1].out, plate.tank[0].out);
    tank_pair_step(plate, x + plate.decay * others, m);

    return {output_scale * t_l * plate.out_gain, output_scale * t_r * plate.out_gain};
}

}  // namespace tessel::plate_step
