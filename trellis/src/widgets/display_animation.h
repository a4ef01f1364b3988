// What the animated effect displays share: the clock state that starts their
// sweep when the display first appears, the LFO shapes they draw, and the
// right channel's colour.
#pragma once

#include <chrono>
#include <cstdint>
#include <initializer_list>

#include "theme.h"
#include "widgets/widget_input.h"

namespace trellis {

inline constexpr Color FX_RIGHT_COLOUR = Color::rgb8(34, 201, 220);

// The moment the display's state was made; the animation runs from there.
struct AnimationState {
    std::chrono::steady_clock::time_point created;
};

// A key for a cached face from the values it is drawn from (FNV-1a over their bits).
[[nodiscard]] std::uint64_t face_key(std::initializer_list<float> values);

// Seconds from the state's creation to now (0 when now is earlier).
[[nodiscard]] double animation_seconds(const AnimationState& state,
                                       std::chrono::steady_clock::time_point now);

// The sine, sin(2pi x), or the triangle (0 at 0, +1 at a quarter turn, -1 at
// three quarters) of a phase in turns. The phase is wrapped in double
// precision first, so hours of running time keep their resolution.
[[nodiscard]] float display_lfo(bool triangle, double turns);

}  // namespace trellis
