/*
 * Builds the Hall's state for a sample rate, turns a decay time into loop coefficients, and holds
 * the plain and AVX2 entry points of the sample step. The constructor scales the reference
 * lengths, sizes the ring banks and picks a form, but leaves the loop gains and out_gain at zero,
 * so the output stays silent until hall_coefficients has run. That function reads the lengths the
 * constructor stored, so it comes second.
 */
#include "effects/reverb_hall.h"

#include <algorithm>
#include <cmath>

// The step's helpers pass 32-byte vectors but are all inlined, so the calling
// convention of such vectors without AVX never applies.
#pragma GCC diagnostic ignored "-Wpsabi"
#include "effects/reverb_hall_step.h"

namespace tessel {

namespace {

// Diffuser and line lengths below are in samples at this rate: 1201 is about 27 ms, 2399 about 54
// ms.
constexpr double hall_ref_fs = 44100.0;
constexpr std::array<double, 4> diff_lengths_l{210, 159, 562, 410};
constexpr std::array<double, 4> diff_lengths_r{233, 173, 541, 389};
constexpr float diff_coeff = 0.6f;
constexpr std::array<double, 8> line_lengths{1201, 1361, 1559, 1693, 1873, 2027, 2251, 2399};
constexpr std::array<double, 8> lfo_hz{0.31, 0.37, 0.43, 0.53, 0.59, 0.67, 0.71, 0.79};
constexpr double mod_depth_s = 0.00025;
constexpr double hall_loudness = 1.95;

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
    // For slow oscillators this rounds to 1.0f (0.31 Hz at 44.1 kHz turns 4.4e-5 rad a sample), so
    // rotation alone does not hold the length at 1; the periodic renormalisation does.
    lfo.cos_step = static_cast<float>(std::cos(step));
    return lfo;
}

std::uint64_t next_prime(std::uint64_t n) {
    if (n <= 2) return 2;
    for (;; ++n) {
        bool prime = n % 2 != 0;
        // The bound includes d * d == n for squares of primes: 25 is rejected only because 5 is
        // tried.
        for (std::uint64_t d = 3; prime && d * d <= n; d += 2) prime = n % d != 0;
        if (prime) return n;
    }
}

RingBank8::RingBank8(std::size_t length, std::uint32_t guard_slots) {
    // Asking for 2415 slots and 3 guards gives n = 4096, a mask of 4095 and 4099 stored slots.
    std::size_t n = 1;
    while (n < length || n < guard_slots) n *= 2;
    slots.assign(n + guard_slots, Slot{});
    mask = static_cast<std::uint32_t>(n - 1);
    guard = guard_slots;
}

void RingBank8::clear() {
    std::fill(slots.begin(), slots.end(), Slot{});
}

HallReverb::HallReverb(float fs) {
    line_room = ceil_count(mod_depth_s * static_cast<double>(fs)) + 4;
    for (std::size_t k = 0; k < 8; ++k) {
        lengths[k] = next_prime(scale_reverb_length(line_lengths[k], fs, hall_ref_fs));
        length_f[k] = static_cast<float>(lengths[k]);
        const float start = static_cast<float>(k) * 0.78539816f;  // k · π/4
        const QuadLfo one = make_quad_lfo(lfo_hz[k], fs, std::sin(start), std::cos(start));
        lfo.x[k] = one.x;
        lfo.y[k] = one.y;
        lfo.sin_step[k] = one.sin_step;
        lfo.cos_step[k] = one.cos_step;
    }
    // The step offsets slots by line_guard itself, not by the bank's guard field, so the bank must
    // be built with that same value.
    lines = RingBank8(*std::max_element(lengths.begin(), lengths.end()) + line_room,
                      hall_step::line_guard);
    std::uint64_t longest_diffuser = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        diffuser_delay[2 * i] =
            static_cast<std::uint32_t>(scale_reverb_length(diff_lengths_l[i], fs, hall_ref_fs));
        diffuser_delay[2 * i + 1] =
            static_cast<std::uint32_t>(scale_reverb_length(diff_lengths_r[i], fs, hall_ref_fs));
        longest_diffuser = std::max<std::uint64_t>(
            {longest_diffuser, diffuser_delay[2 * i], diffuser_delay[2 * i + 1]});
    }
    diffusers = RingBank8(longest_diffuser + 4, 0);
    diffuser_coeff = diff_coeff;
    mod_depth = static_cast<float>(mod_depth_s) * fs;
    // A line's read lies at least its length less the swing and a sample
    // back; line_room is more than that swing and sample.
    std::uint64_t reach = *std::min_element(lengths.begin(), lengths.end());
    // Unsigned, so a line shorter than its room gives 0 instead of wrapping. With lengths 1201 and
    // 159 and a room of 16, reach goes 1185, 159, then 64, the size of the stretch's buffer.
    reach = reach > line_room ? reach - line_room : 0;
    for (const std::uint32_t delay : diffuser_delay) reach = std::min<std::uint64_t>(reach, delay);
    run_stretch = static_cast<std::uint32_t>(std::min<std::uint64_t>(reach, 64));
    set_simd_path(best_simd_path());
}

