#include "effects/reverb_hall.h"

#include <cmath>

namespace tessel {

namespace {

constexpr double hall_ref_fs = 44100.0;
constexpr std::array<double, 4> diff_lengths_l{210, 159, 562, 410};
constexpr std::array<double, 4> diff_lengths_r{233, 173, 541, 389};
constexpr float diff_coeff = 0.6f;
constexpr std::array<double, 8> line_lengths{1201, 1361, 1559, 1693, 1873, 2027, 2251, 2399};
constexpr std::array<double, 8> lfo_hz{0.31, 0.37, 0.43, 0.53, 0.59, 0.67, 0.71, 0.79};
constexpr double mod_depth_s = 0.00025;
constexpr float inv_sqrt8 = 0.35355338f;
constexpr double hall_loudness = 1.95;

// delay_read_cubic_within's Lagrange sum for lane k of the gathered taps.
inline float cubic_weights_sum(float r, const float (&taps)[4][8], std::size_t k) {
    const float rp1 = r + 1.0f;
    const float rm1 = r - 1.0f;
    const float rm2 = r - 2.0f;
    constexpr float sixth = 1.0f / 6.0f;
    return -r * rm1 * rm2 * sixth * taps[0][k] + rp1 * rm1 * rm2 * 0.5f * taps[1][k] -
           rp1 * r * rm2 * 0.5f * taps[2][k] + rp1 * r * rm1 * sixth * taps[3][k];
}

}  // namespace

Diffuser make_diffuser(double length, double ref_fs, float fs, float coeff) {
    Diffuser d;
    d.delay = scale_reverb_length(length, fs, ref_fs);
    d.line = DelayLine(d.delay + 4);
    d.coeff = coeff;
    return d;
}

QuadLfo make_quad_lfo(double hz, float fs, float start_sin, float start_cos) {
    const double step = 6.283185307179586 * hz / static_cast<double>(fs);
    QuadLfo lfo;
    lfo.x = start_sin;
    lfo.y = start_cos;
    lfo.sin_step = static_cast<float>(std::sin(step));
    lfo.cos_step = static_cast<float>(std::cos(step));
    return lfo;
}

std::uint64_t next_prime(std::uint64_t n) {
    if (n <= 2) return 2;
    for (;; ++n) {
        bool prime = n % 2 != 0;
        for (std::uint64_t d = 3; prime && d * d <= n; d += 2) prime = n % d != 0;
        if (prime) return n;
    }
}

HallReverb::HallReverb(float fs) {
    const std::size_t extra = ceil_count(mod_depth_s * static_cast<double>(fs)) + 4;
    for (std::size_t k = 0; k < 8; ++k) {
        lengths[k] = next_prime(scale_reverb_length(line_lengths[k], fs, hall_ref_fs));
        lines[k] = DelayLine(lengths[k] + extra);
        const float start = static_cast<float>(k) * 0.78539816f;  // k · π/4
        lfo[k] = make_quad_lfo(lfo_hz[k], fs, std::sin(start), std::cos(start));
    }
    for (std::size_t i = 0; i < 4; ++i) {
        diff_l[i] = make_diffuser(diff_lengths_l[i], hall_ref_fs, fs, diff_coeff);
        diff_r[i] = make_diffuser(diff_lengths_r[i], hall_ref_fs, fs, diff_coeff);
    }
    mod_depth = static_cast<float>(mod_depth_s) * fs;
}

StereoFrame hall_sample(HallReverb& hall, float x_left, float x_right) {
    float d_l = x_left;
    float d_r = x_right;
    d_l = diffuser_chain(hall.diff_l, d_l);
    d_r = diffuser_chain(hall.diff_r, d_r);

    // The eight lines in passes: the ring loads per line, then the
    // interpolation and damping lane by lane over all eight, which the
    // compiler vectorises (the same operations per value as one line at a
    // time).
    float frac[8];
    float taps[4][8];
    for (std::size_t k = 0; k < 8; ++k) {
        quad_lfo_advance(hall.lfo[k]);
        const float pos =
            hall.lfo[k].x * hall.mod_depth + static_cast<float>(hall.lengths[k]) - 1.0f;
        // The ring has room for the swing, so the read stays within it.
        const auto whole = static_cast<std::int64_t>(pos);
        frac[k] = pos - static_cast<float>(whole);
        float s[4];
        hall.lines[k].read4(static_cast<std::size_t>(whole), s);
        for (std::size_t j = 0; j < 4; ++j) taps[j][k] = s[j];
    }
    float read[8];
    for (std::size_t k = 0; k < 8; ++k) read[k] = cubic_weights_sum(frac[k], taps, k);
    float pole[8], bright[8], gain[8];
    for (std::size_t k = 0; k < 8; ++k) {
        pole[k] = hall.coeffs[k].pole;
        bright[k] = hall.coeffs[k].bright;
        gain[k] = hall.coeffs[k].gain;
    }
    float o[8];
    for (std::size_t k = 0; k < 8; ++k) {
        const float r = read[k];
        hall.damp_state[k] = flush_denormal((1.0f - pole[k]) * r + pole[k] * hall.damp_state[k]);
        o[k] = ((1.0f - bright[k]) * hall.damp_state[k] + bright[k] * r) * gain[k];
    }

    const float s01 = o[0] + o[1], s23 = o[2] + o[3], s45 = o[4] + o[5], s67 = o[6] + o[7];
    const float d01 = o[0] - o[1], d23 = o[2] - o[3], d45 = o[4] - o[5], d67 = o[6] - o[7];
    const float q0 = s01 + s23, q1 = d01 + d23, q2 = s01 - s23, q3 = d01 - d23;
    const float q4 = s45 + s67, q5 = d45 + d67, q6 = s45 - s67, q7 = d45 - d67;
    const float m[8] = {q0 + q4, q1 + q5, q2 + q6, q3 + q7, q0 - q4, q1 - q5, q2 - q6, q3 - q7};

    for (std::size_t k = 0; k < 4; ++k)
        hall.lines[k].write(flush_denormal(m[k] * inv_sqrt8 + 0.5f * d_l));
    for (std::size_t k = 4; k < 8; ++k)
        hall.lines[k].write(flush_denormal(m[k] * inv_sqrt8 + 0.5f * d_r));

    return {m[1] * inv_sqrt8 * hall.out_gain, m[2] * inv_sqrt8 * hall.out_gain};
}

void hall_coefficients(HallReverb& hall, double rt, double pole, double fs) {
    double g = 0.0;
    double b = 0.0;
    for (std::size_t k = 0; k < 8; ++k) {
        const double gain = std::pow(10.0, -3.0 * static_cast<double>(hall.lengths[k]) / (rt * fs));
        const double g2 = gain * gain;
        hall.coeffs[k] = {static_cast<float>(gain), static_cast<float>(g2 * g2),
                          static_cast<float>(pole)};
        g += hall.coeffs[k].gain;
        b += hall.coeffs[k].bright;
    }
    const double mean = loop_power_mean(g / 8.0, b / 8.0, pole, fs, false);
    hall.out_gain = static_cast<float>(hall_loudness / std::sqrt(mean));
}

void clear_hall_reverb(HallReverb& hall) {
    for (DelayLine& line : hall.lines) line.clear();
    for (auto* bank : {&hall.diff_l, &hall.diff_r}) {
        for (Diffuser& d : *bank) d.line.clear();
    }
    hall.damp_state.fill(0.0f);
}

}  // namespace tessel
