// The Continental model's voicing: four footage sliders mix the busbars into
// one footage sum; the "~" slider hears it through a two-stage RC low-pass
// (a soft flute) and the "M" slider through a reed circuit that raises its
// upper band. The sum is scaled by the manual's loading and passes an
// optional Low Cut high-pass. Owns the filters and the smoothed levels.
#pragma once

#include <array>
#include <span>

#include "engine/svf_state.h"
#include "engine/voicing.h"
#include "synthesis/busbar.h"
#include "synthesis/numeric.h"
#include "synthesis/rc_stage.h"
#include "synthesis/tone_generator.h"

namespace ravelino {

// The smoothed levels of the voice, side by side so they step together:
// the seven busbar gains (16', 8', 4', then the four IV ranks), then these.
inline constexpr std::size_t CONTINENTAL_TILT = 7;
inline constexpr std::size_t CONTINENTAL_FLUTE = 8;
inline constexpr std::size_t CONTINENTAL_REED = 9;
inline constexpr std::size_t CONTINENTAL_LOADING = 10;
inline constexpr std::size_t CONTINENTAL_MAKEUP = 11;
inline constexpr std::size_t CONTINENTAL_LEVELS = 12;

// The low cut's coefficients and the cutoff they are for.
struct LowCutCoefficients {
    float cutoff_hz = 0.0f;
    float g = 0.0f;
    float a1 = 0.0f;
    float a2 = 0.0f;
    bool valid = false;
};

struct ContinentalVoice {
    tessel::RcStage flute;
    SvfState low_cut;  // trapezoidal state-variable high-pass
    LowCutCoefficients low_cut_coefficients;
    float sample_rate = 8000.0f;
    float sample_period = 1.0f / 8000.0f;
    float flute_corner_applied = 150.0f;
    float reed_lowpass = 0.0f;
    float coefficient = 0.0f;  // 10 ms one-pole
    std::array<float, CONTINENTAL_LEVELS> levels = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                                    0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f};
    // What the levels glide toward, worked out when the voicing or the
    // held-key count changes.
    std::array<float, CONTINENTAL_LEVELS> level_targets{};
    // Targets and coefficients kept with their inputs (see FloatMemo).
    std::array<tessel::FloatMemo<2>, 6> slider_targets{};
    std::array<tessel::FloatMemo<1>, 4> trim_gains{};
    tessel::FloatMemo<1> makeup_target;
    tessel::FloatMemo<2> loading_target;
    tessel::FloatMemo<1> reed_coefficient;
    // While the voicing and the held-key count stay those the targets were
    // worked out for, the targets hold; once a step moves no level, further
    // steps would change nothing.
    ContinentalVoicing settled_voicing{};
    std::uint32_t settled_held = 0;
    bool targets_current = false;
    bool levels_settled = false;
};

[[nodiscard]] ContinentalVoice build_continental_voice(float sample_rate);
// Silences the filters; the smoothed levels and the flute corner survive.
void clear_continental_voice(ContinentalVoice& voice);

// Gain of a slider position 0..8 under the level law: (pos/8)^law.
[[nodiscard]] float slider_level(float position, float law);

// One Continental sample: steps the bank's contacts, sums its busbars over
// this sample's note outputs and voices the mix.
[[nodiscard]] float render_continental(ContinentalVoice& voice, tessel::ContactBank& bank,
                                       std::span<const float, tessel::GENERATOR_NOTES> notes,
                                       const ContinentalVoicing& voicing);
// render_continental in two steps: the bank's contacts one sample on (they do
// not read the notes), then the rest.
void step_continental_contacts(const ContinentalVoice& voice, tessel::ContactBank& bank);
[[nodiscard]] float render_continental_stepped(
    ContinentalVoice& voice, tessel::ContactBank& bank,
    std::span<const float, tessel::GENERATOR_NOTES> notes, const ContinentalVoicing& voicing);

}  // namespace ravelino
