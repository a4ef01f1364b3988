// The Hall reverb design: four diffusing allpasses per input channel feed an
// eight-line feedback delay network of prime lengths, read with slowly
// modulated fractional delays, damped per line and mixed by an 8×8 Hadamard
// matrix. The Diffuser and the rotating-sine QuadLfo are shared with the Plate.
// The Hall steps its eight lines, oscillators and diffusers lane by lane.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "effects/delay.h"
#include "effects/reverb_room.h"
#include "synthesis/simd_path.h"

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

// Eight rings of samples written in step, stored interleaved: slot n holds
// the eight samples of one write side by side, so one store writes all eight
// and each ring's read is one lane of an older slot. The slot count is a
// power of two and the owner's write count, under the mask, is the index, so
// no ring keeps an index of its own. Slot s is stored guard places on; the
// guard places in front repeat the last slots (write mirrors them), so reads
// of consecutive older slots from one index run on without wrapping.
struct RingBank8 {
    struct alignas(32) Slot {
        float lane[8];
    };
    std::vector<Slot> slots;
    std::uint32_t mask = 0;  // slot count − 1
    std::uint32_t guard = 0;

    RingBank8() : RingBank8(1, 0) {}
    // At least length slots (length ≥ 1), and guard ≤ that count.
    RingBank8(std::size_t length, std::uint32_t guard);

    // The storage, slot 0 at guard · 8.
    [[nodiscard]] float* data() { return slots.front().lane; }
    [[nodiscard]] const float* data() const { return slots.front().lane; }
    void clear();
};

// The Hall's eight oscillators side by side, lane k oscillator k. They all
// advance every sample, so one count serves for the renormalisation.
struct HallLfoBank {
    std::array<float, 8> x{};  // sine of the phase
    std::array<float, 8> y{};  // cosine of the phase
    std::array<float, 8> sin_step{};
    std::array<float, 8> cos_step{};
    std::uint32_t renorm_count = 0;
};

// The per-line loop coefficients lane by lane, with the one-minus terms the
// sample step would otherwise work out every sample (the same float
// operations, so the same values).
struct HallLoopLanes {
    std::array<float, 8> gain{};
    std::array<float, 8> bright{};
    std::array<float, 8> rest_bright{};  // 1 − bright
    std::array<float, 8> pole{};
    std::array<float, 8> rest_pole{};  // 1 − pole
};

struct HallReverb {
    // Lane k is line k.
    RingBank8 lines;
    // Lanes 2i and 2i + 1 are the left and right diffusers i (the L values
    // 210, 159, 562, 410 on the left, 233, 173, 541, 389 on the right).
    RingBank8 diffusers;
    std::array<std::uint32_t, 8> diffuser_delay{};  // in the diffusers' lane order
    float diffuser_coeff = 0.0f;
    // Writes since built or cleared (modulo 2^32): the rings' common index.
    std::uint32_t written = 0;
    std::array<std::uint64_t, 8> lengths{};
    std::array<float, 8> length_f{};  // lengths as floats
    // Samples each line holds beyond its length (the modulation's swing and
    // the cubic read).
    std::uint64_t line_room = 0;
    std::array<float, 8> damp_state{};
    std::array<LoopCoeffs, 8> coeffs{};
    HallLoopLanes loop{};
    HallLfoBank lfo{};
    float mod_depth = 0.0f;
    float out_gain = 0.0f;
    // The most steps a run may take in one stretch (see hall_step::stretch):
    // fewer than any read reaches back, at most 64; 0 where lines are too
    // short for any.
    std::uint32_t run_stretch = 0;
    bool avx2 = false;  // step with the AVX2 form (same bits)

    HallReverb() = default;
    explicit HallReverb(float fs);

    // Built with the best path the processor has; Avx2 where unavailable is Plain.
    void set_simd_path(SimdPath path);
};

// One sample; the input is already pre-delayed and weighted. The channels stay
// apart at the input.
StereoFrame hall_sample_plain(HallReverb& hall, float x_left, float x_right);
#if defined(__x86_64__)
StereoFrame hall_sample_avx2(HallReverb& hall, float x_left, float x_right);
#endif
inline StereoFrame hall_sample(HallReverb& hall, float x_left, float x_right) {
#if defined(__x86_64__)
    if (hall.avx2) return hall_sample_avx2(hall, x_left, x_right);
#endif
    return hall_sample_plain(hall, x_left, x_right);
}

void hall_coefficients(HallReverb& hall, double rt, double pole, double fs);

void clear_hall_reverb(HallReverb& hall);

}  // namespace tessel
