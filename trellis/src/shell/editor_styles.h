// The editor's fixed appearances: container looks (wells, panels, strips,
// swatches, tooltips), button looks by status (tabs, chips, icon and ghost
// buttons, list rows) and the one text field. Each is a pure function of the
// widget's status and at most one captured value, so views can hand them to
// elements directly and tests can read them back.
#pragma once

#include "elements/style.h"
#include "theme.h"

namespace trellis {

using ContainerStyle = toolkit::container::Style;
using ButtonStyle = toolkit::button::Style;
using ButtonStatus = toolkit::button::Status;

// `colour` darkened by 0.55 towards black, the top edge of the dark wells.
[[nodiscard]] Color darkened(Color colour);

// Containers.
[[nodiscard]] ContainerStyle swatch_style(Color colour, bool off);
[[nodiscard]] ContainerStyle left_cap_style(Color colour);
[[nodiscard]] ContainerStyle slot_strip_style(bool lit);
[[nodiscard]] ContainerStyle knob_badge_style();
[[nodiscard]] ContainerStyle tooltip_style();
[[nodiscard]] ContainerStyle key_chip_style();
[[nodiscard]] ContainerStyle fill_2_5_style(Color colour);
[[nodiscard]] ContainerStyle title_strip_style();
[[nodiscard]] ContainerStyle fill_style(Color colour);
[[nodiscard]] ContainerStyle panel_style();
[[nodiscard]] ContainerStyle well_style();
[[nodiscard]] ContainerStyle tab_strip_style();

// Buttons. Where a style has a hover look, pressing keeps it.
[[nodiscard]] ButtonStyle outline_button_style(ButtonStatus status);
[[nodiscard]] ButtonStyle ghost_button_style(ButtonStatus status);
[[nodiscard]] ButtonStyle list_row_style(bool selected, ButtonStatus status);
[[nodiscard]] ButtonStyle count_chip_style(bool selected, ButtonStatus status);
[[nodiscard]] ButtonStyle icon_button_style(ButtonStatus status);
[[nodiscard]] ButtonStyle tag_chip_style(bool selected, ButtonStatus status);
[[nodiscard]] ButtonStyle tab_button_style(bool active, ButtonStatus status);

// The preset browser's search field.
[[nodiscard]] toolkit::text_input::Style search_field_style(toolkit::text_input::Status status);

}  // namespace trellis
