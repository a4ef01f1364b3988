#include "effects/filter.h"

#include <cmath>
#include <limits>
#include <numbers>

#include "effects/fx_lanes.h"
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

// The controls are the same for every sample of the run, so the designs are
// brought up to date once; each lane then takes svf_tick's steps for its
// channel, the clear of non-finite states included.
void StereoFilter::process_run(const float* in_left, const float* in_right, float* out_left,
                                 float* out_right, std::size_t n, const FxSettings& s) {
    if (n == 0) return;
    channels_[0].mode = s.fxfilter_mode;
    channels_[1].mode = s.fxfilter_mode;
    const SvfControls c = svf_controls(s.fxfilter_cutoff, s.fxfilter_res, fs_);
    namespace ln = lanes;
    ln::Lanes ic1 = ln::pair(channels_[0].ic1eq, channels_[1].ic1eq);
    ln::Lanes ic2 = ln::pair(channels_[0].ic2eq, channels_[1].ic2eq);
    for (FxFilter& f : channels_) {
        if (c.cutoff != f.cached_cutoff || c.rate != f.cached_rate || c.k != f.cached_k)
            svf_design(f, c.cutoff, c.rate, c.k);
    }
    const ln::Lanes a1 = ln::pair(channels_[0].a1, channels_[1].a1);
    const ln::Lanes a2 = ln::pair(channels_[0].a2, channels_[1].a2);
    const ln::Lanes a3 = ln::pair(channels_[0].a3, channels_[1].a3);
    const ln::Lanes k = ln::all(c.k);
    const ln::Lanes mix = ln::all(s.fxfilter_mix);
    const FilterMode mode = s.fxfilter_mode;
    for (std::size_t i = 0; i < n; ++i) {
        const ln::Mask finite = ln::finite(ic1) & ln::finite(ic2);
        ic1 = ln::select(finite, ic1, ln::all(0.0f));
        ic2 = ln::select(finite, ic2, ln::all(0.0f));
        const ln::Lanes x = ln::pair(in_left[i], in_right[i]);
        const ln::Lanes d = x - ic2;
        const ln::Lanes band = a1 * ic1 + a2 * d;
        const ln::Lanes low = ic2 + a2 * ic1 + a3 * d;
        ic1 = ln::all(2.0f) * band - ic1;
        ic2 = ln::all(2.0f) * low - ic2;
        const ln::Lanes high = x - k * band - low;
        ln::Lanes y;
        switch (mode) {
            case FilterMode::Highpass:
                y = high;
                break;
            case FilterMode::Bandpass:
                y = band;
                break;
            case FilterMode::Notch:
                y = low + high;
                break;
            default:
                y = low;
                break;
        }
        const ln::Lanes out = x + mix * (y - x);
        out_left[i] = out[0];
        out_right[i] = out[1];
    }
    channels_[0].ic1eq = ic1[0];
    channels_[1].ic1eq = ic1[1];
    channels_[0].ic2eq = ic2[0];
    channels_[1].ic2eq = ic2[1];
}

}  // namespace tessel
