/*
 * Turns toolkit events into a slider's hover, drag and reset, appending parameter edits to the
 * caller's list. A press inside the bounds resets the parameter or begins a drag, movement steps
 * that drag, and a release, a new press or disabling ends it. The state remembers which parameter
 * the open gesture belongs to, so its End reaches that one. Destruction and rebinding have no list
 * to write to and report the gesture as dropped instead. The last two functions serve drawing: one
 * snaps the handle to a subpixel grid, the other clears its cached pictures when the look changes.
 */
#include "widgets/slider_behaviour.h"

#include <cairo.h>

#include <cmath>

#include "widgets/drop_sink.h"

namespace trellis {
namespace {

using toolkit::mouse::Interaction;

// fmax returns its other operand when one is NaN, so a NaN comes out as 0.
float clamp01(float v) {
    return std::fmin(std::fmax(v, 0.0f), 1.0f);
}

// Ends the drag (or nothing, when none runs): End for the open gesture, the
// cursor back when a fine drag held it.
void end_drag(SliderState& s, EditList& out) {
    // The End goes to the parameter the gesture began on, which need not be the one in the current
    // input.
    if (s.drag.dragging && s.gesture) out.push_back(ParamEdit::end(*s.gesture));
    pointer_lock_release(s.drag.anchor);
    s.drag.offset = 0.0f;
    s.drag.dragging = false;
    // With this and the flag cleared, a second call appends no second End.
    s.gesture = nullptr;
}

// Where the pointer stands now: a locked pointer is put back at the anchor
// after every movement.
std::optional<toolkit::Point> pointer_now(const SliderState& s, toolkit::mouse::Cursor cursor) {
    switch (s.drag.anchor.mode) {
        case DragAnchor::Mode::Locked:
            return s.drag.anchor.anchor;
        case DragAnchor::Mode::Free:
            return s.drag.anchor.last;
        case DragAnchor::Mode::Idle:
            break;
    }
    // The cursor is used only when no move or press has been recorded yet.
    return s.last_pointer ? s.last_pointer : cursor.position;
}

WidgetReaction modifiers_changed(SliderState& s, const SliderInput& in,
                                 toolkit::mouse::Cursor cursor, toolkit::keyboard::Modifiers m) {
    // Stored before anything else because later presses and moves read shift and command from
    // here.
    s.modifiers = m;
    if (!m.shift() && !s.drag.anchor.idle()) {
        const auto p = pointer_now(s, cursor);
        // Letting go of shift ends the fine stretch at the value under the pointer, or at the fine
        // value when no position is known.
        pointer_lock_end(s.drag, p ? in.track.value_at(*p) : s.drag.fine_value);
    }
    return {};
}

WidgetReaction pointer_moved(SliderState& s, const SliderInput& in, toolkit::Point p, bool touch,
                             EditList& out) {
    WidgetReaction r;
    s.last_pointer = p;
    const bool inside = in.bounds.contains(p);
    if (inside != s.hovered) {
        s.hovered = inside;
        r.redraw = true;
    }
    // The bounds are not tested here, so a drag goes on while the pointer is outside the slider.
    if (s.drag.dragging) {
        slider_drag_step(s.drag, out, *in.param, in.track.axis, s.modifiers.shift(), !touch,
                         in.track.length, p.x, p.y, in.track.value_at(p), in.track.direction);
        r.redraw = true;
        r.captured = true;
    }
    return r;
}

WidgetReaction pressed(SliderState& s, const SliderInput& in, toolkit::Point p, bool touch,
                       EditList& out) {
    // A press never opens a second gesture over one still open.
    end_drag(s, out);
    // A clock given in the input replaces the real one, which makes the double-click timing
    // controllable.
    const auto now = in.clock ? in.clock() : std::chrono::steady_clock::now();
    const toolkit::mouse::Click click(p, toolkit::mouse::Button::Left, s.previous_click, now);
    s.previous_click = click;
    s.last_pointer = p;
    // A reset leaves no drag running, so the release that follows finds nothing to end.
    if (s.modifiers.command() || click.kind() == toolkit::mouse::Click::Kind::Double) {
        reset_param(out, *in.param);
    } else {
        slider_drag_begin(s.drag, out, *in.param, s.modifiers.shift(), !touch, p.x, p.y,
                          in.track.value_at(p));
        s.gesture = in.param;
    }
    return {.captured = true, .redraw = true};
}

}  // namespace

SliderState::~SliderState() {
    // No edit list can be reached from a destructor, so a gesture still open is reported rather
    // than ended.
    if (drag.dragging && gesture) report_dropped_gesture(*gesture);
    drag_state_drop(drag);
}

// Vertical tracks grow upwards: with start 10 and length 100, y = 35 gives 1 - 0.25 = 0.75, while
// x = 35 on a horizontal track gives 0.25.
float SliderTrack::value_at(toolkit::Point p) const {
    if (axis == SliderAxis::Vertical) {
        if (!(length > 0.0f)) return 0.0f;
        return 1.0f - clamp01((p.y - start) / length);
    }
    return clamp01((p.x - start) / length);
}

WidgetReaction slider_update(SliderState& state, const SliderInput& input,
                             toolkit::mouse::Cursor cursor, const toolkit::Event& e,
                             EditList& out) {
    // Tested before any event type, so a slider disabled during a drag closes its gesture at the
    // next event of whatever kind.
    if (input.disabled) {
        end_drag(state, out);
        const bool was_hovered = state.hovered;
        state.hovered = false;
        return {.captured = false, .redraw = was_hovered};
    }
    if (const auto* m = std::get_if<toolkit::keyboard::ModifiersChanged>(&e)) {
        return modifiers_changed(state, input, cursor, m->modifiers);
    }
    if (const auto p = moved_to(e)) return pointer_moved(state, input, *p, is_touch(e), out);
    // Leaving during a drag falls through, which keeps both the drag and the hover.
    if (std::holds_alternative<toolkit::mouse::CursorLeft>(e) && !state.drag.dragging) {
        const bool was_hovered = state.hovered;
        state.hovered = false;
        return {.captured = false, .redraw = was_hovered};
    }
    if (primary_pressed(e)) {
        const auto p = event_point(e, cursor);
        // A press outside returns before the click is recorded, so it cannot count towards a
        // double click.
        if (!p || !input.bounds.contains(*p)) return {};
        return pressed(state, input, *p, is_touch(e), out);
    }
    if (primary_released(e) && state.drag.dragging) {
        end_drag(state, out);
        const auto p = event_point(e, cursor);
        // The hover is worked out afresh from the release point, and is off when there is none.
        state.hovered = p && input.bounds.contains(*p);
        return {.captured = true, .redraw = true};
    }
    return {};
}

void slider_rebind(SliderState& state, FloatParam& param) {
    // Rebinding to the same parameter leaves its drag running.
    if (!state.drag.dragging || !state.gesture || state.gesture == &param) return;
    report_dropped_gesture(*state.gesture);
    pointer_lock_release(state.drag.anchor);
    state.drag.offset = 0.0f;
    state.drag.dragging = false;
    state.gesture = nullptr;
}

Interaction slider_interaction(const SliderState& state, const toolkit::Rectangle& bounds,
                               toolkit::mouse::Cursor cursor, bool disabled) {
    if (disabled) return Interaction::None;
    // Tested before the dragging case, which would otherwise show the pointer during a locked
    // drag.
    if (state.drag.anchor.locked()) return Interaction::Hidden;
    if (state.drag.dragging || cursor.is_over(bounds)) return Interaction::Pointer;
    return Interaction::None;
}

SnappedHandle snap_handle(toolkit::Painter& p, toolkit::Point centre, SliderAxis axis) {
    constexpr double STEPS = static_cast<double>(HANDLE_PLACES);
    cairo_t* cr = p.context();
    double x = centre.x, y = centre.y;
    cairo_user_to_device(cr, &x, &y);
    // A reference, so rounding it moves only the axis the handle travels on, in device pixels.
    double& along = axis == SliderAxis::Vertical ? y : x;
    const double grid = std::round(along * STEPS);
    along = grid / STEPS;
    cairo_device_to_user(cr, &x, &y);
    // Floor keeps the place from going negative: with 4 places, grid 41 gives 41 - 40 = 1 and grid
    // -1 gives -1 + 4 = 3.
    const double place = grid - STEPS * std::floor(grid / STEPS);
    return {static_cast<float>(axis == SliderAxis::Vertical ? y : x),
            static_cast<std::size_t>(place) % HANDLE_PLACES};
}

bool keep_handle_look(SliderState& state, const HandleLook& look) {
    if (state.handle_look == look) return false;
    // Every cached picture was drawn with the old look, so all are cleared together.
    for (toolkit::Cache& c : state.handle) c.clear();
    state.handle_look = look;
    return true;
}

}  // namespace trellis
