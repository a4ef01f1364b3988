/*
 * Plays pointer and modifier events on a horizontal parameter slider and checks the edits it
 * sends, its cursor handling, its size and its pixels. A driver builds the view from a slot
 * holding the parameter and a disabled flag, and rebuilds it when a test changes them. Edits are
 * compared as text in which B opens a gesture, S sets a normalized value and E ends the gesture.
 */
#include "widgets/hslider.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "pixel_probe.h"
#include "widget_event_driver.h"

namespace trellis {
namespace {

using framework::params::FloatRange;
using toolkit::keyboard::Modifiers;
using toolkit::mouse::Interaction;
using trellis_test::WidgetDriver;

// 112 x 12: travel 100 from x 6, so a pointer at x reads (x - 6) / 100.
constexpr toolkit::Size VIEW{112.0f, 12.0f};
constexpr float Y = 6.0f;
// The inverse of the pointer reading: 0.25 lies at x 31 and 1 at x 106.
float x_of(float v) {
    return 6.0f + v * 100.0f;
}
const Color SOURCE = Color::rgb8(80, 160, 255);

// The range runs from -1 to 1 with a default of 0, which is 0.5 normalized. That is why the resets
// below send S0.5 whatever value the row starts from.
FloatParam amount(float normalized) {
    FloatParam p("Amount", 0.0f, FloatRange::linear(-1.0f, 1.0f));
    p.set_normalized(normalized);
    return p;
}

struct Slot {  // the parameter and the flag the view reads
    FloatParam param;
    bool disabled = false;
};

// The view keeps a reference to the slot, so the slot must outlive the driver; the tests declare
// it first.
WidgetDriver slider_driver(Slot& s) {
    return WidgetDriver(
        [&s](const WidgetClock& clock) {
            return toolkit::Element<ParamEdit>(
                ParamHSlider(s.param, SOURCE).disabled(s.disabled).clock(clock));
        },
        VIEW);
}

struct Row {
    const char* name;
    float start;
    std::function<void(WidgetDriver&, Slot&)> play;
    const char* expected;
};

TEST(HSlider, EventTable) {
    const Row rows[] = {
        {"press jumps to the pointer, drag follows", 0.5f,
         [](WidgetDriver& d, Slot&) {
             d.move(x_of(1.0f), Y);
             d.press();
             d.move(x_of(0.25f), Y);
             // This x would read as -0.46, which is held at the end of the range and sent as 0.
             d.move(-40.0f, Y);
             d.release();
         },
         "B S1 S0.25 S0 E"},
        {"Shift drag: a tenth of the travel", 0.5f,
         [](WidgetDriver& d, Slot&) {
             d.modifiers(Modifiers::SHIFT);
             d.move(x_of(0.5f), Y);
             d.press();
             // The pointer crosses the full travel of 100 px, and a tenth of that takes 0.5 to
             // 0.6. The press itself sends no value.
             d.move(x_of(0.5f) + 100.0f, Y);
             d.release();
         },
         "B S0.6 E"},
        {"Shift released mid fine drag continues from the fine value", 0.5f,
         [](WidgetDriver& d, Slot&) {
             d.modifiers(Modifiers::SHIFT);
             d.move(x_of(0.5f), Y);
             d.press();
             // 50 px is half the travel, so the fine drag moves by 0.05.
             d.move(x_of(0.5f) - 50.0f, Y);  // 0.45
             d.modifiers(0);
             d.move(x_of(0.6f), Y);  // +0.1 from where the pointer was held
             d.release();
         },
         "B S0.45 S0.55 E"},
        {"double click resets", 0.5f,
         [](WidgetDriver& d, Slot&) {
             d.click_at(x_of(0.9f), Y);
             // Near enough to the first click to count as a double click. The first click has
             // already sent its jump to 0.9 as a complete gesture, and the reset follows in a
             // gesture of its own.
             d.wait(250);
             d.click_at(x_of(0.9f), Y);
         },
         "B S0.9 E B S0.5 E"},
        {"Control-click resets", 0.8f,
         [](WidgetDriver& d, Slot&) {
             d.modifiers(Modifiers::CONTROL);
             // The pointer's place at 0.1 is ignored: the click sends the default, not a jump.
             d.click_at(x_of(0.1f), Y);
         },
         "B S0.5 E"},
        {"disabled mid-drag ends the gesture at its next event", 0.5f,
         [](WidgetDriver& d, Slot& s) {
             d.move(x_of(0.75f), Y);
             d.press();
             s.disabled = true;
             // The flag is read when the view is built, so the slider learns of it only through a
             // rebuild.
             d.rebuild();
             // This move closes the open gesture without sending 0.9. The release and click after
             // it add nothing, so the gesture is ended once.
             d.move(x_of(0.9f), Y);
             d.release();
             d.click_at(x_of(0.1f), Y);
         },
         "B S0.75 E"},
        {"a disabled slider ignores presses", 0.5f,
         [](WidgetDriver& d, Slot& s) {
             s.disabled = true;
             d.rebuild();
             d.click_at(x_of(0.1f), Y);
         },
         ""},
    };
    for (const Row& row : rows) {
        Slot s{amount(row.start)};
        WidgetDriver d = slider_driver(s);
        row.play(d, s);
        EXPECT_EQ(d.text(), row.expected) << row.name;
        // Checked after every row, since a fine drag that ended without giving the pointer back
        // would leave it hidden.
        EXPECT_EQ(d.cursor_services.hidden_count(), 0) << row.name;
    }
}

TEST(HSlider, DisabledMidFineDragShowsTheCursorAndTheArrow) {
    Slot s{amount(0.5f)};
    WidgetDriver d = slider_driver(s);
    d.modifiers(Modifiers::SHIFT);
    d.move(x_of(0.5f), Y);
    d.press();
    EXPECT_EQ(d.interaction(), Interaction::Hidden);
    EXPECT_EQ(d.cursor_services.hidden_count(), 1);
    s.disabled = true;
    d.rebuild();
    d.move(x_of(0.6f), Y);
    // The press was at the current value and the move came after the disabling, so no value stands
    // between begin and end.
    EXPECT_EQ(d.text(), "B E");
    EXPECT_EQ(d.cursor_services.hidden_count(), 0);
    EXPECT_EQ(d.interaction(), Interaction::None);
    d.drop();
    EXPECT_TRUE(d.drops.gestures.empty());  // nothing was left open
}

TEST(HSlider, LaysOutTwelveHighUnlessFixed) {
    FloatParam p = amount(0.5f);
    const toolkit::Limits limits({0.0f, 0.0f}, {200.0f, 40.0f});
    toolkit::Renderer r({10.0f, 10.0f}, 1.0f);
    toolkit::Tree tree;
    auto size_of = [&](ParamHSlider s) { return s.layout(tree, r, limits).size(); };
    EXPECT_EQ(size_of(ParamHSlider(p, SOURCE)), (toolkit::Size{200.0f, 12.0f}));
    // A fill height is not followed: the slider stays 12 high although 40 is on offer.
    EXPECT_EQ(size_of(ParamHSlider(p, SOURCE).height(toolkit::Length::fill())),
              (toolkit::Size{200.0f, 12.0f}));
    EXPECT_EQ(size_of(ParamHSlider(p, SOURCE).height(toolkit::Length::fixed(18.0f))),
              (toolkit::Size{200.0f, 18.0f}));
    // A fixed height is still bound by the limits, so 60 is cut to 40.
    EXPECT_EQ(size_of(ParamHSlider(p, SOURCE).height(toolkit::Length::fixed(60.0f))),
              (toolkit::Size{200.0f, 40.0f}));
    EXPECT_EQ(size_of(ParamHSlider(p, SOURCE).width(toolkit::Length::fixed(80.0f))),
              (toolkit::Size{80.0f, 12.0f}));
}

TEST(HSliderLook, FillGrowsFromTheCentre) {
    using trellis_test::near_colour;
    const Color background = Color::BLACK;
    // The fractional scale checks that the fill lands right when logical and device pixels do not
    // line up; x 66 is then read at device column 115.
    for (const float scale : {1.0f, 1.75f}) {
        Slot s{amount(0.5f)};
        WidgetDriver d = slider_driver(s);
        auto px = [&](toolkit::Renderer& r, float x) {
            return r.pixel(static_cast<int>(x * scale), static_cast<int>(Y * scale));
        };
        // At zero only the 4-pixel cap around the centre (x 56) shows, under the handle.
        toolkit::Renderer& zero = d.render(scale, background);
        // These points lie 10 px to either side of the centre, clear of the small cap, so colour
        // here would mean that the fill started from an end.
        EXPECT_FALSE(near_colour(px(zero, 66.0f), SOURCE)) << scale;
        EXPECT_FALSE(near_colour(px(zero, 46.0f), SOURCE)) << scale;
        s.param.set_normalized(1.0f);
        d.rebuild();
        toolkit::Renderer& full = d.render(scale, background);
        EXPECT_TRUE(near_colour(px(full, 66.0f), SOURCE)) << scale;
        EXPECT_TRUE(near_colour(px(full, 96.0f), SOURCE)) << scale;
        // At full value the fill covers the right half only, from x 56 to 106, so the left side
        // stays empty.
        EXPECT_FALSE(near_colour(px(full, 46.0f), SOURCE)) << scale;
        // At the lowest value the fill runs left from the centre, so x 30 lies inside it and can
        // show the disabled colour.
        s.param.set_normalized(0.0f);
        s.disabled = true;
        d.rebuild();
        toolkit::Renderer& off = d.render(scale, background);
        EXPECT_TRUE(near_colour(px(off, 30.0f), LINE)) << scale;  // disabled: LINE fill
    }
}

}  // namespace
}  // namespace trellis
