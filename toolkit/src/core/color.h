/*
 * An aggregate colour value, built from bytes or directly from floats. Nothing clamps the
 * components, so keeping them in range is up to the caller.
 */
#pragma once
// sRGB colours with four f32 components in 0..1.

#include <cstdint>

namespace toolkit {

struct Color {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 1.0f;

    static constexpr Color rgb8(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        return {static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f,
                static_cast<float>(b) / 255.0f, 1.0f};
    }
    // Only the colour channels are bytes; alpha is already a fraction, so half opacity is 0.5f,
    // not 128.
    static constexpr Color rgba8(std::uint8_t r, std::uint8_t g, std::uint8_t b, float a) {
        Color c = rgb8(r, g, b);
        c.a = a;
        return c;
    }
    [[nodiscard]] constexpr Color with_alpha(float alpha) const { return {r, g, b, alpha}; }
    [[nodiscard]] constexpr Color scale_alpha(float factor) const { return {r, g, b, a * factor}; }
    friend constexpr bool operator==(const Color&, const Color&) = default;

    // Color is still incomplete here, so its constants can only be declared; the constexpr
    // definitions follow the struct.
    static const Color BLACK;
    static const Color WHITE;
    static const Color TRANSPARENT;
};

inline constexpr Color Color::BLACK{0.0f, 0.0f, 0.0f, 1.0f};
inline constexpr Color Color::WHITE{1.0f, 1.0f, 1.0f, 1.0f};
inline constexpr Color Color::TRANSPARENT{0.0f, 0.0f, 0.0f, 0.0f};

}  // namespace toolkit
