// The 32-tap odd-phase kernel of the distortion's 2x oversampling: twice the
// kernel is a half-sample interpolator (flat to 0.4 of the base rate, a zero at
// the base Nyquist), and the kernel with a centre tap of 0.5 on the other phase
// is the half-band low-pass at the doubled rate that decimates back down.
#pragma once

#include <array>
#include <cstddef>
#include <cstring>

namespace tessel {

inline constexpr std::size_t halfband_taps = 32;

namespace halfband_detail {

inline constexpr std::array<float, 16> coeffs{
    1.50301512e-05f, 7.86498713e-05f, 0.000227256271f, 0.000519638066f,
    0.00103571999f,  0.00187925063f,  0.00318124634f,  0.00510646543f,
    0.00786780473f,  0.0117592989f,   0.0172331557f,   0.0250899661f,
    0.0370070115f,   0.0573462546f,   0.102201447f,    0.316989154f,
};

constexpr std::array<float, halfband_taps> make_kernel() {
    std::array<float, halfband_taps> h{};
    for (std::size_t k = 0; k < 16; ++k) {
        h[k] = (k % 2 == 1) ? coeffs[k] : -coeffs[k];
        h[halfband_taps - 1 - k] = h[k];
    }
    return h;
}

inline constexpr std::array<float, halfband_taps> kernel = make_kernel();

}  // namespace halfband_detail

// h[k] = c_k for odd k, −c_k for even k (k < 16), mirrored for k ≥ 16. Σ h = 0.5.
[[nodiscard]] const std::array<float, halfband_taps>& halfband_kernel();

// The last 32 values of a signal, kept twice over so that they always lie
// contiguous in memory for the dot product.
struct HalfbandHistory {
    std::array<float, 2 * halfband_taps> values{};
    std::size_t index = 0;  // slot of the newest value

    void push(float x) {
        index = (index + 1) & (halfband_taps - 1);
        values[index] = x;
        values[index + halfband_taps] = x;
    }
    // The value pushed k pushes ago (k = 0 is the newest), k < 32.
    [[nodiscard]] float ago(std::size_t k) const { return values[index + halfband_taps - k]; }
    // Oldest first: window()[j] is ago(31 − j).
    [[nodiscard]] const float* window() const { return &values[index + 1]; }
};

// Σ h[k]·ago(k) over a history. The sum runs in eight fixed lanes so that it
// vectorises and still adds in the same order in every build. Inline, so that
// a caller compiled for AVX2 takes the eight lanes in one register.
[[nodiscard]] inline float halfband_dot(const HalfbandHistory& history) {
    // The kernel is symmetric, so it applies to the oldest-first window as is.
    const float* w = history.window();
    const auto& h = halfband_detail::kernel;
    std::array<float, 8> acc{};
    for (std::size_t j = 0; j < halfband_taps; j += 8) {
        for (std::size_t l = 0; l < 8; ++l) acc[l] += h[j + l] * w[j + l];
    }
    return ((acc[0] + acc[4]) + (acc[1] + acc[5])) + ((acc[2] + acc[6]) + (acc[3] + acc[7]));
}

// halfband_dot of two histories, each summed exactly as halfband_dot sums
// it; the two final sums share their shuffles.
struct HalfbandPair {
    float first, second;
};

[[nodiscard]] inline HalfbandPair halfband_dot_pair(const HalfbandHistory& x,
                                                    const HalfbandHistory& y) {
    using V8 = float __attribute__((vector_size(32)));
    using V4 = float __attribute__((vector_size(16)));
    const float* wx = x.window();
    const float* wy = y.window();
    V8 ax{};
    V8 ay{};
    for (std::size_t j = 0; j < halfband_taps; j += 8) {
        V8 h;
        V8 vx;
        V8 vy;
        std::memcpy(&h, &halfband_detail::kernel[j], sizeof h);
        std::memcpy(&vx, wx + j, sizeof vx);
        std::memcpy(&vy, wy + j, sizeof vy);
        ax += h * vx;
        ay += h * vy;
    }
    // Lane l of each: acc[l] + acc[l + 4]; then the pairs, then their sum.
    const V4 sx =
        __builtin_shufflevector(ax, ax, 0, 1, 2, 3) + __builtin_shufflevector(ax, ax, 4, 5, 6, 7);
    const V4 sy =
        __builtin_shufflevector(ay, ay, 0, 1, 2, 3) + __builtin_shufflevector(ay, ay, 4, 5, 6, 7);
    const V4 p =
        __builtin_shufflevector(sx, sy, 0, 2, 4, 6) + __builtin_shufflevector(sx, sy, 1, 3, 5, 7);
    const V4 q =
        __builtin_shufflevector(p, p, 0, 2, 0, 2) + __builtin_shufflevector(p, p, 1, 3, 1, 3);
    return {q[0], q[1]};
}

}  // namespace tessel
