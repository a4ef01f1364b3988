// The event predicates every control shares, written once: what counts as a
// primary press or release (the left button or a finger), and the clock a
// widget reads for double clicks, which tests replace to play slow or fast
// clicks without sleeping.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <variant>

#include "core/event.h"
#include "runtime/frame_clock.h"

namespace trellis {

using WidgetClock = std::function<std::chrono::steady_clock::time_point()>;

[[nodiscard]] inline WidgetClock steady_widget_clock() {
    return [] { return toolkit::frame_now(); };
}

// A press of the left button, or a finger touching down.
[[nodiscard]] inline bool primary_pressed(const toolkit::Event& e) {
    if (const auto* b = std::get_if<toolkit::mouse::ButtonPressed>(&e)) {
        return b->button == toolkit::mouse::Button::Left;
    }
    return std::holds_alternative<toolkit::touch::FingerPressed>(e);
}

// A release of the left button, or a finger lifted or lost.
[[nodiscard]] inline bool primary_released(const toolkit::Event& e) {
    if (const auto* b = std::get_if<toolkit::mouse::ButtonReleased>(&e)) {
        return b->button == toolkit::mouse::Button::Left;
    }
    return std::holds_alternative<toolkit::touch::FingerLifted>(e) ||
           std::holds_alternative<toolkit::touch::FingerLost>(e);
}

[[nodiscard]] inline bool is_touch(const toolkit::Event& e) {
    return std::holds_alternative<toolkit::touch::FingerPressed>(e) ||
           std::holds_alternative<toolkit::touch::FingerMoved>(e) ||
           std::holds_alternative<toolkit::touch::FingerLifted>(e) ||
           std::holds_alternative<toolkit::touch::FingerLost>(e);
}

// Where a pointer movement went: the cursor's new position or a finger's.
[[nodiscard]] inline std::optional<toolkit::Point> moved_to(const toolkit::Event& e) {
    if (const auto* m = std::get_if<toolkit::mouse::CursorMoved>(&e)) return m->position;
    if (const auto* f = std::get_if<toolkit::touch::FingerMoved>(&e)) return f->position;
    return std::nullopt;
}

// The pointer moving or leaving the window: the events after which a hover
// look is worked out again, from the cursor the tree hands on rather than
// from the movement. The cursor has no position once the pointer has left
// (nor while an overlay lies over it), so leaving drops the look as moving
// off the control does.
[[nodiscard]] inline bool pointer_moved_or_left(const toolkit::Event& e) {
    return std::holds_alternative<toolkit::mouse::CursorMoved>(e) ||
           std::holds_alternative<toolkit::mouse::CursorLeft>(e);
}

// Where a finger event happened (touch events carry their own position).
[[nodiscard]] inline std::optional<toolkit::Point> finger_position(const toolkit::Event& e) {
    if (const auto* f = std::get_if<toolkit::touch::FingerPressed>(&e)) return f->position;
    if (const auto* f = std::get_if<toolkit::touch::FingerMoved>(&e)) return f->position;
    if (const auto* f = std::get_if<toolkit::touch::FingerLifted>(&e)) return f->position;
    if (const auto* f = std::get_if<toolkit::touch::FingerLost>(&e)) return f->position;
    return std::nullopt;
}

}  // namespace trellis
