// The chorus effect: one to four modulated delay voices taken alternately from
// the left and right input, panned with an equal-power law, a sine or triangle
// LFO (morphed when the shape changes), a phase offset between voices, a slow
// random drift of each channel's delay, a tone low-pass on the wet signal and a
// dry/wet mix. Owns two 45 ms lines; nothing allocates after construction.
#pragma once

#include <array>
#include <cstdint>

#include "effects/delay.h"
#include "effects/fx_math.h"
#include "effects/lfo.h"
#include "params/fx_settings.h"

namespace tessel {

struct PanGain {
    float left = 0.0f;
    float right = 0.0f;
};
using ChorusPanGains = std::array<PanGain, 4>;

// Equal-power gains of n voices (0..4) at a spread of 0..1: voice 0 leftmost,
// voice n − 1 rightmost; a single voice sits in the centre at gain 1.
[[nodiscard]] ChorusPanGains chorus_pan_gains(std::uint8_t n, float spread);

// A voice's stereo position from −1 (left) to +1 (right); 0 when n < 2.
[[nodiscard]] float spread_position(std::uint8_t n, std::uint8_t k, float spread);

class Chorus {
  public:
    explicit Chorus(float fs);

    // Back to the built state: silent lines, LFO at 0, drift reseeded, the
    // next sample takes shape and voice count at once and fades its input in.
    void reset();

    [[nodiscard]] StereoFrame process(StereoFrame in, const FxSettings& settings);
    // n samples with the same settings: what process gives sample after
    // sample, with the per-sample steps inline in one loop.
    void process_run(const float* in_left, const float* in_right, float* out_left, float* out_right,
                     std::size_t n, const FxSettings& settings);

    [[nodiscard]] double lfo_phase() const { return lfo_phase_; }
    [[nodiscard]] std::uint8_t voices() const { return voices_now_; }
    [[nodiscard]] float voice_fade() const { return voice_fade_; }
    [[nodiscard]] float shape_morph() const { return shape_morph_; }

  private:
    struct Drift {
        std::uint32_t noise = 0;
        float target = 0.0f;
        float smooth1 = 0.0f;
        float smooth2 = 0.0f;
        std::uint32_t counter = 0;
    };

    struct ReadPlan {
        float delay_s;
        float depth_s;
        float drift_l;
        float drift_r;
        float phase;
        float offset_turns;
        float sin_p;  // sin and cos of 2π·phase, for the voices' rotated sines
        float cos_p;
    };

    // True when the next samples with these settings change no voice count,
    // shape, pan, tone or input ramp: a run then takes its steady form.
    [[nodiscard]] bool steady(const FxSettings& settings) const;
    void run_steady(const float* in_left, const float* in_right, float* out_left, float* out_right,
                    std::size_t n, const FxSettings& settings);
    [[nodiscard]] float voice_lfo(std::uint8_t k, const ReadPlan& plan) const;
    // One sample; process and process_run each carry it inline.
    [[gnu::always_inline]] inline StereoFrame step(StereoFrame in, const FxSettings& settings);
    [[gnu::always_inline]] inline void update_shape_and_voices(const FxSettings& settings);
    [[gnu::always_inline]] inline StereoFrame apply_tone(StereoFrame wet, float tone);

    [[gnu::always_inline]] inline StereoFrame voices_sample(std::uint8_t n,
                                                            const ChorusPanGains& gains,
                                                            const ReadPlan& plan) const;
    float advance_drift(Drift& drift, float amount, float room);
    void reseed();

    SweptLine line_l_;
    SweptLine line_r_;
    double lfo_phase_ = 0.0;
    float tone_state_l_ = 0.0f;
    float tone_state_r_ = 0.0f;
    float tone_cached_hz_ = 20000.0f;
    float tone_cached_fs_ = 0.0f;
    Drift drift_l_{};
    Drift drift_r_{};
    ChorusPanGains pan_gains_{};
    std::uint8_t pan_cached_voices_ = 0;
    float pan_cached_spread_ = -1.0f;
    float tone_coeff_ = 1.0f;
    std::uint32_t drift_interval_;
    float drift_coeff_;
    float voice_fade_ = 1.0f;
    float shape_morph_ = 0.0f;
    float input_gain_ = 0.0f;
    float step_10ms_;
    float step_20ms_;
    bool tone_active_ = false;
    std::uint8_t voices_now_ = 0;
    std::uint8_t voices_prev_ = 0;
    std::array<PhaseOffset, 4> voice_offsets_{};
    SinCosAhead sine_{};
    // Per-sample quotients of the values, kept while the values hold.
    fx::Memo<double> increment_{};
    fx::Memo<float> offset_turns_{};
    fx::Memo<float> delay_s_{};
    fx::Memo<float> depth_s_{};
    float fs_;
};

}  // namespace tessel
