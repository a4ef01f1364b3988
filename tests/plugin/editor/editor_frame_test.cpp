#include "editor/editor_build.h"
#if RAVELINO_EDITOR

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "editor/mod_section.h"
#include "editor/shell_view.h"
#include "editor_fixture.h"
#include "runtime/runtime.h"
#include "shell/shell_frame.h"
#include "shell/view_helpers.h"
#include "source_colours.h"

namespace ravelino {
namespace {

using tessel::ModDestination;
using tessel::ModSource;
using toolkit::Color;

// Slot rows at 900 x 580: the status row from y 53, then slot 1 centred on
// y 95 and slot 2 on y 125 (the page starts below the 44-high header and
// the column's spacing of 3, inside the section's padding of 6).
constexpr float SLOT_1_Y = 95.0f;
constexpr float SLOT_2_Y = 125.0f;
constexpr float STATUS_Y = 65.0f;

bool near(Color a, Color b, float tolerance = 3.0f / 255.0f) {
    return std::fabs(a.r - b.r) < tolerance && std::fabs(a.g - b.g) < tolerance &&
           std::fabs(a.b - b.b) < tolerance;
}

// Columns in x0..x1 of row y whose pixel is the colour.
int columns_of(const toolkit::Renderer& r, Color c, int y, int x0, int x1) {
    int n = 0;
    for (int x = x0; x < x1; ++x)
        if (near(r.pixel(x, y), c)) ++n;
    return n;
}

void set_index(framework::params::Param& p, int index) {
    p.set_normalized(p.preview_normalized(index));
}

void click(toolkit::Runtime<ShellMessage>& rt, float x, float y) {
    rt.push_event(toolkit::mouse::CursorMoved{{x, y}});
    rt.push_event(toolkit::mouse::ButtonPressed{toolkit::mouse::Button::Left});
    rt.push_event(toolkit::mouse::ButtonReleased{toolkit::mouse::Button::Left});
    rt.process();
}

TEST(SlotRows, ShowTheirSourcePolarityBypassAndAmount) {
    const Color LFO_1 = Color::rgb8(203, 99, 182);
    const Color MOD_WHEEL = Color::rgb8(230, 196, 74);
    const struct {
        ModSource source;
        bool flip;
        bool bypass;
        ModDestination destination;
        float amount;
        Color colour;
        std::string polarity;
        std::string amount_text;
    } rows[] = {
        {ModSource::Env1, false, false, ModDestination::FxFilterCutoff, 0.5f, trellis::ACCENT, "+",
         "+0.50"},
        {ModSource::Lfo1, false, false, ModDestination::FxChorusRate, -0.25f, LFO_1, "\u00b1",
         "-0.25"},
        {ModSource::Lfo1, true, false, ModDestination::FxChorusRate, 0.0f, LFO_1, "+", "+0.00"},
        {ModSource::ModWheel, false, false, ModDestination::None, 1.0f, MOD_WHEEL, "+", "+1.00"},
        {ModSource::ModWheel, true, false, ModDestination::FxRotarySpeed, 1.0f, MOD_WHEEL, "\u00b1",
         "at 50%"},
        {ModSource::ModWheel, false, true, ModDestination::FxRotaryBrake, 0.5f, trellis::TEXT_DIM,
         "+", "at 100%"},
        {ModSource::Random, false, true, ModDestination::FxDelayMix, 0.5f, trellis::TEXT_DIM,
         "\u00b1", "+0.50"},
    };
    for (const auto& row : rows) {
        tessel::ModMatrixParams matrix;
        tessel::ModSlot& slot = *matrix.slots[1];
        set_index(slot.src, static_cast<int>(row.source));
        set_index(slot.dst, static_cast<int>(row.destination));
        slot.flip.set_normalized(row.flip ? 1.0f : 0.0f);
        slot.byp.set_normalized(row.bypass ? 1.0f : 0.0f);
        slot.amt.set_plain(row.amount);
        const SlotRowLook look = slot_row_look(slot);
        const std::string name = std::string(tessel::fmt(row.source)) +
                                 (row.flip ? " flipped" : "") + (row.bypass ? " bypassed" : "");
        EXPECT_EQ(look.colour, row.colour) << name;
        EXPECT_EQ(look.polarity, row.polarity) << name;
        EXPECT_EQ(look.polarity_tip, row.polarity == "+" ? "Swings one way: click for both"
                                                         : "Swings both ways: click for one way")
            << name;
        EXPECT_EQ(look.bypass_tip,
                  row.bypass ? "Bypassed: click to turn on" : "On: click to bypass")
            << name;
        EXPECT_EQ(look.amount, row.amount_text) << name;
        EXPECT_EQ(look.amount_colour, row.bypass ? trellis::TEXT_DIM : trellis::TEXT) << name;
    }
}

TEST(EditorFrame, SlotRowsDrawTheirColoursAndABypassedSlotIgnoresItsSlider) {
    editor_test::Fixture f;
    auto gui = f.open();
    gui->page = 1;
    // Slot 1 starts on Pedal latch, slot 2 on Mod wheel.
    const Color PEDAL_LATCH = trellis::source_colour(ModSource::PedalLatch);
    const Color MOD_WHEEL = trellis::source_colour(ModSource::ModWheel);
    f.params->mod.slots[1]->byp.set_normalized(1.0f);
    toolkit::Runtime<ShellMessage> rt(*gui, {900, 580}, 1.0f);
    rt.draw();
    const toolkit::Renderer& r = rt.renderer();
    // The dot and the source's cap in the source's colour; the bypassed
    // row has neither, its dot a plain raised well.
    EXPECT_GE(columns_of(r, PEDAL_LATCH, SLOT_1_Y, 120, 300), 5);
    EXPECT_EQ(columns_of(r, MOD_WHEEL, SLOT_2_Y, 120, 890), 0);
    EXPECT_GE(columns_of(r, trellis::WELL_RAISED, SLOT_2_Y, 140, 170), 4);
    // Pressing on the amount sliders: slot 1 edits its amount, slot 2 does nothing.
    click(rt, 700.0f, SLOT_2_Y);
    EXPECT_TRUE(f.context.calls.empty());
    click(rt, 700.0f, SLOT_1_Y);
    ASSERT_FALSE(f.context.calls.empty());
    EXPECT_EQ(f.context.calls.front().kind, editor_test::Call::Kind::Begin);
    EXPECT_EQ(f.context.calls.front().param, &f.params->mod.slots[0]->amt);
    EXPECT_EQ(f.context.calls.back().kind, editor_test::Call::Kind::End);
}

TEST(EditorFrame, SlotButtonsClearBypassAndFlipTheirSlot) {
    editor_test::Fixture f;
    auto gui = f.open();
    gui->page = 1;
    toolkit::Runtime<ShellMessage> rt(*gui, {900, 580}, 1.0f);
    tessel::ModSlot& slot = *f.params->mod.slots[0];
    // The clear button, the bypass dot and the polarity button, left to right.
    const struct {
        float x;
        const framework::params::Param* param;
        float value;
    } rows[] = {{132.0f, &slot.dst, 0.0f}, {153.0f, &slot.byp, 1.0f}, {174.0f, &slot.flip, 1.0f}};
    for (const auto& row : rows) {
        f.context.calls.clear();
        click(rt, row.x, SLOT_1_Y);
        ASSERT_EQ(f.context.calls.size(), 3u) << row.x;
        EXPECT_EQ(f.context.calls[1].param, row.param) << row.x;
        EXPECT_EQ(f.context.calls[1].value, row.value) << row.x;
    }
}

// The first column of bright ink in the header's name.
int name_left_edge(const toolkit::Renderer& r) {
    for (int x = 0; x < 60; ++x)
        for (int y = 10; y < 34; ++y)
            if (r.pixel(x, y).r > 0.6f) return x;
    return -1;
}

TEST(EditorFrame, TheWindowSizeSetsTheScaleTheViewIsBuiltWith) {
    const struct {
        toolkit::Size size;
        int name_x;  // 3 of the column and ui_px - 3 of the header
    } rows[] = {{{900, 580}, 12}, {{1800, 1160}, 21}, {{1575, 1015}, 21}, {{700, 450}, 12}};
    for (const auto& row : rows) {
        editor_test::Fixture f;
        auto gui = f.open();
        toolkit::Runtime<ShellMessage> rt(*gui, row.size, 1.0f);
        rt.draw();
        EXPECT_EQ(trellis::UiScale::get(), 1.0f);
        const int x = name_left_edge(rt.renderer());
        EXPECT_GE(x, row.name_x) << row.size.width;
        EXPECT_LE(x, row.name_x + 2) << row.size.width;
    }
}

// Rows y0..y1 of columns x0..x1 holding text ink (anything well above the
// well's own near-black).
std::vector<int> ink_rows(const toolkit::Renderer& r, int x0, int x1, int y0, int y1) {
    std::vector<int> rows;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const Color c = r.pixel(x, y);
            if (std::fmax(c.r, std::fmax(c.g, c.b)) > 0.2f) {
                rows.push_back(y);
                break;
            }
        }
    }
    return rows;
}

