// The Hall reverb design: four diffusing allpasses per input channel feed an
// eight-line feedback delay network of prime lengths, read with slowly
// modulated fractional delays, damped per line and mixed by an 8×8 Hadamard
// matrix. The Diffuser and the rotating-sine QuadLfo are shared with the Plate.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>

#include "effects/delay.h"
#include "effects/reverb_room.h"

namespace tessel {

// A Schroeder allpass with its own coefficient.
struct Diffuser {
    DelayLine line;
    std::uint64_t delay = 0;
    float coeff = 0.0f;
};

[[nodiscard]] Diffuser make_diffuser(double length, double ref_fs, float fs, float coeff);
inline float diffuser_step(Diffuser& d, float x) {
    const float b = d.line.read_within(d.delay);
    const float v = x + d.coeff * b;
    d.line.write(flush_denormal(v));
    return b - d.coeff * v;
}

// Four diffusers in series. Each ring is read before any is written (no
// ring is written before its own read), so the loads need not wait for the
// chain.
inline float diffuser_chain(std::array<Diffuser, 4>& chain, float x) {
    float b[4];
    for (std::size_t i = 0; i < 4; ++i) b[i] = chain[i].line.read_within(chain[i].delay);
    for (std::size_t i = 0; i < 4; ++i) {
        Diffuser& d = chain[i];
        const float v = x + d.coeff * b[i];
        d.line.write(flush_denormal(v));
        x = b[i] - d.coeff * v;
    }
    return x;
}

// A sine oscillator by rotation, renormalised every 4096 samples.
struct QuadLfo {
    float x = 0.0f;  // sine of the phase
    float y = 1.0f;  // cosine of the phase
    float sin_step = 0.0f;
    float cos_step = 1.0f;
    std::uint32_t renorm_count = 0;
};

[[nodiscard]] QuadLfo make_quad_lfo(double hz, float fs, float start_sin, float start_cos);
inline constexpr std::uint32_t quad_lfo_renorm_period = 4096;

inline void quad_lfo_advance(QuadLfo& lfo) {
    float x = lfo.x * lfo.cos_step + lfo.y * lfo.sin_step;
    float y = lfo.y * lfo.cos_step - lfo.x * lfo.sin_step;
    if (++lfo.renorm_count >= quad_lfo_renorm_period) {
        lfo.renorm_count = 0;
        const float norm = std::sqrt(x * x + y * y);
        if (norm > 0.0f) {
            x /= norm;
            y /= norm;
        }
    }
    lfo.x = x;
    lfo.y = y;
}

// Smallest prime ≥ n (trial division), n ≥ 2.
[[nodiscard]] std::uint64_t next_prime(std::uint64_t n);

struct HallReverb {
    std::array<DelayLine, 8> lines;
    std::array<Diffuser, 4> diff_l;
    std::array<Diffuser, 4> diff_r;
    std::array<std::uint64_t, 8> lengths{};
    std::array<float, 8> damp_state{};
    std::array<LoopCoeffs, 8> coeffs{};
    std::array<QuadLfo, 8> lfo{};
    float mod_depth = 0.0f;
    float out_gain = 0.0f;

    HallReverb() = default;
    explicit HallReverb(float fs);
};

// One sample; the input is already pre-delayed and weighted. The channels stay
// apart at the input.
StereoFrame hall_sample(HallReverb& hall, float x_left, float x_right);

void hall_coefficients(HallReverb& hall, double rt, double pole, double fs);

void clear_hall_reverb(HallReverb& hall);

}  // namespace tessel
