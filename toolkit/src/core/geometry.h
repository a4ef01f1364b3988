/*
 * Value types whose operators keep positions and displacements apart: subtracting two points gives
 * a vector, and adding a vector moves a point. A rectangle is stored as origin plus extent, so its
 * right and bottom edges are computed on demand, and the containment, overlap and union code works
 * from those edges. Nothing normalises a negative width or height.
 */
#pragma once
// Plain geometry in logical pixels, y growing downwards: points, vectors,
// sizes and rectangles, with the few operations layout and hit-testing need.

#include <algorithm>
#include <cmath>
#include <limits>

namespace toolkit {

// Adding or subtracting a finite amount leaves it infinite, but INFINITE - INFINITE is NaN.
inline constexpr float INFINITE = std::numeric_limits<float>::infinity();

struct Vector {
    float x = 0.0f;
    float y = 0.0f;
    friend constexpr Vector operator+(Vector a, Vector b) { return {a.x + b.x, a.y + b.y}; }
    friend constexpr Vector operator-(Vector a, Vector b) { return {a.x - b.x, a.y - b.y}; }
    friend constexpr Vector operator*(Vector a, float s) { return {a.x * s, a.y * s}; }
    friend constexpr bool operator==(Vector, Vector) = default;
};

struct Point {
    float x = 0.0f;
    float y = 0.0f;
    friend constexpr Point operator+(Point p, Vector v) { return {p.x + v.x, p.y + v.y}; }
    friend constexpr Point operator-(Point p, Vector v) { return {p.x - v.x, p.y - v.y}; }
    friend constexpr Vector operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
    friend constexpr bool operator==(Point, Point) = default;
    [[nodiscard]] float distance(Point other) const { return std::hypot(x - other.x, y - other.y); }
};

struct Size {
    float width = 0.0f;
    float height = 0.0f;
    friend constexpr bool operator==(Size, Size) = default;
    // Adds w and h once in total, unlike Rectangle::expand, which adds its amount on every side.
    [[nodiscard]] constexpr Size expand(float w, float h) const { return {width + w, height + h}; }
};

// A rectangle of whole device pixels.
struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend constexpr bool operator==(const PixelRect&, const PixelRect&) = default;
};

struct Rectangle {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;

    static constexpr Rectangle from(Point p, Size s) { return {p.x, p.y, s.width, s.height}; }
    friend constexpr bool operator==(const Rectangle&, const Rectangle&) = default;

    [[nodiscard]] constexpr Point position() const { return {x, y}; }
    [[nodiscard]] constexpr Size size() const { return {width, height}; }
    [[nodiscard]] constexpr Point center() const { return {x + width / 2.0f, y + height / 2.0f}; }
    [[nodiscard]] constexpr float right() const { return x + width; }
    [[nodiscard]] constexpr float bottom() const { return y + height; }

    // Left and top edges inside, right and bottom edges outside.
    [[nodiscard]] constexpr bool contains(Point p) const {
        // With half-open edges, rectangles side by side never both claim a point: x = 10 belongs
        // to the one starting at 10, not the one ending there. A zero-sized rectangle contains
        // nothing.
        return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height;
    }
    [[nodiscard]] constexpr Rectangle translate(Vector v) const {
        return {x + v.x, y + v.y, width, height};
    }
    [[nodiscard]] constexpr Rectangle expand(float amount) const {
        // Growing {10, 10, 20, 20} by 2 gives {8, 8, 24, 24}, with the centre unmoved. A negative
        // amount shrinks, and can drive the size below zero.
        return {x - amount, y - amount, width + 2.0f * amount, height + 2.0f * amount};
    }
    // The overlap of two rectangles, or none when they do not overlap.
    [[nodiscard]] bool intersection(const Rectangle& other, Rectangle& out) const {
        const float left = std::max(x, other.x);
        const float top = std::max(y, other.y);
        const float r = std::min(right(), other.right());
        const float b = std::min(bottom(), other.bottom());
        // Strict comparisons mean that rectangles which merely touch do not overlap. On false, out
        // is left as it was.
        if (!(r > left && b > top)) return false;
        out = {left, top, r - left, b - top};
        return true;
    }
    [[nodiscard]] bool intersects(const Rectangle& other) const {
        Rectangle unused;
        return intersection(other, unused);
    }
    // The smallest rectangle holding both.
    [[nodiscard]] Rectangle bounding(const Rectangle& other) const {
        // An empty rectangle still counts as a position: {0, 0, 0, 0} with {50, 50, 10, 10} gives
        // {0, 0, 60, 60}.
        const float left = std::min(x, other.x);
        const float top = std::min(y, other.y);
        return {left, top, std::max(right(), other.right()) - left,
                std::max(bottom(), other.bottom()) - top};
    }
};

}  // namespace toolkit