// The name and the line under it (the type, or a toast) stand whole inside
// the preset cell, clear of the edges its content is cut at.
TEST(EditorFrame, ThePresetCellHoldsBothLinesWholeAtBothScales) {
    const std::optional<Toast> toasts[] = {std::nullopt, Toast{"Copied", false, {}},
                                           Toast{"Paste failed", true, {}},
                                           Toast{"Pasted", false, {}}};
    // The cell is centred in the header; its content lies inside 2 px of padding.
    const int top = static_cast<int>((trellis::HEADER_HEIGHT - trellis::HEADER_CELL_HEIGHT) / 2.0f);
    const int inner_top = top + 2;
    const int inner_bottom = top + static_cast<int>(trellis::HEADER_CELL_HEIGHT) - 2;
    const int middle = (inner_top + inner_bottom) / 2;
    for (const toolkit::Size size : {toolkit::Size{900, 580}, toolkit::Size{1575, 1015}}) {
        for (const auto& toast : toasts) {
            const std::string what = std::to_string(static_cast<int>(size.width)) + " " +
                                     std::string(toast ? toast->text : "type");
            editor_test::Fixture f;
            auto gui = f.open();
            gui->toast = toast;
            if (gui->toast) gui->toast->deadline = f.now + TOAST_TIME;
            toolkit::Runtime<ShellMessage> rt(*gui, size, 1.0f);
            rt.draw();
            // From the left arrow over the name to the caret.
            const std::vector<int> rows = ink_rows(rt.renderer(), 110, 400, top, inner_bottom + 2);
            ASSERT_FALSE(rows.empty()) << what;
            EXPECT_GT(rows.front(), inner_top) << what;
            EXPECT_LT(rows.back(), inner_bottom - 1) << what;
            EXPECT_GT(rows.back(), middle + 4) << what;  // the second line is there
        }
    }
}

