/*
 * Classifies the factory sounds, filters them for the browser and applies browser messages. Tags
 * are worked out from each sound's registration, and name, type and tags are joined into one
 * lower-cased text per sound that is cached on first use. Filtering and searching share one path
 * that lowers and splits the query, then tests each sound against tags and text. The update
 * changes the browser state it is given and reports a sound to load or a field to focus, leaving
 * the caller to act on it.
 */
#include "presets/preset_browser.h"

#include <algorithm>
#include <array>

#include "presets/unicode_text.h"

namespace tessel {
namespace {

// Indexed by the value of PresetType, so the order has to follow that enumeration.
constexpr std::array<std::string_view, preset_type_count> TYPE_NAMES{
    "Init",    "Bass",  "Lead",  "Keys", "Pluck", "Bell", "Percussion",
    "Strings", "Brass", "Vocal", "Pad",  "Drone", "FX"};

// Indexed by bit number, not by mask value: Wide is 32, which is bit 5, the sixth name.
constexpr std::array<std::string_view, preset_tag_count> TAG_NAMES{
    "Bright", "Dark", "Short", "Sustained", "Evolving", "Wide", "Inharmonic"};

constexpr PresetTagMask bit(PresetTag tag) {
    return static_cast<PresetTagMask>(tag);
}

// Indexes 0..15, then the 71 presets and Nord Vox, then the Compact sounds,
// then the effect showcases.
constexpr std::array<std::uint8_t, factory_preset_count> LISTING_ORDER = [] {
    // The four ranges hold 16 + 6 + 21 + 8 = 51 entries, each index once. A sound added at index
    // 51 needs a range here too; otherwise its slot stays 0 and the first sound is listed twice.
    std::array<std::uint8_t, factory_preset_count> order{};
    std::size_t n = 0;
    for (std::uint8_t i = 0; i <= 15; ++i) order[n++] = i;
    for (std::uint8_t i = 37; i <= 42; ++i) order[n++] = i;
    for (std::uint8_t i = 16; i <= 36; ++i) order[n++] = i;
    for (std::uint8_t i = 43; i <= 50; ++i) order[n++] = i;
    return order;
}();

// The lower-cased "name type tag…" of every sound, built once.
const std::array<std::string, factory_preset_count>& searched_texts() {
    static const std::array<std::string, factory_preset_count> texts = [] {
        std::array<std::string, factory_preset_count> out;
        for (std::size_t i = 0; i < factory_preset_count; ++i) {
            const FactoryPreset p = factory_preset(i);
            std::string text(preset_display_name(p));
            text += ' ';
            text += preset_type_name(preset_type(p));
            for (const std::string_view tag : preset_tag_names(preset_tags(p))) {
                text += ' ';
                text += tag;
            }
            // Lowered the same way as the query, since passes compares the two byte for byte.
            out[i] = to_lower_unicode(text);
        }
        return out;
    }();
    return texts;
}

bool contains(const std::vector<FactoryPreset>& list, std::uint8_t preset) {
    return std::any_of(list.begin(), list.end(),
                       [preset](FactoryPreset p) { return preset_index(p) == preset; });
}

// The pieces must be lower-cased already. Each may match anywhere, even inside a word, and in any
// order; with no pieces the text test passes. An index outside the factory list is refused before
// it can reach the cached texts.
bool passes(const std::vector<std::string_view>& pieces, PresetTagMask tags, FactoryPreset p) {
    const std::size_t index = preset_index(p);
    if (index >= factory_preset_count) return false;
    if ((preset_tags(p) & tags) != tags) return false;
    const std::string& text = searched_texts()[index];
    return std::all_of(pieces.begin(), pieces.end(), [&](std::string_view piece) {
        return text.find(piece) != std::string::npos;
    });
}

std::vector<FactoryPreset> matching(const PresetBrowser& browser, bool by_type) {
    // The query is lowered and split once for the whole list.
    const std::string lowered = to_lower_unicode(browser.query);
    // The pieces are views into lowered, which therefore has to outlive the loop below.
    const std::vector<std::string_view> pieces = split_unicode_whitespace(lowered);
    std::vector<FactoryPreset> out;
    for (const FactoryPreset p : browser.all) {
        // The results keep the order of browser.all, which decides what Submit loads first and
        // where Step goes.
        if (by_type && browser.type_filter != all_preset_types &&
            static_cast<std::uint8_t>(preset_type(p)) != browser.type_filter) {
            continue;
        }
        if (passes(pieces, browser.tags, p)) out.push_back(p);
    }
    return out;
}

std::uint8_t step_from(const std::vector<FactoryPreset>& list, std::uint8_t current, bool next) {
    // An empty list has no front to fall back on.
    if (list.empty()) return no_preset;
    const std::size_t n = list.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (preset_index(list[i]) != current) continue;
        // Steps wrap at both ends. Adding n before subtracting 1 keeps the unsigned index from
        // going below zero: from 0 in a list of 51, back gives 50.
        const std::size_t to = next ? (i + 1) % n : (i + n - 1) % n;
        return static_cast<std::uint8_t>(list[to]);
    }
    // When current is not in the list, both directions start at the first entry.
    return static_cast<std::uint8_t>(list.front());
}

}  // namespace

