#pragma once
// How much space an element asks for along one axis, the padding around
// content, and how content is aligned inside the space it is given.

#include <cstdint>

#include "core/geometry.h"

namespace toolkit {

class Length {
  public:
    enum class Kind : std::uint8_t { Fill, FillPortion, Shrink, Fixed };

    static constexpr Length fill() { return {Kind::Fill, 1.0f}; }
    static constexpr Length fill_portion(std::uint16_t n) {
        return {Kind::FillPortion, static_cast<float>(n)};
    }
    static constexpr Length shrink() { return {Kind::Shrink, 0.0f}; }
    static constexpr Length fixed(float px) { return {Kind::Fixed, px}; }

    [[nodiscard]] constexpr Kind kind() const { return kind_; }
    [[nodiscard]] constexpr float value() const { return value_; }
    [[nodiscard]] constexpr bool is_fill() const { return fill_factor() != 0; }
    // The share a filling element takes of the space left over; 0 when it does not fill.
    [[nodiscard]] constexpr std::uint16_t fill_factor() const {
        switch (kind_) {
            case Kind::Fill:
                return 1;
            case Kind::FillPortion:
                return static_cast<std::uint16_t>(value_);
            default:
                return 0;
        }
    }
    // A shrinking container holding a filling child fills (the flex rule).
    [[nodiscard]] constexpr Length enclose(Length child) const {
        if (kind_ == Kind::Shrink && child.is_fill()) return child;
        return *this;
    }
    friend constexpr bool operator==(const Length&, const Length&) = default;

  private:
    constexpr Length(Kind kind, float value) : kind_(kind), value_(value) {}
    Kind kind_;
    float value_;
};

struct LengthSize {
    Length width = Length::shrink();
    Length height = Length::shrink();
};

struct Padding {
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
    float left = 0.0f;

    static constexpr Padding all(float p) { return {p, p, p, p}; }
    static constexpr Padding symmetric(float vertical, float horizontal) {
        return {vertical, horizontal, vertical, horizontal};
    }
    [[nodiscard]] constexpr float horizontal() const { return left + right; }
    [[nodiscard]] constexpr float vertical() const { return top + bottom; }
    friend constexpr bool operator==(const Padding&, const Padding&) = default;
};

enum class Alignment : std::uint8_t { Start, Center, End };

// Offset of an item of the given extent inside space of the given extent.
[[nodiscard]] constexpr float align_offset(Alignment a, float space, float item) {
    switch (a) {
        case Alignment::Start:
            return 0.0f;
        case Alignment::Center:
            return (space - item) / 2.0f;
        case Alignment::End:
            return space - item;
    }
    return 0.0f;
}

}  // namespace toolkit
