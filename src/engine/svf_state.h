// The state of a trapezoidal state-variable filter as both organ voices keep
// it: two integrator states and the tangent cached with the frequency and
// sample rate it was computed for. Each voice runs its own filter equations
// on it; this holds what they share.
#pragma once

#include <cmath>
#include <limits>
#include <numbers>

namespace ravelino {

struct SvfState {
    float s1 = 0.0f;
    float s2 = 0.0f;
    float frequency = std::numeric_limits<float>::quiet_NaN();    // of the cached tangent
    float sample_rate = std::numeric_limits<float>::quiet_NaN();  // of the cached tangent
    float g = 0.0f;
};

// States 0, caches unset, tangent 0.
inline void clear_svf(SvfState& svf) {
    svf = SvfState{};
}

// tan(pi f / fs), recomputed only when f or fs differ from the cached pair.
[[nodiscard]] inline float svf_tangent(SvfState& svf, float f, float fs) {
    if (!(f == svf.frequency) || !(fs == svf.sample_rate)) {
        svf.frequency = f;
        svf.sample_rate = fs;
        svf.g = std::tan(std::numbers::pi_v<float> * f / fs);
    }
    return svf.g;
}

// A state that went non-finite restarts from silence.
inline void restart_if_not_finite(SvfState& svf) {
    if (!std::isfinite(svf.s1) || !std::isfinite(svf.s2)) {
        svf.s1 = 0.0f;
        svf.s2 = 0.0f;
    }
}

// Both states to exact 0 once both are below the threshold.
inline void flush_svf(SvfState& svf, float threshold) {
    if (std::fabs(svf.s1) < threshold && std::fabs(svf.s2) < threshold) {
        svf.s1 = 0.0f;
        svf.s2 = 0.0f;
    }
}

}  // namespace ravelino
