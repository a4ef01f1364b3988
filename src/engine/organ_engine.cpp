/*
 * Produces the organ's mono signal one sample at a time and applies the final gain and limit. Each
 * render_organ call turns the inputs into settings and a voicing, steps the selected model's
 * contacts, ticks the shared generator, then voices its outputs and scales them by the smoothed
 * swell. Key presses and releases only change the contact banks, which the next rendered samples
 * read. The selected model alone is stepped, so a model change clears the one being left.
 */
#include "engine/organ_engine.h"

#include <cmath>

#include "synthesis/numeric.h"

namespace ravelino {
namespace {

// Time constant of the swell's one-pole glide, which covers about 63% of a step in this time. At
// 48000 Hz that is 240 samples, a coefficient of about 0.0042.
constexpr float SWELL_SECONDS = 0.005f;

// The finite test precedes the clamp, so an infinite product becomes silence rather than a
// full-scale 4.
float output_channel(float x, float gain) {
    const float y = x * gain;
    if (!std::isfinite(y)) return 0.0f;
    return tessel::clamp_value(y, -OUTPUT_LIMIT, OUTPUT_LIMIT);
}

}  // namespace

// The swell coefficient reads the member sample_rate, not the argument, so sample_rate must stay
// declared before swell_coefficient in the struct.
OrganEngine::OrganEngine(float rate)
    : generator(tessel::ToneGeneratorConfig{}, GENERATOR_SEED, tessel::floor_sample_rate(rate)),
      continental_bank(
          tessel::build_continental_bank(tessel::CONTINENTAL_SEED, CONTINENTAL_CONTACTS_PER_KEY)),
      continental(build_continental_voice(tessel::floor_sample_rate(rate))),
      compact(build_compact_bank(tessel::floor_sample_rate(rate))),
      sample_rate(tessel::floor_sample_rate(rate)),
      swell_coefficient(1.0f - std::exp(-1.0f / (SWELL_SECONDS * sample_rate))) {}

void OrganEngine::reset() {
    tessel::clear_contact_bank(continental_bank);
    clear_continental_voice(continental);
    clear_compact_state(compact);
    // Ramp and phase return to 0, so a vibrato that is still switched on fades in again from the
    // start of its sine.
    vibrato = VibratoState{};
}

void OrganEngine::press_key(EngineModel model, bool bass, std::uint32_t row,
                            const tessel::ContactTiming& timing, float velocity) {
    if (model == EngineModel::Continental) {
        tessel::press_bank_key(continental_bank, row, timing, velocity);
    } else {
        tessel::press_bank_key(bass ? compact.bass : compact.treble, row, timing, velocity);
    }
}

void OrganEngine::release_key(EngineModel model, bool bass, std::uint32_t row,
                              const tessel::ContactTiming& timing) {
    if (model == EngineModel::Continental) {
        tessel::release_bank_key(continental_bank, row, timing);
    } else {
        tessel::release_bank_key(bass ? compact.bass : compact.treble, row, timing);
    }
}

void OrganEngine::release_all_continental(const tessel::ContactTiming& timing) {
    tessel::release_all_bank_keys(continental_bank, timing);
}

void OrganEngine::release_all_compact(const tessel::ContactTiming& timing) {
    tessel::release_all_bank_keys(compact.treble, timing);
    tessel::release_all_bank_keys(compact.bass, timing);
}

float OrganEngine::render_organ(const EngineInputs& inputs) {
    const GeneratorSettings settings = generator_settings_from_params(inputs);
    const Voicing voicing = voicing_from_params(inputs, inputs.mod_wheel);

    apply_generator_settings(generator, last_settings, settings);

    // Any value other than Compact counts as Continental, the same rule voicing_from_params uses,
    // so the model and the variant held in voicing always agree.
    const EngineModel model =
        inputs.model == EngineModel::Compact ? EngineModel::Compact : EngineModel::Continental;
    // The first sample has no last model and clears nothing. Without the clear, the old model's
    // contacts and filters would stay frozen and sound again when it is selected later.
    if (last_model && *last_model != model) {
        // The old model's keys were released with bounce at the block start;
        // this cuts whatever of it still sounds.
        if (*last_model == EngineModel::Continental) {
            tessel::clear_contact_bank(continental_bank);
            clear_continental_voice(continental);
        } else {
            clear_compact_state(compact);
        }
    }
    last_model = model;

    // The contacts move first (they do not read the generator), so the tick
    // knows which notes the busbars will read. With the edge smoothers on it
    // reads every note anyway.
    const auto* compact_voicing = std::get_if<CompactVoicing>(&voicing);
    const bool every_note = generator.edge_on();
    tessel::NoteMask wanted = tessel::ALL_GENERATOR_NOTES;
    if (compact_voicing) {
        step_compact_contacts(compact);
        if (!every_note) {
            const tessel::NoteMask treble = tessel::busbar_notes(compact.treble);
            const tessel::NoteMask bass = tessel::busbar_notes(compact.bass);
            // A note is needed if either manual's busbars read it, hence the union of both mask
            // words.
            wanted = {treble[0] | bass[0], treble[1] | bass[1]};
        }
    } else {
        step_continental_contacts(continental, continental_bank);
        if (!every_note) wanted = tessel::busbar_notes(continental_bank);
    }

    // The tick must come after the contact step that sets the mask and before outputs() is read
    // below.
    generator.tick(vibrato_step(vibrato, settings, sample_rate), wanted);

    float voice = 0.0f;
    if (compact_voicing) {
        voice = render_compact_stepped(compact, generator.outputs(), *compact_voicing);
    } else {
        voice = render_continental_stepped(continental, continental_bank, generator.outputs(),
                                           std::get<ContinentalVoicing>(voicing));
    }

    // The memo keeps the power function out of samples where the expression has not changed.
    const float target = swell_target_memo.get({settings.expression}, swell_target);
    tessel::smooth_toward(swell, target, swell_coefficient);
    return voice * swell;
}

float swell_target(float expression) {
    if (!std::isfinite(expression)) return 1.0f;
    const float e = tessel::clamp_value(expression, 0.0f, 1.0f);
    // Linear in decibels: expression 0.5 gives -40 x 0.5 / 20 = -1, a gain of 0.1.
    return std::pow(10.0f, -SWELL_RANGE_DB * (1.0f - e) / 20.0f);
}

StereoSample output_stage(StereoSample in, float smoothed_gain) {
    // With a gain of 0.5 the factor is 9.3105, so an input of 0.5 gives about 4.66 and is clamped
    // to 4.
    const float g = smoothed_gain * OUTPUT_GAIN_SCALE;
    return {output_channel(in.left, g), output_channel(in.right, g)};
}

StereoSample render_sample(OrganEngine& engine, const EngineInputs& inputs, float smoothed_gain) {
    const float organ = engine.render_organ(inputs);
    // The effect slots join here; until then they pass the organ through.
    return output_stage({organ, organ}, smoothed_gain);
}

}  // namespace ravelino
