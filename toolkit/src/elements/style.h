#pragma once
// Appearance records of the built-in elements, the statuses their style
// functions receive, and the toolkit's own default appearances (a dark
// palette; corner radius 2; disabled colours at half alpha).

#include <cstdint>
#include <functional>
#include <optional>

#include "render/primitives.h"

namespace toolkit {

struct Palette {
    Color background;
    Color text;
    Color primary;
    Color danger;
};

[[nodiscard]] const Palette& default_palette();

namespace container {
struct Style {
    std::optional<Color> text_color;
    std::optional<Background> background;
    Border border;
    Shadow shadow;
};
using StyleFn = std::function<Style()>;
[[nodiscard]] Style transparent();
}  // namespace container

namespace button {
enum class Status : std::uint8_t { Active, Hovered, Pressed, Disabled };
struct Style {
    std::optional<Background> background;
    Color text_color = Color::BLACK;
    Border border;
    Shadow shadow;
};
using StyleFn = std::function<Style(Status)>;
[[nodiscard]] Style primary(Status status);
[[nodiscard]] Style text(Status status);
}  // namespace button

namespace pick_list {
enum class Status : std::uint8_t { Active, Hovered, Opened };
struct Style {
    Color text_color;
    Color placeholder_color;
    Color handle_color;
    Background background;
    Border border;
};
using StyleFn = std::function<Style(Status)>;
[[nodiscard]] Style standard(Status status);
}  // namespace pick_list

namespace menu {
struct Style {
    Background background;
    Border border;
    Color text_color;
    Color selected_text_color;
    Background selected_background;
    Shadow shadow;
};
using StyleFn = std::function<Style()>;
[[nodiscard]] Style standard();
}  // namespace menu

namespace text_input {
enum class Status : std::uint8_t { Active, Hovered, Focused, Disabled };
struct Style {
    Background background;
    Border border;
    Color icon;
    Color placeholder;
    Color value;
    Color selection;
};
using StyleFn = std::function<Style(Status)>;
[[nodiscard]] Style standard(Status status);
}  // namespace text_input

namespace scrollable {
struct Style {
    Color rail = Color::TRANSPARENT;
    Color scroller;
    float radius = 2.0f;
};
[[nodiscard]] Style standard(bool hovered, bool dragging);
}  // namespace scrollable

}  // namespace toolkit
