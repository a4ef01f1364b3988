#pragma once
// Everything the window delivers to the element tree: mouse, touch,
// keyboard and window events, as one variant.

#include <chrono>
#include <cstdint>
#include <string>
#include <variant>

#include "core/keyboard.h"
#include "core/mouse.h"

namespace toolkit {

namespace mouse {
struct CursorMoved {
    Point position;
};
struct CursorEntered {};
struct CursorLeft {};
struct ButtonPressed {
    Button button;
};
struct ButtonReleased {
    Button button;
};
struct ScrollDelta {
    enum class Unit : std::uint8_t { Lines, Pixels };
    Unit unit = Unit::Lines;
    float x = 0.0f;
    float y = 0.0f;  // positive scrolls up (away from the user)
};
struct WheelScrolled {
    ScrollDelta delta;
};
}  // namespace mouse

namespace touch {
struct FingerPressed {
    std::uint64_t id;
    Point position;
};
struct FingerMoved {
    std::uint64_t id;
    Point position;
};
struct FingerLifted {
    std::uint64_t id;
    Point position;
};
struct FingerLost {
    std::uint64_t id;
    Point position;
};
}  // namespace touch

namespace keyboard {
struct KeyPressed {
    Key key;
    Code physical = Code::Unidentified;
    Modifiers modifiers;
    std::string text;  // what the press types, if anything
    bool repeat = false;
};
struct KeyReleased {
    Key key;
    Code physical = Code::Unidentified;
    Modifiers modifiers;
};
struct ModifiersChanged {
    Modifiers modifiers;
};
}  // namespace keyboard

namespace window {
struct Resized {
    Size size;
};
struct Focused {};
struct Unfocused {};
// The once-per-frame notification the frame subscription listens to.
struct RedrawRequested {
    std::chrono::steady_clock::time_point now;
};
// An update moved values that live parts read for themselves while the view
// was kept: each looks at its own again.
struct LiveValuesMoved {};
}  // namespace window

using Event = std::variant<mouse::CursorMoved, mouse::CursorEntered, mouse::CursorLeft,
                           mouse::ButtonPressed, mouse::ButtonReleased, mouse::WheelScrolled,
                           touch::FingerPressed, touch::FingerMoved, touch::FingerLifted,
                           touch::FingerLost, keyboard::KeyPressed, keyboard::KeyReleased,
                           keyboard::ModifiersChanged, window::Resized, window::Focused,
                           window::Unfocused, window::RedrawRequested, window::LiveValuesMoved>;

// Whether a widget acted on an event; a captured event still reaches siblings.
enum class Status : std::uint8_t { Ignored, Captured };

[[nodiscard]] constexpr Status merge(Status a, Status b) {
    return (a == Status::Captured || b == Status::Captured) ? Status::Captured : Status::Ignored;
}

}  // namespace toolkit
