// The 32-tap odd-phase kernel of the distortion's 2x oversampling: twice the
// kernel is a half-sample interpolator (flat to 0.4 of the base rate, a zero at
// the base Nyquist), and the kernel with a centre tap of 0.5 on the other phase
// is the half-band low-pass at the doubled rate that decimates back down.
#pragma once

#include <array>
#include <cstddef>

namespace tessel {

inline constexpr std::size_t HALFBAND_TAPS = 32;

// h[k] = c_k for odd k, −c_k for even k (k < 16), mirrored for k ≥ 16. Σ h = 0.5.
[[nodiscard]] const std::array<float, HALFBAND_TAPS>& halfband_kernel();

// Σ h[k]·ring[(newest − k) mod 32]: the kernel over a 32-entry history whose
// newest value sits at `newest`.
[[nodiscard]] float halfband_dot(const std::array<float, HALFBAND_TAPS>& ring, std::size_t newest);

}  // namespace tessel
