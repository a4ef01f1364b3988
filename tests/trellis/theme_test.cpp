/*
 * Checks the numbers and looks behind the theme: how a window size becomes a UI scale, how that
 * scale reaches the rounded metrics, how colours blend, and which gradient, text colour and shadow
 * the styles carry. The scale is state kept per thread. A UiScale::Scope sets it for its own
 * lifetime, and the ui_px functions read whatever is in force when they are called. Button styles
 * pass through look_of, which checks what the looks have in common and returns only what varies
 * with status and selection.
 */
#include "theme.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

namespace trellis {
namespace {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float INF = std::numeric_limits<float>::infinity();

// The scale is the smaller of w / design_w and h / design_h, held between 1 and 1.75: 1800 x 580
// gives min(2, 1) = 1. A NaN window side drops out and the other decides, while a window infinite
// both ways, or a design side that is zero, negative or NaN, gives 1.
TEST(FitUiScale, Table) {
    struct Case {
        float w, h, design_w, design_h, expected;
    };
    const Case cases[] = {
        {900, 580, 900, 580, 1.0f},    {1350, 870, 900, 580, 1.5f},
        {1800, 580, 900, 580, 1.0f},                                // the height limits it
        {1800, 1160, 900, 580, 1.75f},                              // never above 1.75
        {3000, 3000, 900, 580, 1.75f}, {800, 500, 900, 580, 1.0f},  // never below 1
        {700, 450, 900, 580, 1.0f},    {1000, 1000, 0, 580, 1.0f},
        {1000, 1000, 900, -1, 1.0f},   {1350, NaN, 900, 580, 1.5f},  // NaN height: width decides
        {NaN, 870, 900, 580, 1.5f},    {NaN, NaN, 900, 580, 1.0f},
        {INF, INF, 900, 580, 1.0f},    {1000, 1000, NaN, 580, 1.0f},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(fit_ui_scale(c.w, c.h, c.design_w, c.design_h), c.expected)
            << c.w << " x " << c.h << " against " << c.design_w << " x " << c.design_h;
    }
}

TEST(UiScale, RoundedMetricsFollowTheScaleHalvesAwayFromZero) {
    struct Case {
        float scale, px, px_10, px_8, px_6, px_4;
    };
    const Case cases[] = {
        {1.0f, 12, 10, 8, 6, 4},
        {1.25f, 15, 13, 10, 8, 5},  // 12.5 and 7.5 round up
        {1.5f, 18, 15, 12, 9, 6},
        {1.75f, 21, 18, 14, 11, 7},  // 17.5 and 10.5 round up
    };
    for (const Case& c : cases) {
        // Lives for one pass of the loop, so each case starts from the default scale again.
        const UiScale::Scope scope(c.scale);
        EXPECT_EQ(ui_px(), c.px) << c.scale;
        EXPECT_EQ(ui_px_10(), c.px_10) << c.scale;
        EXPECT_EQ(ui_px_8(), c.px_8) << c.scale;
        EXPECT_EQ(ui_px_6(), c.px_6) << c.scale;
        EXPECT_EQ(ui_px_4(), c.px_4) << c.scale;
        // std::round also takes halves away from zero: at scale 1.5 a length of 3 is 4.5 and
        // becomes 5.
        EXPECT_EQ(ui_scale_len(3.0f), std::round(3.0f * c.scale)) << c.scale;
    }
}

TEST(UiScale, IsPerThreadAndRestoredAfterABuild) {
    EXPECT_EQ(ui_px(), 12.0f);
    {
        const UiScale::Scope outer(1.5f);
        {
            const UiScale::Scope inner(1.75f);
            EXPECT_EQ(ui_px(), 21.0f);
            float other_thread = 0.0f;
            // Capturing by reference is sound because join() returns before other_thread is read.
            // The new thread sees the default scale, 12 px, although this one is inside two
            // scopes.
            std::thread([&] { other_thread = ui_px(); }).join();
            EXPECT_EQ(other_thread, 12.0f);
        }
        // The end of the inner scope brings back the enclosing 1.5, not the default: 12 x 1.5 =
        // 18.
        EXPECT_EQ(ui_px(), 18.0f);
    }
    EXPECT_EQ(UiScale::get(), 1.0f);
    EXPECT_EQ(ui_px(), 12.0f);
}

TEST(ColourLerp, ClampsTAndBlendsAlphaLikeTheChannels) {
    const Color a{0.0f, 0.2f, 0.4f, 0.0f};
    const Color b{1.0f, 0.6f, 0.0f, 1.0f};
    // Compared exactly: a t outside 0 to 1 has to return the end colour itself, with no rounding
    // left from the blend. A NaN t counts as 0.
    EXPECT_EQ(colour_lerp(a, b, 1.5f), b);
    EXPECT_EQ(colour_lerp(a, b, -1.0f), a);
    EXPECT_EQ(colour_lerp(a, b, NaN), a);
    const Color half = colour_lerp(a, b, 0.5f);
    EXPECT_FLOAT_EQ(half.r, 0.5f);
    EXPECT_FLOAT_EQ(half.g, 0.4f);
    EXPECT_FLOAT_EQ(half.b, 0.2f);
    EXPECT_FLOAT_EQ(half.a, 0.5f);
}

struct Look {
    Color first_stop;
    Color last_stop;
    Color text;
    bool shadow;
};

// Requires a gradient background, since std::get throws on any other alternative. The EXPECT lines
// cover what the button looks share; a failure there is reported at this helper's lines and the
// caller carries on. A shadow counts as present when its alpha is above zero.
Look look_of(const toolkit::button::Style& s) {
    const auto& g = std::get<toolkit::LinearGradient>(*s.background);
    EXPECT_EQ(g.count, 2);
    EXPECT_FLOAT_EQ(g.angle, toolkit::PI);
    EXPECT_EQ(s.border.radius, toolkit::Radius::all(6.0f));
    EXPECT_EQ(s.border.width, 0.0f);
    return {g.stops[0].color, g.stops[1].color, s.text_color, s.shadow.color.a > 0.0f};
}

// Hovering blends both stops 8% towards white. Pressing swaps the lit stops and drops the shadow.
// A selected button has the swapped order at every status, with accent text and no shadow, so for
// it Pressed equals Hovered and Disabled equals Active.
TEST(ButtonStyle, LooksByStatusAndSelection) {
    using toolkit::button::Status;
    const Color top_lit = colour_lerp(PANEL_TOP, Color::WHITE, 0.08f);
    const Color bottom_lit = colour_lerp(PANEL_BOTTOM, Color::WHITE, 0.08f);
    const Color accent = Color::rgb8(1, 2, 3);
    struct Case {
        bool selected;
        Status status;
        Look expected;
    };
    const Case cases[] = {
        {false, Status::Active, {PANEL_TOP, PANEL_BOTTOM, TEXT_SECONDARY, true}},
        {false, Status::Disabled, {PANEL_TOP, PANEL_BOTTOM, TEXT_SECONDARY, true}},
        {false, Status::Hovered, {top_lit, bottom_lit, TEXT, true}},
        {false, Status::Pressed, {bottom_lit, top_lit, TEXT, false}},
        {true, Status::Active, {PANEL_BOTTOM, PANEL_TOP, accent, false}},
        {true, Status::Hovered, {bottom_lit, top_lit, accent, false}},
        {true, Status::Pressed, {bottom_lit, top_lit, accent, false}},
        {true, Status::Disabled, {PANEL_BOTTOM, PANEL_TOP, accent, false}},
    };
    for (const Case& c : cases) {
        const toolkit::button::Style s = button_style(accent, c.selected, c.status);
        const Look got = look_of(s);
        const auto where = ::testing::Message()
                           << "selected " << c.selected << " status " << static_cast<int>(c.status);
        EXPECT_EQ(got.first_stop, c.expected.first_stop) << where;
        EXPECT_EQ(got.last_stop, c.expected.last_stop) << where;
        EXPECT_EQ(got.text, c.expected.text) << where;
        EXPECT_EQ(got.shadow, c.expected.shadow) << where;
        if (got.shadow) {
            // The extra parentheses keep the commas inside the braces from being read as macro
            // argument separators.
            EXPECT_EQ(s.shadow, (toolkit::Shadow{Color::BLACK.with_alpha(0.45f), {0, 1}, 2}));
        }
    }
}

TEST(InsetWellStyle, DarkerTopEdgeThenFlat) {
    const toolkit::container::Style s = inset_well_style();
    const auto& g = std::get<toolkit::LinearGradient>(*s.background);
    ASSERT_EQ(g.count, 2);
    EXPECT_FLOAT_EQ(g.angle, toolkit::PI);
    EXPECT_EQ(g.stops[0].offset, 0.0f);
    // Each channel is 0.45 times that of the flat colour below it: 14 / 255 x 0.45 = 0.0247.
    EXPECT_EQ(g.stops[0].color, (Color{0.02470588f, 0.02647059f, 0.03f, 1.0f}));
    EXPECT_EQ(g.stops[1].offset, 0.15f);
    EXPECT_EQ(g.stops[1].color, Color::rgb8(14, 15, 17));
    EXPECT_EQ(s.text_color, TEXT_SECONDARY);
    EXPECT_EQ(s.border.radius, toolkit::Radius::all(8.0f));
    EXPECT_EQ(s.shadow.color.a, 0.0f);
}

}  // namespace
}  // namespace trellis
