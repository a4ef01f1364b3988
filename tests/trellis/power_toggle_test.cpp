/*
 * Checks the power toggle by driving it with pointer and touch events and by reading pixels from
 * its rendered image. The toggle's parameter, disabled flag and caption live in a small struct
 * that the driver's builder reads, so a test changes the struct and then plays events or renders.
 * Event tests compare the edits as a short text, look tests compare single pixels with the
 * expected colours.
 */
#include "widgets/power_toggle.h"

#include <gtest/gtest.h>

#include <functional>

#include "pixel_probe.h"
#include "widget_event_driver.h"

namespace trellis {
namespace {

using toolkit::mouse::Interaction;
using trellis_test::WidgetDriver;

const Color GREEN = Color::rgb8(90, 200, 120);

struct Toggle {
    BoolParam param{"On", false};
    bool disabled = false;
    std::optional<std::string> caption;
};

// The builder holds t by reference, so t must outlive the driver. It reads the disabled flag while
// building, which is why the tests call rebuild() after changing it.
WidgetDriver toggle_driver(Toggle& t) {
    return WidgetDriver(
        [&t](const WidgetClock&) {
            PowerToggle toggle(t.param, GREEN);
            toggle.disabled(t.disabled);
            if (t.caption) toggle.caption(*t.caption);
            return toolkit::Element<ParamEdit>(std::move(toggle));
        },
        {80.0f, 30.0f});
}

// In the expected text B and E are the Begin and End of a gesture, and S1 and S0 a Set to on or
// off. An empty text means no edit at all.
struct Row {
    const char* name;
    bool on;
    std::function<void(WidgetDriver&, Toggle&)> play;
    const char* expected;
};

TEST(PowerToggle, EventTable) {
    const Row rows[] = {
        {"a press switches on, the next off", false,
         [](WidgetDriver& d, Toggle&) {
             d.click_at(10, 10);
             d.click_at(10, 10);
         },
         "B S1 E B S0 E"},
        {"a finger press switches", true,
         [](WidgetDriver& d, Toggle&) {
             d.finger_press(10, 10);
             d.finger_lift(10, 10);
         },
         "B S0 E"},
        {"shown on by the host's modulation while off: Begin and End only", false,
         [](WidgetDriver& d, Toggle& t) {
             // The offset makes the toggle look on while its own value is off. A press asks for
             // the opposite of what is shown, which is off, and the parameter already has that
             // value, so no Set is sent between Begin and End.
             t.param.set_modulation_offset(1.0f);
             d.click_at(10, 10);
         },
         "B E"},
        {"right button, outside and disabled do nothing", false,
         [](WidgetDriver& d, Toggle& t) {
             d.move(10, 10);
             d.press(toolkit::mouse::Button::Right);
             // x = 60 lies inside the 80 px area given to the driver but beyond the toggle's own
             // 22 px, so this click has to miss.
             d.click_at(60, 10);
             t.disabled = true;
             d.rebuild();
             d.click_at(10, 10);
         },
         ""},
    };
    for (const Row& row : rows) {
        Toggle t;
        t.param.set_value(row.on);
        WidgetDriver d = toggle_driver(t);
        row.play(d, t);
        EXPECT_EQ(d.text(), row.expected) << row.name;
    }
}

// A caption adds width and leaves the height alone: 22 grows to 62 at height 23, and 18 to 55 at
// height 18.
TEST(PowerToggle, SizesOfTheFourForms) {
    EXPECT_EQ(power_toggle_size(std::nullopt, false), (toolkit::Size{22.0f, 23.0f}));
    EXPECT_EQ(power_toggle_size(std::nullopt, true), (toolkit::Size{18.0f, 18.0f}));
    EXPECT_EQ(power_toggle_size("Delay", false), (toolkit::Size{62.0f, 23.0f}));
    EXPECT_EQ(power_toggle_size("Delay", true), (toolkit::Size{55.0f, 18.0f}));
}

TEST(PowerToggle, PointerAndCaptureFollowTheBoxAndTheDisabledFlag) {
    Toggle t;
    WidgetDriver d = toggle_driver(t);
    // A move over the toggle changes the pointer's shape but is not captured, so other widgets may
    // still use it; a press is captured.
    EXPECT_EQ(d.move(10, 10), toolkit::Status::Ignored);
    EXPECT_EQ(d.interaction(), Interaction::Pointer);
    EXPECT_EQ(d.press(), toolkit::Status::Captured);
    d.move(50, 10);
    EXPECT_EQ(d.interaction(), Interaction::None);
    t.disabled = true;
    d.rebuild();
    d.move(10, 10);
    EXPECT_EQ(d.interaction(), Interaction::None);
}

TEST(PowerToggleLook, OnIsPushedDownAPixelAndGlowsInItsColour) {
    using trellis_test::near_colour;
    const Color background = Color::BLACK;
    for (const float scale : {1.0f, 1.75f}) {
        Toggle t;
        WidgetDriver d = toggle_driver(t);
        // Takes positions in unscaled units and cuts them down to a device pixel. At scale 1.75
        // the point (11, 0.5) becomes (19.25, 0.875) and reads pixel (19, 0), still in the top
        // row.
        auto px = [&](toolkit::Renderer& r, float x, float y) {
            return r.pixel(static_cast<int>(x * scale), static_cast<int>(y * scale));
        };
        // Off: the face starts at the top row; on, one pixel lower.
        EXPECT_FALSE(near_colour(px(d.render(scale, background), 11.0f, 0.5f), background))
            << scale;
        t.param.set_value(true);
        toolkit::Renderer& on = d.render(scale, background);
        // The row that held the face while off shows bare background once the toggle is on, which
        // proves the shift downwards.
        EXPECT_TRUE(near_colour(px(on, 11.0f, 0.5f), background)) << scale;
        // The stem of the power symbol in the on colour: centre 11, 12 + 0.08 r.
        EXPECT_TRUE(near_colour(px(on, 11.0f, 9.5f), GREEN, 40.0f / 255.0f)) << scale;
    }
}

TEST(PowerToggleLook, CaptionDotShowsTheState) {
    using trellis_test::near_colour;
    Toggle t;
    t.caption = "Delay";
    WidgetDriver d = toggle_driver(t);
    // Dot centre (11.5, 11) off; one pixel lower when on.
    EXPECT_TRUE(near_colour(d.render(1.0f, Color::BLACK).pixel(11, 11), LINE));
    t.param.set_value(true);
    EXPECT_TRUE(near_colour(d.render(1.0f, Color::BLACK).pixel(11, 12), GREEN));
    t.disabled = true;
    d.rebuild();
    // Disabled: at 40 % opacity over a face that is itself faded.
    const Color faded = d.render(1.0f, Color::BLACK).pixel(11, 12);
    // At 40 % opacity the green part alone would be 0.4 of the full value, and the faded face
    // behind it adds a little. The bounds of 0.3 and 0.6 allow for that while still ruling out a
    // fully lit and a nearly black dot.
    EXPECT_GT(faded.g, 0.3f * GREEN.g);
    EXPECT_LT(faded.g, 0.6f * GREEN.g);
}

}  // namespace
}  // namespace trellis
