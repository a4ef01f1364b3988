#include "effects/lfo.h"

#include <cmath>

#include "effects/fx_math.h"

namespace tessel {

float lfo_triangle(float phase) {
    const float f = phase - std::floor(phase);
    if (f < 0.25f) return 4.0f * f;
    if (f < 0.75f) return 2.0f - 4.0f * f;
    return 4.0f * f - 4.0f;
}

void PhaseOffset::set(float turns) {
    if (turns == turns_) return;
    turns_ = turns;
    cos_ = std::cos(fx::two_pi_f * turns);
    sin_ = std::sin(fx::two_pi_f * turns);
}

}  // namespace tessel
