// The 32-tap odd-phase kernel of the distortion's 2x oversampling: twice the
// kernel is a half-sample interpolator (flat to 0.4 of the base rate, a zero at
// the base Nyquist), and the kernel with a centre tap of 0.5 on the other phase
// is the half-band low-pass at the doubled rate that decimates back down.
#pragma once

#include <array>
#include <cstddef>

namespace tessel {

inline constexpr std::size_t halfband_taps = 32;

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
// vectorises and still adds in the same order in every build.
[[nodiscard]] float halfband_dot(const HalfbandHistory& history);

}  // namespace tessel
