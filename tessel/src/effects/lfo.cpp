#include "effects/lfo.h"

#include <cmath>

#include "effects/fx_math.h"

namespace tessel {

float lfo_sine(float phase) { return std::sin(fx::TWO_PI_F * phase); }

float lfo_triangle(float phase) {
    const float f = phase - std::floor(phase);
    if (f < 0.25f) return 4.0f * f;
    if (f < 0.75f) return 2.0f - 4.0f * f;
    return 4.0f * f - 4.0f;
}

float lfo_morph(float phase, float morph) {
    if (morph <= 0.0f) return lfo_sine(phase);
    if (morph >= 1.0f) return lfo_triangle(phase);
    return (1.0f - morph) * lfo_sine(phase) + morph * lfo_triangle(phase);
}

}  // namespace tessel
