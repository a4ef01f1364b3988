/*
 * Draws the preset browser: search field, type and tag chips, the list of matching presets and a
 * row of key hints. preset_browser_content first turns the browser state into plain rows, counts
 * and flags, and preset_browser_view builds the widgets from that value. The widgets change
 * nothing themselves; typing and pressing publish messages. preset_row_band works out where a row
 * lies in the list without any layout, so it depends on the same row order and height that the
 * list is built with.
 */
#include "shell/preset_browser_view.h"

#include <algorithm>
#include <array>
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

constexpr float DOT_SIZE = 5.0f;
constexpr float CHIP_SPACING = 10.0f;
// Each row is laid out on its own, so the name and type need fixed widths for the columns to line
// up from row to row.
constexpr float ROW_NAME_WIDTH = 220.0f;
constexpr float ROW_TYPE_WIDTH = 90.0f;
constexpr float ROW_MARKER_HEIGHT = 16.0f;
constexpr float DISABLED_OPACITY = 0.5f;

toolkit::Text<Msg> label(std::string text, float size, Color colour) {
    return toolkit::Text<Msg>(std::move(text))
        .size(size)
        .line_height(1.3f)
        .color(colour)
        .wrapping(false);
}

// The separator goes in front of every name but the first, so two tags give one dot between them,
// one tag gives none and an empty list of names gives an empty string.
std::string joined_tags(tessel::PresetTagMask tags) {
    std::string out;
    for (const std::string_view name : tessel::preset_tag_names(tags)) {
        if (!out.empty()) out += " \u00B7 ";
        out += name;
    }
    return out;
}

PresetBrowserElement search_field(const tessel::PresetBrowser& browser) {
    // The field shows the query held by the browser state and reports typing as a message, so the
    // text changes on screen only once that state has taken it over and the view is rebuilt.
    return toolkit::TextInput<Msg>("Search name, type or character\u2026", browser.query)
        .id(toolkit::Id{std::string(tessel::preset_browser_search_id)})
        .on_input(&search_text_message)
        .on_submit(Msg::submit())
        .size(12.0f)
        .padding(Padding::symmetric(8.0f, 10.0f))
        .width(Length::fill())
        .style(&search_field_style);
}

PresetBrowserElement clear_button(bool enabled) {
    return toolkit::Button<Msg>(toolkit::Text<Msg>("Clear").size(11.0f).line_height(1.3f))
        .padding(Padding::symmetric(1.0f, 7.0f))
        .style(&clear_button_style)
        .on_press_maybe(enabled ? std::optional(Msg::clear_filters()) : std::nullopt);
}

PresetBrowserElement tag_chip(const TagChipContent& chip) {
    // The flag is copied because the style closure is kept by the returned element, while `chip`
    // refers to content that is local to preset_browser_view. Capturing `chip` by reference would
    // leave the closure with a dangling reference.
    const bool selected = chip.selected;
    return toolkit::Button<Msg>(
               toolkit::Row<Msg>()
                   .push(chip_dot(selected ? ACCENT : LINE))
                   .push(
                       toolkit::Text<Msg>(chip.label).size(11.0f).line_height(1.3f).wrapping(false))
                   .spacing(ui_px_6())
                   .align_items(Alignment::Center))
        .padding(Padding::symmetric(2.0f, 8.0f))
        .style([selected](ButtonStatus s) { return tag_chip_style(selected, s); })
        .on_press(Msg::toggle_tag(chip.bit));
}

PresetBrowserElement preset_row(const PresetRowContent& row) {
    const bool c = row.current;
    // The marker is made transparent on other rows, not left out, so it keeps its 3 of width and
    // the names start at the same place in every row.
    auto marker = toolkit::Container<Msg>(
                      toolkit::Space<Msg>(Length::fixed(3.0f), Length::fixed(ROW_MARKER_HEIGHT)))
                      .style(fill_2_5_style(c ? ACCENT : Color::TRANSPARENT));
    auto content = toolkit::Row<Msg>()
                       .push(std::move(marker))
                       .push(label(row.name, 12.0f, c ? ACCENT : TEXT_SECONDARY)
                                 .font(c ? GEIST_MEDIUM : GEIST)
                                 .width(Length::fixed(ROW_NAME_WIDTH)))
                       .push(label(row.type, 10.5f, c ? TEXT_SECONDARY : TEXT_DIM)
                                 .font(GEIST_MONO)
                                 .width(Length::fixed(ROW_TYPE_WIDTH)))
                       .push(label(row.tags, 11.0f, c ? TEXT_SECONDARY : TEXT_MUTED))
                       .spacing(ui_px_8())
                       .align_items(Alignment::Center);
    // The container fills the button's fixed height so that the content can be centred in it. That
    // height must stay PRESET_ROW_HEIGHT, since preset_row_band multiplies by the same constant.
    return toolkit::Button<Msg>(
               toolkit::Container<Msg>(std::move(content)).height(Length::fill()).center_y())
        .width(Length::fill())
        .height(Length::fixed(PRESET_ROW_HEIGHT))
        .padding(Padding::symmetric(0.0f, 6.0f))
        .style([c](ButtonStatus s) { return list_row_style(c, s); })
        .on_press(Msg::select(row.preset));
}

