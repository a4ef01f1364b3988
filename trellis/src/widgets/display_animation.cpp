/*
 * Small stateless helpers for animated displays: a key for noticing when a cached face is out of
 * date, the running time, and the LFO wave.
 */
#include "widgets/display_animation.h"

#include <bit>
#include <cmath>

namespace trellis {

std::uint64_t face_key(std::initializer_list<float> values) {
    std::uint64_t h = 14695981039346656037ull;
    for (const float v : values) {
        // Hashes bits, so 0.0 and -0.0 differ, as does a changed order.
        h ^= std::bit_cast<std::uint32_t>(v);
        h *= 1099511628211ull;
    }
    return h;
}

double animation_seconds(const AnimationState& state, std::chrono::steady_clock::time_point now) {
    const double t = std::chrono::duration<double>(now - state.created).count();
    return t > 0.0 ? t : 0.0;
}

float display_lfo(bool triangle, double turns) {
    // A phase of -0.25 wraps to 0.75; infinity and NaN read as 0.
    const double u = std::isfinite(turns) ? turns - std::floor(turns) : 0.0;
    if (!triangle) return static_cast<float>(std::sin(2.0 * 3.14159265358979323846 * u));
    if (u < 0.25) return static_cast<float>(4.0 * u);
    if (u < 0.75) return static_cast<float>(2.0 - 4.0 * u);
    return static_cast<float>(4.0 * u - 4.0);
}

}  // namespace trellis
