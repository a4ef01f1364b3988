/*
 * Maps the flat engine inputs to the selected model's generator settings and voicing. Both
 * functions are pure and test the model the same way, so the two results match for one set of
 * inputs.
 */
#include "engine/voicing.h"

namespace ravelino {

GeneratorSettings generator_settings_from_params(const EngineInputs& params) {
    // The detunes are not set below and stay at 0 cents for both models.
    GeneratorSettings s;
    const bool compact = params.model == EngineModel::Compact;
    s.tuning = params.tuning;
    s.pulse_width = compact ? params.c_pulse : params.pulse;
    s.pulse_width_slope = 0.0f;
    s.edge = compact ? 0.0f : params.oct_tone;
    s.expression = params.expression;
    s.swell_range = SWELL_RANGE_DB;
    // The Compact has two switches instead of continuous controls: fast with light gives 5.9 Hz
    // and 8.8 cents.
    if (compact) {
        s.vibrato_rate =
            params.vib_fast ? COMPACT_VIBRATO_RATE_FAST_HZ : COMPACT_VIBRATO_RATE_SLOW_HZ;
        s.vibrato_depth = params.vib_heavy ? COMPACT_VIBRATO_DEPTH_HEAVY_CENTS
                                           : COMPACT_VIBRATO_DEPTH_LIGHT_CENTS;
    } else {
        s.vibrato_rate = params.vib_rate;
        s.vibrato_depth = params.vib_depth;
    }
    s.vibrato_on = params.vib_on;
    return s;
}

Voicing voicing_from_params(const EngineInputs& params, float mod_wheel) {
    if (params.model == EngineModel::Compact) {
        CompactVoicing v;
        // Taken from the argument; params.mod_wheel is not read here.
        v.mod_wheel = mod_wheel;
        v.round_filter_scale = params.c_round;
        v.sharp_voices = params.c_sharp_shift;
        v.booster_sharpness = params.c_mtb_sharp;
        v.bass_level = params.bass_level;
        v.tabs = params.tabs;
        v.booster_tabs = params.booster_tabs;
        return v;
    }
    // Fields not assigned keep the struct's defaults, such as the 19 dB flute makeup.
    ContinentalVoicing v;
    v.sliders = params.sliders;
    v.flute_corner_hz = params.flute_hz;
    v.reed_tilt = params.reed_tilt;
    v.low_cut_hz = params.low_cut;
    return v;
}

}  // namespace ravelino
