/*
 * Builds the style values that the editor's containers, buttons and text field are drawn with.
 * Small helpers make gradients, borders and shadows, and each public function fills a fresh style
 * from them, keeping no state between calls. A field that a branch does not set stays as the
 * toolkit's default style has it. Button styles pick their branch from the status and, where there
 * is one, a selected or active flag; the order of those tests decides which look wins.
 */
#include "shell/editor_styles.h"

namespace trellis {
namespace {

using toolkit::Border;
using toolkit::LinearGradient;
using toolkit::Radius;
using toolkit::Shadow;

constexpr float DOWN = toolkit::PI;           // top to bottom
constexpr float ACROSS = toolkit::PI / 2.0f;  // left to right

constexpr Color WINDOW_WELL = Color::rgb8(10, 11, 13);
constexpr Color STRIP = Color::rgb8(17, 19, 22);
constexpr Color PANEL_FOOT = Color::rgb8(21, 23, 26);

// Offsets are fractions of the gradient's length and are passed in rising order by the callers
// here, for example 0.0 and 0.4 in panel_style.
LinearGradient two_stops(float angle, float o0, Color c0, float o1, Color c1) {
    LinearGradient g(angle);
    g.add_stop(o0, c0).add_stop(o1, c1);
    return g;
}

// The soft drop under raised chips and tabs.
Shadow lift() {
    return Shadow{Color::BLACK.with_alpha(0.45f), {0.0f, 1.0f}, 2.0f};
}

// A zero-width transparent border serves only to carry the corner radius. Callers that need a
// visible line use outlined, which is 1 wide.
Border rounded(float radius) {
    return Border{Color::TRANSPARENT, 0.0f, Radius::all(radius)};
}

Border outlined(Color colour, float radius) {
    return Border{colour, 1.0f, Radius::all(radius)};
}

Color lightened(Color colour, float t) {
    return colour_lerp(colour, Color::WHITE, t);
}

// Hovered and Pressed count alike, so a style that asks only this does not change when a hovered
// button is pressed down.
bool lit(ButtonStatus status) {
    return status == ButtonStatus::Hovered || status == ButtonStatus::Pressed;
}

// The dark well's background: a darker top edge fading into the fill.
LinearGradient well_gradient() {
    // The fade is confined to the first 12 percent of the height: in a well 100 high it ends 12
    // from the top.
    return two_stops(DOWN, 0.0f, darkened(WINDOW_WELL), 0.12f, WINDOW_WELL);
}

}  // namespace

Color darkened(Color colour) {
    return colour_lerp(colour, Color::BLACK, 0.55f);
}

ContainerStyle swatch_style(Color colour, bool off) {
    ContainerStyle s;
    s.border = rounded(4.0f);
    // An off swatch returns before `colour` is used, so it has neither the fill nor the glow and
    // looks the same whatever colour is passed.
    if (off) {
        s.background = WELL_RAISED;
        return s;
    }
    s.background = colour;
    // With no offset the shadow spreads evenly round the swatch as a glow in its own colour.
    s.shadow = Shadow{colour.with_alpha(0.35f), {0.0f, 0.0f}, 4.0f};
    return s;
}

ContainerStyle left_cap_style(Color colour) {
    ContainerStyle s;
    s.background = colour;
    s.border.radius = Radius{6.0f, 0.0f, 0.0f, 6.0f};
    return s;
}

// The parameter is not called `lit` here because that name would hide the helper lit() inside the
// body.
ContainerStyle slot_strip_style(bool lit_strip) {
    ContainerStyle s;
    s.background = lit_strip ? Color::WHITE.with_alpha(0.035f) : Color::BLACK.with_alpha(0.16f);
    s.border = rounded(5.0f);
    return s;
}

ContainerStyle knob_badge_style() {
    ContainerStyle s;
    s.background = Color::BLACK.with_alpha(0.25f);
    s.border = rounded(3.0f);
    return s;
}

ContainerStyle tooltip_style() {
    ContainerStyle s;
    s.background = WELL;
    s.border = outlined(WELL_RAISED, 4.0f);
    return s;
}

ContainerStyle key_chip_style() {
    ContainerStyle s;
    s.background = two_stops(DOWN, 0.0f, PANEL_TOP, 1.0f, PANEL_BOTTOM);
    s.border = rounded(3.0f);
    s.shadow = lift();
    return s;
}

ContainerStyle fill_2_5_style(Color colour) {
    ContainerStyle s;
    s.background = colour;
    s.border = rounded(2.5f);
    return s;
}

ContainerStyle title_strip_style() {
    ContainerStyle s;
    s.text_color = TEXT;
    s.background = STRIP;
    s.border.radius = Radius{3.0f, 3.0f, 0.0f, 0.0f};
    return s;
}

ContainerStyle fill_style(Color colour) {
    ContainerStyle s;
    s.background = colour;
    return s;
}

ContainerStyle panel_style() {
    ContainerStyle s;
    s.text_color = TEXT;
    s.background = two_stops(DOWN, 0.0f, PANEL_BOTTOM, 0.4f, PANEL_FOOT);
    s.border = rounded(3.0f);
    return s;
}

ContainerStyle well_style() {
    ContainerStyle s;
    s.text_color = TEXT;
    s.background = well_gradient();
    s.border = outlined(PLOT_WELL, 4.0f);
    return s;
}

ContainerStyle tab_strip_style() {
    return inset_well_style();
}

ButtonStyle outline_button_style(ButtonStatus status) {
    ButtonStyle s;
    s.text_color = toolkit::button::primary(status).text_color;
    // The border keeps its width of 1 at rest and only turns transparent, so the hover changes a
    // colour and not the border's size.
    s.border = outlined(lit(status) ? Color::WHITE.with_alpha(0.25f) : Color::TRANSPARENT, 8.0f);
    return s;
}

ButtonStyle ghost_button_style(ButtonStatus status) {
    ButtonStyle s;
    s.background = lit(status) ? WELL : PANEL_FOOT;
    s.text_color = lit(status) ? TEXT : TEXT_SECONDARY;
    s.border = outlined(WELL_RAISED, 8.0f);
    return s;
}

ButtonStyle list_row_style(bool selected, ButtonStatus status) {
    ButtonStyle s;
    s.text_color = TEXT;
    // Selection is tested first, so a selected row shows its accent fade whether or not the
    // pointer is over it. A row that is neither selected nor lit gets no background of its own.
    if (selected) {
        s.background =
            two_stops(ACROSS, 0.0f, ACCENT.with_alpha(0.14f), 1.0f, ACCENT.with_alpha(0.03f));
    } else if (lit(status)) {
        s.background = Color::WHITE.with_alpha(0.03f);
    }
    return s;
}

// The three looks exclude each other: selected, then lit, then resting. Disabled is not lit, so it
// ends in the resting branch, which clear_button_style relies on as the base it dims.
ButtonStyle count_chip_style(bool selected, ButtonStatus status) {
    ButtonStyle s;
    s.border = rounded(6.0f);
    if (selected) {
        s.background = two_stops(DOWN, 0.0f, PANEL_TOP, 1.0f, PANEL_BOTTOM);
        s.text_color = TEXT;
        s.shadow = lift();
    } else if (lit(status)) {
        s.background = Color::WHITE.with_alpha(0.035f);
        s.text_color = TEXT;
    } else {
        s.background = Color::BLACK.with_alpha(0.18f);
        s.text_color = TEXT_SECONDARY;
    }
    return s;
}

ButtonStyle icon_button_style(ButtonStatus status) {
    ButtonStyle s;
    if (lit(status)) s.background = WELL;
    s.text_color = lit(status) ? TEXT : TEXT_SECONDARY;
    s.border = rounded(6.0f);
    return s;
}

ButtonStyle tag_chip_style(bool selected, ButtonStatus status) {
    // Only Hovered lightens. A pressed chip has t at 0 and shows its change through the reversed
    // gradient below instead.
    const float t = status == ButtonStatus::Hovered ? 0.08f : 0.0f;
    ButtonStyle s;
    s.border = rounded(5.0f);
    // Selected and pressed chips run the gradient from PANEL_BOTTOM to PANEL_TOP and drop the
    // shadow, so they look sunken; other chips run it the other way and are raised. A hovered
    // selected chip keeps the sunken form with both stops lightened by 0.08, while a pressed
    // unselected one is sunken but keeps the secondary text colour.
    if (selected || status == ButtonStatus::Pressed) {
        s.background =
            two_stops(DOWN, 0.0f, lightened(PANEL_BOTTOM, t), 1.0f, lightened(PANEL_TOP, t));
        s.text_color = selected ? TEXT : TEXT_SECONDARY;
    } else {
        s.background =
            two_stops(DOWN, 0.0f, lightened(PANEL_TOP, t), 1.0f, lightened(PANEL_BOTTOM, t));
        s.shadow = lift();
        s.text_color = TEXT_SECONDARY;
    }
    return s;
}

ButtonStyle tab_button_style(bool active, ButtonStatus status) {
    ButtonStyle s;
    s.border = rounded(6.0f);
    // Pressed is tested before active, so pressing the active tab also reverses its gradient and
    // removes its shadow. Hover comes last and therefore changes nothing on an active tab.
    if (status == ButtonStatus::Pressed) {
        s.background = two_stops(DOWN, 0.0f, PANEL_BOTTOM, 1.0f, PANEL_TOP);
        s.text_color = TEXT;
    } else if (active) {
        s.background = two_stops(DOWN, 0.0f, PANEL_TOP, 1.0f, PANEL_BOTTOM);
        s.text_color = TEXT;
        s.shadow = lift();
    } else if (status == ButtonStatus::Hovered) {
        s.background = Color::WHITE.with_alpha(0.035f);
        s.text_color = TEXT;
    } else {
        s.text_color = TEXT_SECONDARY;
    }
    return s;
}

toolkit::text_input::Style search_field_style(toolkit::text_input::Status status) {
    toolkit::text_input::Style s;
    s.background = well_gradient();
    // Focus is the one status that alters the field, and it alters just the border colour; the
    // width stays 1 in both cases.
    const bool focused = status == toolkit::text_input::Status::Focused;
    s.border = outlined(focused ? ACCENT.with_alpha(0.5f) : PLOT_WELL, 4.0f);
    s.icon = TEXT_MUTED;
    s.placeholder = TEXT_MUTED;
    s.value = TEXT;
    s.selection = ACCENT.with_alpha(0.35f);
    return s;
}

}  // namespace trellis
