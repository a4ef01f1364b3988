#include "effects/filter.h"

#include <cmath>
#include <limits>
#include <numbers>

#include "effects/fx_math.h"

namespace tessel {

void svf_design(FxFilter& f, float cutoff, float rate, float k) {
    if (cutoff != f.cached_cutoff || rate != f.cached_rate) {
        f.cached_cutoff = cutoff;
        f.cached_rate = rate;
        f.g = std::tan(std::numbers::pi_v<float> * cutoff / rate);
    }
    const float g = f.g;
    f.cached_k = k;
    f.a1 = 1.0f / (1.0f + g * (g + k));
    f.a2 = g * f.a1;
    f.a3 = g * f.a2;
}

namespace {

float mode_output(FilterMode mode, const SvfOutputs& out) {
    switch (mode) {
        case FilterMode::Highpass:
            return out.high;
        case FilterMode::Bandpass:
            return out.band;
        case FilterMode::Notch:
            return out.low + out.high;
        default:
            return out.low;
    }
}

struct SvfControls {
    float rate;
    float cutoff;
    float k;
};

// Rate floored at 1 Hz, cutoff clamped to 20..0.45·rate (NaN → 20), damping
// from the resonance held to 0..0.99 (NaN → 0).
SvfControls svf_controls(float cutoff, float resonance, float fs) {
    const float rate = fx::at_least(fs, 1.0f);
    return {rate, fx::at_most(fx::at_least(cutoff, 20.0f), 0.45f * rate),
            2.0f * (1.0f - fx::clamp_low(resonance, 0.0f, 0.99f))};
}

}  // namespace

float svf_step(FxFilter& filter, float x, float cutoff, float resonance, float fs) {
    const SvfControls c = svf_controls(cutoff, resonance, fs);
    return mode_output(filter.mode, svf_tick(filter, x, c.cutoff, c.rate, c.k));
}

// The trapezoidal filter is the bilinear image of the analogue one with its
// cutoff prewarped, so its magnitude is the analogue magnitude at the warped
// frequency ratio tan(pi f / fs) / g.
float svf_response(FilterMode mode, float cutoff, float resonance, float freq_hz, float fs) {
    const SvfControls c = svf_controls(cutoff, resonance, fs);
    const double g = std::tan(std::numbers::pi * static_cast<double>(c.cutoff) / c.rate);
    const double a = std::tan(std::numbers::pi * static_cast<double>(freq_hz) / c.rate) / g;
    const double band = static_cast<double>(c.k) * a;  // |s| k for s = j a
    const double rest = 1.0 - a * a;
    const double den = std::sqrt(band * band + rest * rest);
    if (!(den >= 1e-12)) return 0.0f;
    switch (mode) {
        case FilterMode::Highpass:
            return static_cast<float>(a * a / den);
        case FilterMode::Bandpass:
            return static_cast<float>(a / den);
        case FilterMode::Notch:
            return static_cast<float>(std::fabs(rest) / den);
        default:
            return static_cast<float>(1.0 / den);
    }
}

// Both channels take the same controls, so they are worked out once; each
// channel's step is then exactly its svf_step.
StereoFrame StereoFilter::process(StereoFrame in, const FxSettings& s) {
    channels_[0].mode = s.fxfilter_mode;
    channels_[1].mode = s.fxfilter_mode;
    const SvfControls c = svf_controls(s.fxfilter_cutoff, s.fxfilter_res, fs_);
    const SvfOutputs l = svf_tick(channels_[0], in.left, c.cutoff, c.rate, c.k);
    const SvfOutputs r = svf_tick(channels_[1], in.right, c.cutoff, c.rate, c.k);
    const float yl = mode_output(s.fxfilter_mode, l);
    const float yr = mode_output(s.fxfilter_mode, r);
    return {in.left + s.fxfilter_mix * (yl - in.left), in.right + s.fxfilter_mix * (yr - in.right)};
}

}  // namespace tessel
