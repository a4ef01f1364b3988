/*
 * Runs a drag through its anchor: begin picks Free or Locked, each delta measures movement, and
 * release or end returns it to Idle, calling show only if it was Locked.
 */
#include "widgets/pointer_lock.h"

namespace trellis {

DragAnchor pointer_lock_begin(bool hide, float x, float y) {
    DragAnchor a;
    a.mode = DragAnchor::Mode::Free;
    a.anchor = a.last = toolkit::Point{x, y};
    if (hide) {
        toolkit::CursorServices& cursor = toolkit::cursor_services();
        // Warping back needs this position, so without it the cursor stays visible and the drag
        // Free.
        if (const auto where = cursor.location()) {
            cursor.hide();
            a.mode = DragAnchor::Mode::Locked;
            a.saved = *where;
        }
    }
    return a;
}

toolkit::Vector pointer_lock_delta(DragAnchor& anchor, float x, float y) {
    const toolkit::Point p{x, y};
    if (anchor.mode == DragAnchor::Mode::Locked) {
        const toolkit::Vector d = p - anchor.anchor;
        // An event at the anchor point, such as one following a warp, must not warp again.
        if (d.x == 0.0f && d.y == 0.0f) return {};
        toolkit::cursor_services().warp(anchor.saved);
        return d;
    }
    const toolkit::Vector d = p - anchor.last;
    anchor.last = p;
    return d;
}

void pointer_lock_release(DragAnchor& anchor) {
    const bool was_locked = anchor.locked();
    anchor.mode = DragAnchor::Mode::Idle;
    if (was_locked) show_cursor();
}

void show_cursor() {
    toolkit::cursor_services().show();
}

void pointer_lock_end(SliderDrag& drag, float v) {
    const DragAnchor::Mode old = drag.anchor.mode;
    drag.anchor.mode = DragAnchor::Mode::Idle;
    // An already idle anchor keeps the earlier offset, so later absolute moves stay continuous.
    if (old != DragAnchor::Mode::Idle) drag.offset = drag.fine_value - v;
    if (old == DragAnchor::Mode::Locked) show_cursor();
}

void drag_state_drop(SliderDrag& drag) {
    pointer_lock_release(drag.anchor);
}

}  // namespace trellis
