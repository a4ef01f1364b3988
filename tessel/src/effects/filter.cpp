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