void HallReverb::set_simd_path(SimdPath path) {
    avx2 = path == SimdPath::Avx2 && simd_path_available(SimdPath::Avx2);
}

void hall_step::renormalise(HallLfoBank& lfo) {
    for (std::size_t k = 0; k < 8; ++k) {
        const float x = lfo.x[k];
        const float y = lfo.y[k];
        const float norm = std::sqrt(x * x + y * y);
        // Leaves a zero vector alone, as dividing by its length would give NaN.
        if (norm > 0.0f) {
            lfo.x[k] = x / norm;
            lfo.y[k] = y / norm;
        }
    }
}

StereoFrame hall_sample_plain(HallReverb& hall, float x_left, float x_right) {
    return hall_step::body_plain(hall, x_left, x_right);
}

#if defined(__x86_64__)
[[gnu::target("avx2")]] StereoFrame hall_sample_avx2(HallReverb& hall, float x_left,
                                                     float x_right) {
    return hall_step::body_avx2(hall, x_left, x_right);
}
#endif

void hall_coefficients(HallReverb& hall, double rt, double pole, double fs) {
    double g = 0.0;
    double b = 0.0;
    for (std::size_t k = 0; k < 8; ++k) {
        // A loss of 60 dB over rt seconds, shared out by line length: 1201 samples at rt = 2 and
        // 44.1 kHz give about 0.910. Both rt and fs must be positive.
        const double gain = std::pow(10.0, -3.0 * static_cast<double>(hall.lengths[k]) / (rt * fs));
        const double g2 = gain * gain;
        // The fourth power of the gain (0.910 gives about 0.686) is the share of the read that
        // bypasses the damping filter.
        hall.coeffs[k] = {static_cast<float>(gain), static_cast<float>(g2 * g2),
                          static_cast<float>(pole)};
        g += hall.coeffs[k].gain;
        b += hall.coeffs[k].bright;
        const LoopCoeffs& c = hall.coeffs[k];
        hall.loop.gain[k] = c.gain;
        hall.loop.bright[k] = c.bright;
        hall.loop.rest_bright[k] = 1.0f - c.bright;
        hall.loop.pole[k] = c.pole;
        hall.loop.rest_pole[k] = 1.0f - c.pole;
    }
    const double mean = loop_power_mean(g / 8.0, b / 8.0, pole, fs, false);
    hall.out_gain = static_cast<float>(hall_loudness / std::sqrt(mean));
}

// Zeroing the shared write count is sound only because both banks are emptied with it. Oscillator
// phases and coefficients carry on.
void clear_hall_reverb(HallReverb& hall) {
    hall.lines.clear();
    hall.diffusers.clear();
    hall.written = 0;
    hall.damp_state.fill(0.0f);
}

}  // namespace tessel
