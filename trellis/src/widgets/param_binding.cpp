/*
 * Maps a control's normalized position to gesture edits (Begin, Set, End) appended to the caller's
 * list, while the parameter itself is only read. The setters snap to a plain value, compare it
 * with the one held and append a Set just when they differ. The slider functions add drag state on
 * top: slider_drag_begin opens the gesture, slider_drag_step feeds set_param_normalized from fine
 * or absolute movement, and the closing End is left to the caller.
 */
#include "widgets/param_binding.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace trellis {
namespace {

// A sync division's index: 1..12 are divisions, anything else is Off.
std::int32_t division_of(std::int32_t index) {
    return (index >= 1 && index <= 12) ? index : 0;
}

std::int32_t enum_index_of(const EnumParam& param, float normalized) {
    return static_cast<std::int32_t>(param.preview_plain(normalized));
}

float clamp01(float v) {
    return std::clamp(std::isnan(v) ? 0.0f : v, 0.0f, 1.0f);
}

}  // namespace

float plain_from_normalized(const FloatParam& param, float normalized) {
    return param.unnormalize(normalized);
}

float param_normalize(const FloatParam& param, float plain) {
    return param.normalize(plain);
}

float param_plain_value(const FloatParam& param) {
    return param.value();
}

void set_param_normalized(EditList& out, FloatParam& param, float normalized) {
    const float plain = plain_from_normalized(param, normalized);
    // Compared after snapping, so pointer moves within one step publish nothing.
    if (plain == param.value()) return;
    out.push_back(ParamEdit::set(param, param.normalize(plain)));
}

void set_int_param(EditList& out, IntParam& param, float normalized) {
    const auto index = static_cast<std::int32_t>(param.preview_plain(normalized));
    if (index == param.value()) return;
    out.push_back(ParamEdit::set(param, param.preview_normalized(index)));
}

void set_enum_param(EditList& out, EnumParam& param, float normalized) {
    const std::int32_t next = division_of(enum_index_of(param, normalized));
    // Both sides pass through division_of, so an index such as 13 counts as Off and setting Off
    // over it publishes nothing.
    if (next == division_of(param.index())) return;
    out.push_back(ParamEdit::set(param, param.preview_normalized(next)));
}

void reset_param(EditList& out, FloatParam& param) {
    out.push_back(ParamEdit::begin(param));
    // The default's normalized value is what the host is told, and the plain
    // value it keeps is that value's trip back (0.99999994 for a skewed
    // range's 1): a parameter that holds either the exact default or that
    // trip is already reset, and a Set would announce a change that is none.
    const float normalized = param.default_normalized();
    const float current = param.value();
    if (current != param.default_value() && current != plain_from_normalized(param, normalized)) {
        out.push_back(ParamEdit::set(param, normalized));
    }
    out.push_back(ParamEdit::end(param));
}

void reset_enum_param(EditList& out, EnumParam& param) {
    out.push_back(ParamEdit::begin(param));
    const std::int32_t target =
        division_of(enum_index_of(param, param.preview_normalized(param.default_index())));
    if (target != division_of(param.index())) {
        out.push_back(ParamEdit::set(param, param.preview_normalized(target)));
    }
    out.push_back(ParamEdit::end(param));
}

void slider_drag_begin(SliderDrag& drag, EditList& out, FloatParam& param, bool fine, bool hide,
                       float x, float y, float v) {
    out.push_back(ParamEdit::begin(param));
    drag.dragging = true;
    drag.offset = 0.0f;
    // Release before the anchor is overwritten below: a lock still held would otherwise lose its
    // one show and leave the cursor hidden.
    pointer_lock_release(drag.anchor);
    if (fine) {
        drag.anchor = pointer_lock_begin(hide, x, y);
        drag.fine_value = param.normalized();
        return;
    }
    set_param_normalized(out, param, v);
}

void slider_drag_step(SliderDrag& drag, EditList& out, FloatParam& param, SliderAxis axis,
                      bool fine, bool hide, float length, float x, float y, float v,
                      float direction) {
    if (!drag.dragging) return;
    float candidate = 0.0f;
    if (fine) {
        // Shift pressed mid-drag starts here; the anchor is set at this very point, so the first
        // delta is zero and the value does not jump.
        if (drag.anchor.idle()) {
            drag.anchor = pointer_lock_begin(hide, x, y);
            drag.fine_value = param.normalized();
        }
        const toolkit::Vector moved = pointer_lock_delta(drag.anchor, x, y);
        float delta = 0.0f;
        if (length > 0.0f) {
            delta = axis == SliderAxis::Vertical ? moved.y * direction * 0.1f / length
                                                 : moved.x * 0.1f / length;
        }
        // Accumulates unsnapped, so movements too small for a step add up. With length 150, moving
        // 30 px adds 30 * 0.1 / 150 = 0.02.
        drag.fine_value = clamp01(drag.fine_value + delta);
        candidate = drag.fine_value;
    } else {
        // Must run before offset is read. Leaving a fine drag at 0.40 with the pointer at 0.55
        // gives offset -0.15: the value stays 0.40, and the pointer at 0.60 then gives 0.45.
        pointer_lock_end(drag, v);
        candidate = clamp01(v + drag.offset);
    }
    set_param_normalized(out, param, candidate);
}

}  // namespace trellis
