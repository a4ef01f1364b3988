// Layout builders the editor's views share: captions and rules, titled
// panels, spread rows, wells and header cells, and the tab strip of equal
// chips. Each returns an element of the caller's message type; sizes are
// logical pixels, spacings that grow with the window come from the ui_px
// metrics read while the view is built.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "draw_helpers.h"
#include "elements/elements.h"
#include "fx_rack/fx_rack_state.h"
#include "presets/preset_browser.h"
#include "shell/editor_styles.h"
#include "theme.h"

namespace trellis {

inline constexpr Color TITLE_RULE = Color::rgb8(10, 11, 12);
inline constexpr float TITLE_STRIP_HEIGHT = 21.0f;
// Room for the preset bar's two lines (about 30 px of text) inside the 44 px
// header row.
inline constexpr float HEADER_CELL_HEIGHT = 38.0f;
inline constexpr float CHIP_HEIGHT = 24.0f;

inline constexpr toolkit::Font GEIST_MONO{"Geist Mono", toolkit::Weight::Normal};
inline constexpr toolkit::Font GEIST{"Geist", toolkit::Weight::Normal};
inline constexpr toolkit::Font GEIST_MEDIUM{"Geist", toolkit::Weight::Medium};

// Any row, column or sized element as a plain element.
template <typename Message, typename W>
toolkit::Element<Message> as_element(W&& widget) {
    return toolkit::Element<Message>(std::forward<W>(widget));
}

template <typename Message>
toolkit::Element<Message> horizontal_rule(Color colour) {
    return toolkit::Container<Message>(
               toolkit::Space<Message>(toolkit::Length::fill(), toolkit::Length::fixed(1.0f)))
        .width(toolkit::Length::fill())
        .height(toolkit::Length::fixed(1.0f))
        .style(fill_style(colour));
}

template <typename Message>
toolkit::Element<Message> vertical_rule() {
    return toolkit::Container<Message>(
               toolkit::Space<Message>(toolkit::Length::fixed(1.0f), toolkit::Length::fill()))
        .width(toolkit::Length::fixed(1.0f))
        .height(toolkit::Length::fill())
        .style(fill_style(WELL_RAISED));
}

template <typename Message>
toolkit::Element<Message> section_caption(std::string caption) {
    return toolkit::Column<Message>()
        .push(toolkit::Text<Message>(std::move(caption))
                  .font(GEIST_MONO)
                  .size(10.5f)
                  .line_height(1.3f)
                  .color(TEXT_MUTED))
        .push(horizontal_rule<Message>(WELL_RAISED))
        .spacing(ui_px_8());
}

// The caption with an element at the right end of its line, above the rule.
template <typename Message>
toolkit::Element<Message> section_caption(std::string caption, toolkit::Element<Message> trailing) {
    return toolkit::Column<Message>()
        .push(toolkit::Row<Message>()
                  .push(toolkit::Text<Message>(std::move(caption))
                            .font(GEIST_MONO)
                            .size(10.5f)
                            .line_height(1.3f)
                            .color(TEXT_MUTED)
                            .wrapping(false))
                  .push(toolkit::horizontal_space<Message>())
                  .push(std::move(trailing))
                  .align_items(toolkit::Alignment::Center))
        .push(horizontal_rule<Message>(WELL_RAISED))
        .spacing(ui_px_8());
}

template <typename Message>
toolkit::Element<Message> labelled_control(std::string caption, toolkit::Element<Message> control) {
    return toolkit::Column<Message>()
        .push(section_caption<Message>(std::move(caption)))
        .push(std::move(control))
        .spacing(ui_px_8());
}

template <typename Message>
toolkit::Element<Message> title_strip(toolkit::Element<Message> title) {
    return toolkit::Column<Message>()
        .push(toolkit::Container<Message>(std::move(title))
                  .height(toolkit::Length::fixed(TITLE_STRIP_HEIGHT))
                  .padding(toolkit::Padding::symmetric(0.0f, 10.0f))
                  .center_y()
                  .style(title_strip_style()))
        .push(horizontal_rule<Message>(TITLE_RULE));
}

// A panel with a title strip above its padded body; parts not given are
// left out, and without a title the strip starts with the trailing element.
template <typename Message>
toolkit::Container<Message> titled_panel(std::optional<std::string> title,
                                         std::optional<toolkit::Element<Message>> trailing,
                                         std::optional<toolkit::Element<Message>> extra,
                                         toolkit::Element<Message> body) {
    toolkit::Row<Message> strip;
    if (title) strip.push(mono_caption<Message>(std::move(*title)));
    if (trailing) strip.push(std::move(*trailing));
    strip.push(toolkit::horizontal_space<Message>());
    if (extra) strip.push(std::move(*extra));
    return toolkit::Container<Message>(
               toolkit::Column<Message>()
                   .push(title_strip<Message>(
                       std::move(strip).spacing(ui_px_6()).align_items(toolkit::Alignment::Center)))
                   .push(toolkit::Container<Message>(std::move(body)).padding(ui_px_8())))
        .style(panel_style());
}

template <typename Message>
toolkit::Element<Message> icon_titled_panel(std::string title, std::optional<std::size_t> icon,
                                            Color icon_colour, toolkit::Element<Message> body) {
    std::optional<toolkit::Element<Message>> trailing;
    if (icon) trailing = toolkit::Element<Message>(icon_glyph<Message>(*icon, icon_colour));
    return titled_panel<Message>(std::move(title), std::move(trailing), std::nullopt,
                                 std::move(body))
        .width(toolkit::Length::fill_portion(1));
}

// The elements with a filling space between every two neighbours.
template <typename Message>
toolkit::Element<Message> spread_row(std::vector<toolkit::Element<Message>> elements) {
    toolkit::Row<Message> row;
    for (std::size_t i = 0; i < elements.size(); ++i) {
        if (i > 0) row.push(toolkit::horizontal_space<Message>());
        row.push(std::move(elements[i]));
    }
    return row;
}

template <typename Message>
toolkit::Element<Message> portion(toolkit::Element<Message> element, std::uint16_t n) {
    return toolkit::Container<Message>(std::move(element))
        .width(toolkit::Length::fill_portion(n))
        .height(toolkit::Length::fill());
}

template <typename Message>
toolkit::Element<Message> well_box(toolkit::Element<Message> column) {
    return toolkit::Container<Message>(std::move(column))
        .padding(toolkit::Padding::symmetric(5.0f, 8.0f))
        .style(well_style());
}

template <typename Message>
toolkit::Container<Message> header_cell(toolkit::Element<Message> content) {
    return toolkit::Container<Message>(std::move(content))
        .height(toolkit::Length::fixed(HEADER_CELL_HEIGHT))
        .padding(toolkit::Padding::symmetric(2.0f, 4.0f))
        .center_y()
        .style(well_style());
}

// Equal-width tab chips in a dark strip; the selected one is raised and set
// in the medium weight, and pressing chip i publishes on_pick(i).
template <typename Message>
toolkit::Container<Message> chip_row(const std::vector<std::string>& labels, std::size_t selected,
                                     std::function<Message(std::size_t)> on_pick) {
    toolkit::Row<Message> row;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const bool active = i == selected;
        row.push(toolkit::Button<Message>(toolkit::Text<Message>(labels[i])
                                              .font(active ? GEIST_MEDIUM : GEIST)
                                              .size(12.0f)
                                              .line_height(1.3f)
                                              .width(toolkit::Length::fill())
                                              .height(toolkit::Length::fill())
                                              .align_x(toolkit::Alignment::Center)
                                              .align_y(toolkit::Alignment::Center)
                                              .wrapping(false))
                     .width(toolkit::Length::fill())
                     .height(toolkit::Length::fixed(CHIP_HEIGHT))
                     .padding(toolkit::Padding::symmetric(5.0f, 8.0f))
                     .style([active](ButtonStatus s) { return tab_button_style(active, s); })
                     .on_press(on_pick(i)));
    }
    return toolkit::Container<Message>(std::move(row).spacing(2.0f))
        .padding(2.0f)
        .style(tab_strip_style());
}

// A tooltip's content: one line of text in the tooltip box.
template <typename Message>
toolkit::Element<Message> tooltip_box(std::string text) {
    return toolkit::Container<Message>(
               toolkit::Text<Message>(std::move(text)).size(11.0f).line_height(1.3f).color(TEXT))
        .padding(toolkit::Padding::symmetric(4.0f, 8.0f))
        .style(tooltip_style());
}

// The preset browser's search field publishes its text this way.
[[nodiscard]] tessel::PresetBrowserMessage search_text_message(std::string text);
// The effect rack follows the pointer's height while an effect is dragged.
[[nodiscard]] FxRackMessage rack_pointer_message(float y);

}  // namespace trellis