PresetBrowserElement preset_list(const std::vector<PresetRowContent>& rows) {
    // With no matches a plain message takes the list's place, and no element with the id
    // preset_browser_list_id exists in the view.
    if (rows.empty()) {
        return toolkit::Container<Msg>(
                   label(std::string(PRESET_LIST_EMPTY_TEXT), 12.0f, TEXT_MUTED))
            .padding(ui_px())
            .width(Length::fill())
            .height(Length::fill());
    }
    toolkit::Column<Msg> column;
    // Rows are stacked without setting a spacing or adding headings or separators. Anything put
    // between them would move the rows away from the positions that preset_row_band computes.
    for (const PresetRowContent& row : rows) column.push(preset_row(row));
    return toolkit::Scrollable<Msg>(std::move(column).width(Length::fill()))
        .id(toolkit::Id{std::string(preset_browser_list_id)})
        .width(Length::fill())
        .height(Length::fill());
}

PresetBrowserElement footer() {
    return toolkit::Row<Msg>()
        .push(key_hint({"\u2191", "\u2193"}, "audition"))
        .push(key_hint({"Enter"}, "keep"))
        .push(key_hint({"Esc"}, "go back"))
        .spacing(ui_px())
        .align_items(Alignment::Center);
}

}  // namespace

// Starts from the look of an unselected count chip and fades it only when disabled. The chip's
// black background at 0.18 then comes down to 0.09, and the text fades by the same factor.
toolkit::button::Style clear_button_style(toolkit::button::Status status) {
    toolkit::button::Style s = count_chip_style(false, status);
    if (status != toolkit::button::Status::Disabled) return s;
    s.text_color = s.text_color.scale_alpha(DISABLED_OPACITY);
    if (s.background) {
        // The background can also hold a gradient, so the plain colour is asked for by type and
        // anything else is left as it is. An unselected chip has a plain colour in each of its
        // branches.
        if (auto* colour = std::get_if<Color>(&*s.background)) {
            *colour = colour->scale_alpha(DISABLED_OPACITY);
        }
    }
    return s;
}

PresetBrowserContent preset_browser_content(const tessel::PresetBrowser& browser,
                                            std::uint8_t current) {
    PresetBrowserContent out;
    // Two result lists are used on purpose: `listed` supplies the rows and the first number of the
    // count, `found` supplies the numbers on the type chips. With 12 listed out of 51 presets the
    // count reads "12 of 51", whatever the chips say.
    const std::vector<tessel::FactoryPreset> listed = tessel::filter_presets(browser);
    const std::vector<tessel::FactoryPreset> found = tessel::search_presets(browser);
    out.count = std::to_string(listed.size()) + " of " + std::to_string(browser.all.size());
    out.clear_enabled = !tessel::preset_filter_is_empty(browser);

    // Indexed by the type's enumerator value, so each value must stay below preset_type_count. The
    // braces start every counter at zero, which a type without a match keeps.
    std::array<std::size_t, tessel::preset_type_count> per_type{};
    for (const tessel::FactoryPreset p : found) {
        ++per_type[static_cast<std::size_t>(tessel::preset_type(p))];
    }
    auto chip = [&](std::string name, std::size_t count, std::uint8_t value) {
        const bool selected = value == browser.type_filter;
        // A chip is enabled if it has matches or is the selected one. A selected type whose count
        // falls to 0 through the search thus stays enabled, while an unselected type with 0 is
        // disabled.
        out.types.push_back({std::move(name), count, value, selected, count > 0 || selected});
    };
    // The first chip stands for no particular type: its value is all_preset_types, and it is
    // selected when the browser's type filter holds that same value.
    chip("All", found.size(), tessel::all_preset_types);
    for (const tessel::PresetType t : tessel::preset_types_in_use()) {
        chip(std::string(tessel::preset_type_name(t)), per_type[static_cast<std::size_t>(t)],
             static_cast<std::uint8_t>(t));
    }

    const tessel::PresetTagMask in_use = tessel::preset_tags_in_use();
    for (std::uint8_t bit = 0; bit < tessel::preset_tag_count; ++bit) {
        // Each tag is one bit of the mask, so bit 3 is tested with 8. Tags that no preset uses are
        // skipped; a chip's place in the row can therefore differ from its bit number, which is
        // why the chip carries the bit.
        const auto mask = static_cast<tessel::PresetTagMask>(1u << bit);
        if ((in_use & mask) == 0) continue;
        out.tags.push_back(
            {std::string(tessel::preset_tag_name(bit)), bit, (browser.tags & mask) != 0});
    }

    // Rows keep the order of filter_presets, the order preset_row_band searches in. If `current`
    // is not among the listed presets, no row is marked.
    for (const tessel::FactoryPreset p : listed) {
        out.rows.push_back({p, std::string(tessel::preset_display_name(p)),
                            std::string(tessel::preset_type_name(tessel::preset_type(p))),
                            joined_tags(tessel::preset_tags(p)),
                            static_cast<std::uint8_t>(p) == current});
    }
    return out;
}

