/*
 * Builds the default appearance of the elements from one shared palette. A style function returns
 * a fresh record by value, so a caller can alter the result without touching the palette. Shades
 * for states such as hovered, pressed or disabled are derived from the palette by mixing or by
 * scaling alpha, so changing a palette colour carries through to them.
 */
#include "elements/style.h"

namespace toolkit {
namespace {

constexpr float RADIUS = 2.0f;

// Blends each channel linearly, alpha included: 0.2 towards 1.0 with t at 0.1 gives 0.28. t is not
// clamped, so callers must keep it between 0 and 1.
Color mix(Color a, Color b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
            a.a + (b.a - a.a) * t};
}

}  // namespace

const Palette& default_palette() {
    // Built on the first call and initialised once even with several threads, so the returned
    // reference stays valid for later callers.
    static const Palette palette{
        Color::rgb8(0x20, 0x22, 0x25),
        Color{0.90f, 0.90f, 0.90f, 1.0f},
        Color::rgb8(0x58, 0x65, 0xF2),
        Color::rgb8(0xC3, 0x42, 0x3F),
    };
    return palette;
}

namespace container {
Style transparent() {
    return {};
}
}  // namespace container

namespace button {

Style primary(Status status) {
    const Palette& p = default_palette();
    Style s;
    s.background = p.primary;
    s.text_color = Color::WHITE;
    s.border.radius = Radius::all(RADIUS);
    // There is no default label, so a compiler can warn when a new status is not handled.
    switch (status) {
        case Status::Active:
            break;
        case Status::Hovered:
            s.background = mix(p.primary, Color::WHITE, 0.1f);
            break;
        case Status::Pressed:
            s.background = mix(p.primary, Color::BLACK, 0.1f);
            break;
        case Status::Disabled:
            s.background = p.primary.scale_alpha(0.5f);
            s.text_color = s.text_color.scale_alpha(0.5f);
            break;
    }
    return s;
}

Style text(Status status) {
    const Palette& p = default_palette();
    Style s;
    // The background stays unset for each status; only a disabled button looks different, through
    // its faded text.
    s.text_color = status == Status::Disabled ? p.text.scale_alpha(0.5f) : p.text;
    s.border.radius = Radius::all(RADIUS);
    return s;
}

}  // namespace button

namespace pick_list {

Style standard(Status status) {
    const Palette& p = default_palette();
    // Filled by position, so the order must follow the fields of the record in style.h.
    Style s{p.text, p.text.scale_alpha(0.6f), p.text, mix(p.background, Color::WHITE, 0.05f),
            Border{mix(p.background, Color::WHITE, 0.2f), 1.0f, Radius::all(RADIUS)}};
    // Hovered and Opened share the accent border.
    if (status != Status::Active) s.border.color = p.primary;
    return s;
}

}  // namespace pick_list

namespace menu {

Style standard() {
    const Palette& p = default_palette();
    // Also positional: swapping two colours of the same type would still compile.
    return {p.background, Border{mix(p.background, Color::WHITE, 0.2f), 1.0f, Radius::all(RADIUS)},
            p.text,       Color::WHITE,
            p.primary,    Shadow{}};
}

}  // namespace menu

namespace text_input {

Style standard(Status status) {
    const Palette& p = default_palette();
    Style s{p.background,
            Border{mix(p.background, Color::WHITE, 0.2f), 1.0f, Radius::all(RADIUS)},
            p.text.scale_alpha(0.6f),
            p.text.scale_alpha(0.5f),
            p.text,
            p.primary.scale_alpha(0.4f)};
    if (status == Status::Hovered || status == Status::Focused) s.border.color = p.primary;
    // Fades only the background and the value; icon, placeholder and selection keep their colours.
    if (status == Status::Disabled) {
        s.background = p.background.scale_alpha(0.5f);
        s.value = s.value.scale_alpha(0.5f);
    }
    return s;
}

}  // namespace text_input

namespace scrollable {

Style standard(bool hovered, bool dragging) {
    const Palette& p = default_palette();
    Style s;
    // Dragging is tested first, so a scroller that is both dragged and hovered gets 0.6 and not
    // 0.45.
    s.scroller = p.text.scale_alpha(dragging ? 0.6f : hovered ? 0.45f : 0.25f);
    return s;
}

}  // namespace scrollable

}  // namespace toolkit
