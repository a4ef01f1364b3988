/*
 * Covers the sound browser from its data to its behaviour: tags worked out from each sound, the
 * order by type, the word search, and the state changes made by preset_browser_update. That
 * function takes the browser, a message and the index of the current sound, changes the browser in
 * place, and returns what the caller should load or focus. It does no loading itself, so these
 * tests play the caller and pass the new current index by hand after a load.
 */
#include "presets/preset_browser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessel {
namespace {

using P = FactoryPreset;

// Turns presets into plain indexes, so expected lists can be built from number ranges and a
// failure prints readable numbers.
std::vector<int> indexes(const std::vector<FactoryPreset>& list) {
    std::vector<int> out;
    for (const FactoryPreset p : list) out.push_back(static_cast<int>(p));
    return out;
}

// Each mask is 1 shifted by the tag's bit number, so these are bits 0, 1, 3 and 5, the same
// numbers that toggle_tag takes further down.
constexpr PresetTagMask BRIGHT = 1, DARK = 2, SUSTAINED = 8, WIDE = 32;

TEST(PresetTags, DerivedFromTheSoundsRecord) {
    const struct {
        FactoryPreset preset;
        PresetTagMask tags;
    } cases[] = {
        {P::Init, DARK | SUSTAINED},
        {P::Flute, SUSTAINED},                   // 084030: upper pair 4
        {P::Garage, BRIGHT | SUSTAINED | WIDE},  // upper pair 12, vibrato
        {P::Ballad, SUSTAINED | WIDE},           // reverb_mix 0.3 exactly
        {P::CompactInit, BRIGHT | SUSTAINED},    // voice tab 4
        {P::SubBass, DARK | SUSTAINED},
        {P::Booster, BRIGHT | SUSTAINED},     // booster 5
        {P::CompactFlute, DARK | SUSTAINED},  // tabs 2 and 5 only
        {P::Preset71_5, BRIGHT | SUSTAINED},  // 134844: upper pair exactly 10
        {P::Preset71_4, SUSTAINED},           // 843144: upper pair 4
    };
    for (const auto& c : cases) EXPECT_EQ(preset_tags(c.preset), c.tags) << int(c.preset);

    // Counts each tag over the whole table. A sound may carry several tags, so the counts add up
    // to more than the 51 sounds. A change to one sound or to one threshold shows up here even if
    // the sound is not in the table above.
    int counts[7] = {};
    for (std::size_t i = 0; i < factory_preset_count; ++i) {
        const PresetTagMask t = preset_tags(factory_preset(i));
        for (int b = 0; b < 7; ++b) counts[b] += (t >> b) & 1;
    }
    EXPECT_EQ(counts[0], 29);  // Bright
    EXPECT_EQ(counts[1], 10);  // Dark
    EXPECT_EQ(counts[2], 0);   // Short
    EXPECT_EQ(counts[3], 51);  // Sustained
    EXPECT_EQ(counts[4], 0);   // Evolving
    EXPECT_EQ(counts[5], 25);  // Wide
    EXPECT_EQ(counts[6], 0);   // Inharmonic
    // Tags with a count of zero must be left out, here bits 2, 4 and 6.
    EXPECT_EQ(preset_tags_in_use(), BRIGHT | DARK | SUSTAINED | WIDE);

    EXPECT_EQ(preset_tag_names(BRIGHT | SUSTAINED | WIDE),
              (std::vector<std::string_view>{"Bright", "Sustained", "Wide"}));
    // 0x7F sets all seven tag bits, so each one must have a name.
    EXPECT_EQ(preset_tag_names(0x7F).size(), 7u);
    EXPECT_EQ(preset_tag_name(6), "Inharmonic");
}

TEST(PresetTypes, TypesAndTheBrowserOrder) {
    EXPECT_EQ(preset_type(P::Init), PresetType::Init);
    EXPECT_EQ(preset_type(P::CompactInit), PresetType::Init);
    EXPECT_EQ(preset_type(P::SubBass), PresetType::Bass);
    EXPECT_EQ(preset_type(P::Wash), PresetType::Keys);
    EXPECT_EQ(preset_type_name(PresetType::Percussion), "Percussion");
    EXPECT_EQ(preset_type_name(PresetType::FX), "FX");
    // Types that exist but have no sound, such as Percussion and FX, are not listed.
    EXPECT_EQ(preset_types_in_use(),
              (std::vector<PresetType>{PresetType::Init, PresetType::Bass, PresetType::Keys}));

    // The order goes by type: Init sounds 0 and 16, the bass sound 7, then Keys. Within Keys it is
    // not index order, since 37 to 42 come before 17 to 36, so neighbours must be looked up in
    // this list and not by adding one.
    std::vector<int> expected{0, 16, 7, 1, 2, 3, 4, 5, 6};
    for (int i = 8; i <= 15; ++i) expected.push_back(i);
    for (int i = 37; i <= 42; ++i) expected.push_back(i);
    for (int i = 17; i <= 36; ++i) expected.push_back(i);
    for (int i = 43; i <= 50; ++i) expected.push_back(i);
    EXPECT_EQ(indexes(presets_in_type_order()), expected);
    EXPECT_EQ(indexes(PresetBrowser{}.all), expected);
}

TEST(PresetSearch, WordsMatchNameTypeAndTagsInAnyCase) {
    // These are in browser order, which is why 42 stands before 17. The 25 entries equal the Wide
    // count above, so no Wide sound lies outside Keys.
    const std::vector<int> keys_wide{1,  3,  5,  8,  10, 11, 13, 15, 42, 17, 19, 21, 25,
                                     26, 27, 28, 29, 30, 33, 34, 35, 43, 46, 47, 50};
    // Each word has to match somewhere, but different words may match in different places: dark is
    // a tag and ORGAN part of a name, and only sound 26 has both.
    const struct {
        const char* query;
        std::vector<int> expected;
    } cases[] = {
        {"garage keys", {1}},           // the second word through the type name
        {"GARAGE  garage", {1}},        // a word twice filters as once
        {"KeYs\u00A0WIDE", keys_wide},  // any white space, any case
        {"init", {0, 16}},
        {"bass", {7}},
        {"church 4", {29}},
        {"71", {37, 38, 39, 40, 41}},
        {"dark ORGAN", {26}},
        {"q", {}},
    };
    for (const auto& c : cases) {
        // A new browser for each row keeps one query from leaking into the next.
        PresetBrowser browser;
        browser.query = c.query;
        EXPECT_EQ(indexes(filter_presets(browser)), c.expected) << c.query;
    }

    PresetBrowser spaces;
    // White space alone, including the ideographic space, yields no words, so nothing is filtered
    // out.
    spaces.query = " \t\u3000 ";
    EXPECT_EQ(filter_presets(spaces).size(), factory_preset_count);
    EXPECT_TRUE(preset_filter_is_empty(spaces));
    EXPECT_TRUE(preset_matches("", 0, P::Init));
    // Init carries Dark and Sustained, so asking for Wide turns it down even with no query.
    EXPECT_FALSE(preset_matches("", WIDE, P::Init));
    EXPECT_TRUE(preset_matches("dark", DARK | SUSTAINED, P::Init));
}

TEST(PresetSearch, TypeFilterAppliesToFilterButNotToSearch) {
    PresetBrowser browser;
    browser.type_filter = static_cast<std::uint8_t>(PresetType::Init);
    browser.tags = BRIGHT;
    // Of the two Init sounds only 16 is Bright; sound 0 is Dark. The search ignores the type and
    // so returns all 29 Bright sounds.
    EXPECT_EQ(indexes(filter_presets(browser)), (std::vector<int>{16}));
    EXPECT_EQ(search_presets(browser).size(), 29u);
    EXPECT_FALSE(preset_filter_is_empty(browser));

    browser.type_filter = static_cast<std::uint8_t>(PresetType::Lead);
    // No factory sound has the type Lead, so the list is empty and not an error.
    EXPECT_TRUE(filter_presets(browser).empty());
}

TEST(PresetBrowserUpdate, OpenCancelAndSubmit) {
    PresetBrowser b;
    // Plain indexes, because messages and outcomes carry the sound as a byte in which no_preset
    // (255) can also stand.
    const std::uint8_t garage = 1, flute = 2;

    PresetBrowserOutcome out =
        preset_browser_update(b, PresetBrowserMessage::toggle(garage), garage);
    EXPECT_TRUE(b.open);
    EXPECT_EQ(b.remembered, garage);
    EXPECT_EQ(out.load, no_preset);
    EXPECT_EQ(out.focus_input, preset_browser_search_id);

    // Cancel straight away returns nowhere: the remembered sound is current.
    out = preset_browser_update(b, PresetBrowserMessage::cancel(), garage);
    EXPECT_FALSE(b.open);
    EXPECT_EQ(out.load, no_preset);
    EXPECT_EQ(b.remembered, no_preset);

    // Audition another sound, then cancel back to the remembered one.
    (void)preset_browser_update(b, PresetBrowserMessage::toggle(garage), garage);
    // Select loads at once but leaves the browser open and the remembered sound alone. That is
    // what lets Cancel return from Flute to Garage.
    out = preset_browser_update(b, PresetBrowserMessage::select(P::Flute), garage);
    EXPECT_EQ(out.load, flute);
    EXPECT_TRUE(b.open);
    out = preset_browser_update(b, PresetBrowserMessage::cancel(), flute);
    EXPECT_EQ(out.load, garage);
    EXPECT_FALSE(out.focus_input.has_value());

    // Opened while modified (255): cancel loads nothing.
    (void)preset_browser_update(b, PresetBrowserMessage::toggle(no_preset), garage);
    EXPECT_EQ(preset_browser_update(b, PresetBrowserMessage::cancel(), garage).load, no_preset);

    // Closing by Toggle keeps what was remembered and asks for no focus.
    (void)preset_browser_update(b, PresetBrowserMessage::toggle(flute), flute);
    // Toggle carries an index here too, but when it closes the browser that index is ignored:
    // Flute, stored on opening, stays.
    out = preset_browser_update(b, PresetBrowserMessage::toggle(garage), flute);
    EXPECT_FALSE(b.open);
    EXPECT_EQ(b.remembered, flute);
    EXPECT_FALSE(out.focus_input.has_value());

    // Submit acts only while open; it loads the first match unless current is listed.
    (void)preset_browser_update(b, PresetBrowserMessage::search("church"), flute);
    EXPECT_EQ(preset_browser_update(b, PresetBrowserMessage::submit(), flute).load, no_preset);
    (void)preset_browser_update(b, PresetBrowserMessage::toggle(flute), flute);
    out = preset_browser_update(b, PresetBrowserMessage::submit(), flute);
    EXPECT_FALSE(b.open);
    // The query church lists 26 to 29. Flute is not among them, so the first match is loaded.
    EXPECT_EQ(out.load, 26);
    EXPECT_EQ(b.remembered, flute);
    (void)preset_browser_update(b, PresetBrowserMessage::toggle(28), 28);
    // The query outlives closing and reopening, and 28 is in its list, so Submit keeps the sound
    // that is already playing.
    EXPECT_EQ(preset_browser_update(b, PresetBrowserMessage::submit(), 28).load, no_preset);

    // Nothing listed: Submit closes and loads nothing.
    (void)preset_browser_update(b, PresetBrowserMessage::set_type(2), 28);
    (void)preset_browser_update(b, PresetBrowserMessage::toggle(28), 28);
    EXPECT_EQ(preset_browser_update(b, PresetBrowserMessage::submit(), 28).load, no_preset);
    EXPECT_FALSE(b.open);
}

TEST(PresetBrowserUpdate, StepWrapsWithinTheFilteredList) {
    PresetBrowser b;
    // Returns only the sound to load. The current index is passed in each time, so steps do not
    // build on each other.
    const auto step = [&b](std::uint8_t current, bool next) {
        return preset_browser_update(b, PresetBrowserMessage::step(next), current).load;
    };
    // Unfiltered: the browser order, wrapping at both ends.
    EXPECT_EQ(step(0, true), 16);
    EXPECT_EQ(step(16, true), 7);
    // In browser order 15 is followed by 37, not 16.
    EXPECT_EQ(step(15, true), 37);
    EXPECT_EQ(step(50, true), 0);
    EXPECT_EQ(step(0, false), 50);
    EXPECT_EQ(step(200, true), 0);  // current not listed: the first
    // Stepping back from an unlisted sound also gives the first entry, not the last.
    EXPECT_EQ(step(200, false), 0);

    (void)preset_browser_update(b, PresetBrowserMessage::search("church"), 0);
    EXPECT_EQ(step(29, true), 26);
    EXPECT_EQ(step(26, false), 29);
    EXPECT_EQ(step(27, true), 28);
    // Sound 1 does not match church, so stepping back starts at the first match, 26.
    EXPECT_EQ(step(1, false), 26);
    EXPECT_FALSE(b.open);

    // An empty filter steps through every sound instead.
    (void)preset_browser_update(b, PresetBrowserMessage::set_type(2), 0);
    EXPECT_EQ(step(0, true), 16);
}

TEST(PresetBrowserUpdate, FiltersChangeOnlyTheirOwnFields) {
    PresetBrowser b;
    (void)preset_browser_update(b, PresetBrowserMessage::toggle(3), 3);
    (void)preset_browser_update(b, PresetBrowserMessage::toggle_tag(5), 3);
    (void)preset_browser_update(b, PresetBrowserMessage::toggle_tag(0), 3);
    // toggle_tag takes a bit number, not a mask: 5 sets 32 and 0 sets 1, giving 33.
    EXPECT_EQ(b.tags, WIDE | BRIGHT);
    (void)preset_browser_update(b, PresetBrowserMessage::toggle_tag(5), 3);
    EXPECT_EQ(b.tags, BRIGHT);
    (void)preset_browser_update(b, PresetBrowserMessage::toggle_tag(40), 3);  // no such bit
    EXPECT_EQ(b.tags, BRIGHT);
    (void)preset_browser_update(b, PresetBrowserMessage::set_type(3), 3);
    (void)preset_browser_update(b, PresetBrowserMessage::search("x"), 3);
    EXPECT_FALSE(preset_filter_is_empty(b));

    const PresetBrowserOutcome out =
        preset_browser_update(b, PresetBrowserMessage::clear_filters(), 3);
    EXPECT_EQ(out.load, no_preset);
    EXPECT_TRUE(preset_filter_is_empty(b));
    EXPECT_EQ(b.query, "");
    EXPECT_EQ(b.type_filter, all_preset_types);
    // Clearing resets the query, type and tags only; the browser stays open and Cancel could still
    // go back to sound 3.
    EXPECT_TRUE(b.open);
    EXPECT_EQ(b.remembered, 3);
    // The press on Clear took the keyboard: typing goes on in the search field.
    EXPECT_EQ(out.focus_input, preset_browser_search_id);
}

}  // namespace
}  // namespace tessel
