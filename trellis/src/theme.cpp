/*
 * Blends colours, fits the UI scale to a window size and builds the two shared styles. The scale
 * lives in one thread-local value: UiScale writes it, and the ui_px functions multiply by it at
 * the moment they are called, so it must be set before a view asks for sizes. button_style and
 * inset_well_style use fixed lengths and do not read it.
 */
#include "theme.h"

#include <cmath>

namespace trellis {
namespace {

thread_local float current_scale = 1.0f;

constexpr float MIN_SCALE = 1.0f;
constexpr float MAX_SCALE = 1.75f;
constexpr float HOVER_LIGHTEN = 0.08f;

}  // namespace

Color colour_lerp(Color a, Color b, float t) {
    // fmax/fmin drop a NaN t, which then blends nothing.
    const float k = std::fmin(std::fmax(t, 0.0f), 1.0f);
    return {a.r + (b.r - a.r) * k, a.g + (b.g - a.g) * k, a.b + (b.b - a.b) * k,
            a.a + (b.a - a.a) * k};
}

float fit_ui_scale(float width, float height, float design_width, float design_height) {
    // The negated comparisons catch a NaN design size too, before the divisions.
    if (!(design_width > 0.0f) || !(design_height > 0.0f)) return 1.0f;
    const float x = width / design_width;
    const float y = height / design_height;
    float s = x;
    // The tighter axis wins, and a NaN axis leaves the choice to the other: 1350 x 725 on 900 x
    // 580 gives 1.5 and 1.25, so 1.25.
    if (!std::isnan(y) && (std::isnan(x) || y < x)) s = y;
    if (!std::isfinite(s)) return 1.0f;
    return std::fmin(std::fmax(s, MIN_SCALE), MAX_SCALE);
}

float UiScale::get() {
    return current_scale;
}

void UiScale::set(float scale) {
    current_scale = scale;
}

// Nested scopes must end in reverse order on the thread that opened them, as each restores the
// value it found.
UiScale::Scope::Scope(float scale) : previous_(current_scale) {
    current_scale = scale;
}

UiScale::Scope::~Scope() {
    current_scale = previous_;
}

float ui_scale_len(float length) {
    return std::round(current_scale * length);
}
float ui_px() {
    return ui_scale_len(12.0f);
}
float ui_px_10() {
    return ui_scale_len(10.0f);
}
float ui_px_8() {
    return ui_scale_len(8.0f);
}
float ui_px_6() {
    return ui_scale_len(6.0f);
}
float ui_px_4() {
    return ui_scale_len(4.0f);
}

toolkit::button::Style button_style(Color accent, bool selected, toolkit::button::Status status) {
    using toolkit::button::Status;
    const bool pressed = status == Status::Pressed;
    // Pressed counts as hovered, so a held button keeps the lighter colours while its gradient
    // turns over.
    const bool hovered = status == Status::Hovered || pressed;
    const float h = hovered ? HOVER_LIGHTEN : 0.0f;
    const Color top = colour_lerp(PANEL_TOP, Color::WHITE, h);
    const Color bottom = colour_lerp(PANEL_BOTTOM, Color::WHITE, h);
    const bool pushed_in = selected || pressed;

    toolkit::button::Style s;
    toolkit::LinearGradient g(toolkit::PI);
    g.add_stop(0.0f, pushed_in ? bottom : top).add_stop(1.0f, pushed_in ? top : bottom);
    s.background = g;
    if (selected) {
        s.text_color = accent;
    } else {
        s.text_color = hovered ? TEXT : TEXT_SECONDARY;
    }
    s.border = toolkit::Border{Color::TRANSPARENT, 0.0f, toolkit::Radius::all(6.0f)};
    if (!pushed_in) s.shadow = toolkit::Shadow{Color::BLACK.with_alpha(0.45f), {0.0f, 1.0f}, 2.0f};
    return s;
}

toolkit::container::Style inset_well_style() {
    toolkit::container::Style s;
    toolkit::LinearGradient g(toolkit::PI);
    g.add_stop(0.0f, Color{0.02470588f, 0.02647059f, 0.03f, 1.0f})
        .add_stop(0.15f, Color::rgb8(14, 15, 17));
    s.background = g;
    s.text_color = TEXT_SECONDARY;
    s.border = toolkit::Border{Color::TRANSPARENT, 0.0f, toolkit::Radius::all(8.0f)};
    return s;
}

}  // namespace trellis
