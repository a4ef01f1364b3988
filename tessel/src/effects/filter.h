// The filter effect: a trapezoidal (topology-preserving) state-variable filter
// per channel with low-pass, high-pass, band-pass and notch outputs, followed by
// a dry/wet mix. The same filter core serves the distortion's Butterworth
// sections and the rotary speaker's band splits.
#pragma once

#include <array>
#include <cmath>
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

// Brings the filter's cached coefficient and gains up to (cutoff, rate, k); tan
// runs only when cutoff or rate changed.
void svf_design(FxFilter& filter, float cutoff, float rate, float k);

// One tick with damping k at a cutoff the caller has already clamped, rate
// above 0. Non-finite states count as 0 for this tick. Inline: it runs up to
// six times per sample inside other effects.
inline SvfOutputs svf_tick(FxFilter& f, float x, float cutoff, float rate, float k) {
    if (!std::isfinite(f.ic1eq) || !std::isfinite(f.ic2eq)) {
        f.ic1eq = 0.0f;
        f.ic2eq = 0.0f;
    }
    // A NaN cache never compares equal, so the first tick always designs.
    if (cutoff != f.cached_cutoff || rate != f.cached_rate || k != f.cached_k)
        svf_design(f, cutoff, rate, k);
    const float d = x - f.ic2eq;
    const float band = f.a1 * f.ic1eq + f.a2 * d;
    const float low = f.ic2eq + f.a2 * f.ic1eq + f.a3 * d;
    f.ic1eq = 2.0f * band - f.ic1eq;
    f.ic2eq = 2.0f * low - f.ic2eq;
    return {low, band, x - k * band - low};
}

// svf_tick, then both states to 0 once both are below 1e-24 in magnitude, so
// a section fed silence settles on exact zeros.
inline SvfOutputs svf_tick_settling(FxFilter& f, float x, float cutoff, float rate, float k) {
    const SvfOutputs out = svf_tick(f, x, cutoff, rate, k);
    if (std::fabs(f.ic1eq) < 1e-24f && std::fabs(f.ic2eq) < 1e-24f) f.reset();
    return out;
}

// One sample of one channel in the filter's mode: cutoff clamped to
// 20..0.45·fs (NaN → 20), resonance 0..0.99 (NaN → 0).
[[nodiscard]] float svf_step(FxFilter& filter, float x, float cutoff, float resonance, float fs);

// The linear magnitude at freq_hz of svf_step's filter in a mode, with cutoff
// and resonance clamped as svf_step clamps them, at rate fs. Pure; for
// displays of the filter (callers pass 48000 Hz).
[[nodiscard]] float svf_response(FilterMode mode, float cutoff, float resonance, float freq_hz,
                                 float fs);

// The chain's filter slot: both channels in the mode of the settings, mixed.
class StereoFilter {
  public:
    explicit StereoFilter(float fs) : fs_(fs) {}

    void reset() {
        channels_[0].reset();
        channels_[1].reset();
    }

    [[nodiscard]] StereoFrame process(StereoFrame in, const FxSettings& settings);
    // n samples with the same settings: what process gives sample after sample,
    // both channels side by side.
    void process_run(const float* in_left, const float* in_right, float* out_left,
                       float* out_right, std::size_t n, const FxSettings& settings);

    [[nodiscard]] const FxFilter& channel(std::size_t i) const { return channels_[i & 1]; }

  private:
    std::array<FxFilter, 2> channels_{};
    float fs_;
};

}  // namespace tessel
