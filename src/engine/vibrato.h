// Pitch for the whole instrument: bringing the shared tone generator up to
// date from the per-sample settings snapshot (only where something changed,
// so re-tuning exponentials stay out of the steady state) and the vibrato, a
// slow sine that bends every generator note together.
#pragma once

#include <optional>

#include "engine/voicing.h"
#include "synthesis/numeric.h"
#include "synthesis/tone_generator.h"

namespace ravelino {

inline constexpr float VIBRATO_RAMP_ON_SECONDS = 0.005f;
inline constexpr float VIBRATO_RAMP_OFF_SECONDS = 0.01f;

struct VibratoState {
    double phase = 0.0;                     // 0 <= phase < 1
    float ramp = 0.0f;                      // 0 off .. 1 fully on
    tessel::FloatMemo<2> ramp_coefficient;  // by sample rate and time constant
};

// Passes changed tuning, pulse width, Edge and detunes to the generator (all
// of them when there is no last snapshot) and stores the snapshot.
void apply_generator_settings(tessel::ToneGenerator& generator,
                              std::optional<GeneratorSettings>& last, GeneratorSettings settings);

// Advances ramp and phase by one sample; returns the relative pitch deviation.
[[nodiscard]] float vibrato_step(VibratoState& state, const GeneratorSettings& settings,
                                 float sample_rate);

}  // namespace ravelino
