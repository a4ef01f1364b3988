// Knob and slider drags with the mouse hide the cursor and hold it where the
// drag began, so a drag can run past the edge of the screen and the cursor
// comes back exactly where it was. A locked anchor owns one hide of the
// cursor; every way out of the locked mode gives it back with one show.
#pragma once

#include <cstdint>

#include "core/geometry.h"
#include "shell/cursor_services.h"

namespace trellis {

struct DragAnchor {
    // Free: cursor visible, movement measured from the previous event.
    // Locked: cursor hidden, movement measured from the anchor point and the
    // cursor put back after each movement. Idle: no drag.
    enum class Mode : std::uint8_t { Free = 0, Locked = 1, Idle = 2 };

    Mode mode = Mode::Idle;
    toolkit::GlobalPoint saved;  // the cursor's global position when the lock began
    toolkit::Point anchor;       // pointer position in the window when the drag began
    toolkit::Point last;         // pointer position at the previous event of a free drag

    [[nodiscard]] bool locked() const { return mode == Mode::Locked; }
    [[nodiscard]] bool idle() const { return mode == Mode::Idle; }
};

// Starts a drag at (x, y): locked with the cursor hidden when hide is set and
// the cursor's position can be read, otherwise free.
[[nodiscard]] DragAnchor pointer_lock_begin(bool hide, float x, float y);

// The movement since the last event. A locked anchor warps the cursor back to
// where the drag began after every movement (never for a zero movement).
[[nodiscard]] toolkit::Vector pointer_lock_delta(DragAnchor& anchor, float x, float y);

// Ends a drag any other way than a slider's fine drag: the anchor becomes idle
// and a locked anchor shows the cursor again.
void pointer_lock_release(DragAnchor& anchor);

void show_cursor();

// What the slider binding keeps of a drag (the sliders add their own fields).
struct SliderDrag {
    DragAnchor anchor;
    float fine_value = 0.0f;  // the normalized value carried by a fine (Shift) drag
    float offset = 0.0f;      // added to the pointer's value in an absolute drag
    bool dragging = false;
};

// Ends a slider's fine drag: an absolute drag that follows continues from the
// fine drag's value (pointer value v plus the offset).
void pointer_lock_end(SliderDrag& drag, float v);

// Drop hook of a slider state: a locked anchor shows the cursor.
void drag_state_drop(SliderDrag& drag);

}  // namespace trellis
