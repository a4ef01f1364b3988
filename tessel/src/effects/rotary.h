// The rotary speaker: the mono input is split into three bands; the top band
// feeds a rotating horn and the middle band a rotating drum, each heard by two
// microphones through a moving path (Doppler delay, distance loss, directivity
// gain and filtering, and for the horn a wall reflection), while the bass
// reaches both microphones through a fixed delay. The rotors speed up, slow down
// and brake with their own time constants and keep turning through a reset.
#pragma once

#include <array>
#include <cstddef>
#include <limits>

#include "effects/delay.h"
#include "effects/filter.h"
#include "effects/fx_lanes.h"
#include "effects/lfo.h"
#include "params/fx_settings.h"
#include "shared_values.h"
#include "synthesis/simd_path.h"

namespace tessel {

// Target speeds in revolutions per second by RotarySpeed (Stop, Slow, Fast); the
// drum turns the other way.
inline constexpr std::array<double, 3> horn_speeds{0.0, 0.7333333333333333, 6.7};
inline constexpr std::array<double, 3> drum_speeds{0.0, -0.7, -6.2};

// Two doubles side by side: the horn's number in lane 0, the drum's in lane 1.
using RotorLanes = double __attribute__((vector_size(16)));

struct Rotor {
    double phase = 0.0;  // turns, 0 ≤ phase < 1
    double speed = 0.0;  // Hz
    double rise = 0.0;   // slew coefficients: speeding up, slowing down, braking
    double fall = 0.0;
    double brake = 0.0;
};

// One rotor's path filter states: direct left, reflection left, direct right,
// reflection right.
using RotorPaths = std::array<float, 4>;

struct Microphone {
    float x;
    float y;
};

// Directivity tables indexed by 64 · (1 − cos angle) / 2: gain 0 dB down to
// −8 dB and one-pole coefficients from 16 kHz down to about 3 kHz.
struct RotaryTables {
    std::array<float, 65> gain{};
    std::array<float, 65> coeff{};
};

// What rotor_sample needs of one rotor.
struct RotorContext {
    const DelayLine& line;
    double phase;
    float radius;
    float reflection_gain;  // 0 = no wall reflection
    bool cubic;             // the horn reads cubic, the drum linearly
};

// One rotor's contribution at the two microphones (left first).
[[nodiscard]] StereoFrame rotor_sample(const RotorContext& rotor, const RotaryTables& tables,
                                       RotorPaths& paths, const std::array<Microphone, 2>& mics,
                                       float fs, float distance);

// Slew coefficient reaching 95% of a step in t seconds.
[[nodiscard]] double rotor_slew_coeff(double t, double fs);

class Rotary {
  public:
    explicit Rotary(float fs);

    // Clears filters and lines; the rotors keep their phase and speed.
    void reset();

    [[nodiscard]] StereoFrame process(StereoFrame in, const FxSettings& settings);
    // n samples with the same settings: what process gives sample after
    // sample. The rotors' paths for a stretch of samples are worked out
    // before the samples go through them, so the long chain from a rotor's
    // phase to its paths overlaps from sample to sample.
    void process_run(const float* in_left, const float* in_right, float* out_left, float* out_right,
                     std::size_t n, const FxSettings& settings);

    // Plain or AVX2 form of the step (the same output); the best available by
    // default.
    void set_simd_path(SimdPath path);

    // Horn phase into element 0 and drum phase into element 1, as 32-bit floats.
    void publish_phases(SharedValues& phases) const;

    [[nodiscard]] Rotor horn() const { return rotor(0); }
    [[nodiscard]] Rotor drum() const { return rotor(1); }

  private:
    // One directivity table entry and the step to the next, for the per-sample
    // lookups: entry + f · step is the interpolation the tables define.
    struct alignas(16) TableStep {
        float gain;
        float gain_step;
        float coeff;
        float coeff_step;
    };
    // A state-variable section's gains, worked out once: its cutoff and rate
    // never change.
    struct SplitGains {
        float a1;
        float a2;
        float a3;
    };

    // The filter states of one sample's pass from the input to the outputs,
    // together so that a run can hold them in registers.
    struct Filters {
        // Split states: the 800 Hz section alone, then the 200 Hz low split and
        // the all-pass of the upper band side by side (lane 0 and lane 1).
        float high_s1 = 0.0f;
        float high_s2 = 0.0f;
        lanes::Lanes low_s1{};
        lanes::Lanes low_s2{};
        float peak_s1 = 0.0f;
        float peak_s2 = 0.0f;
        float tone_s1 = 0.0f;
        float tone_s2 = 0.0f;
        // Path states side by side: direct left, reflection left, direct
        // right, reflection right (the drum's reflection lanes stay 0).
        lanes::Lanes horn_paths{};
        lanes::Lanes drum_paths{};
    };

    template <bool Avx2>
    friend StereoFrame rotary_body(Rotary& r, StereoFrame in, const FxSettings& s);
    template <bool Avx2>
    friend void rotary_run_body(Rotary& r, const float* in_left, const float* in_right,
                                float* out_left, float* out_right, std::size_t n,
                                const FxSettings& s);
    friend struct RotaryPass;
    friend StereoFrame rotary_step_plain(Rotary& r, StereoFrame in, const FxSettings& s);
    friend StereoFrame rotary_step_avx2(Rotary& r, StereoFrame in, const FxSettings& s);

    [[nodiscard]] Rotor rotor(std::size_t lane) const {
        return {phase_[lane], speed_[lane], rise_[lane], fall_[lane], brake_[lane]};
    }
    void place_microphones(float distance_setting, float spread_setting);

    SweptLine horn_line_;
    SweptLine drum_line_;
    SweptLine bass_line_;
    RotaryTables tables_{};
    std::array<TableStep, 64> steps_{};
    // Both rotors side by side, the horn in lane 0 and the drum in lane 1.
    RotorLanes phase_{};
    RotorLanes speed_{};
    RotorLanes rise_{};
    RotorLanes fall_{};
    RotorLanes brake_{};
    Filters filters_{};
    SplitGains split_high_{};
    SplitGains split_low_{};
    std::array<float, 5> horn_peak_{};  // b0, b1, b2, a1, a2
    SplitGains horn_tone_{};
    float horn_tone_k_;
    // Microphone positions, the bass read and the balance gains, with the
    // settings they were made from (NaN: none yet).
    float set_distance_ = std::numeric_limits<float>::quiet_NaN();
    float set_spread_ = std::numeric_limits<float>::quiet_NaN();
    float set_balance_ = 0.0f;
    float distance_ = 0.4f;
    lanes::Lanes mic_x_{};  // per path lane: left, left, right, right
    lanes::Lanes mic_y_{};
    std::size_t bass_whole_ = 0;  // the bass read: whole samples, fraction, and
    float bass_frac_ = 0.0f;      // whether the next older sample is in the line
    bool bass_has_next_ = true;
    float linear_top_;  // the highest linear read position
    float horn_gain_ = 1.0f;
    float drum_gain_ = 1.0f;
    float fs_;
    bool avx2_ = false;
};

}  // namespace tessel
