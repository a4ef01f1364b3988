// The small "Sync" button beside a tempo-syncable rate or time knob. It shows
// whether the effect follows the tempo (the division parameter is on one of
// its twelve divisions) and one click flips that: on to "1/4", off to the
// free rate. It is rebuilt on every view pass from the parameter, so the
// click's message is fixed at build time and always sets the opposite of
// what the button showed.
#pragma once

#include "param_edit.h"
#include "params/enum_param.h"
#include "widget/element.h"

namespace trellis {

// The division a click on an unlit button selects ("1/4").
inline constexpr std::int32_t SYNC_TOGGLE_DIVISION = 5;

// Indices 1..12 are divisions; 0 (free) and anything else count as off.
[[nodiscard]] bool sync_toggle_synced(const framework::params::EnumParam& param);

// What a click publishes: one SetOnce to free when synced, to "1/4" otherwise.
[[nodiscard]] ParamEdit sync_toggle_message(framework::params::EnumParam& param);

[[nodiscard]] toolkit::Element<ParamEdit> sync_toggle(framework::params::EnumParam& param);

}  // namespace trellis
