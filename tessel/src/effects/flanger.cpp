/*
 * Crossfades each input sample with a copy read from a short delay line whose delay is swept by an
 * LFO, and feeds that copy back into the line. For every sample the phase advances, the LFO values
 * become two delays, both lines are read, the reads are optionally damped, and input plus feedback
 * is written. process handles one sample and process_run a block. Both work on the same phase,
 * lines, damping states and cached values, so calls to them can alternate, and a change to the
 * arithmetic of one has to be made in the other.
 */
#include "effects/flanger.h"

#include <algorithm>
#include <cmath>

#include "effects/fx_math.h"
#include "effects/lfo.h"

namespace tessel {

namespace {

// Damping at or above this many Hz is bypassed; a NaN setting fails the less-than test and
// bypasses it too.
constexpr float kDampOff = 20000.0f;
constexpr float kWriteLimit = 32.0f;
constexpr double kLineSeconds = 0.03;

}  // namespace

// At 48000 Hz each line is asked for 0.03 · 48000 + 4 = 1444 samples. The right line copies the
// left's size, so line_l_ must stay declared first. A non-finite or non-positive rate makes fs_
// the same 8000 Hz fallback the sizing uses, which keeps the later divisions by fs_ valid.
Flanger::Flanger(float fs)
    : line_l_(static_cast<std::size_t>(kLineSeconds * fx::sizing_rate(fs)) + 4),
      line_r_(line_l_.size()),
      fs_(std::isfinite(fs) && fs > 0.0f ? fs : static_cast<float>(fx::sizing_rate(fs))) {}

void Flanger::reset() {
    line_l_.clear();
    line_r_.clear();
    lfo_phase_ = 0.0;
    damp_state_l_ = 0.0f;
    damp_state_r_ = 0.0f;
    damp_cached_hz_ = kDampOff;
    // fs_ is above 0, so this key cannot match and the next damped sample recomputes the
    // coefficient.
    damp_cached_fs_ = 0.0f;
}

StereoFrame Flanger::process(StereoFrame in, const FxSettings& s) {
    const double fs = fs_;
    const double increment =
        increment_.get(s.flanger_rate, [fs](float rate) { return static_cast<double>(rate) / fs; });
    // An infinite or NaN rate freezes the sweep at its present phase instead of poisoning
    // lfo_phase_ for good.
    const bool advancing = std::isfinite(increment);
    if (advancing) lfo_phase_ += increment;
    lfo_phase_ = fx::wrap_turns(lfo_phase_);
    const float p = static_cast<float>(lfo_phase_);
    // Degrees to turns: 90 becomes 0.25.
    const float offset = offset_turns_.get(s.flanger_phase, [](float deg) { return deg / 360.0f; });

    float lfo_l;
    float lfo_r;
    if (s.flanger_shape == LfoShape::Triangle) {
        lfo_l = lfo_triangle(p);
        lfo_r = lfo_triangle(p + offset);
    } else {
        // Must precede rotate, which derives the right channel from the left's sine and cosine,
        // sparing a second oscillator evaluation.
        right_offset_.set(offset);
        const SinCos sc = sine_.at(p);
        lfo_l = sc.sin;
        lfo_r = right_offset_.rotate(sc.sin, sc.cos);
        // With a steady rate the next sample's phase is known now.
        sine_.prepare(
            static_cast<float>(advancing ? fx::wrap_turns(lfo_phase_ + increment) : lfo_phase_));
    }

    const auto to_samples = [this](float ms) { return ms * fs_ / 1000.0f; };
    const float depth_s = depth_s_.get(s.flanger_depth, to_samples);
    const float delay_s = delay_s_.get(s.flanger_delay, to_samples);
    // A sweep deeper than the base delay would go negative: at 48000 Hz, 3 ms depth and 2 ms delay
    // give -144 + 96 = -48 at the LFO's trough, held here to 1. NaN also gives 1.
    const float d_l = fx::at_least(lfo_l * depth_s + delay_s, 1.0f);
    const float d_r = fx::at_least(lfo_r * depth_s + delay_s, 1.0f);

    // Read before writing: each read is the signal d + 1 samples ago.
    // Both reads in one vector (the lines have one length, so one clamp).
    const std::array<float, 4> reads =
        read_cubic4({&line_l_, &line_r_, &line_l_, &line_r_}, {d_l, d_r, d_l, d_r});
    const float r_l = reads[0];
    const float r_r = reads[1];

    float loop_l = r_l;
    float loop_r = r_r;
    // While bypassed the damping states stand still, so damping resumes from where it stopped.
    if (s.flanger_damp < kDampOff) {
        if (s.flanger_damp != damp_cached_hz_ || fs_ != damp_cached_fs_) {
            damp_cached_hz_ = s.flanger_damp;
            damp_cached_fs_ = fs_;
            damp_coeff_ = onepole_coeff(s.flanger_damp, fs_);
        }
        loop_l = onepole_lowpass(damp_state_l_, damp_coeff_, r_l);
        loop_r = onepole_lowpass(damp_state_r_, damp_coeff_, r_r);
    }

    // The clamp and flush keep a runaway loop bounded and free of NaN.
    const auto limit = [](float w) {
        // The flush comes first because clamp_low answers NaN with its lower bound, which would
        // store -32.
        return fx::clamp_low(flush_denormal(w), -kWriteLimit, kWriteLimit);
    };
    line_l_.write(limit(in.left + s.flanger_feedback * loop_l));
    line_r_.write(limit(in.right + s.flanger_feedback * loop_r));

    // The output takes the undamped reads: damping colours only the repeats.
    return {in.left + s.flanger_mix * (r_l - in.left), in.right + s.flanger_mix * (r_r - in.right)};
}

// The values process looks up every sample are the same throughout a run, so
// they are looked up once; SinCosAhead gives lfo_sin_cos of the phase asked
// for either way, so the run computes it directly and leaves the next
// sample's values ready as process would.
void Flanger::process_run(const float* in_left, const float* in_right, float* out_left,
                          float* out_right, std::size_t n, const FxSettings& s) {
    const double fs = fs_;
    const double increment =
        increment_.get(s.flanger_rate, [fs](float rate) { return static_cast<double>(rate) / fs; });
    const bool advancing = std::isfinite(increment);
    const float offset = offset_turns_.get(s.flanger_phase, [](float deg) { return deg / 360.0f; });
    const bool triangle = s.flanger_shape == LfoShape::Triangle;
    if (!triangle) right_offset_.set(offset);
    const auto to_samples = [this](float ms) { return ms * fs_ / 1000.0f; };
    const float depth_s = depth_s_.get(s.flanger_depth, to_samples);
    const float delay_s = delay_s_.get(s.flanger_delay, to_samples);
    const bool damping = s.flanger_damp < kDampOff;
    if (damping && (s.flanger_damp != damp_cached_hz_ || fs_ != damp_cached_fs_)) {
        damp_cached_hz_ = s.flanger_damp;
        damp_cached_fs_ = fs_;
        damp_coeff_ = onepole_coeff(s.flanger_damp, fs_);
    }
    const float feedback = s.flanger_feedback;
    const float mix = s.flanger_mix;
    const auto limit = [](float w) {
        return fx::clamp_low(flush_denormal(w), -kWriteLimit, kWriteLimit);
    };

    // Positions are computed in stack arrays of 64, so a run of 150 samples goes through as 64, 64
    // and 22.
    constexpr std::size_t stretch = 64;
    float d_l[stretch];
    float d_r[stretch];
    double phase = lfo_phase_;
    float damp_l = damp_state_l_;
    float damp_r = damp_state_r_;
    for (std::size_t start = 0; start < n; start += stretch) {
        const std::size_t m = std::min(stretch, n - start);
        // The sweep depends only on the settings and the phase, not on the audio, so it can run
        // ahead of the lines.
        for (std::size_t i = 0; i < m; ++i) {
            if (advancing) phase += increment;
            phase = fx::wrap_turns(phase);
            const float p = static_cast<float>(phase);
            float lfo_l;
            float lfo_r;
            if (triangle) {
                lfo_l = lfo_triangle(p);
                lfo_r = lfo_triangle(p + offset);
            } else {
                const SinCos sc = lfo_sin_cos(p);
                lfo_l = sc.sin;
                lfo_r = right_offset_.rotate(sc.sin, sc.cos);
            }
            d_l[i] = fx::at_least(lfo_l * depth_s + delay_s, 1.0f);
            d_r[i] = fx::at_least(lfo_r * depth_s + delay_s, 1.0f);
        }
        // Reads and writes must stay interleaved: a delay can be as short as 1 sample, so a read
        // may need what the preceding iterations wrote. Both inputs are copied before any output
        // is stored, so a channel can be processed in place.
        for (std::size_t i = 0; i < m; ++i) {
            const float x_l = in_left[start + i];
            const float x_r = in_right[start + i];
            const std::array<float, 4> reads = read_cubic4({&line_l_, &line_r_, &line_l_, &line_r_},
                                                           {d_l[i], d_r[i], d_l[i], d_r[i]});
            const float r_l = reads[0];
            const float r_r = reads[1];
            float loop_l = r_l;
            float loop_r = r_r;
            if (damping) {
                loop_l = onepole_lowpass(damp_l, damp_coeff_, r_l);
                loop_r = onepole_lowpass(damp_r, damp_coeff_, r_r);
            }
            line_l_.write(limit(x_l + feedback * loop_l));
            line_r_.write(limit(x_r + feedback * loop_r));
            out_left[start + i] = x_l + mix * (r_l - x_l);
            out_right[start + i] = x_r + mix * (r_r - x_r);
        }
    }
    // The loops worked on local copies; storing them back lets the next call continue seamlessly.
    // With n at 0 they are unchanged.
    lfo_phase_ = phase;
    damp_state_l_ = damp_l;
    damp_state_r_ = damp_r;
    // Only the oscillator looks one sample ahead; lfo_phase_ itself stays at the last sample
    // processed.
    if (!triangle && n > 0)
        sine_.prepare(static_cast<float>(advancing ? fx::wrap_turns(phase + increment) : phase));
}

}  // namespace tessel
