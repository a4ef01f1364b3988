// Test signals and measurements shared by the effect tests.
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>
#include <span>
#include <vector>

namespace tessel::testing {

// Makes repeatable noise and sine samples one at a time, and reduces a buffer to its RMS or peak,
// which db() can turn into decibels.
inline constexpr float FS = 48000.0f;

// Deterministic white noise in −1..1.
class Noise {
  public:
    explicit Noise(std::uint32_t seed = 0x12345678u) : state_(seed) {}
    float next() {
        state_ = state_ * 1664525u + 1013904223u;
        // The shift leaves 24 bits, which a float holds exactly, so results run from −1 to just
        // below 1.
        return static_cast<float>(state_ >> 8) / 8388608.0f - 1.0f;
    }

  private:
    std::uint32_t state_;
};

inline float sine(float freq, float fs, std::size_t n, float amp = 1.0f) {
    // The phase comes from n in double, so no rounding error builds up between samples.
    return amp * static_cast<float>(
                     std::sin(2.0 * std::numbers::pi * freq * static_cast<double>(n) / fs));
}

inline double rms(std::span<const float> x) {
    double acc = 0.0;
    for (float v : x) acc += static_cast<double>(v) * v;
    // An empty span gives 0 instead of 0/0.
    return x.empty() ? 0.0 : std::sqrt(acc / static_cast<double>(x.size()));
}

inline double peak(std::span<const float> x) {
    double p = 0.0;
    for (float v : x) p = std::fmax(p, std::fabs(static_cast<double>(v)));
    return p;
}

// Takes an amplitude ratio: 10 gives 20 dB, 0 gives minus infinity.
inline double db(double ratio) {
    return 20.0 * std::log10(ratio);
}

}  // namespace tessel::testing