std::string_view preset_type_name(PresetType type) {
    const auto index = static_cast<std::size_t>(type);
    return index < TYPE_NAMES.size() ? TYPE_NAMES[index] : std::string_view{};
}

std::string_view preset_tag_name(std::size_t bit_number) {
    return bit_number < TAG_NAMES.size() ? TAG_NAMES[bit_number] : std::string_view{};
}

PresetType preset_type(FactoryPreset preset) {
    switch (preset) {
        case FactoryPreset::Init:
        case FactoryPreset::CompactInit:
            return PresetType::Init;
        case FactoryPreset::SubBass:
            return PresetType::Bass;
        // Every sound not named above counts as Keys, including one added later.
        default:
            return PresetType::Keys;
    }
}

// Derives the tags from the registration, so a changed factory row changes its tags and its
// searched text as well. Sustained is given to every sound, while Short, Evolving and Inharmonic
// are not assigned here.
PresetTagMask preset_tags(FactoryPreset preset) {
    const PresetData d = preset_data(preset);
    PresetTagMask tags = bit(PresetTag::Sustained);
    if (d.model == model_compact) {
        const bool bright = d.tab[2] || d.tab[3] || d.tab[5] || d.mtb[4];
        tags |= bright ? bit(PresetTag::Bright) : bit(PresetTag::Dark);
    } else {
        // The third and fourth sliders decide. "088408" gives 8 + 4 = 12 and is Bright; "084030"
        // gives 4 and gets neither tag; "080008" gives 0 with the second slider up and is Dark.
        const float upper = d.slider[2] + d.slider[3];
        if (upper != 0.0f) {
            if (upper >= 10.0f) tags |= bit(PresetTag::Bright);
        } else if (d.slider[0] + d.slider[1] > 0.0f) {
            tags |= bit(PresetTag::Dark);
        }
    }
    // The limit is inclusive, so a sound with reverb_mix at exactly 0.3f is Wide even without
    // vibrato.
    if (d.fx.reverb_mix >= 0.3f || d.vibrato) tags |= bit(PresetTag::Wide);
    return tags;
}

std::vector<std::string_view> preset_tag_names(PresetTagMask tags) {
    std::vector<std::string_view> names;
    for (std::size_t b = 0; b < preset_tag_count; ++b) {
        if (tags & (1u << b)) names.push_back(TAG_NAMES[b]);
    }
    return names;
}

std::vector<FactoryPreset> presets_in_type_order() {
    std::vector<FactoryPreset> out;
    out.reserve(factory_preset_count);
    // One pass over the listing order per type groups the sounds without a sort and keeps the
    // listing order inside each group.
    for (std::size_t type = 0; type < preset_type_count; ++type) {
        for (const std::uint8_t i : LISTING_ORDER) {
            const FactoryPreset p = factory_preset(i);
            if (static_cast<std::size_t>(preset_type(p)) == type) out.push_back(p);
        }
    }
    return out;
}