TEST(EditorFrame, HeaderTabsSwitchPagesAndItsButtonsCopyAndPaste) {
    editor_test::Fixture f;
    auto gui = f.open();
    toolkit::Runtime<ShellMessage> rt(*gui, {900, 580}, 1.0f);
    // Tabs: 120 wide, ending at the scope's left edge less the spacing.
    click(rt, 733.0f, 22.0f);
    EXPECT_EQ(gui->page, 1u);
    click(rt, 675.0f, 22.0f);
    EXPECT_EQ(gui->page, 0u);
    // Copy, then paste a text that is not a sound.
    click(rt, 445.0f, 22.0f);
    ASSERT_TRUE(gui->toast.has_value());
    EXPECT_EQ(gui->toast->text, "Copied");
    EXPECT_FALSE(f.clipboard.text.empty());
    f.clipboard.text = "not a sound";
    click(rt, 473.0f, 22.0f);
    ASSERT_TRUE(gui->toast.has_value());
    EXPECT_EQ(gui->toast->text, "Paste failed");
    EXPECT_TRUE(f.context.calls.empty());
}

TEST(EditorFrame, TheStatusLineShowsInTheAccentUntilItsDeadline) {
    editor_test::Fixture f;
    auto gui = f.open();
    gui->page = 1;
    gui->accent = Color::rgb8(40, 220, 90);  // unlike anything else on the page
    const struct {
        bool error;
        int seconds_left;
        bool accent_ink;
        bool any_ink;
    } rows[] = {{true, 2, true, true},
                {false, 2, false, true},
                {true, 0, false, false},
                {true, -1, false, false}};
    for (const auto& row : rows) {
        gui->status = StatusLine{"Paste failed: no text", row.error,
                                 f.now + std::chrono::seconds(row.seconds_left)};
        toolkit::Runtime<ShellMessage> rt(*gui, {900, 580}, 1.0f);
        rt.draw();
        const toolkit::Renderer& r = rt.renderer();
        int accent = 0;
        int ink = 0;
        for (int y = static_cast<int>(STATUS_Y) - 6; y < STATUS_Y + 6; ++y) {
            for (int x = 120; x < 400; ++x) {
                const Color c = r.pixel(x, y);
                if (c.g > 0.35f) ++ink;
                if (c.g > 0.45f && c.r < 0.3f) ++accent;
            }
        }
        EXPECT_EQ(accent > 10, row.accent_ink) << row.error << " " << row.seconds_left;
        EXPECT_EQ(ink > 10, row.any_ink) << row.error << " " << row.seconds_left;
    }
}

