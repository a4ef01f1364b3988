/*
 * Hit-tests the pointer against handle points passed in afresh on each call, and turns a press,
 * the moves after it and the release into one drag held in HandleDrag. handle_drag sorts the
 * events; on_press, on_move and end_drag change the drag. None of them touches the open parameter
 * gestures, so the caller pairs Pressed with handle_gesture_begin and Released with
 * handle_gesture_end. Modifier changes must pass through handle_drag too, since Shift is read from
 * the stored state.
 */
#include "widgets/handle_drag.h"

#include <variant>

#include "widgets/drop_sink.h"

namespace trellis {
namespace {

using toolkit::Point;
namespace mouse = toolkit::mouse;
using Kind = HandleEvent::Kind;

HandleEvent end_drag(HandleDrag& s) {
    pointer_lock_release(s.anchor);
    s.dragging = false;
    return {Kind::Released, s.dragged, {}};
}

// The point a move asks for: the pointer itself (plus what fine moves left
// behind), or, with Shift, a tenth of the movement of the held pointer.
Point drag_point(HandleDrag& s, Point at) {
    if (s.modifiers.shift()) {
        if (s.anchor.idle()) {
            // The first move with Shift only sets the anchor and returns the point unchanged, so
            // the handle doesn't jump. Later moves add a tenth: a delta of 20 shifts the point by
            // 2.
            s.anchor = pointer_lock_begin(true, at.x, at.y);
        } else {
            s.point = s.point + pointer_lock_delta(s.anchor, at.x, at.y) * HANDLE_FINE;
        }
        return s.point;
    }
    if (!s.anchor.idle()) {
        pointer_lock_release(s.anchor);
        // Taking the offset here makes this same move return the old point. With the point at x 52
        // and the pointer at 70 the offset is -18, so a later move to 75 asks for 57.
        s.offset = s.point - at;
    }
    s.point = at + s.offset;
    return s.point;
}

HandleEvent on_move(HandleDrag& s, Point at, const toolkit::Rectangle& bounds,
                    std::span<const Point> handles) {
    // Hover stays frozen during a drag and is next worked out by a move after it ends.
    if (s.dragging) return {Kind::Dragged, s.dragged, drag_point(s, at)};
    return handle_hover(s, at, bounds, handles) ? HandleEvent{Kind::HoverChanged, 0, {}}
                                                : HandleEvent{};
}

HandleEvent on_press(HandleDrag& s, const mouse::Cursor& pointer, std::span<const Point> handles,
                     std::chrono::steady_clock::time_point now) {
    if (!pointer.position) return {};
    const Point at = *pointer.position;
    const std::optional<std::size_t> near = nearest_handle(handles, at);
    if (!near) return {};
    // A press that finds a drag still open (its release never came) ends it
    // first; the display's next Begin closes the gestures it left open.
    if (s.dragging) end_drag(s);
    const mouse::Click click(at, mouse::Button::Left, s.last_click, now);
    // Stored before the double click is tested, so the next press on a handle is measured against
    // this one. A double click starts no drag, so its release reports nothing.
    s.last_click = click;
    if (click.kind() == mouse::Click::Kind::Double) return {Kind::DoubleClicked, *near, {}};
    s.dragging = true;
    s.dragged = *near;
    // The drag starts from the pointer, not from the handle's centre: the first plain move puts
    // the handle under the pointer.
    s.point = at;
    s.offset = {};
    pointer_lock_release(s.anchor);
    if (s.modifiers.shift()) s.anchor = pointer_lock_begin(true, at.x, at.y);
    return {Kind::Pressed, *near, {}};
}

}  // namespace

// Reads the parameters still in `open`, so they must outlive this state.
HandleDrag::~HandleDrag() {
    handle_drag_drop(*this);
}

std::optional<std::size_t> nearest_handle(std::span<const Point> handles, Point p) {
    std::optional<std::size_t> best;
    float best_distance = 0.0f;
    for (std::size_t i = 0; i < handles.size(); ++i) {
        const float d = handles[i].distance(p);
        // Written negated so that a NaN distance is rejected too; exactly HANDLE_REACH still
        // counts.
        if (!(d <= HANDLE_REACH)) continue;
        if (!best || d < best_distance) {
            best = i;
            best_distance = d;
        }
    }
    return best;
}

bool handle_hover(HandleDrag& s, std::optional<Point> at, const toolkit::Rectangle& bounds,
                  std::span<const Point> handles) {
    const std::optional<std::size_t> near =
        at ? nearest_handle(handles, *at) : std::optional<std::size_t>{};
    const bool was_hovering = s.hovering;
    const std::size_t was_hovered = s.hovered;
    if (near) {
        // `near` is set only when `at` holds a point, so `*at` can be read here. `hovered` is
        // updated even outside the bounds, which is why the result compares it only while
        // hovering.
        s.hovering = bounds.contains(*at);
        s.hovered = *near;
    } else {
        s.hovering = false;
    }
    return s.hovering != was_hovering || (s.hovering && s.hovered != was_hovered);
}

HandleEvent handle_drag(HandleDrag& s, const toolkit::Event& e, const mouse::Cursor& pointer,
                        const toolkit::Rectangle& bounds, std::span<const Point> handles,
                        std::chrono::steady_clock::time_point now) {
    if (const auto* m = std::get_if<toolkit::keyboard::ModifiersChanged>(&e)) {
        s.modifiers = m->modifiers;
        return {};
    }
    // The display rebuilt with fewer handles under a running drag.
    if (s.dragging && s.dragged >= handles.size()) return end_drag(s);
    if (const auto* m = std::get_if<mouse::CursorMoved>(&e)) {
        return on_move(s, m->position, bounds, handles);
    }
    if (const auto* b = std::get_if<mouse::ButtonPressed>(&e)) {
        if (b->button != mouse::Button::Left) return {};
        return on_press(s, pointer, handles, now);
    }
    if (const auto* b = std::get_if<mouse::ButtonReleased>(&e)) {
        // Wherever the pointer is, even outside the window: a drag never stays open.
        if (b->button != mouse::Button::Left || !s.dragging) return {};
        return end_drag(s);
    }
    // Leaving the window during a drag changes nothing; the drag runs on until its release.
    if (std::holds_alternative<mouse::CursorLeft>(e) && !s.dragging && s.hovering) {
        s.hovering = false;
        return {Kind::HoverChanged, 0, {}};
    }
    return {};
}

void handle_gesture_begin(HandleDrag& s, EditList& out,
                          std::initializer_list<framework::params::Param*> params) {
    handle_gesture_end(s, out);
    std::size_t n = 0;
    for (framework::params::Param* p : params) {
        // Parameters beyond the room in `open` get no Begin, so no End is owed for them. Skipping
        // nulls fills the slots from the front without gaps, which handle_gesture_is relies on.
        if (!p || n == s.open.size()) continue;
        out.push_back(ParamEdit::begin(*p));
        s.open[n++] = p;
    }
}

void handle_gesture_end(HandleDrag& s, EditList& out) {
    for (framework::params::Param*& p : s.open) {
        if (p) out.push_back(ParamEdit::end(*p));
        // Cleared so that a second call, or the destructor, doesn't end the same gesture twice.
        p = nullptr;
    }
}

// Order counts: with a and b open, {a, b} matches and {b, a} doesn't. With only a open, {null, a}
// matches, while an empty list fails at the last line because the first slot is still taken.
bool handle_gesture_is(const HandleDrag& s,
                       std::initializer_list<framework::params::Param*> params) {
    std::size_t n = 0;
    for (framework::params::Param* p : params) {
        if (!p) continue;
        if (n == s.open.size() || s.open[n] != p) return false;
        ++n;
    }
    return n == s.open.size() || s.open[n] == nullptr;
}

// Produces no Released event, and the button's later release is ignored because `dragging` is
// already false.
void handle_drag_cancel(HandleDrag& s, EditList& out) {
    handle_gesture_end(s, out);
    pointer_lock_release(s.anchor);
    s.dragging = false;
}

void handle_drag_drop(HandleDrag& s) {
    // The host must still see the end of a gesture whose display went away.
    for (framework::params::Param*& p : s.open) {
        if (p) report_dropped_gesture(*p);
        p = nullptr;
    }
    pointer_lock_release(s.anchor);
    s.dragging = false;
}

mouse::Interaction handle_drag_interaction(const HandleDrag& s) {
    // Tested before hovering, whose value is stale during a drag. The cursor is hidden only if the
    // anchor really is locked; a fine drag without the lock keeps the closed hand.
    if (s.dragging)
        return s.anchor.locked() ? mouse::Interaction::Hidden : mouse::Interaction::Grabbing;
    if (s.hovering) return mouse::Interaction::Grabbing;
    return mouse::Interaction::None;
}

}  // namespace trellis
