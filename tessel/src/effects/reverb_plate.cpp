/*
 * Scales the plate's reference lengths to the running rate, builds its rings and tap distances,
 * and steps it one sample at a time. The constructor fixes the lengths; plate_coefficients must
 * follow before there is sound, since out_gain starts at 0. Each plate_sample call runs the shared
 * inline body, in a plain or an AVX2 build picked by the avx2 flag. What passes between samples
 * lives in the PlateReverb the caller hands in.
 */
#include "effects/reverb_plate.h"

#include <cmath>

#include "effects/reverb_plate_step.h"

namespace tessel {

namespace {

constexpr double plate_ref_fs = 29761.0;
constexpr std::array<double, 4> diff_lengths{142, 107, 379, 277};
constexpr std::array<float, 4> diff_coeffs{0.75f, 0.75f, 0.625f, 0.625f};
constexpr std::array<std::uint64_t, 4> tank0_lengths{672, 4453, 1800, 3720};
constexpr std::array<std::uint64_t, 4> tank1_lengths{908, 4217, 2656, 3163};
constexpr double excursion_ref = 16.0;

using TapLines = std::array<const DelayLine*, 6>;

// The six tapped rings in line_index order.
TapLines tap_lines(const PlateReverb& plate) {
    const PlateTank& a = plate.tank[0];
    const PlateTank& b = plate.tank[1];
    return {&a.line_b, &a.line_c, &a.line_d, &b.line_b, &b.line_c, &b.line_d};
}

// Turns positions into the distances read_within takes, with the newest sample at 1. A position
// stops at size - 1, so the distance never exceeds the ring. Reference position 266 becomes 429 at
// 48 kHz and is read at 430.
std::array<std::uint64_t, 7> tap_reads(const TapLines& lines, const std::array<PlateTap, 7>& taps) {
    std::array<std::uint64_t, 7> reads{};
    for (std::size_t i = 0; i < 7; ++i) {
        const DelayLine& line = *lines[taps[i].line_index < 6 ? taps[i].line_index : 5];
        const std::uint64_t pos =
            taps[i].position < line.size() - 1 ? taps[i].position : line.size() - 1;
        reads[i] = pos + 1;
    }
    return reads;
}

// Room for the modulation to lengthen line_a's read: at 48 kHz the swing is 16 · 48000 / 29761 ≈
// 25.8 samples, so 26 + 2 = 28.
std::uint64_t plate_extra(float fs) {
    return ceil_count(excursion_ref * static_cast<double>(fs) / plate_ref_fs) + 2;
}

}  // namespace

PlateTank build_plate_tank(const std::array<std::uint64_t, 4>& lengths, std::uint64_t extra,
                           float fs) {
    PlateTank t;
    t.base_a = scale_reverb_length(static_cast<double>(lengths[0]), fs, plate_ref_fs);
    t.delay_b = scale_reverb_length(static_cast<double>(lengths[1]), fs, plate_ref_fs);
    t.delay_c = scale_reverb_length(static_cast<double>(lengths[2]), fs, plate_ref_fs);
    t.delay_d = scale_reverb_length(static_cast<double>(lengths[3]), fs, plate_ref_fs);
    t.line_a = DelayLine(t.base_a + 4 + extra);
    t.line_b = DelayLine(t.delay_b + 4);
    t.line_c = DelayLine(t.delay_c + 4);
    t.line_d = DelayLine(t.delay_d + 4);
    return t;
}

// Ring indices and signs must carry over unchanged: sum_taps takes both from the reference table
// and only the distances from the scaled one.
std::array<PlateTap, 7> scale_plate_taps(const std::array<PlateTap, 7>& table, float fs) {
    std::array<PlateTap, 7> out = table;
    for (PlateTap& tap : out)
        tap.position = scale_reverb_length(static_cast<double>(tap.position), fs, plate_ref_fs);
    return out;
}

namespace {

// Every ring is read before any is written; each read taps a different ring
// from the writes before it, so the order of the steps is kept.
[[gnu::always_inline]] inline void tank_step(PlateTank& tank, const TankParams& params, float x,
                                             float m) {
    const float v = delay_read_cubic_within(
        tank.line_a, m + static_cast<float>(tank.base_a) - 1.0f);  // room for the swing
    const float b = tank.line_b.read_within(tank.delay_b);
    const float c = tank.line_c.read_within(tank.delay_c);
    const float d = tank.line_d.read_within(tank.delay_d);
    // First allpass: with g1 = -0.7, x = 0 and v = 1, line_a gets -0.7 and line_b gets 1 - 0.49 =
    // 0.51.
    const float w = x + tank.g1 * v;
    tank.line_a.write(flush_denormal(w));
    tank.line_b.write(flush_denormal(v - tank.g1 * w));
    tank.damp_state = flush_denormal((1.0f - params.pole) * b + params.pole * tank.damp_state);
    // Second allpass, fed with the decayed mix of damped and undamped signal. A change to this
    // arithmetic or its order must also go into tank_pair_step, which has to give the same
    // results.
    const float u =
        tank.g2 * c + params.decay * ((1.0f - params.bright) * tank.damp_state + params.bright * b);
    tank.line_c.write(flush_denormal(u));
    tank.line_d.write(flush_denormal(c - tank.g2 * u));
    tank.out = d;
}

}  // namespace

void plate_tank_step(PlateTank& tank, const TankParams& params, float x, float m) {
    tank_step(tank, params, x, m);
}

PlateReverb::PlateReverb(float fs) {
    for (std::size_t i = 0; i < 4; ++i)
        diff[i] = make_diffuser(diff_lengths[i], plate_ref_fs, fs, diff_coeffs[i]);
    const std::uint64_t extra = plate_extra(fs);
    tank[0] = build_plate_tank(tank0_lengths, extra, fs);
    tank[1] = build_plate_tank(tank1_lengths, extra, fs);
    taps_l = scale_plate_taps(plate_step::taps_l_ref, fs);
    taps_r = scale_plate_taps(plate_step::taps_r_ref, fs);
    // Needs the rings and scaled taps in place, as the distances are held to the ring sizes. Only
    // distances are kept, not the ring pointers.
    tap_reads_l = tap_reads(tap_lines(*this), taps_l);
    tap_reads_r = tap_reads(tap_lines(*this), taps_r);
    lfo = make_quad_lfo(1.0, fs, 0.0f, 1.0f);
    excursion = static_cast<float>(excursion_ref * static_cast<double>(fs) / plate_ref_fs);
    set_simd_path(best_simd_path());
}

namespace {

StereoFrame plate_sample_plain(PlateReverb& plate, float x_left, float x_right) {
    return plate_step::plate_body(plate, x_left, x_right);
}

#if defined(__x86_64__)
// The inline body is compiled here with AVX2 instructions, so this may run only where the
// processor has them; set_simd_path sets the flag only then.
[[gnu::target("avx2")]] StereoFrame plate_sample_avx2(PlateReverb& plate, float x_left,
                                                      float x_right) {
    return plate_step::plate_body(plate, x_left, x_right);
}
#endif

}  // namespace

void PlateReverb::set_simd_path(SimdPath path) {
    avx2 = path == SimdPath::Avx2 && simd_path_available(SimdPath::Avx2);
}

StereoFrame plate_sample(PlateReverb& plate, float x_left, float x_right) {
#if defined(__x86_64__)
    if (plate.avx2) return plate_sample_avx2(plate, x_left, x_right);
#endif
    return plate_sample_plain(plate, x_left, x_right);
}

void plate_coefficients(PlateReverb& plate, double rt, double pole) {
    // Expects rt above 0; a negative one would give a factor above 1. The factor is about 0.249 at
    // rt = 1 and 0.499 at rt = 2. It is stored twice, for the loss inside each half and for the
    // feed across halves.
    const double decay = std::pow(10.0, -0.60390586 / rt);
    const double d2 = decay * decay;
    const double d4 = d2 * d2;
    plate.tank_params = {static_cast<float>(decay), static_cast<float>(d4 * d4),
                         static_cast<float>(pole)};
    plate.decay = static_cast<float>(decay);
    // Follows the decay between limits: rt = 0.5 gives 0.212, raised to 0.25; rt = 1 gives 0.399;
    // rt = 2 gives 0.649, cut to 0.5.
    const float g2 = std::fmin(std::fmax(static_cast<float>(decay + 0.15), 0.25f), 0.5f);
    plate.tank[0].g2 = g2;
    plate.tank[1].g2 = g2;
    // Turns longer decays down: about 0.92 at rt = 1 and 0.81 at rt = 2.
    plate.out_gain = static_cast<float>(1.0 / std::sqrt(0.354 * rt + 0.82));
}

void clear_plate_reverb(PlateReverb& plate) {
    for (Diffuser& d : plate.diff) d.line.clear();
    for (PlateTank& t : plate.tank) {
        t.line_a.clear();
        t.line_b.clear();
        t.line_c.clear();
        t.line_d.clear();
        t.damp_state = 0.0f;
        // The other half is fed from this on the next sample, so clearing the rings alone would
        // leave a remnant. Coefficients, gain and the LFO keep their values.
        t.out = 0.0f;
    }
}

}  // namespace tessel
