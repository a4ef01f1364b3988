// The flanger effect: one short modulated delay per channel with feedback, a
// sine or triangle LFO whose right channel runs a phase offset ahead, a damping
// low-pass inside the feedback loop and a dry/wet mix. Owns two 30 ms lines;
// nothing allocates after construction.
#pragma once

#include "effects/delay.h"
#include "effects/fx_math.h"
#include "effects/lfo.h"
#include "params/fx_settings.h"

namespace tessel {

class Flanger {
  public:
    explicit Flanger(float fs);

    // Silent lines, LFO at 0, damping states 0; the damping coefficient is
    // recomputed before its next use.
    void reset();

    [[nodiscard]] StereoFrame process(StereoFrame in, const FxSettings& settings);
    // n samples with the same settings: what process gives sample after
    // sample. The sweep's read positions for a stretch are worked out before
    // the stretch goes through the lines, so the oscillator's chain overlaps
    // from sample to sample.
    void process_run(const float* in_left, const float* in_right, float* out_left, float* out_right,
                     std::size_t n, const FxSettings& settings);

    [[nodiscard]] double lfo_phase() const { return lfo_phase_; }

  private:
    SweptLine line_l_;
    SweptLine line_r_;
    double lfo_phase_ = 0.0;
    float damp_state_l_ = 0.0f;
    float damp_state_r_ = 0.0f;
    float damp_cached_hz_ = 20000.0f;
    float damp_cached_fs_ = 0.0f;
    float damp_coeff_ = 1.0f;
    PhaseOffset right_offset_{};
    SinCosAhead sine_{};
    // Per-sample quotients of the values, kept while the values hold.
    fx::Memo<double> increment_{};
    fx::Memo<float> offset_turns_{};
    fx::Memo<float> depth_s_{};
    fx::Memo<float> delay_s_{};
    float fs_;
};

}  // namespace tessel
