#pragma once
// What the renderer draws: backgrounds (solid or N-stop linear gradients at
// an angle), borders with per-corner radii, shadows, and quads.

#include <array>
#include <cstdint>
#include <variant>

#include "core/color.h"
#include "core/geometry.h"

namespace toolkit {

inline constexpr float PI = 3.14159265358979323846f;

struct ColorStop {
    float offset = 0.0f;
    Color color;
};

// A linear gradient at an angle: it runs along (cos(a - pi/2), sin(a - pi/2))
// with y downwards, through the centre of the box it paints, so pi/2 runs
// left to right and pi top to bottom.
struct LinearGradient {
    static constexpr std::size_t MAX_STOPS = 8;
    float angle = 0.0f;
    std::array<ColorStop, MAX_STOPS> stops{};
    std::uint8_t count = 0;

    LinearGradient() = default;
    explicit LinearGradient(float a) : angle(a) {}
    // Stops beyond MAX_STOPS are ignored; offsets are clamped when drawn.
    LinearGradient& add_stop(float offset, Color color) {
        if (count < MAX_STOPS) stops[count++] = {offset, color};
        return *this;
    }
    // The start and end points of the gradient line across a box.
    void endpoints(const Rectangle& box, Point& start, Point& end) const;
    friend bool operator==(const LinearGradient&, const LinearGradient&) = default;
};

using Background = std::variant<Color, LinearGradient>;

struct Radius {
    float top_left = 0.0f;
    float top_right = 0.0f;
    float bottom_right = 0.0f;
    float bottom_left = 0.0f;
    static constexpr Radius all(float r) { return {r, r, r, r}; }
    friend constexpr bool operator==(const Radius&, const Radius&) = default;
};

struct Border {
    Color color = Color::TRANSPARENT;
    float width = 0.0f;
    Radius radius;
    friend constexpr bool operator==(const Border&, const Border&) = default;
};

struct Shadow {
    Color color = Color::TRANSPARENT;
    Vector offset;
    float blur_radius = 0.0f;
    friend constexpr bool operator==(const Shadow&, const Shadow&) = default;
};

struct Quad {
    Rectangle bounds;
    Border border;
    Shadow shadow;
};

[[nodiscard]] Background scale_alpha(const Background& background, float factor);

}  // namespace toolkit
