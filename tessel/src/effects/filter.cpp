#include "effects/filter.h"

#include <cmath>
#include <limits>
#include <numbers>

#include "effects/fx_math.h"

namespace tessel {

SvfOutputs svf_tick(FxFilter& f, float x, float cutoff, float rate, float k) {
    if (!std::isfinite(f.ic1eq) || !std::isfinite(f.ic2eq)) {
        f.ic1eq = 0.0f;
        f.ic2eq = 0.0f;
    }
    // A NaN cache never compares equal, so the first tick always designs.
    if (cutoff != f.cached_cutoff || rate != f.cached_rate) {
        f.cached_cutoff = cutoff;
        f.cached_rate = rate;
        f.g = std::tan(std::numbers::pi_v<float> * cutoff / rate);
        f.cached_k = std::numeric_limits<float>::quiet_NaN();
    }
    if (k != f.cached_k) {
        const float g = f.g;
        f.cached_k = k;
        f.a1 = 1.0f / (1.0f + g * (g + k));
        f.a2 = g * f.a1;
        f.a3 = g * f.a2;
    }
    const float d = x - f.ic2eq;
    const float band = f.a1 * f.ic1eq + f.a2 * d;
    const float low = f.ic2eq + f.a2 * f.ic1eq + f.a3 * d;
    f.ic1eq = 2.0f * band - f.ic1eq;
    f.ic2eq = 2.0f * low - f.ic2eq;
    return {low, band, x - k * band - low};
}

float svf_step(FxFilter& filter, float x, float cutoff, float resonance, float fs) {
    const float rate = fx::at_least(fs, 1.0f);
    const float f = fx::at_most(fx::at_least(cutoff, 20.0f), 0.45f * rate);
    const float k = 2.0f * (1.0f - fx::clamp_low(resonance, 0.0f, 0.99f));
    const SvfOutputs out = svf_tick(filter, x, f, rate, k);
    switch (filter.mode) {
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

StereoFrame StereoFilter::process(StereoFrame in, const FxSettings& s) {
    channels_[0].mode = s.fxfilter_mode;
    channels_[1].mode = s.fxfilter_mode;
    const float yl = svf_step(channels_[0], in.left, s.fxfilter_cutoff, s.fxfilter_res, fs_);
    const float yr = svf_step(channels_[1], in.right, s.fxfilter_cutoff, s.fxfilter_res, fs_);
    return {in.left + s.fxfilter_mix * (yl - in.left), in.right + s.fxfilter_mix * (yr - in.right)};
}

}  // namespace tessel
