// The Room reverb design: eight damped feedback combs per channel fed with the
// mono input, then four series allpasses per channel, the right channel's
// delays 23 samples longer. Its loop-gain and loudness rule is shared with the
// Hall design. Owned by Reverb; allocates only when built.
#pragma once

#include <array>
#include <cstdint>

#include "effects/delay.h"

namespace tessel {

// A reference length at ref_fs scaled to fs: max(round(L·fs/ref_fs), 2).
[[nodiscard]] std::uint64_t scale_reverb_length(double length, double fs, double ref_fs);

struct LoopCoeffs {
    float gain = 0.0f;    // feedback gain of the loop
    float bright = 0.0f;  // gain^4: share of the undamped signal fed back
    float pole = 0.0f;    // damping one-pole pole
};

struct RoomComb {
    DelayLine line;
    std::uint64_t delay = 0;
    float store = 0.0f;
};

struct RoomAllpass {
    DelayLine line;
    std::uint64_t delay = 0;
};

struct RoomReverb {
    std::array<RoomComb, 8> comb_l;
    std::array<RoomComb, 8> comb_r;
    std::array<RoomAllpass, 4> allpass_l;
    std::array<RoomAllpass, 4> allpass_r;
    std::array<LoopCoeffs, 16> coeffs{};  // 0..7 left combs, 8..15 right combs
    float out_gain = 0.0f;

    RoomReverb() = default;
    explicit RoomReverb(float fs);
};

// One sample; the input is already pre-delayed and weighted.
StereoFrame room_sample(RoomReverb& room, float x_left, float x_right);

// Loop coefficients and output gain from the decay time (s), damping pole and rate.
void room_coefficients(RoomReverb& room, double rt, double pole, double fs);

void clear_room_reverb(RoomReverb& room);

// The loop power measure shared by Room and Hall: averages, over octave points
// from 31.25 Hz up to 8 kHz (and below 0.45·fs), either 1/(1 − F) (with_direct)
// or F/(1 − F), where F is the loop's power gain with mean gain g and mean
// bright share b through the damping pole p.
[[nodiscard]] double loop_power_mean(double g, double b, double p, double fs, bool with_direct);

}  // namespace tessel
