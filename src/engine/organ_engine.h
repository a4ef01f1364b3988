// The tone-generation state of one plug-in instance for both organ models:
// the shared tone generator, the Continental manual and voice, the Compact
// manuals and voice, the vibrato, the swell and the model rendered last.
// Construction is the only operation that allocates; key operations act on
// the contact banks between samples, and render_organ produces the organ
// signal that enters the effect slots. output_stage then applies the gain and
// the clamp to what the effects return.
#pragma once

#include <cstdint>
#include <optional>

#include "engine/compact_voice.h"
#include "engine/continental_voice.h"
#include "engine/vibrato.h"
#include "engine/voicing.h"
#include "synthesis/busbar.h"
#include "synthesis/numeric.h"
#include "synthesis/tone_generator.h"

namespace ravelino {

inline constexpr std::uint64_t GENERATOR_SEED = 0x746F6E6567656E31ull;
inline constexpr std::uint32_t CONTINENTAL_CONTACTS_PER_KEY = 4;
inline constexpr float OUTPUT_GAIN_SCALE = 18.621f;
inline constexpr float OUTPUT_LIMIT = 4.0f;

struct StereoSample {
    float left = 0.0f;
    float right = 0.0f;
};

struct OrganEngine {
    // Builds everything for max(sample_rate, 8000); a rate that is not a
    // finite number counts as 8000.
    explicit OrganEngine(float sample_rate);

    // Silences contacts and filters of both models and the vibrato. The
    // generator keeps running; the swell, the smoothed levels, the last
    // settings and the last model stay.
    void reset();

    // Key down / up. Continental rows 0..60; Compact treble rows 0..48, bass
    // rows 0..11 (`bass` selects the manual; the Continental ignores it). An
    // out-of-range row, a press of a held key or a release of a key not held
    // does nothing.
    void press_key(EngineModel model, bool bass, std::uint32_t row,
                   const tessel::ContactTiming& timing, float velocity);
    void release_key(EngineModel model, bool bass, std::uint32_t row,
                     const tessel::ContactTiming& timing);
    void release_all_continental(const tessel::ContactTiming& timing);
    void release_all_compact(const tessel::ContactTiming& timing);

    // One sample of the organ signal (voice x swell), the mono input of the
    // effect chain: generator settings and vibrato, tone generator, the
    // selected model's contacts, busbars and voice, swell.
    [[nodiscard]] float render_organ(const EngineInputs& inputs);

    tessel::ToneGenerator generator;
    tessel::ContactBank continental_bank;
    ContinentalVoice continental;
    CompactVoice compact;
    std::optional<GeneratorSettings> last_settings;
    VibratoState vibrato;
    float sample_rate;
    float swell = 1.0f;
    float swell_coefficient;
    std::optional<EngineModel> last_model;
    tessel::FloatMemo<1> swell_target_memo;
};

// The swell's target gain for an expression value: -40 dB at 0, 0 dB at 1.
[[nodiscard]] float swell_target(float expression);

// The output stage after the effects: each channel x (smoothed `gain` x
// 18.621), a non-finite product written as 0, clamped to +-4.
[[nodiscard]] StereoSample output_stage(StereoSample effects_out, float smoothed_gain);

// render_organ, the effect slots as a pass-through, then output_stage: the
// whole sample while the effect chain is not connected.
[[nodiscard]] StereoSample render_sample(OrganEngine& engine, const EngineInputs& inputs,
                                         float smoothed_gain);

}  // namespace ravelino
