// The filter effect: a trapezoidal (topology-preserving) state-variable filter
// per channel with low-pass, high-pass, band-pass and notch outputs, followed by
// a dry/wet mix. The same filter core serves the distortion's Butterworth
// sections and the rotary speaker's band splits.
#pragma once

#include <array>
#include <cstdint>
#include <limits>

#include "effects/delay.h"
#include "params/fx_settings.h"

namespace tessel {

// One channel. The coefficient is cached with the clamped cutoff and rate it
// came from, so tan runs only when either changes.
struct FxFilter {
    float ic1eq = 0.0f;
    float ic2eq = 0.0f;
    float cached_cutoff = std::numeric_limits<float>::quiet_NaN();
    float cached_rate = std::numeric_limits<float>::quiet_NaN();
    float g = 0.0f;
    FilterMode mode = FilterMode::Lowpass;
    // The tick's gains for (g, cached_k), kept so a steady filter does not divide.
    float cached_k = std::numeric_limits<float>::quiet_NaN();
    float a1 = 0.0f;
    float a2 = 0.0f;
    float a3 = 0.0f;

    // Integrator states to 0; mode and coefficient cache stay.
    void reset() {
        ic1eq = 0.0f;
        ic2eq = 0.0f;
    }
};

struct SvfOutputs {
    float low;
    float band;
    float high;
};

// One tick with damping k at a cutoff the caller has already clamped, rate
// above 0. Non-finite states count as 0 for this tick.
[[nodiscard]] SvfOutputs svf_tick(FxFilter& filter, float x, float cutoff, float rate, float k);

// One sample of one channel in the filter's mode: cutoff clamped to
// 20..0.45·fs (NaN → 20), resonance 0..0.99 (NaN → 0).
[[nodiscard]] float svf_step(FxFilter& filter, float x, float cutoff, float resonance, float fs);

// The chain's filter slot: both channels in the mode of the settings, mixed.
class StereoFilter {
  public:
    explicit StereoFilter(float fs) : fs_(fs) {}

    void reset() {
        channels_[0].reset();
        channels_[1].reset();
    }

    [[nodiscard]] StereoFrame process(StereoFrame in, const FxSettings& settings);

    [[nodiscard]] const FxFilter& channel(std::size_t i) const { return channels_[i & 1]; }

  private:
    std::array<FxFilter, 2> channels_{};
    float fs_;
};

}  // namespace tessel
