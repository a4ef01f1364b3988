// The header's preset bar: arrows that step through the sounds and, between
// them, the name button that opens the browser. The button shows the sound's
// name (with "*" once any loaded value moved), below it the sound's type or,
// while one is set, the header's toast, and a downward caret. Everything is
// rebuilt from the values handed in; the bar publishes browser messages.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "elements/elements.h"
#include "presets/preset_browser.h"
#include "theme.h"

namespace trellis {

using PresetBrowserElement = toolkit::Element<tessel::PresetBrowserMessage>;

// The caret after the name: Phosphor's downward caret.
inline constexpr char32_t PRESET_CARET_GLYPH = 0xE136;
inline constexpr float PRESET_ARROW_WIDTH = 28.0f;

// The part of the header's toast the bar shows.
struct PresetBarToast {
    std::string_view text;
    bool error = false;
};

// What the name button shows and sends, apart from its fixed look.
struct PresetBarContent {
    std::string name;
    bool modified = false;
    std::string second_line;  // the toast's text, or else the type's name
    bool second_is_toast = false;
    Color second_colour;
    std::uint8_t remember = tessel::no_preset;  // the Toggle's payload

    friend bool operator==(const PresetBarContent&, const PresetBarContent&) = default;
};

// `current` is the preset parameter's index; anything outside 0..50 shows Init.
[[nodiscard]] PresetBarContent preset_bar_content(std::uint8_t current, bool modified,
                                                  std::optional<PresetBarToast> toast);

[[nodiscard]] PresetBrowserElement preset_bar_view(std::uint8_t current, bool modified,
                                                   std::optional<PresetBarToast> toast);

// An arrow button of the bar: the label centred in a 28-wide button.
[[nodiscard]] PresetBrowserElement text_button(std::string label,
                                               tessel::PresetBrowserMessage message);

}  // namespace trellis
