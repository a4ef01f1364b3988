/*
 * Turns each input sample into a stereo chorus sample through two delay lines that hold the recent
 * input. step does the whole job: it writes the faded input, moves the LFO and drift, settles
 * voice count and shape, reads and pans the voices, filters them and mixes them with the dry
 * input. process_run repeats step, or hands over to run_steady when steady finds no ramp, fade or
 * cache update pending. Both routes advance the same lines, phase, drift and filter states, so
 * runs and single samples can follow each other freely.
 */
#include "effects/chorus.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "effects/fx_math.h"
#include "effects/lfo.h"

namespace tessel {

namespace {

// Both seeds must be nonzero, since the xorshift in advance_drift would stay at zero forever. They
// differ so that the two channels drift apart.
constexpr std::uint32_t kSeedLeft = 0x9e3779b9u;
constexpr std::uint32_t kSeedRight = 0x85ebca6bu;
constexpr float kToneOff = 20000.0f;
constexpr float kMaxDriftMs = 1.6f;
constexpr float kLineSeconds = 0.045f;

float working_rate(float fs) {
    return std::isfinite(fs) && fs > 0.0f ? fs : static_cast<float>(fx::sizing_rate(fs));
}

// The negated test sends NaN, zero and negatives to 0. The upper bound matters because converting
// an out-of-range double to an integer is undefined.
std::uint32_t saturating_u32(double x) {
    if (!(x > 0.0)) return 0;
    if (x >= 4294967295.0) return 4294967295u;
    return static_cast<std::uint32_t>(x);
}

}  // namespace

// Each voice's squared left and right gains add up to 2/count, so the total stays 2 for one to
// four voices. The angle runs from 0 (left) to π/2 (right). Two voices at spread 1 have g = 1 and
// get about {1, 0} and {0, 1}; at spread 0 both get 0.707 on each side. Entries beyond the count
// stay zero.
ChorusPanGains chorus_pan_gains(std::uint8_t n, float spread) {
    ChorusPanGains gains{};
    if (n == 0) return gains;
    const std::uint8_t count = n > 4 ? 4 : n;
    const float g = std::sqrt(2.0f / static_cast<float>(count));
    if (count == 1) {
        gains[0] = {g * 0.70710677f, g * 0.70710677f};
        return gains;
    }
    for (std::uint8_t k = 0; k < count; ++k) {
        const float theta =
            (spread_position(count, k, spread) + 1.0f) * (std::numbers::pi_v<float> / 4.0f);
        gains[k] = {g * std::cos(theta), g * std::sin(theta)};
    }
    return gains;
}

// Four voices at spread 0.5 sit at −0.5, −0.167, 0.167 and 0.5. The guard also prevents a division
// by zero for a single voice.
float spread_position(std::uint8_t n, std::uint8_t k, float spread) {
    if (n < 2) return 0.0f;
    return spread * (2.0f * static_cast<float>(k) / static_cast<float>(n - 1) - 1.0f);
}

Chorus::Chorus(float fs)
    : line_l_(static_cast<std::size_t>(kLineSeconds * fx::sizing_rate(fs)) + 4),
      line_r_(line_l_.size()),
      fs_(working_rate(fs)) {
    drift_interval_ = std::max<std::uint32_t>(saturating_u32(std::trunc(0.5 * fs_)), 1u);
    // A smoothing time constant of 0.15 s, used twice in a row by advance_drift; at 48000 Hz the
    // coefficient is about 0.000139.
    drift_coeff_ = 1.0f - std::exp(-2.0f / (0.3f * fs_));
    // The floor of one sample keeps both ramp steps at 1 or less even at tiny rates.
    step_10ms_ = 1.0f / std::fmax(0.01f * fs_, 1.0f);
    step_20ms_ = 1.0f / std::fmax(0.02f * fs_, 1.0f);
    reseed();
}

void Chorus::reseed() {
    // Replacing the whole struct also clears target, smoothers and counter, so the same drift
    // sequence starts again after every reset.
    drift_l_ = Drift{kSeedLeft};
    drift_r_ = Drift{kSeedRight};
}

// The cached coefficients and gains are not cleared but made stale: a voice count of 0 and a rate
// of 0 do not match working values, so the next sample that needs them computes them again.
void Chorus::reset() {
    line_l_.clear();
    line_r_.clear();
    lfo_phase_ = 0.0;
    tone_state_l_ = 0.0f;
    tone_state_r_ = 0.0f;
    tone_cached_hz_ = kToneOff;
    tone_cached_fs_ = 0.0f;
    tone_active_ = false;
    voices_now_ = 0;
    pan_cached_voices_ = 0;
    pan_cached_spread_ = -1.0f;
    voice_fade_ = 1.0f;
    shape_morph_ = 0.0f;
    input_gain_ = 0.0f;
    reseed();
}

float Chorus::advance_drift(Drift& d, float amount, float room) {
    // A new random target comes every half second, counted in calls. The first target is 0, so the
    // delay does not drift during the first half second after a reset.
    if (++d.counter >= drift_interval_) {
        d.counter = 0;
        d.noise ^= d.noise << 13;
        d.noise ^= d.noise >> 17;
        d.noise ^= d.noise << 5;
        // Read as signed, the 32 bits span −2^31 to 2^31 − 1, which scales to −1..1.
        d.target = static_cast<float>(static_cast<std::int32_t>(d.noise)) *
                   4.6566128730773926e-10f;  // 2^-31
    }
    d.smooth1 += drift_coeff_ * (d.target - d.smooth1);
    d.smooth2 += drift_coeff_ * (d.smooth1 - d.smooth2);
    // In samples: full amount at 48000 Hz gives at most 1.6 · 48 = 76.8. The clamp to room then
    // keeps drift and LFO sweep together from reaching below one sample.
    const float offset = d.smooth2 * amount * kMaxDriftMs * fs_ / 1000.0f;
    return fx::at_most(fx::at_least(offset, -room), room);
}

float Chorus::voice_lfo(std::uint8_t k, const ReadPlan& plan) const {
    const float m = shape_morph_;
    // At either end of the morph only one waveform is computed; in between, m = 0.25 gives three
    // quarters sine and one quarter triangle.
    const float sine = m >= 1.0f ? 0.0f : voice_offsets_[k].rotate(plan.sin_p, plan.cos_p);
    if (m <= 0.0f) return sine;
    const float tri = lfo_triangle(plan.phase + static_cast<float>(k) * plan.offset_turns);
    if (m >= 1.0f) return tri;
    return (1.0f - m) * sine + m * tri;
}

StereoFrame Chorus::voices_sample(std::uint8_t n, const ChorusPanGains& gains,
                                  const ReadPlan& plan) const {
    // Lane k reads voice k; a single voice is read from both lines, left in
    // lane 0 and right in lane 1, with no pan gain.
    std::array<float, 4> lfo;
    if (shape_morph_ <= 0.0f) {
        for (std::uint8_t k = 0; k < 4; ++k)
            lfo[k] = voice_offsets_[k].rotate(plan.sin_p, plan.cos_p);
    } else {
        for (std::uint8_t k = 0; k < 4; ++k) lfo[k] = voice_lfo(k, plan);
    }
    // A single voice uses lanes 0 and 1 for left and right, so lane 1 must follow voice 0's LFO
    // instead of its own.
    if (n <= 1) lfo = {lfo[0], lfo[0], lfo[0], lfo[0]};
    const float base_l = plan.delay_s + plan.drift_l;
    const float base_r = plan.delay_s + plan.drift_r;
    // Even voices read the left line and odd ones the right, each with that line's drift. A delay
    // of 480 samples, depth of 96, LFO at −1 and no drift reads 384 samples back.
    const std::array<float, 4> pos{base_l + lfo[0] * plan.depth_s, base_r + lfo[1] * plan.depth_s,
                                   base_l + lfo[2] * plan.depth_s, base_r + lfo[3] * plan.depth_s};
    const std::array<float, 4> v = read_cubic4({&line_l_, &line_r_, &line_l_, &line_r_}, pos);
    if (n <= 1) return {v[0], v[1]};
    StereoFrame wet{};
    for (std::uint8_t k = 0; k < n && k < 4; ++k) {
        wet.left += gains[k].left * v[k];
        wet.right += gains[k].right * v[k];
    }
    return wet;
}

StereoFrame Chorus::process(StereoFrame in, const FxSettings& s) {
    return step(in, s);
}

void Chorus::process_run(const float* in_left, const float* in_right, float* out_left,
                         float* out_right, std::size_t n, const FxSettings& s) {
    // Tested once per run: a run that begins during a ramp goes through step to its end.
    if (n > 0 && steady(s)) return run_steady(in_left, in_right, out_left, out_right, n, s);
    for (std::size_t i = 0; i < n; ++i) {
        const StereoFrame y = step({in_left[i], in_right[i]}, s);
        out_left[i] = y.left;
        out_right[i] = y.right;
    }
}

bool Chorus::steady(const FxSettings& s) const {
    // The exact comparisons work because step clamps each ramp onto its target. A NaN spread fails
    // the equality and sends the run through step.
    const float morph_target = s.chorus_shape == LfoShape::Sine ? 0.0f : 1.0f;
    const std::uint8_t n = s.chorus_voices < 1 ? 1 : (s.chorus_voices > 4 ? 4 : s.chorus_voices);
    if (voices_now_ == 0 || !(voice_fade_ >= 1.0f) || shape_morph_ != morph_target ||
        n != voices_now_ || voices_now_ != pan_cached_voices_ ||
        !(s.chorus_spread == pan_cached_spread_) || input_gain_ != 1.0f)
        return false;
    // With the tone on, the filter must already be running with this cutoff's coefficient, since
    // run_steady uses tone_coeff_ unchecked. With it off, run_steady clears the flag itself.
    return !(s.chorus_tone < kToneOff) ||
           (tone_active_ && s.chorus_tone == tone_cached_hz_ && fs_ == tone_cached_fs_);
}

// What step does at steady state, in stretches: the oscillator, the drift and
// the read plan of every sample first, then the writes, reads, tone and mix.
// The values step looks up every sample hold through the run, and
// SinCosAhead gives lfo_sin_cos of the phase asked for either way, so the run
// computes it directly and leaves the next sample's values ready as step
// would.
void Chorus::run_steady(const float* in_left, const float* in_right, float* out_left,
                        float* out_right, std::size_t n, const FxSettings& s) {
    const double fs = fs_;
    const double increment =
        increment_.get(s.chorus_rate, [fs](float rate) { return static_cast<double>(rate) / fs; });
    // A rate that is not finite holds the phase still, because adding it would ruin the phase for
    // good.
    const bool advancing = std::isfinite(increment);
    const auto to_samples = [this](float ms) { return ms * fs_ / 1000.0f; };
    const float delay_s = delay_s_.get(s.chorus_delay, to_samples);
    // Limits the sweep to the delay less one sample: a delay of 240 and a depth of 480 give a
    // depth of 239.
    const float depth_s =
        fx::at_most(depth_s_.get(s.chorus_depth, to_samples), fx::at_least(delay_s - 1.0f, 0.0f));
    const float offset_turns =
        offset_turns_.get(s.chorus_phase, [](float deg) { return deg / 360.0f; });
    // Starts at 1 because voice 0 is the phase reference and needs no offset.
    for (std::size_t k = 1; k < voice_offsets_.size(); ++k)
        voice_offsets_[k].set(static_cast<float>(k) * offset_turns);
    const bool drifting = s.chorus_drift > 0.0f;
    const float room = fx::at_least(delay_s - 1.0f, 0.0f) - depth_s;
    const bool tone_on = s.chorus_tone < kToneOff;
    if (!tone_on) tone_active_ = false;
    const float mix = s.chorus_mix;

    constexpr std::size_t stretch = 64;
    // The plans depend on the LFO and drift but not on audio, so a whole stretch can be worked out
    // before its samples are written.
    ReadPlan plans[stretch];
    for (std::size_t start = 0; start < n; start += stretch) {
        const std::size_t m = std::min(stretch, n - start);
        for (std::size_t i = 0; i < m; ++i) {
            if (advancing) lfo_phase_ += increment;
            lfo_phase_ = fx::wrap_turns(lfo_phase_);
            ReadPlan& plan = plans[i];
            // The array is reused between stretches; clearing the entry leaves the drift at zero
            // when drifting is off.
            plan = ReadPlan{};
            plan.delay_s = delay_s;
            plan.depth_s = depth_s;
            if (drifting) {
                plan.drift_l = advance_drift(drift_l_, s.chorus_drift, room);
                plan.drift_r = advance_drift(drift_r_, s.chorus_drift, room);
            }
            plan.phase = static_cast<float>(lfo_phase_);
            plan.offset_turns = offset_turns;
            const SinCos sc = lfo_sin_cos(plan.phase);
            plan.sin_p = sc.sin;
            plan.cos_p = sc.cos;
        }
        for (std::size_t i = 0; i < m; ++i) {
            const float x_l = in_left[start + i];
            const float x_r = in_right[start + i];
            line_l_.write(flush_denormal(x_l * input_gain_));
            line_r_.write(flush_denormal(x_r * input_gain_));
            StereoFrame wet = voices_sample(voices_now_, pan_gains_, plans[i]);
            if (tone_on) {
                wet = {onepole_lowpass(tone_state_l_, tone_coeff_, wet.left),
                       onepole_lowpass(tone_state_r_, tone_coeff_, wet.right)};
            }
            out_left[start + i] = x_l + mix * (wet.left - x_l);
            out_right[start + i] = x_r + mix * (wet.right - x_r);
        }
    }
    sine_.prepare(
        static_cast<float>(advancing ? fx::wrap_turns(lfo_phase_ + increment) : lfo_phase_));
}

StereoFrame Chorus::step(StereoFrame in, const FxSettings& s) {
    // Only what enters the lines is faded in, over 10 ms; the dry signal in the mix keeps its full
    // level.
    input_gain_ = fx::at_most(input_gain_ + step_10ms_, 1.0f);
    // Written before they are read, so a read of d samples is the input d samples ago.
    line_l_.write(flush_denormal(in.left * input_gain_));
    line_r_.write(flush_denormal(in.right * input_gain_));

    const double fs = fs_;
    const double increment =
        increment_.get(s.chorus_rate, [fs](float rate) { return static_cast<double>(rate) / fs; });
    const bool advancing = std::isfinite(increment);
    if (advancing) lfo_phase_ += increment;
    lfo_phase_ = fx::wrap_turns(lfo_phase_);

    ReadPlan plan{};
    const auto to_samples = [this](float ms) { return ms * fs_ / 1000.0f; };
    plan.delay_s = delay_s_.get(s.chorus_delay, to_samples);
    // The sweep never reaches below one sample.
    plan.depth_s = fx::at_most(depth_s_.get(s.chorus_depth, to_samples),
                               fx::at_least(plan.delay_s - 1.0f, 0.0f));
    // With drift off the generators pause where they are and the plan's offsets stay zero.
    if (s.chorus_drift > 0.0f) {
        const float room = fx::at_least(plan.delay_s - 1.0f, 0.0f) - plan.depth_s;
        plan.drift_l = advance_drift(drift_l_, s.chorus_drift, room);
        plan.drift_r = advance_drift(drift_r_, s.chorus_drift, room);
    }
    plan.phase = static_cast<float>(lfo_phase_);
    plan.offset_turns = offset_turns_.get(s.chorus_phase, [](float deg) { return deg / 360.0f; });
    const SinCos sc = sine_.at(plan.phase);
    plan.sin_p = sc.sin;
    plan.cos_p = sc.cos;
    // With a steady rate the next sample's phase is known now.
    sine_.prepare(
        static_cast<float>(advancing ? fx::wrap_turns(lfo_phase_ + increment) : lfo_phase_));
    for (std::size_t k = 1; k < voice_offsets_.size(); ++k) {
        voice_offsets_[k].set(static_cast<float>(k) * plan.offset_turns);
    }

    // Has to come before the voices are read, since it sets the count, morph and pan gains they
    // use.
    update_shape_and_voices(s);

    StereoFrame wet = voices_sample(voices_now_, pan_gains_, plan);
    // The old voices read the same lines with the same plan, so only their number and panning
    // differ. At 48000 Hz the fade lasts 480 samples.
    if (voice_fade_ < 1.0f) {
        voice_fade_ = fx::at_most(voice_fade_ + step_10ms_, 1.0f);
        const StereoFrame old =
            voices_sample(voices_prev_, chorus_pan_gains(voices_prev_, s.chorus_spread), plan);
        wet.left = old.left + voice_fade_ * (wet.left - old.left);
        wet.right = old.right + voice_fade_ * (wet.right - old.right);
    }
    wet = apply_tone(wet, s.chorus_tone);

    return {in.left + s.chorus_mix * (wet.left - in.left),
            in.right + s.chorus_mix * (wet.right - in.right)};
}

// Right after construction or reset (voices_now_ 0) both take their targets at
// once; later the shape morphs over 20 ms and a voice change starts a 10 ms
// crossfade, one at a time.
void Chorus::update_shape_and_voices(const FxSettings& s) {
    const float morph_target = s.chorus_shape == LfoShape::Sine ? 0.0f : 1.0f;
    if (voices_now_ == 0) {
        shape_morph_ = morph_target;
    } else if (shape_morph_ < morph_target) {
        shape_morph_ = fx::at_most(shape_morph_ + step_20ms_, morph_target);
    } else if (shape_morph_ > morph_target) {
        shape_morph_ = fx::at_least(shape_morph_ - step_20ms_, morph_target);
    }

    const std::uint8_t n = s.chorus_voices < 1 ? 1 : (s.chorus_voices > 4 ? 4 : s.chorus_voices);
    if (voices_now_ == 0) {
        voices_now_ = n;
    } else if (n != voices_now_ && voice_fade_ >= 1.0f) {
        // A change that arrives during a crossfade waits for it to finish.
        voices_prev_ = voices_now_;
        voices_now_ = n;
        voice_fade_ = 0.0f;
    }

    // Gains follow a spread change at once; only the voice count is crossfaded.
    if (voices_now_ != pan_cached_voices_ || s.chorus_spread != pan_cached_spread_) {
        pan_cached_voices_ = voices_now_;
        pan_cached_spread_ = s.chorus_spread;
        pan_gains_ = chorus_pan_gains(voices_now_, s.chorus_spread);
    }
}

// The wet low-pass; 20000 Hz and above (or NaN) is off.
StereoFrame Chorus::apply_tone(StereoFrame wet, float tone) {
    if (!(tone < kToneOff)) {
        tone_active_ = false;
        return wet;
    }
    if (tone != tone_cached_hz_ || fs_ != tone_cached_fs_) {
        tone_cached_hz_ = tone;
        tone_cached_fs_ = fs_;
        tone_coeff_ = onepole_coeff(tone, fs_);
    }
    if (!tone_active_) {
        // Start from the current output so switching the tone on does not click.
        tone_active_ = true;
        tone_state_l_ = flush_denormal(wet.left);
        tone_state_r_ = flush_denormal(wet.right);
    }
    return {onepole_lowpass(tone_state_l_, tone_coeff_, wet.left),
            onepole_lowpass(tone_state_r_, tone_coeff_, wet.right)};
}

}  // namespace tessel