// Gives the top and bottom of a preset's row, measured from the top of the list's content and not
// from the visible part. The preset's place among the filtered presets is multiplied by the row
// height: the third row has index 2 and spans 2 to 3 row heights.
std::optional<std::pair<float, float>> preset_row_band(const tessel::PresetBrowser& browser,
                                                       std::uint8_t preset) {
    const std::vector<tessel::FactoryPreset> listed = tessel::filter_presets(browser);
    const auto at =
        std::find(listed.begin(), listed.end(), static_cast<tessel::FactoryPreset>(preset));
    // Nothing is returned for an index outside the presets or one the filter hides. This must come
    // before the subtraction below, which would otherwise give the position just past the last
    // row.
    if (preset >= tessel::factory_preset_count || at == listed.end()) return std::nullopt;
    const float top = static_cast<float>(at - listed.begin()) * PRESET_ROW_HEIGHT;
    return std::pair{top, top + PRESET_ROW_HEIGHT};
}

PresetBrowserElement chip_dot(Color colour) {
    return toolkit::Container<Msg>(
               toolkit::Space<Msg>(Length::fixed(DOT_SIZE), Length::fixed(DOT_SIZE)))
        .style(fill_style(colour));
}

PresetBrowserElement count_chip(const CountChipContent& chip) {
    const bool selected = chip.selected;
    // Selection sets the dot's colour and the font weight, while the count alone sets the label's
    // colour. A selected chip with 0 matches is therefore medium weight but dim.
    auto content = toolkit::Row<Msg>()
                       .push(chip_dot(selected ? ACCENT : LINE))
                       .push(label(chip.label, 12.0f, chip.count > 0 ? TEXT : TEXT_DIM)
                                 .font(selected ? GEIST_MEDIUM : GEIST))
                       .push(label(std::to_string(chip.count), 11.0f, TEXT_MUTED).font(GEIST_MONO))
                       .spacing(ui_px_6())
                       .align_items(Alignment::Center);
    return toolkit::Button<Msg>(std::move(content))
        .padding(Padding::symmetric(5.0f, 8.0f))
        .style([selected](ButtonStatus s) { return count_chip_style(selected, s); })
        .on_press_maybe(chip.enabled ? std::optional(Msg::set_type(chip.value)) : std::nullopt);
}

PresetBrowserElement key_hint(std::vector<std::string> keys, std::string description) {
    toolkit::Row<Msg> row;
    // The vector is taken by value, so its strings can be moved into the labels. With no keys the
    // row holds just the description.
    for (std::string& key : keys) {
        row.push(
            toolkit::Container<Msg>(label(std::move(key), 10.5f, TEXT_SECONDARY).font(GEIST_MONO))
                .padding(Padding::symmetric(1.0f, 5.0f))
                .style(key_chip_style()));
    }
    return std::move(row)
        .push(label(std::move(description), 11.0f, TEXT_MUTED))
        .spacing(ui_px_4())
        .align_items(Alignment::Center);
}

PresetBrowserElement titled_section(std::string title, PresetBrowserElement extra,
                                    PresetBrowserElement content) {
    return titled_panel<Msg>(std::move(title), std::nullopt, std::move(extra), std::move(content))
        .width(Length::fill());
}

PresetBrowserElement preset_browser_view(const tessel::PresetBrowser& browser,
                                         std::uint8_t current) {
    // This value lives only until the function returns, so the elements made from it must hold
    // their own copies of flags and text.
    const PresetBrowserContent c = preset_browser_content(browser, current);

    toolkit::Row<Msg> type_chips;
    for (const CountChipContent& chip : c.types) type_chips.push(count_chip(chip));
    toolkit::Row<Msg> tag_chips;
    for (const TagChipContent& chip : c.tags) tag_chips.push(tag_chip(chip));

    // The list fills the height that the fixed parts leave over, which keeps the footer at the
    // bottom even when few presets match.
    auto body = toolkit::Column<Msg>()
                    .push(search_field(browser))
                    .push(titled_section("Type", clear_button(c.clear_enabled),
                                         std::move(type_chips).spacing(CHIP_SPACING)))
                    .push(label("Character", 11.0f, TEXT_MUTED))
                    .push(std::move(tag_chips).spacing(ui_px_6()))
                    .push(preset_list(c.rows))
                    .push(footer())
                    .spacing(ui_px_8())
                    .width(Length::fill())
                    .height(Length::fill());
    return titled_panel<Msg>(
               "Presets", std::nullopt,
               PresetBrowserElement(label(c.count, 11.0f, TEXT_MUTED).font(GEIST_MONO)),
               std::move(body))
        .width(Length::fill())
        .height(Length::fill());
}

}  // namespace trellis
