// What one event did to a control (whether it acted on the event and whether
// it must be drawn again), and where a pointer event happened: a finger's own
// position for touch, the cursor's for the mouse.
#pragma once

#include <optional>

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

// A primary press (left button or finger) that lands inside the bounds.
[[nodiscard]] inline bool primary_pressed_inside(const toolkit::Event& e,
                                                 const toolkit::mouse::Cursor& cursor,
                                                 const toolkit::Rectangle& bounds) {
    if (!primary_pressed(e)) return false;
    const auto p = event_point(e, cursor);
    return p && bounds.contains(*p);
}

}  // namespace trellis