TEST(EditorFrame, KeysPlayNotesAndAnOpenBrowserTakesTheZoneBarsPlace) {
    editor_test::Fixture f;
    auto gui = f.open();
    {
        toolkit::Runtime<ShellMessage> rt(*gui, {900, 580}, 1.0f);
        rt.draw();
        // The zone bar's brown lies right above the keyboard.
        EXPECT_GT(rt.renderer().pixel(450, 508).r, rt.renderer().pixel(450, 508).b + 0.04f);
        // The lowest white key, C2, at the keyboard's bottom left.
        rt.push_event(toolkit::mouse::CursorMoved{{12.0f, 570.0f}});
        rt.push_event(toolkit::mouse::ButtonPressed{toolkit::mouse::Button::Left});
        rt.process();
        rt.push_event(toolkit::mouse::ButtonReleased{toolkit::mouse::Button::Left});
        rt.process();
        std::vector<tessel::NoteEvent> notes;
        EXPECT_TRUE(f.note_queue->drain([&](tessel::NoteEvent e) { notes.push_back(e); }));
        ASSERT_EQ(notes.size(), 2u);
        EXPECT_EQ(notes[0], tessel::NoteEvent::note_on(36, 0.7f));
        EXPECT_EQ(notes[1], tessel::NoteEvent::note_off(36));
    }
    gui->browser.open = true;
    toolkit::Runtime<ShellMessage> rt(*gui, {900, 580}, 1.0f);
    rt.draw();
    const Color above_keys = rt.renderer().pixel(450, 508);
    EXPECT_LT(above_keys.r, above_keys.b + 0.04f);
    // The header and the keyboard stay.
    EXPECT_TRUE(near(rt.renderer().pixel(830, 22), trellis::ACCENT));
    EXPECT_FALSE(near(rt.renderer().pixel(12, 570), trellis::SHELL_BACKGROUND));
}

}  // namespace
}  // namespace ravelino

#endif  // RAVELINO_EDITOR
