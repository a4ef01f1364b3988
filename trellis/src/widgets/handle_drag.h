// The interaction shared by the effect displays whose round handles the user
// drags: it turns raw mouse events into handle events (pressed, double
// clicked, dragged, released, hover changed) over the handle points the
// display computed from its parameters, and keeps the little state that
// needs. The display decides what a handle event does to its parameters; the
// gesture helpers here open and close the ParamEdit gestures of a drag so a
// state dropped mid-drag can still report them. Shift makes a drag fine: the
// asked-for point moves a tenth as far as the pointer, which is held still and
// hidden meanwhile.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>

#include "core/event.h"
#include "core/geometry.h"
#include "core/keyboard.h"
#include "core/mouse.h"
#include "params/param.h"
#include "widgets/param_binding.h"
#include "widgets/pointer_lock.h"

namespace trellis {

inline constexpr float HANDLE_REACH = 10.0f;  // radius around a handle's point that grabs it
inline constexpr float HANDLE_FINE = 0.1f;    // Shift's share of a pointer movement

// What a display keeps for its handles between views. Dropping it reports the
// gestures a drag left open and gives the cursor back.
struct HandleDrag {
    HandleDrag() = default;
    ~HandleDrag();
    HandleDrag(const HandleDrag&) = delete;
    HandleDrag& operator=(const HandleDrag&) = delete;

    bool dragging = false;
    std::size_t dragged = 0;  // valid while dragging
    bool hovering = false;    // over the display and within reach of a handle
    std::size_t hovered = 0;  // valid while hovering
    std::optional<toolkit::mouse::Click> last_click;

    toolkit::keyboard::Modifiers modifiers;
    DragAnchor anchor;       // not idle while a fine drag holds the pointer
    toolkit::Point point;    // where the drag asks the handle to go
    toolkit::Vector offset;  // point minus pointer while the drag follows the pointer

    // The parameters whose gestures the drag holds open, in Begin order.
    std::array<framework::params::Param*, 2> open{};
};

struct HandleEvent {
    enum class Kind : std::uint8_t {
        None,
        Pressed,
        DoubleClicked,
        Dragged,
        Released,
        HoverChanged
    };
    Kind kind = Kind::None;
    std::size_t handle = 0;
    toolkit::Point point;  // Dragged: where the handle is asked to go

    friend bool operator==(const HandleEvent&, const HandleEvent&) = default;
};

// The handle within reach whose point is nearest; ties keep the earlier one.
[[nodiscard]] std::optional<std::size_t> nearest_handle(std::span<const toolkit::Point> handles,
                                                        toolkit::Point p);

// Works the hover out afresh for a pointer at `at` (none: not over the
// display), as a move there would; true when it changed. No use while a drag
// runs.
bool handle_hover(HandleDrag& state, std::optional<toolkit::Point> at,
                  const toolkit::Rectangle& bounds, std::span<const toolkit::Point> handles);

// One event in, at most one handle event out. Presses and releases read the
// pointer, moves carry their own position; modifier changes are kept for the
// next move. A drag whose handle is no longer in the list ends as Released.
HandleEvent handle_drag(HandleDrag& state, const toolkit::Event& event,
                        const toolkit::mouse::Cursor& pointer, const toolkit::Rectangle& bounds,
                        std::span<const toolkit::Point> handles,
                        std::chrono::steady_clock::time_point now);

// Begin for each parameter given (nulls skipped), remembered for the end;
// gestures still open from an earlier drag end first.
void handle_gesture_begin(HandleDrag& state, EditList& out,
                          std::initializer_list<framework::params::Param*> params);
// End for each open gesture, in Begin order.
void handle_gesture_end(HandleDrag& state, EditList& out);
// The drag's open gestures are exactly these parameters (nulls skipped).
[[nodiscard]] bool handle_gesture_is(const HandleDrag& state,
                                     std::initializer_list<framework::params::Param*> params);

// Ends a drag the display can no longer carry (its handle now edits other
// parameters): End for each open gesture, the pointer given back.
void handle_drag_cancel(HandleDrag& state, EditList& out);

// Reports open gestures to the drop sink and shows a held cursor.
void handle_drag_drop(HandleDrag& state);

// Closed hand while dragging or over a handle, hidden while a fine drag holds
// the pointer, otherwise no preference.
[[nodiscard]] toolkit::mouse::Interaction handle_drag_interaction(const HandleDrag& state);

}  // namespace trellis