std::vector<PresetType> preset_types_in_use() {
    std::array<bool, preset_type_count> used{};
    for (std::size_t i = 0; i < factory_preset_count; ++i) {
        // The type is used as an index unchecked, so preset_type must stay below
        // preset_type_count.
        used[static_cast<std::size_t>(preset_type(factory_preset(i)))] = true;
    }
    std::vector<PresetType> out;
    for (std::size_t t = 0; t < preset_type_count; ++t) {
        if (used[t]) out.push_back(static_cast<PresetType>(t));
    }
    return out;
}

PresetTagMask preset_tags_in_use() {
    PresetTagMask tags = 0;
    for (std::size_t i = 0; i < factory_preset_count; ++i) tags |= preset_tags(factory_preset(i));
    return tags;
}

bool preset_matches(std::string_view query, PresetTagMask tags, FactoryPreset preset) {
    const std::string lowered = to_lower_unicode(query);
    return passes(split_unicode_whitespace(lowered), tags, preset);
}

std::vector<FactoryPreset> filter_presets(const PresetBrowser& browser) {
    return matching(browser, true);
}

std::vector<FactoryPreset> search_presets(const PresetBrowser& browser) {
    return matching(browser, false);
}

bool preset_filter_is_empty(const PresetBrowser& browser) {
    // A query of white space alone counts as empty, as it splits into no pieces and filters
    // nothing.
    return trim_unicode_whitespace(browser.query).empty() &&
           browser.type_filter == all_preset_types && browser.tags == 0;
}

PresetBrowserOutcome preset_browser_update(PresetBrowser& browser,
                                           const PresetBrowserMessage& message,
                                           std::uint8_t current) {
    using Kind = PresetBrowserMessage::Kind;
    PresetBrowserOutcome outcome;
    switch (message.kind) {
        case Kind::Toggle:
            browser.open = !browser.open;
            // Only opening records a sound to return to; closing this way loads nothing, so the
            // current sound stays.
            if (browser.open) {
                browser.remembered = message.value;
                outcome.focus_input = preset_browser_search_id;
            }
            break;
        case Kind::Cancel: {
            browser.open = false;
            const std::uint8_t back = browser.remembered;
            browser.remembered = no_preset;
            // Nothing is loaded when the remembered sound is still current. If none was
            // remembered, back is no_preset, which also means no load.
            if (back != current) outcome.load = back;
            break;
        }
        case Kind::Search:
            browser.query = message.text;
            break;
        case Kind::Submit: {
            // Submit does nothing while the browser is closed, so it cannot change the sound then.
            if (!browser.open) break;
            browser.open = false;
            const std::vector<FactoryPreset> list = filter_presets(browser);
            // A current sound that is among the results is kept; otherwise the first result is
            // loaded.
            if (!list.empty() && !contains(list, current)) {
                outcome.load = static_cast<std::uint8_t>(list.front());
            }
            break;
        }
        case Kind::Select:
            outcome.load = message.value;
            break;
        case Kind::Step: {
            const std::vector<FactoryPreset> list = filter_presets(browser);
            // Filters that match nothing do not block stepping: it then walks the whole list.
            outcome.load = step_from(list.empty() ? browser.all : list, current, message.next);
            break;
        }
        case Kind::SetType:
            browser.type_filter = message.value;
            break;
        case Kind::ToggleTag:
            // A bit beyond the 16-bit mask names no tag.
            if (message.value < 16) browser.tags ^= static_cast<PresetTagMask>(1u << message.value);
            break;
        case Kind::ClearFilters:
            browser.query.clear();
            browser.tags = 0;
            browser.type_filter = all_preset_types;
            // The press on Clear took the keyboard from the search field:
            // give it back, so typing starts a new search.
            outcome.focus_input = preset_browser_search_id;
            break;
    }
    return outcome;
}

}  // namespace tessel
