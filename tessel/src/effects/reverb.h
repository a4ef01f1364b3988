// The reverb effect: Room, Hall and Plate designs side by side behind a
// stereo pre-delay of up to 0.25 s. The size and damp values are smoothed,
// a type change crossfades the designs over 20 ms (the old one rings out and
// goes dormant once quiet), coefficients follow at most every 32 samples, and
// a width stage forms the wet pair. All memory is allocated when built.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "effects/delay.h"
#include "effects/reverb_hall.h"
#include "effects/reverb_plate.h"
#include "effects/reverb_room.h"
#include "params/fx_settings.h"

namespace tessel {

struct Reverb {
    RoomReverb room;
    HallReverb hall;
    PlateReverb plate;
    DelayLine pre_l;
    DelayLine pre_r;
    std::uint64_t pre_target = 0;
    std::uint64_t pre_from = 0;
    std::uint64_t pre_now = 0;
    // Read distances in the pre-delay lines for pre_from and pre_now.
    std::uint64_t pre_from_read = 1;
    std::uint64_t pre_now_read = 1;
    float evaluated_size = 0.5f;
    float evaluated_damp = 0.5f;
    float sample_rate = 0.0f;
    std::array<float, 3> weight{};
    std::array<std::uint32_t, 3> quiet_count{};
    float pre_fade = 1.0f;
    float size = 0.5f;
    float damp = 0.5f;
    float smooth_coeff = 0.0f;
    std::uint32_t tick = 0;
    float weight_step = 0.0f;
    float pre_fade_step = 0.0f;
    std::uint32_t quiet_limit = 0;
    std::array<bool, 3> live{true, true, true};
    bool first_sample = true;
    // The design that runs alone at full weight while the others are dormant
    // at weight 0 (−1 while designs fade or ring out): the sample then skips
    // the crossfade and dormancy bookkeeping, which would change nothing.
    int settled = -1;
    bool avx2 = false;  // step with the AVX2 form (same bits)

    Reverb() = default;
    // Runs at fx_working_rate(fs), at most 768 kHz; buffers sized for at least 8 kHz.
    explicit Reverb(float fs);

    // Built with the best path the processor has; Avx2 where unavailable is
    // Plain. The hall and the plate follow.
    void set_simd_path(SimdPath path);
};

// Clears the three designs and both pre-delay lines; the next sample starts
// as after construction. The pre-delay length stays.
void reverb_reset(Reverb& reverb);

// Sets the pre-delay length from seconds (0..0.25); a non-finite value
// changes nothing.
void reverb_set_pre_delay(Reverb& reverb, float seconds);

// The pre-delay length in samples for a time, or nothing for a non-finite
// one: round(clamp(seconds, 0, 0.25) · fs), at most the line length − 4.
[[nodiscard]] std::optional<std::uint64_t> reverb_pre_delay_samples(const Reverb& reverb,
                                                                    float seconds);

// Recomputes one design's coefficients (0 Room, 1 Hall, 2 Plate) from the
// smoothed size and damp.
void update_reverb_design(Reverb& reverb, int design);

// Decay time in seconds of a design for a size 0..1.
[[nodiscard]] double reverb_decay_time(int design, double size);

// One stereo sample of the wet signal, before the dry/wet mix.
StereoFrame reverb_sample(Reverb& reverb, float in_l, float in_r, float size, float damp,
                          float width, ReverbType type);

// The chain's reverb step: the wet pair mixed with the input by reverb_mix.
StereoFrame reverb_process(Reverb& reverb, StereoFrame in, const FxSettings& settings);
// n samples with the same settings: what reverb_process gives sample after
// sample. The Hall at rest takes the run in stretches.
void reverb_process_run(Reverb& reverb, const float* in_left, const float* in_right,
                        float* out_left, float* out_right, std::size_t n,
                        const FxSettings& settings);

}  // namespace tessel
