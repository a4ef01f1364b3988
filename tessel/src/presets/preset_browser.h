// The preset browser's state and logic: the type and character tags of the
// factory sounds, the listing order, the search rule, and the update that
// turns a browser message into at most one sound to load. Drawing is the
// editor's; nothing here touches parameters or the toolkit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "presets/preset_data.h"

namespace tessel {

enum class PresetType : std::uint8_t {
    Init = 0,
    Bass = 1,
    Lead = 2,
    Keys = 3,
    Pluck = 4,
    Bell = 5,
    Percussion = 6,
    Strings = 7,
    Brass = 8,
    Vocal = 9,
    Pad = 10,
    Drone = 11,
    FX = 12,
};
inline constexpr std::size_t preset_type_count = 13;
// The type filter value that lists every type.
inline constexpr std::uint8_t all_preset_types = 255;

// Character tags as bits of a 16-bit mask.
using PresetTagMask = std::uint16_t;
enum class PresetTag : PresetTagMask {
    Bright = 1,
    Dark = 2,
    Short = 4,
    Sustained = 8,
    Evolving = 16,
    Wide = 32,
    Inharmonic = 64,
};
inline constexpr std::size_t preset_tag_count = 7;

[[nodiscard]] std::string_view preset_type_name(PresetType type);
// The name of tag bit 0..6; empty for any other bit.
[[nodiscard]] std::string_view preset_tag_name(std::size_t bit);

[[nodiscard]] PresetType preset_type(FactoryPreset preset);
[[nodiscard]] PresetTagMask preset_tags(FactoryPreset preset);
[[nodiscard]] std::vector<std::string_view> preset_tag_names(PresetTagMask tags);
// All 51 sounds grouped by type in type order, each group in listing order.
[[nodiscard]] std::vector<FactoryPreset> presets_in_type_order();
// The types and tags at least one factory sound has, which the browser
// offers as chips: Init, Bass, Keys; Bright, Dark, Sustained, Wide.
[[nodiscard]] std::vector<PresetType> preset_types_in_use();
[[nodiscard]] PresetTagMask preset_tags_in_use();
// Tag and text filters (not the type filter): every required tag carried, and
// every white-space separated piece of the query found, ignoring case, in
// "name type tag…".
[[nodiscard]] bool preset_matches(std::string_view query, PresetTagMask tags, FactoryPreset preset);

struct PresetBrowser {
    std::vector<FactoryPreset> all = presets_in_type_order();
    std::string query;
    PresetTagMask tags = 0;
    std::uint8_t type_filter = all_preset_types;
    bool open = false;
    std::uint8_t remembered = no_preset;  // the sound Cancel returns to
};

[[nodiscard]] std::vector<FactoryPreset> filter_presets(const PresetBrowser& browser);
// As filter_presets, whatever the type filter (the type chips count these).
[[nodiscard]] std::vector<FactoryPreset> search_presets(const PresetBrowser& browser);
[[nodiscard]] bool preset_filter_is_empty(const PresetBrowser& browser);

struct PresetBrowserMessage {
    enum class Kind : std::uint8_t {
        Toggle,  // value: the preset to remember (255 none)
        Cancel,
        Search,  // text
        Submit,
        Select,     // value: the preset
        Step,       // next
        SetType,    // value: the type (255 all)
        ToggleTag,  // value: the tag's bit number
        ClearFilters,
    };
    Kind kind = Kind::Cancel;
    std::uint8_t value = 0;
    bool next = true;
    std::string text;

    [[nodiscard]] static PresetBrowserMessage toggle(std::uint8_t remember) {
        return make(Kind::Toggle, remember);
    }
    [[nodiscard]] static PresetBrowserMessage cancel() { return make(Kind::Cancel); }
    [[nodiscard]] static PresetBrowserMessage search(std::string query) {
        PresetBrowserMessage m = make(Kind::Search);
        m.text = std::move(query);
        return m;
    }
    [[nodiscard]] static PresetBrowserMessage submit() { return make(Kind::Submit); }
    [[nodiscard]] static PresetBrowserMessage select(FactoryPreset preset) {
        return make(Kind::Select, static_cast<std::uint8_t>(preset));
    }
    [[nodiscard]] static PresetBrowserMessage step(bool next) {
        PresetBrowserMessage m = make(Kind::Step);
        m.next = next;
        return m;
    }
    [[nodiscard]] static PresetBrowserMessage set_type(std::uint8_t type) {
        return make(Kind::SetType, type);
    }
    [[nodiscard]] static PresetBrowserMessage toggle_tag(std::uint8_t bit) {
        return make(Kind::ToggleTag, bit);
    }
    [[nodiscard]] static PresetBrowserMessage clear_filters() { return make(Kind::ClearFilters); }

  private:
    static PresetBrowserMessage make(Kind kind, std::uint8_t value = 0) {
        PresetBrowserMessage m;
        m.kind = kind;
        m.value = value;
        return m;
    }
};

// The id of the browser's search field, which opening the browser and
// clearing its filters focus.
inline constexpr std::string_view preset_browser_search_id = "preset-browser-search";

// What the editor should do after a browser message: load a sound (255 none)
// and, when set, focus the text input with this id through the toolkit.
struct PresetBrowserOutcome {
    std::uint8_t load = no_preset;
    std::optional<std::string_view> focus_input;
};

// `current` is the sound the editor considers current.
[[nodiscard]] PresetBrowserOutcome preset_browser_update(PresetBrowser& browser,
                                                         const PresetBrowserMessage& message,
                                                         std::uint8_t current);

}  // namespace tessel
