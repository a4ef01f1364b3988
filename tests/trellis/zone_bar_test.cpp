#include "widgets/zone_bar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "pixel_probe.h"
#include "runtime/user_interface.h"

namespace trellis {
namespace {

using toolkit::Size;
using trellis_test::near_colour;

constexpr Color FELT{0.29f, 0.157f, 0.149f, 1.0f};

TEST(NoteName, PitchClassAndOctave) {
    const std::pair<unsigned, const char*> rows[] = {
        {60, "C4"}, {36, "C2"}, {47, "B2"}, {61, "C#4"}, {70, "A#4"},
        {24, "C1"}, {35, "B1"}, {0, "C-1"}, {11, "B-1"}, {127, "G9"},
    };
    for (const auto& [note, name] : rows) EXPECT_EQ(note_name(note), name) << note;
}

TEST(ZoneBar, BuildersOrderTheirNotes) {
    const ZoneBar bar = zone_bar_push(zone_bar_new(96, 36), zone_new(47, 36, "Manual bass"));
    EXPECT_EQ(bar.low, 36);
    EXPECT_EQ(bar.high, 96);
    EXPECT_EQ(bar.row_height, 24.0f);
    ASSERT_EQ(bar.zones.size(), 1u);
    EXPECT_EQ(bar.zones[0].low, 36);
    EXPECT_EQ(bar.zones[0].high, 47);
    EXPECT_FALSE(bar.zones[0].colour);
    EXPECT_FALSE(bar.zones[0].sub_label);
    EXPECT_FALSE(bar.zones[0].out_of_range);
    const Zone z =
        zone_new(48, 96, "Treble").with_colour(ACCENT).with_sub_label("x").with_out_of_range(true);
    EXPECT_EQ(z.colour, ACCENT);
    EXPECT_EQ(z.sub_label, "x");
    EXPECT_TRUE(z.out_of_range);
}

TEST(ZoneBar, ZonesSpanTheirKeysWithATwoPixelInset) {
    // 36..96 over 900: white keys 25 wide, black keys 15.
    struct Row {
        float x;  // the bar's left edge
        std::uint8_t low, high;
        float left, right;
    };
    const Row rows[] = {
        {0, 36, 47, 0, 173},    // starts at the bar's edge; ends at C3's boundary - 2
        {0, 48, 96, 177, 900},  // 4 pixels after the previous zone; ends at the bar's edge
        {0, 36, 96, 0, 900},         {0, 48, 59, 177, 348},  // C3..B3: 175 + 2 .. 350 - 2
        {0, 37, 38, 23.25f, 44.25f},  // black boundaries lie mid-overlap: 21.25 and 46.25
        {0, 30, 100, 0, 900},         // beyond the bar: clamped to its edges
        {10, 48, 59, 187, 358},
    };
    for (const Row& r : rows) {
        const KeyGeometry g = zone_bar_geometry(zone_bar_new(36, 96), {r.x, 0, 900, 24});
        const ZoneSpan s = zone_span(g, zone_new(r.low, r.high, "z"));
        EXPECT_FLOAT_EQ(s.left, r.left) << int(r.low) << ".." << int(r.high);
        EXPECT_FLOAT_EQ(s.right, r.right) << int(r.low) << ".." << int(r.high);
    }
}

TEST(ZoneBar, KeyBoundaries) {
    const KeyGeometry g = zone_bar_geometry(zone_bar_new(36, 96), {0, 0, 900, 24});
    const std::pair<int, float> rows[] = {
        {36, 0.0f},                   // the bar's low note: its own edge
        {37, 21.25f},                 // C#2: between 17.5 and C2's right edge 25
        {38, 28.75f},                 // D2: between 25 and C#2's right edge 32.5
        {40, 53.75f},                 // E2 follows D#2
        {41, 75.0f},                  // F2 follows E2: a plain edge
        {48, 175.0f}, {97, 896.25f},  // past the top: between C#7 (892.5) and C7's right edge (900)
    };
    for (const auto& [note, x] : rows) EXPECT_FLOAT_EQ(zone_key_x(g, note), x) << note;
}

TEST(ZoneBar, AColouredZoneTintsTheFeltUnderIt) {
    const Color tint = zone_felt_tint(ACCENT);
    EXPECT_NEAR(tint.r, 0.591f, 0.001f);
    EXPECT_NEAR(tint.g, 0.380f, 0.001f);
    EXPECT_NEAR(tint.b, 0.277f, 0.001f);
    EXPECT_FLOAT_EQ(tint.a, 1.0f);

    const ZoneBar bar = zone_bar_push(
        zone_bar_push(zone_bar_new(36, 96), zone_new(36, 47, "Manual bass").with_colour(ACCENT)),
        zone_new(48, 96, "Treble"));
    const Size size{900.0f, 24.0f};
    for (const float scale : {1.0f, 1.75f}) {
        toolkit::Renderer r(size, scale);
        toolkit::UserInterface<int> ui(ZoneBarView<int>(bar), size, toolkit::Tree{}, r);
        ASSERT_EQ(ui.layout().bounds, (toolkit::Rectangle{0, 0, 900, 24}));
        r.begin_frame(Color::BLACK);
        ui.draw(r, {}, toolkit::Cursor::unavailable());
        r.end_frame();
        const auto at = [&](float x, float y) {
            return r.pixel(static_cast<int>(x * scale), static_cast<int>(y * scale));
        };
        // The felt strip is the bottom 3 rows; the tint ends at C3's boundary (175).
        EXPECT_TRUE(near_colour(at(100, 22.5f), tint)) << scale;
        EXPECT_TRUE(near_colour(at(174, 22.5f), tint)) << scale;
        EXPECT_TRUE(near_colour(at(176, 22.5f), FELT)) << scale;
        EXPECT_TRUE(near_colour(at(600, 22.5f), FELT)) << scale;
        // The highlight line over the wood's top colour, and the bottom of the wood.
        EXPECT_TRUE(near_colour(at(450, 0.5f), trellis_test::over(Color::WHITE.with_alpha(0.08f),
                                                                  {0.227f, 0.141f, 0.086f, 1.0f})))
            << scale;
    }
}

// Pixels in a box that read as the accent rather than as the bar's own
// browns and greys.
int accent_pixels(const toolkit::Renderer& r, int x0, int x1, int y0, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const Color c = r.pixel(x, y);
            if (c.r > 0.6f && c.r - c.b > 0.45f) ++n;
        }
    return n;
}

TEST(ZoneBar, AnOutOfRangeSubLabelIsDrawnInTheAccent) {
    const Size size{900.0f, 24.0f};
    for (const bool warning : {true, false}) {
        const ZoneBar bar = zone_bar_push(
            zone_bar_new(36, 96), zone_new(36, 84, "Treble")
                                      .with_sub_label(warning ? "bass is below the keyboard (C1–B1)"
                                                              : "CC 11 is the swell pedal")
                                      .with_out_of_range(warning));
        toolkit::Renderer r(size, 1.0f);
        r.begin_frame(Color::BLACK);
        zone_bar_draw(r.painter(), bar, {0, 0, 900, 24});
        r.end_frame();
        // Label and range come first; the sub-label follows within the zone.
        EXPECT_EQ(accent_pixels(r, 0, 85, 0, 21), 0) << warning;
        if (warning) {
            EXPECT_GT(accent_pixels(r, 85, 450, 0, 21), 20);
        } else {
            EXPECT_EQ(accent_pixels(r, 0, 900, 0, 21), 0);
        }
    }
}

TEST(ZoneBar, PublishesAndCapturesNothing) {
    const Size size{900.0f, 24.0f};
    toolkit::Renderer r(size, 1.0f);
    toolkit::MemoryClipboard clipboard;
    toolkit::UserInterface<int> ui(
        ZoneBarView<int>(zone_bar_push(zone_bar_new(36, 96), zone_new(36, 96, "Manual"))), size,
        toolkit::Tree{}, r);
    const toolkit::Event events[] = {
        toolkit::mouse::CursorMoved{{100, 10}},
        toolkit::mouse::ButtonPressed{toolkit::mouse::Button::Left},
        toolkit::mouse::CursorMoved{{300, 10}},
        toolkit::mouse::ButtonReleased{toolkit::mouse::Button::Left},
        toolkit::mouse::WheelScrolled{{toolkit::mouse::ScrollDelta::Unit::Lines, 0.0f, 1.0f}},
    };
    std::vector<int> messages;
    const auto result =
        ui.update(events, toolkit::Cursor::available({100, 10}), r, clipboard, messages);
    EXPECT_TRUE(messages.empty());
    for (const auto s : result.statuses) EXPECT_EQ(s, toolkit::Status::Ignored);
    EXPECT_EQ(ui.mouse_interaction(r, toolkit::Cursor::available({100, 10})),
              toolkit::mouse::Interaction::None);
}

}  // namespace
}  // namespace trellis
