#include "effects/halfband.h"

namespace tessel {

namespace {

constexpr std::array<float, 16> kHalfbandCoeffs{
    1.50301512e-05f, 7.86498713e-05f, 0.000227256271f, 0.000519638066f,
    0.00103571999f,  0.00187925063f,  0.00318124634f,  0.00510646543f,
    0.00786780473f,  0.0117592989f,   0.0172331557f,   0.0250899661f,
    0.0370070115f,   0.0573462546f,   0.102201447f,    0.316989154f,
};

constexpr std::array<float, halfband_taps> make_kernel() {
    std::array<float, halfband_taps> h{};
    for (std::size_t k = 0; k < 16; ++k) {
        h[k] = (k % 2 == 1) ? kHalfbandCoeffs[k] : -kHalfbandCoeffs[k];
        h[halfband_taps - 1 - k] = h[k];
    }
    return h;
}

constexpr std::array<float, halfband_taps> kKernel = make_kernel();

}  // namespace

const std::array<float, halfband_taps>& halfband_kernel() {
    return kKernel;
}

float halfband_dot(const HalfbandHistory& history) {
    // The kernel is symmetric, so it applies to the oldest-first window as is.
    const float* w = history.window();
    std::array<float, 8> acc{};
    for (std::size_t j = 0; j < halfband_taps; j += 8) {
        for (std::size_t l = 0; l < 8; ++l) acc[l] += kKernel[j + l] * w[j + l];
    }
    return ((acc[0] + acc[4]) + (acc[1] + acc[5])) + ((acc[2] + acc[6]) + (acc[3] + acc[7]));
}

}  // namespace tessel
