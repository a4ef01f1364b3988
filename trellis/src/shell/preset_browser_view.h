// The preset browser's view, shown in the page's place while the browser is
// open: the count of listed sounds, the search field, the type chips with
// their counts and the "Clear" button, the character chips, the list with
// the current sound marked, and the key hints. Built from the browser's
// state and the current preset; every interaction publishes a browser
// message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "elements/elements.h"
#include "presets/preset_browser.h"
#include "shell/preset_bar.h"

namespace trellis {

inline constexpr float PRESET_ROW_HEIGHT = 26.0f;
// The list's scrollable, which keeps the auditioned row in view.
inline constexpr std::string_view preset_browser_list_id = "preset-browser-list";
inline constexpr std::string_view PRESET_LIST_EMPTY_TEXT =
    "No presets match. Clear the filters to see them all.";

struct CountChipContent {
    std::string label;
    std::size_t count = 0;
    std::uint8_t value = 0;
    bool selected = false;
    bool enabled = false;  // pressable: a count above 0, or the selected chip

    friend bool operator==(const CountChipContent&, const CountChipContent&) = default;
};

struct TagChipContent {
    std::string label;
    std::uint8_t bit = 0;
    bool selected = false;

    friend bool operator==(const TagChipContent&, const TagChipContent&) = default;
};

struct PresetRowContent {
    tessel::FactoryPreset preset{};
    std::string name;
    std::string type;
    std::string tags;  // joined by " · "
    bool current = false;

    friend bool operator==(const PresetRowContent&, const PresetRowContent&) = default;
};

// What the browser shows, apart from its fixed texts and looks.
struct PresetBrowserContent {
    std::string count;  // "{listed} of {all}"
    bool clear_enabled = false;
    std::vector<CountChipContent> types;  // "All", then each type a factory sound has
    std::vector<TagChipContent> tags;     // each tag a factory sound carries
    std::vector<PresetRowContent> rows;   // empty: the list shows its empty text
};

// `current` is the preset parameter's index.
[[nodiscard]] PresetBrowserContent preset_browser_content(const tessel::PresetBrowser& browser,
                                                          std::uint8_t current);

[[nodiscard]] PresetBrowserElement preset_browser_view(const tessel::PresetBrowser& browser,
                                                       std::uint8_t current);

// The list's band [top, bottom) holding this preset's row; none when the
// preset is not listed.
[[nodiscard]] std::optional<std::pair<float, float>> preset_row_band(
    const tessel::PresetBrowser& browser, std::uint8_t preset);

// The "Clear" button's look: an unselected count chip, faded to half its
// opacity while disabled as the toolkit's own buttons are.
[[nodiscard]] toolkit::button::Style clear_button_style(toolkit::button::Status status);

// Building blocks of the browser.
[[nodiscard]] PresetBrowserElement chip_dot(Color colour);
[[nodiscard]] PresetBrowserElement count_chip(const CountChipContent& chip);
[[nodiscard]] PresetBrowserElement key_hint(std::vector<std::string> keys, std::string description);
[[nodiscard]] PresetBrowserElement titled_section(std::string title, PresetBrowserElement extra,
                                                  PresetBrowserElement content);

}  // namespace trellis
