/*
 * Checks the preset bar and the preset browser on two levels. The content functions are compared
 * directly with expected tables of names, counts, chips and rows. The views are run in a small
 * program that builds the element, takes real clicks and records the messages, with layout paths
 * used to find the parts to click. The recorded messages change nothing in the browser state, so
 * what a test sets up stays in force for all its clicks.
 */
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "pixel_probe.h"
#include "runtime/runtime.h"
#include "shell/preset_bar.h"
#include "shell/preset_browser_view.h"

namespace trellis {
namespace {

using Msg = tessel::PresetBrowserMessage;
using tessel::FactoryPreset;
using Kind = Msg::Kind;

// The bar, the browser and their messages carry a preset as a plain byte, so the enum values are
// converted once here.
constexpr std::uint8_t SUB_BASS = static_cast<std::uint8_t>(FactoryPreset::SubBass);
constexpr std::uint8_t GARAGE = static_cast<std::uint8_t>(FactoryPreset::Garage);

// Builds whatever browser element it is given at a UI scale of choice and
// keeps the messages it receives.
class Harness final : public toolkit::Program<Msg> {
  public:
    // Must be set before the runtime draws on view(), since calling an empty std::function throws.
    std::function<PresetBrowserElement()> build;
    float ui_scale = 1.0f;
    std::vector<Msg> received;
    // Messages are stored and not acted on, so a click neither filters the list nor selects a
    // sound.
    toolkit::Task<Msg> update(Msg m) override {
        received.push_back(std::move(m));
        return {};
    }
    PresetBrowserElement view() override {
        // The scale holds only while the element is being built and ends with this scope, so it
        // does not leak into other tests.
        const UiScale::Scope scope(ui_scale);
        return build();
    }
};

// Walks down from the root layout, taking one child index per step; an empty path gives the root
// itself.
toolkit::Layout at(toolkit::Runtime<Msg>& rt, std::initializer_list<std::size_t> path) {
    toolkit::Layout l(rt.ui().layout());
    for (const std::size_t i : path) l = l.child(i);
    return l;
}

void click(toolkit::Runtime<Msg>& rt, toolkit::Point p) {
    // The move comes first so that the pointer is already over the target when the button goes
    // down. The three events are queued and handled together by process().
    rt.push_event(toolkit::mouse::CursorMoved{p});
    rt.push_event(toolkit::mouse::ButtonPressed{toolkit::mouse::Button::Left});
    rt.push_event(toolkit::mouse::ButtonReleased{toolkit::mouse::Button::Left});
    rt.process();
}

TEST(PresetBar, NameLineTypeOrToastAndWhatTheNameSends) {
    struct Case {
        const char* what;
        std::uint8_t current;
        bool modified;
        std::optional<PresetBarToast> toast;
        PresetBarContent expected;
    };
    // The last field is what a click on the name sends: the current preset, or no_preset once the
    // sound has been modified. A toast takes the place of the type text and sets the flag after
    // it; its colour is ACCENT for an error and TEXT for a success, against TEXT_MUTED without a
    // toast. Index 200 is past the last sound and falls back to Init with index 0.
    const Case cases[] = {
        {"plain",
         SUB_BASS,
         false,
         std::nullopt,
         {"Sub Bass", false, "Bass", false, TEXT_MUTED, SUB_BASS}},
        {"modified: opening remembers nothing",
         SUB_BASS,
         true,
         std::nullopt,
         {"Sub Bass", true, "Bass", false, TEXT_MUTED, tessel::no_preset}},
        {"error toast",
         SUB_BASS,
         false,
         PresetBarToast{"Copy failed", true},
         {"Sub Bass", false, "Copy failed", true, ACCENT, SUB_BASS}},
        {"paste error toast",
         GARAGE,
         true,
         PresetBarToast{"Paste failed", true},
         {"Garage", true, "Paste failed", true, ACCENT, tessel::no_preset}},
        {"success toast",
         GARAGE,
         false,
         PresetBarToast{"Pasted", false},
         {"Garage", false, "Pasted", true, TEXT, GARAGE}},
        {"index beyond the sounds",
         200,
         false,
         std::nullopt,
         {"Init", false, "Init", false, TEXT_MUTED, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(preset_bar_content(c.current, c.modified, c.toast), c.expected) << c.what;
    }
}

TEST(PresetBar, ArrowsStepAndTheNameTogglesTheBrowser) {
    for (const bool modified : {false, true}) {
        Harness h;
        h.build = [modified] {
            return toolkit::Container<Msg>(preset_bar_view(SUB_BASS, modified, std::nullopt))
                .width(toolkit::Length::fixed(300.0f));
        };
        toolkit::Runtime<Msg> rt(h, {400, 100}, 1.0f);
        const toolkit::Layout row = at(rt, {0});
        // Arrow, name and arrow; the test stops here if the count differs, because the children
        // are then read by index.
        ASSERT_EQ(row.child_count(), 3u);
        EXPECT_EQ(row.child(0).bounds().width, PRESET_ARROW_WIDTH);
        EXPECT_EQ(row.child(2).bounds().width, PRESET_ARROW_WIDTH);
        // A click lays the window out again: take the points first.
        const std::vector<toolkit::Point> points = {row.child(0).bounds().center(),
                                                    row.child(1).bounds().center(),
                                                    row.child(2).bounds().center()};
        for (const toolkit::Point p : points) click(rt, p);
        ASSERT_EQ(h.received.size(), 3u);
        EXPECT_EQ(h.received[0].kind, Kind::Step);
        // The left arrow steps backwards, which the message expresses as next being false.
        EXPECT_FALSE(h.received[0].next);
        EXPECT_EQ(h.received[1].kind, Kind::Toggle);
        EXPECT_EQ(h.received[1].value, modified ? tessel::no_preset : SUB_BASS);
        EXPECT_EQ(h.received[2].kind, Kind::Step);
        EXPECT_TRUE(h.received[2].next);
    }
}

struct ChipCounts {
    std::size_t all, init, bass, keys;
};

// Builds the expected type chips. A chip can be pressed if it counts something or is the selected
// one, so with all counts at 0 and type 1 selected just Bass stays live. No chip has the value 2,
// so a filter on that type leaves none of the four selected.
std::vector<CountChipContent> chips(ChipCounts n, std::uint8_t selected_type) {
    auto chip = [&](const char* label, std::size_t count, std::uint8_t value) {
        const bool selected = value == selected_type;
        return CountChipContent{label, count, value, selected, count > 0 || selected};
    };
    return {chip("All", n.all, 255), chip("Init", n.init, 0), chip("Bass", n.bass, 1),
            chip("Keys", n.keys, 3)};
}

TEST(PresetBrowserView, CountsChipsAndClearFollowTheFilters) {
    struct Case {
        const char* what;
        std::string query;
        std::uint8_t type_filter;
        tessel::PresetTagMask tags;
        std::string count;
        bool clear_enabled;
        std::vector<CountChipContent> types;
    };
    // The query and the tags reduce the chip counts, but the type filter does not: with Bass
    // chosen the list shows 1 of 51 while the chips still read 51, 2, 1 and 48. That way each chip
    // tells how much its type would show. The three types add up to the total, 2 + 1 + 48 = 51.
    const Case cases[] = {
        {"no filters", "", 255, 0, "51 of 51", false, chips({51, 2, 1, 48}, 255)},
        {"spaces only are no filter", "   ", 255, 0, "51 of 51", false, chips({51, 2, 1, 48}, 255)},
        {"a letter nothing contains", "q", 255, 0, "0 of 51", true, chips({0, 0, 0, 0}, 255)},
        // The selected chip stays pressable with nothing to count.
        {"nothing found, Bass selected", "q", 1, 0, "0 of 51", true, chips({0, 0, 0, 0}, 1)},
        {"a type", "", 1, 0, "1 of 51", true, chips({51, 2, 1, 48}, 1)},
        {"a type with no sounds", "", 2, 0, "0 of 51", true, chips({51, 2, 1, 48}, 2)},
        {"a tag no sound carries", "", 255, 4, "0 of 51", true, chips({0, 0, 0, 0}, 255)},
    };
    for (const Case& c : cases) {
        tessel::PresetBrowser b;
        b.query = c.query;
        b.type_filter = c.type_filter;
        b.tags = c.tags;
        const PresetBrowserContent content = preset_browser_content(b, SUB_BASS);
        EXPECT_EQ(content.count, c.count) << c.what;
        EXPECT_EQ(content.clear_enabled, c.clear_enabled) << c.what;
        EXPECT_EQ(content.types, c.types) << c.what;
        // Ties the list to its label: the rows are empty exactly when the count text starts with
        // "0 ".
        EXPECT_EQ(content.rows.empty(), c.count.starts_with("0 ")) << c.what;
    }
}

TEST(PresetBrowserView, FourTagChipsInBitOrderLitByTheRequiredTags) {
    tessel::PresetBrowser b;
    // The enum value serves as the mask, while a chip carries the number of its bit. Wide is bit
    // 5, so the chip holding 5 is lit; the bit numbers have gaps, as 2 and 4 have no chip.
    b.tags = static_cast<tessel::PresetTagMask>(tessel::PresetTag::Wide);
    const std::vector<TagChipContent> expected = {
        {"Bright", 0, false}, {"Dark", 1, false}, {"Sustained", 3, false}, {"Wide", 5, true}};
    EXPECT_EQ(preset_browser_content(b, 0).tags, expected);
}

TEST(PresetBrowserView, RowsShowNameTypeTagsAndMarkTheCurrentSoundWhenListed) {
    struct Case {
        const char* what;
        std::uint8_t type_filter;
        std::uint8_t current;
        std::size_t rows;
        std::optional<std::size_t> marked;  // position of the current sound's row
    };
    // The marked position is counted within the filtered list. Garage is at 3 in the full list but
    // at 0 among its own type, and has no position when the filter leaves it out.
    const Case cases[] = {
        {"everything listed", 255, GARAGE, 51, 3},  // after Init, Compact Init and Sub Bass
        {"its own type", 3, GARAGE, 48, 0},
        {"filtered out by type", 1, GARAGE, 1, std::nullopt},
        {"the only Bass", 1, SUB_BASS, 1, 0},
    };
    for (const Case& c : cases) {
        tessel::PresetBrowser b;
        b.type_filter = c.type_filter;
        const PresetBrowserContent content = preset_browser_content(b, c.current);
        ASSERT_EQ(content.rows.size(), c.rows) << c.what;
        std::optional<std::size_t> marked;
        for (std::size_t i = 0; i < content.rows.size(); ++i) {
            if (content.rows[i].current) {
                // Fails on a second marked row, which the comparison after the loop would miss, as
                // it sees just the last one found.
                EXPECT_FALSE(marked) << c.what << ": two rows marked";
                marked = i;
            }
        }
        EXPECT_EQ(marked, c.marked) << c.what;
    }
    // A default browser has no filters, so the rows come in their full order and index 3 is
    // Garage.
    const PresetBrowserContent all = preset_browser_content(tessel::PresetBrowser{}, GARAGE);
    EXPECT_EQ(all.rows[3], (PresetRowContent{FactoryPreset::Garage, "Garage", "Keys",
                                             "Bright \u00B7 Sustained \u00B7 Wide", true}));
    EXPECT_EQ(all.rows[0].tags, "Dark \u00B7 Sustained");
}

TEST(PresetBrowserView, RowBandsFollowTheListedOrder) {
    tessel::PresetBrowser b;
    // Rows are 26 px high, so position 3 runs from 3 * 26 = 78 to 104. With the Bass filter on,
    // Sub Bass moves up to position 0 and its band to 0..26. A preset that is not listed has no
    // band.
    EXPECT_EQ(preset_row_band(b, GARAGE), (std::pair{78.0f, 104.0f}));
    b.type_filter = 1;
    EXPECT_EQ(preset_row_band(b, SUB_BASS), (std::pair{0.0f, 26.0f}));
    EXPECT_EQ(preset_row_band(b, GARAGE), std::nullopt);
    EXPECT_EQ(preset_row_band(b, tessel::no_preset), std::nullopt);
}

// Paths into the browser's layout: the panel's body column, then its parts.
const std::initializer_list<std::size_t> BODY = {0, 1, 0};

// In the tests below child 1 holds the Type section, child 3 the tag chips and child 4 the list of
// rows.
toolkit::Layout body_child(toolkit::Runtime<Msg>& rt, std::size_t i) {
    return at(rt, BODY).child(i);
}

TEST(PresetBrowserView, DisabledChipsAndClearSendNothingRowsAndLiveChipsDo) {
    Harness h;
    tessel::PresetBrowser b;
    // No sound contains this letter, so each count is 0 and just the selected "All" chip stays
    // live.
    b.query = "q";
    h.build = [&b] { return preset_browser_view(b, SUB_BASS); };
    toolkit::Runtime<Msg> rt(h, {900, 420}, 1.0f);
    // The Type section: a titled panel whose strip ends with "Clear".
    // A click lays the window out again: take the points first.
    const toolkit::Layout type_section = body_child(rt, 1).child(0);
    const toolkit::Point clear = type_section.child(0).child(0).child(0).child(2).bounds().center();
    const toolkit::Layout type_chips = type_section.child(1).child(0);
    ASSERT_EQ(type_chips.child_count(), 4u);
    const toolkit::Point all = type_chips.child(0).bounds().center();
    const toolkit::Point init = type_chips.child(1).bounds().center();
    // Nothing found: "All" (selected) sends, "Init" (0, unselected) does not;
    // Clear sends while the query is set.
    click(rt, init);
    // Checked before the other clicks, so that a message from the dead chip cannot be taken for
    // one of theirs.
    EXPECT_TRUE(h.received.empty());
    click(rt, all);
    click(rt, clear);
    ASSERT_EQ(h.received.size(), 2u);
    EXPECT_EQ(h.received[0].kind, Kind::SetType);
    // "All" is sent as a type value of its own and not as a separate kind of message.
    EXPECT_EQ(h.received[0].value, tessel::all_preset_types);
    EXPECT_EQ(h.received[1].kind, Kind::ClearFilters);
}

TEST(PresetBrowserView, ClearIsDeadWithoutFiltersWhileTagChipsAndRowsSend) {
    Harness h;
    const tessel::PresetBrowser b;
    h.build = [&b] { return preset_browser_view(b, SUB_BASS); };
    toolkit::Runtime<Msg> rt(h, {900, 420}, 1.0f);
    // The same path to Clear as in the test above, but without a query, type or tag there is
    // nothing to clear and the button is disabled.
    click(rt, body_child(rt, 1).child(0).child(0).child(0).child(0).child(2).bounds().center());
    EXPECT_TRUE(h.received.empty());
    const toolkit::Point wide = body_child(rt, 3).child(3).bounds().center();
    // Row 2 of the unfiltered list, after Init and Compact Init, is Sub Bass.
    const toolkit::Point sub_bass = body_child(rt, 4).child(0).child(2).bounds().center();
    click(rt, wide);
    click(rt, sub_bass);
    ASSERT_EQ(h.received.size(), 2u);
    EXPECT_EQ(h.received[0].kind, Kind::ToggleTag);
    // The message names the tag by its bit number, 5 for Wide, and not by its mask.
    EXPECT_EQ(h.received[0].value, 5);
    EXPECT_EQ(h.received[1].kind, Kind::Select);
    EXPECT_EQ(h.received[1].value, SUB_BASS);
}

TEST(PresetBrowserView, TheCurrentRowIsDrawnInTheAccentWash) {
    for (const float scale : {1.0f, 1.75f}) {
        Harness h;
        h.ui_scale = scale;
        const tessel::PresetBrowser b;
        h.build = [&b] { return preset_browser_view(b, SUB_BASS); };
        // The runtime's own scale stays at 1 and just the UI scale varies, so layout bounds can be
        // used directly as pixel positions.
        toolkit::Runtime<Msg> rt(h, {900, 580}, 1.0f);
        rt.draw();
        const toolkit::Layout list = body_child(rt, 4).child(0);
        const toolkit::Rectangle current = list.child(2).bounds();
        // The neighbouring row 1 is not current and serves as the reference for an unlit
        // background.
        const toolkit::Rectangle other = list.child(1).bounds();
        const toolkit::Renderer& r = rt.renderer();
        // The marker at the row's left edge, then the wash fading rightwards.
        const toolkit::Point marker{current.x + 6.0f + 1.5f, current.center().y};
        EXPECT_TRUE(trellis_test::near_colour(
            r.pixel(static_cast<int>(marker.x), static_cast<int>(marker.y)), ACCENT))
            << scale;
        // Both rows are sampled at the same offset, 40 px in from the right edge and 2 px below
        // the top, so the wash is what sets them apart. It is faint that far right, hence a check
        // for a red value more than 2/255 higher and not for an exact colour.
        const toolkit::Color lit =
            r.pixel(static_cast<int>(current.right() - 40.0f), static_cast<int>(current.y + 2.0f));
        const toolkit::Color plain =
            r.pixel(static_cast<int>(other.right() - 40.0f), static_cast<int>(other.y + 2.0f));
        EXPECT_GT(lit.r - plain.r, 2.0f / 255.0f) << scale;
    }
}

}  // namespace
}  // namespace trellis
