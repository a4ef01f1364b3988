#include "widgets/display_animation.h"

#include <cmath>

namespace trellis {

double animation_seconds(const AnimationState& state, std::chrono::steady_clock::time_point now) {
    const double t = std::chrono::duration<double>(now - state.created).count();
    return t > 0.0 ? t : 0.0;
}

float display_lfo(bool triangle, double turns) {
    const double u = std::isfinite(turns) ? turns - std::floor(turns) : 0.0;
    if (!triangle) return static_cast<float>(std::sin(2.0 * 3.14159265358979323846 * u));
    if (u < 0.25) return static_cast<float>(4.0 * u);
    if (u < 0.75) return static_cast<float>(2.0 - 4.0 * u);
    return static_cast<float>(4.0 * u - 4.0);
}

}  // namespace trellis
