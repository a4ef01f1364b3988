// The Plate reverb design: a figure-eight plate tank (four input diffusers
// into two cross-coupled halves, each a modulated allpass, a delay, a damped
// decay, a second allpass and a second delay) with seven signed output taps
// per channel. Lengths are given at a 29761 Hz reference rate and scaled.
#pragma once

#include <array>
#include <cstdint>

#include "effects/delay.h"
#include "effects/reverb_hall.h"

namespace tessel {

struct PlateTank {
    DelayLine line_a;
    std::uint64_t base_a = 0;
    float g1 = -0.7f;
    DelayLine line_b;
    DelayLine line_c;
    std::uint64_t delay_c = 0;
    float g2 = 0.5f;
    DelayLine line_d;
    std::uint64_t delay_b = 0;
    std::uint64_t delay_d = 0;
    float damp_state = 0.0f;
    float out = 0.0f;
};

struct PlateTap {
    std::uint64_t line_index = 0;  // 0..2 tank 0 b, c, d; 3..5 tank 1 b, c, d
    std::uint64_t position = 0;    // samples before the newest
    float sign = 1.0f;
};

struct TankParams {
    float decay = 0.0f;
    float bright = 0.0f;  // decay^8
    float pole = 0.0f;
};

[[nodiscard]] PlateTank build_plate_tank(const std::array<std::uint64_t, 4>& lengths,
                                         std::uint64_t extra, float fs);
[[nodiscard]] std::array<PlateTap, 7> scale_plate_taps(const std::array<PlateTap, 7>& table,
                                                       float fs);

// Advances one half by one sample; its output lands in tank.out.
void plate_tank_step(PlateTank& tank, const TankParams& params, float x, float m);

struct PlateReverb {
    std::array<Diffuser, 4> diff;
    std::array<PlateTank, 2> tank;
    std::array<PlateTap, 7> taps_l{};
    std::array<PlateTap, 7> taps_r{};
    // Each tap's read distance in its ring (position + 1, held within the
    // ring), worked out once: the rings and positions never change.
    std::array<std::uint64_t, 7> tap_reads_l{};
    std::array<std::uint64_t, 7> tap_reads_r{};
    TankParams tank_params{};
    float decay = 0.0f;
    QuadLfo lfo{};
    float excursion = 0.0f;
    float out_gain = 0.0f;
    bool avx2 = false;  // step with the AVX2 form (same bits)

    PlateReverb() = default;
    explicit PlateReverb(float fs);

    // Built with the best path the processor has; Avx2 where unavailable is Plain.
    void set_simd_path(SimdPath path);
};

// One sample; the input is already pre-delayed and weighted.
StereoFrame plate_sample(PlateReverb& plate, float x_left, float x_right);

void plate_coefficients(PlateReverb& plate, double rt, double pole);

void clear_plate_reverb(PlateReverb& plate);

}  // namespace tessel
