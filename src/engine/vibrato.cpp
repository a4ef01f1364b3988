#include "engine/vibrato.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>

#include "synthesis/numeric.h"

namespace ravelino {
namespace {

constexpr float RATE_MIN_HZ = 0.5f;
constexpr float RATE_MAX_HZ = 12.0f;
constexpr float RATE_FALLBACK_HZ = 4.5f;
constexpr float DEPTH_MAX_CENTS = 100.0f;
constexpr float RAMP_SNAP = 1e-6f;

bool detunes_differ(const GeneratorSettings& a, const GeneratorSettings& b) {
    for (std::size_t j = 0; j < a.detune.size(); ++j) {
        if (!(a.detune[j] == b.detune[j])) return true;
    }
    return false;
}

// The generator's inputs equal, bit for bit, the ones applied last. Those were
// stored sanitised, so this holds only for values that pass sanitising
// unchanged, and none of the setters would then be called (or, for a NaN
// tuning or pulse width, would ignore the call).
bool generator_inputs_unchanged(const GeneratorSettings& s, const GeneratorSettings& old) {
    return std::bit_cast<std::uint32_t>(s.tuning) == std::bit_cast<std::uint32_t>(old.tuning) &&
           std::bit_cast<std::uint32_t>(s.pulse_width) ==
               std::bit_cast<std::uint32_t>(old.pulse_width) &&
           std::bit_cast<std::uint32_t>(s.pulse_width_slope) ==
               std::bit_cast<std::uint32_t>(old.pulse_width_slope) &&
           std::bit_cast<std::uint32_t>(s.edge) == std::bit_cast<std::uint32_t>(old.edge) &&
           std::memcmp(s.detune.data(), old.detune.data(), sizeof s.detune) == 0;
}

}  // namespace

void apply_generator_settings(tessel::ToneGenerator& generator,
                              std::optional<GeneratorSettings>& last, GeneratorSettings s) {
    if (last && generator_inputs_unchanged(s, *last)) {
        // Nothing would reach the generator; only the other fields move on.
        *last = s;
        return;
    }
    if (!std::isfinite(s.edge)) s.edge = 0.0f;
    for (float& d : s.detune) {
        if (!std::isfinite(d)) d = 0.0f;
    }
    if (!last) {
        generator.set_tuning(s.tuning);
        generator.set_pulse_width(s.pulse_width, s.pulse_width_slope);
        generator.set_edge(s.edge);
        generator.set_detune(s.detune);
        last = s;
        return;
    }
    const GeneratorSettings& old = *last;
    // Floats compare as numbers, so a NaN tuning counts as changed every sample
    // (and set_tuning ignores it each time).
    if (!(s.tuning == old.tuning)) generator.set_tuning(s.tuning);
    if (!(s.pulse_width == old.pulse_width) || !(s.pulse_width_slope == old.pulse_width_slope)) {
        generator.set_pulse_width(s.pulse_width, s.pulse_width_slope);
    }
    if (!(s.edge == old.edge)) generator.set_edge(s.edge);
    if (detunes_differ(s, old)) generator.set_detune(s.detune);
    last = s;
}

float vibrato_step(VibratoState& state, const GeneratorSettings& settings, float sample_rate) {
    const float rate = std::isfinite(settings.vibrato_rate)
                           ? tessel::clamp_value(settings.vibrato_rate, RATE_MIN_HZ, RATE_MAX_HZ)
                           : RATE_FALLBACK_HZ;
    const float depth = std::isfinite(settings.vibrato_depth)
                            ? tessel::clamp_value(settings.vibrato_depth, 0.0f, DEPTH_MAX_CENTS)
                            : 0.0f;
    const float fs = tessel::floor_sample_rate(sample_rate);

    const float target = settings.vibrato_on ? 1.0f : 0.0f;
    const float tau = settings.vibrato_on ? VIBRATO_RAMP_ON_SECONDS : VIBRATO_RAMP_OFF_SECONDS;
    const float coefficient = state.ramp_coefficient.get(
        {fs, tau},
        [](float rate_hz, float seconds) { return 1.0f - std::exp(-1.0f / (rate_hz * seconds)); });
    state.ramp = state.ramp + coefficient * (target - state.ramp);
    if (std::fabs(target - state.ramp) < RAMP_SNAP) state.ramp = target;

    if (state.ramp == 0.0f) {
        // Switching on again starts the sine at its rising zero crossing.
        state.phase = 0.0;
        return 0.0f;
    }
    state.phase = state.phase + static_cast<double>(rate) / static_cast<double>(fs);
    if (state.phase >= 1.0) state.phase -= 1.0;
    const float exponent = depth / 1200.0f;
    const double swing = std::exp2(static_cast<double>(exponent)) - 1.0;
    return static_cast<float>(std::sin(2.0 * std::numbers::pi * state.phase) * swing *
                              static_cast<double>(state.ramp));
}

}  // namespace ravelino
