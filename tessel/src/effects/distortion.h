// The distortion effect, one state per channel: low cut, a 4th-order
// Linkwitz-Riley split that can keep the lows clean, a waveshaper at twice the
// sample rate with first-order antiderivative anti-aliasing (Soft, Hard, Fold),
// half-band decimation, tone and presence, a DC blocker, level matching to the
// input, and a dry path delayed by the same 31 samples. Beside it, the pure
// curves the editor's distortion display draws.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "effects/delay.h"
#include "effects/eq.h"
#include "effects/filter.h"
#include "effects/halfband.h"
#include "params/fx_settings.h"
#include "synthesis/simd_path.h"

namespace tessel {

// Latency of the oversampling path, which the dry and low paths match.
inline constexpr std::size_t dist_latency = 31;

struct DistValues {
    float drive = 1.0f;
    float tone = 0.5f;
    float mix = 0.0f;
    float bias = 0.0f;
    float low_cut = 20.0f;     // Hz
    float presence = 0.0f;     // dB
    float crossover = 150.0f;  // Hz
    float keep = 0.0f;
    DistShape shape = DistShape::Soft;
};

[[nodiscard]] DistValues dist_values(const FxSettings& settings);

// One channel; a default-built record is the built and reset state.
struct Distortion {
    std::array<float, halfband_taps> lows_delay{};
    std::array<float, halfband_taps> dry_delay{};
    std::array<float, halfband_taps> drive_delay{};
    HalfbandHistory up_ring{};
    HalfbandHistory down_odd{};
    HalfbandHistory down_even{};
    float pres_cached_db = std::numeric_limits<float>::quiet_NaN();
    float pres_cached_rate = 0.0f;
    float dc_x1 = 0.0f;
    float dc_y1 = 0.0f;
    std::uint64_t delay_index = 0;
    FxFilter xover_a{};
    FxFilter xover_b{};
    float adaa_prev = 0.0f;
    float adaa_prev_old = 0.0f;
    float shape_fade = 1.0f;
    float tone_state = 0.0f;
    std::array<float, 5> pres_coeffs{};
    float pres_z1 = 0.0f;
    float pres_z2 = 0.0f;
    float env_slow_in = 0.0f;
    float env_slow_out = 0.0f;
    float env_fast_in = 0.0f;
    float env_fast_out = 0.0f;
    float log_gain = 0.0f;
    float cached_rate = 0.0f;  // 0 never equals a real rate, so the first sample computes
    float tone_pole = 0.0f;
    float slow_coeff = 0.0f;
    float fast_coeff = 0.0f;
    float fall_coeff = 0.0f;
    float rise_coeff = 0.0f;
    float shape_step = 0.0f;
    float dc_pole = 0.0f;
    FxFilter low_cut{};
    DistShape shape = DistShape::Soft;
    DistShape old_shape = DistShape::Soft;
    bool first_sample = true;
    // The last antiderivative of the Soft shape evaluated: each point of the
    // segment chain is an end of two segments.
    float soft_memo_x = std::numeric_limits<float>::quiet_NaN();
    double soft_memo_f = 0.0;

    void reset() { *this = Distortion{}; }
};

// One output sample of one channel, dry/wet mix included.
[[nodiscard]] float dist_sample(Distortion& dist, const DistValues& values, float x, float fs);

// The antiderivative-antialiased shaper over the segment x0 → x1. Shapes other
// than Soft and Hard fold.
[[nodiscard]] float adaa_shape(DistShape shape, float x1, float x0);

// biquad_design rounded to single precision: b0, b1, b2, a1, a2.
[[nodiscard]] std::array<float, 5> biquad_design_f32(const EqBand& band, float fs);

// The static shaper curve, 0 at x = 0 whatever the bias.
[[nodiscard]] float dist_transfer(DistShape shape, float drive, float bias, float x);

// Linkwitz-Riley band magnitudes at f (low + high = 1); the crossover is not clamped.
struct CrossoverResponse {
    float low;
    float high;
};
[[nodiscard]] CrossoverResponse crossover_response(float crossover_hz, float f, float fs);

// Butterworth high-pass at f with the cutoff held at 20 Hz or above.
struct HighpassResponse {
    float magnitude;
    float magnitude_sq;
};
[[nodiscard]] HighpassResponse highpass_response(float cut_hz, float f, float fs);

// Tone blend times presence shelf, linear magnitude at f.
[[nodiscard]] float dist_tone_response(float tone, float presence_db, float f, float fs);

// The chain's distortion slot: left and right channels, each mixing itself.
class StereoDistortion {
  public:
    explicit StereoDistortion(float fs);

    // Built with the best path the processor has; Avx2 where unavailable is Plain.
    void set_simd_path(SimdPath path);

    void reset() {
        channels_[0].reset();
        channels_[1].reset();
    }

    [[nodiscard]] StereoFrame process(StereoFrame in, const FxSettings& settings);
    // n samples with the same settings: what process gives sample after
    // sample, bit for bit.
    void process_run(const float* in_left, const float* in_right, float* out_left, float* out_right,
                     std::size_t n, const FxSettings& settings);

    [[nodiscard]] const Distortion& channel(std::size_t i) const { return channels_[i & 1]; }

    // The last values and rate the step cleaned, and the clean values they
    // gave: values move far more slowly than samples.
    struct CleanMemo {
        std::array<std::uint64_t, 5> key{};
        std::array<float, 8> values{};
        bool valid = false;
    };

  private:
    std::array<Distortion, 2> channels_{};
    CleanMemo memo_{};
    float fs_;
    bool avx2_ = false;  // step with the AVX2 form (same bits)
};

}  // namespace tessel
