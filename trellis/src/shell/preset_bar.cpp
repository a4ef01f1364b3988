/*
 * Turns the current preset index, the modified flag and an optional toast into the header's row of
 * two arrows and a name button. preset_bar_content first works out the text, colours and Toggle
 * payload as a plain comparable value, and name_button then only lays that value out. Nothing is
 * kept between calls; presses leave as browser messages.
 */
#include "shell/preset_bar.h"

#include <utility>

#include "draw_helpers.h"
#include "shell/editor_styles.h"
#include "shell/view_helpers.h"

namespace trellis {
namespace {

using Msg = tessel::PresetBrowserMessage;
using toolkit::Alignment;
using toolkit::Length;
using toolkit::Padding;

// The two lines take about 30 px: with 1 above and below they fit the
// header cell's 34 px inside at every scale.
constexpr float NAME_PADDING_Y = 1.0f;

// The cast is made only for an index below the preset count. Any other index becomes the
// zero-valued preset: 200, for example, is shown as preset 0.
tessel::FactoryPreset shown_preset(std::uint8_t current) {
    return current < tessel::factory_preset_count ? static_cast<tessel::FactoryPreset>(current)
                                                  : tessel::FactoryPreset{};
}

toolkit::Text<Msg> line(std::string text, float size, Color colour) {
    return toolkit::Text<Msg>(std::move(text))
        .size(size)
        .line_height(1.3f)
        .color(colour)
        .wrapping(false);
}

PresetBrowserElement name_button(const PresetBarContent& c) {
    toolkit::Row<Msg> first;
    first.push(line(c.name, 12.0f, TEXT));
    // The star is a text of its own because it takes the accent colour while the name keeps the
    // normal one.
    if (c.modified) first.push(line("*", 12.0f, ACCENT));
    auto second = line(c.second_line, c.second_is_toast ? 11.0f : 10.5f, c.second_colour)
                      .font(c.second_is_toast ? GEIST : GEIST_MONO);
    auto lines =
        toolkit::Column<Msg>().push(std::move(first)).push(std::move(second)).width(Length::fill());
    auto content = toolkit::Row<Msg>()
                       .push(std::move(lines))
                       .push(line(utf8_of(PRESET_CARET_GLYPH), 11.0f, TEXT_MUTED).font(PHOSPHOR))
                       .align_items(Alignment::Center);
    // The button and the column of lines both fill their width, which pushes the caret to the
    // right edge.
    return toolkit::Button<Msg>(std::move(content))
        .width(Length::fill())
        .padding(Padding::symmetric(NAME_PADDING_Y, 6.0f))
        .style(&icon_button_style)
        .on_press(Msg::toggle(c.remember));
}

}  // namespace

PresetBarContent preset_bar_content(std::uint8_t current, bool modified,
                                    std::optional<PresetBarToast> toast) {
    // Name, type and remembered index are all taken from this checked preset, so an out-of-range
    // `current` does not reach the Toggle message.
    const tessel::FactoryPreset preset = shown_preset(current);
    PresetBarContent c;
    c.name = std::string(tessel::preset_display_name(preset));
    c.modified = modified;
    // A modified sound is not the preset any more: Cancel must not go back to it.
    c.remember = modified ? tessel::no_preset : static_cast<std::uint8_t>(preset);
    // The presence of a toast decides, not its text: while one is set it replaces the type name,
    // even if its text is empty.
    if (toast) {
        // The toast holds only a view; copying it into a string lets the content outlive the
        // characters it points to.
        c.second_line = std::string(toast->text);
        c.second_is_toast = true;
        c.second_colour = toast->error ? ACCENT : TEXT;
    } else {
        c.second_line = std::string(tessel::preset_type_name(tessel::preset_type(preset)));
        c.second_colour = TEXT_MUTED;
    }
    return c;
}

PresetBrowserElement text_button(std::string label, tessel::PresetBrowserMessage message) {
    // The label takes the button's text colour, so it lights up on hover.
    return toolkit::Button<Msg>(toolkit::Text<Msg>(std::move(label))
                                    .size(16.0f)
                                    .line_height(1.3f)
                                    .wrapping(false)
                                    .width(Length::fill())
                                    .align_x(Alignment::Center))
        .width(Length::fixed(PRESET_ARROW_WIDTH))
        .padding(Padding::symmetric(2.0f, 0.0f))
        .style(&icon_button_style)
        .on_press(std::move(message));
}

PresetBrowserElement preset_bar_view(std::uint8_t current, bool modified,
                                     std::optional<PresetBarToast> toast) {
    // The arrows have a fixed width and the name button fills, so the button gets whatever width
    // the two arrows leave.
    return toolkit::Row<Msg>()
        .push(text_button("\u2039", Msg::step(false)))
        .push(name_button(preset_bar_content(current, modified, toast)))
        .push(text_button("\u203A", Msg::step(true)))
        .width(Length::fill())
        .align_items(Alignment::Center);
}

}  // namespace trellis
