// What one event did to a control (whether it acted on the event and whether
// it must be drawn again), and where a pointer event happened: a finger's own
// position for touch, the cursor's for the mouse.
#pragma once

#include <optional>
#include <variant>

#include "core/event.h"
#include "widgets/widget_input.h"

namespace trellis {

struct WidgetReaction {
    bool captured = false;
    bool redraw = false;

    [[nodiscard]] toolkit::Status status() const {
        return captured ? toolkit::Status::Captured : toolkit::Status::Ignored;
    }
};

[[nodiscard]] inline std::optional<toolkit::Point> event_point(
    const toolkit::Event& e, const toolkit::mouse::Cursor& cursor) {
    if (const auto finger = finger_position(e)) return finger;
    if (const auto moved = moved_to(e)) return moved;
    return cursor.position;
}

// What a control asks to have drawn again when its look changes: its bounds
// widened by half their width on each side, where its centred caption or
// value may reach.
[[nodiscard]] inline toolkit::Rectangle control_area(const toolkit::Rectangle& bounds) {
    return {bounds.x - bounds.width / 2.0f, bounds.y, 2.0f * bounds.width, bounds.height};
}

// The events at which a control bound to a parameter looks whether the value
// it last drew is still the parameter's: each frame notification (the host
// may have changed it) and each update that kept the view.
[[nodiscard]] inline bool values_may_have_moved(const toolkit::Event& e) {
    return std::holds_alternative<toolkit::window::RedrawRequested>(e) ||
           std::holds_alternative<toolkit::window::LiveValuesMoved>(e);
}

// A primary press (left button or finger) that lands inside the bounds.
[[nodiscard]] inline bool primary_pressed_inside(const toolkit::Event& e,
                                                 const toolkit::mouse::Cursor& cursor,
                                                 const toolkit::Rectangle& bounds) {
    if (!primary_pressed(e)) return false;
    const auto p = event_point(e, cursor);
    return p && bounds.contains(*p);
}

}  // namespace trellis
