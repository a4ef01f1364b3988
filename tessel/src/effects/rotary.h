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
#include "effects/lfo.h"
#include "params/fx_settings.h"
#include "shared_values.h"

namespace tessel {

// Target speeds in revolutions per second by RotarySpeed (Stop, Slow, Fast); the
// drum turns the other way.
inline constexpr std::array<double, 3> horn_speeds{0.0, 0.7333333333333333, 6.7};
inline constexpr std::array<double, 3> drum_speeds{0.0, -0.7, -6.2};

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

// What one path of a rotor makes of the rotor's position: where it reads (in
// samples), its one-pole coefficient, its directivity gain and 1 / its length.
struct RotorPath {
    float delay = 0.0f;
    float coeff = 0.0f;
    float gain = 0.0f;
    float inv_dist = 0.0f;
};
// In RotorPaths order: direct left, reflection left, direct right, reflection
// right (the reflections only with a wall reflection).
using RotorGeometry = std::array<RotorPath, 4>;

// The part of rotor_sample that depends on the rotor's phase alone, not on the
// signal: positions, distances and directivity of its paths.
[[nodiscard]] RotorGeometry rotor_geometry(float phase, float radius, bool reflection,
                                           const RotaryTables& tables,
                                           const std::array<Microphone, 2>& mics, float fs);

// Slew coefficient reaching 95% of a step in t seconds.
[[nodiscard]] double rotor_slew_coeff(double t, double fs);

class Rotary {
  public:
    explicit Rotary(float fs);

    // Clears filters and lines; the rotors keep their phase and speed.
    void reset();

    [[nodiscard]] StereoFrame process(StereoFrame in, const FxSettings& settings);

    // Horn phase into element 0 and drum phase into element 1, as 32-bit floats.
    void publish_phases(SharedValues& phases) const;

    [[nodiscard]] const Rotor& horn() const { return horn_; }
    [[nodiscard]] const Rotor& drum() const { return drum_; }

  private:
    // A rotor's geometry and the phase it belongs to (NaN: none yet).
    struct GeometryAt {
        float phase = std::numeric_limits<float>::quiet_NaN();
        RotorGeometry paths{};
    };

    void move_rotor(Rotor& rotor, double target, bool braking) const;
    float split_input(float m);
    void place_microphones(float distance, float spread);
    const RotorGeometry& geometry_at(GeometryAt& cache, float phase, float radius, bool reflection);

    SweptLine horn_line_;
    SweptLine drum_line_;
    SweptLine bass_line_;
    RotaryTables tables_{};
    Rotor horn_{};
    Rotor drum_{};
    RotorPaths horn_paths_{};
    RotorPaths drum_paths_{};
    FxFilter split_high_{};
    FxFilter split_low_{};
    FxFilter allpass_high_{};
    FxFilter horn_tone_{};
    std::array<float, 5> horn_peak_{};  // b0, b1, b2, a1, a2
    float peak_s1_ = 0.0f;
    float peak_s2_ = 0.0f;
    float mid_ = 0.0f;
    float bass_ = 0.0f;
    // Microphone positions and balance gains for the values they were made from.
    float cached_distance_ = -1.0f;
    float cached_spread_ = -1.0f;
    std::array<Microphone, 2> mics_{};
    float bass_delay_ = 0.0f;
    float cached_balance_ = 0.0f;
    float horn_gain_ = 1.0f;
    float drum_gain_ = 1.0f;
    // Geometry is worked out for the phase each rotor will have next sample
    // if nothing changes, beside that sample's signal work rather than in
    // front of it; a rotor that lands elsewhere gets its geometry afresh.
    GeometryAt horn_geometry_{};
    GeometryAt drum_geometry_{};
    float horn_tone_cutoff_;
    float horn_tone_k_;
    float fs_;
};

}  // namespace tessel
