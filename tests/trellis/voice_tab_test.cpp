/*
 * Checks an on/off tab widget by the edits it publishes for a run of events and by the pixels it
 * draws. A `Tab` owns the parameter and the inactive flag; `tab_driver` builds the view from them
 * by reference, so the `Tab` has to outlive its driver. The event table plays a row's events and
 * compares the recorded edit text, while the other tests ask for size, cursor shape and colours
 * directly.
 */
#include "widgets/voice_tab.h"

#include <gtest/gtest.h>

#include <functional>

#include "pixel_probe.h"
#include "widget_event_driver.h"

namespace trellis {
namespace {

using toolkit::mouse::Interaction;
using trellis_test::WidgetDriver;

const Color IVORY{0.93f, 0.92f, 0.89f, 1.0f};

struct Tab {
    BoolParam param{"Tab", false};
    bool inactive = false;
};

WidgetDriver tab_driver(Tab& t, const char* caption = "Oboe 8'") {
    return WidgetDriver(
        [&t, caption](const WidgetClock&) {
            return toolkit::Element<ParamEdit>(
                VoiceTab(t.param, caption, IVORY).inactive(t.inactive));
        },
        {100.0f, 100.0f});
}

struct Row {
    const char* name;
    bool on;
    std::function<void(WidgetDriver&, Tab&)> play;
    const char* expected;
};

TEST(VoiceTab, EventTable) {
    const Row rows[] = {
        {"a click on an off tab, then again", false,
         [](WidgetDriver& d, Tab&) {
             d.click_at(26, 30);
             // The driver applied S1 to the parameter after the first press, so this click finds
             // the tab on and sends S0.
             d.click_at(26, 30);
         },
         "B S1 E B S0 E"},
        {"the press alone toggles: no release needed", true,
         [](WidgetDriver& d, Tab&) {
             d.move(26, 30);
             d.press();
         },
         "B S0 E"},
        {"a finger press toggles like a click", false,
         [](WidgetDriver& d, Tab&) { d.finger_press(26, 30); }, "B S1 E"},
        {"right button and presses outside do nothing", false,
         [](WidgetDriver& d, Tab&) {
             d.move(26, 30);
             d.press(toolkit::mouse::Button::Right);
             d.click_at(80, 30);
             d.finger_press(80, 30);
         },
         ""},
        {"an inactive tab ignores clicks", false,
         [](WidgetDriver& d, Tab& t) {
             t.inactive = true;
             // The view takes the flag when it is built; rebuilding here lets even the first event
             // of the click meet an inactive tab.
             d.rebuild();
             d.click_at(26, 30);
         },
         ""},
    };
    for (const Row& row : rows) {
        Tab t;
        // Set directly on the parameter, so it leaves no edit in the recorded text.
        t.param.set_value(row.on);
        WidgetDriver d = tab_driver(t);
        row.play(d, t);
        EXPECT_EQ(d.text(), row.expected) << row.name;
    }
}

TEST(VoiceTab, HeightGrowsByFifteenPerCaptionLine) {
    EXPECT_EQ(voice_tab_size("Oboe 8'"), (toolkit::Size{52.0f, 74.0f}));
    EXPECT_EQ(voice_tab_size("All\nBooster"), (toolkit::Size{52.0f, 89.0f}));
    // An empty caption still counts as one line: 74, and 74 + 15 = 89 for two.
    EXPECT_EQ(voice_tab_size(""), (toolkit::Size{52.0f, 74.0f}));
}

TEST(VoiceTab, PointerOnlyOverAnActiveTab) {
    Tab t;
    WidgetDriver d = tab_driver(t);
    d.move(26, 30);
    EXPECT_EQ(d.interaction(), Interaction::Pointer);
    EXPECT_TRUE(d.redraw);  // hover lightens the tab
    t.inactive = true;
    d.rebuild();
    EXPECT_EQ(d.interaction(), Interaction::None);
    // The tab is 52 wide, so x = 60 lies beside it.
    d.move(60, 30);
    EXPECT_EQ(d.interaction(), Interaction::None);
}

TEST(VoiceTabLook, OnIsDarkAboveLightBelowWithAnAccentDot) {
    using trellis_test::near_colour;
    const Color background = Color::BLACK;
    for (const float scale : {1.0f, 1.75f}) {
        Tab t;
        // No event is sent, so the cursor stays unavailable and hover cannot lighten the sampled
        // colours.
        WidgetDriver d = tab_driver(t);
        auto px = [&](toolkit::Renderer& r, float x, float y) {
            return r.pixel(static_cast<int>(x * scale), static_cast<int>(y * scale));
        };
        toolkit::Renderer& off = d.render(scale, background);
        EXPECT_TRUE(near_colour(px(off, 26, 2.5f), LINE)) << scale;
        EXPECT_TRUE(near_colour(px(off, 26, 20), colour_lerp(IVORY, Color::WHITE, 0.3f))) << scale;
        EXPECT_TRUE(near_colour(px(off, 26, 45), colour_lerp(IVORY, Color::BLACK, 0.13f))) << scale;

        t.param.set_value(true);
        // No rebuild comes before this, so the new colours show that drawing reads the parameter's
        // current value. The driver also replaces its canvas here, which ends the life of `off`.
        toolkit::Renderer& on = d.render(scale, background);
        EXPECT_TRUE(near_colour(px(on, 26, 2.5f), ACCENT)) << scale;
        EXPECT_TRUE(near_colour(px(on, 26, 20), colour_lerp(IVORY, Color::BLACK, 0.22f))) << scale;
        EXPECT_TRUE(near_colour(px(on, 26, 45), colour_lerp(IVORY, Color::WHITE, 0.3f))) << scale;

        t.inactive = true;
        d.rebuild();
        toolkit::Renderer& faded = d.render(scale, background);
        EXPECT_TRUE(
            near_colour(px(faded, 26, 45),
                        trellis_test::over(colour_lerp(IVORY, Color::WHITE, 0.3f).with_alpha(0.4f),
                                           background)))
            << scale;
    }
}

}  // namespace
}  // namespace trellis
