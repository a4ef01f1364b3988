// How a control turns a position into parameter edits without writing the
// parameter: the binding rule (snap to the parameter's steps, publish a Set
// only when the snapped value changes, and publish the snapped value), the
// reset-to-default gesture, and the fine and absolute drag arithmetic of the
// sliders. Edits are appended to a list the widget then publishes in order.
#pragma once

#include <vector>

#include "param_edit.h"
#include "params/enum_param.h"
#include "params/float_param.h"
#include "params/int_param.h"
#include "widgets/pointer_lock.h"

namespace trellis {

using framework::params::EnumParam;
using framework::params::FloatParam;
using framework::params::IntParam;
using EditList = std::vector<ParamEdit>;

// The framework's normalized-to-plain conversion (clamping n to 0..1), then
// snapped to the step size when the parameter has one.
[[nodiscard]] float plain_from_normalized(const FloatParam& param, float normalized);
[[nodiscard]] float param_normalize(const FloatParam& param, float plain);
[[nodiscard]] float param_plain_value(const FloatParam& param);

// The binding rule: at most one Set, carrying the normalized value of the
// snapped plain value, and nothing when that equals the current value.
void set_param_normalized(EditList& out, FloatParam& param, float normalized);
void set_int_param(EditList& out, IntParam& param, float normalized);
// For a tempo-sync division: indices 1..12 are divisions, anything else Off.
void set_enum_param(EditList& out, EnumParam& param, float normalized);

// Begin, a Set of the default's normalized value only when the parameter
// holds neither its default nor what that Set leaves it at, End.
void reset_param(EditList& out, FloatParam& param);
void reset_enum_param(EditList& out, EnumParam& param);

enum class SliderAxis : bool { Vertical, Horizontal };

// A press on a slider: Begin, then a fine drag holds the pointer (hide: the
// event is a mouse event, not a touch) while an absolute one jumps to the
// pointer's value v.
void slider_drag_begin(SliderDrag& drag, EditList& out, FloatParam& param, bool fine, bool hide,
                       float x, float y, float v);
// A move during a slider drag. A fine drag moves the value by a tenth of the
// movement over the track length (direction +1 or -1 for vertical sliders);
// an absolute drag follows the pointer from where a fine drag left off.
void slider_drag_step(SliderDrag& drag, EditList& out, FloatParam& param, SliderAxis axis,
                      bool fine, bool hide, float length, float x, float y, float v,
                      float direction = 1.0f);

}  // namespace trellis
