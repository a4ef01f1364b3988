#pragma once
// Mouse vocabulary: the pointer (a position, or none available), the cursor
// shapes a widget may ask for, and the click tracker behind double clicks.

#include <chrono>
#include <cstdint>
#include <optional>

#include "core/geometry.h"

namespace toolkit::mouse {

enum class Button : std::uint8_t { Left, Right, Middle, Back, Forward, Other };

// Ordered: when several widgets answer, the largest wins.
enum class Interaction : std::uint8_t {
    None,
    Idle,
    Pointer,
    Grab,
    Text,
    Crosshair,
    Grabbing,
    ResizingHorizontally,
    ResizingVertically,
    NotAllowed,
    Hidden,
};

struct Cursor {
    std::optional<Point> position;  // none when the pointer is elsewhere or taken by an overlay

    static Cursor available(Point p) { return {p}; }
    static Cursor unavailable() { return {}; }
    [[nodiscard]] bool is_over(const Rectangle& r) const {
        return position && r.contains(*position);
    }
    [[nodiscard]] std::optional<Point> position_over(const Rectangle& r) const {
        return is_over(r) ? position : std::nullopt;
    }
    [[nodiscard]] std::optional<Point> position_in(const Rectangle& r) const {
        if (!is_over(r)) return std::nullopt;
        return Point{position->x - r.x, position->y - r.y};
    }
    [[nodiscard]] Cursor translated(Vector v) const {
        if (!position) return {};
        return {*position + v};
    }
};

// Classifies a press against the previous one: the same button within 300 ms
// and less than 6 logical pixels away counts as the next click of a series.
class Click {
  public:
    using Clock = std::chrono::steady_clock;
    enum class Kind : std::uint8_t { Single, Double, Triple };

    static constexpr auto DOUBLE_CLICK_TIME = std::chrono::milliseconds(300);
    static constexpr float DOUBLE_CLICK_DISTANCE = 6.0f;

    Click(Point position, Button button, std::optional<Click> previous,
          Clock::time_point now = Clock::now());

    [[nodiscard]] Kind kind() const { return kind_; }
    [[nodiscard]] Point position() const { return position_; }
    [[nodiscard]] Button button() const { return button_; }
    [[nodiscard]] Clock::time_point time() const { return time_; }

  private:
    Point position_;
    Button button_;
    Kind kind_;
    Clock::time_point time_;
};

}  // namespace toolkit::mouse
