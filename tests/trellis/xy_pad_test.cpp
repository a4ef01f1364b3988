/*
 * Checks an XY pad from three sides: the edits it publishes for mouse, touch, wheel and Shift
 * input, the geometry functions behind its layout, and the pixels it draws. A `Pad` holds the
 * parameters and what the view is built from; drivers refer to it, so it must be declared before
 * them. In the event tests the driver applies published values to the parameters and rebuilds the
 * view after an event, so a later step starts from the result of the earlier ones. The last two
 * drawing tests compare pixels exactly, first against a direct drawing of the pad and then against
 * a freshly drawn whole window.
 */
#include "widgets/xy_pad.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "draw_helpers.h"
#include "elements/container.h"
#include "pixel_probe.h"
#include "runtime/runtime.h"
#include "widget_event_driver.h"

namespace trellis {
namespace {

using framework::params::FloatRange;
using toolkit::Point;
using toolkit::Rectangle;
using trellis_test::near_colour;
using trellis_test::over;
using trellis_test::WidgetDriver;
using Interaction = toolkit::mouse::Interaction;
using Mods = toolkit::keyboard::Modifiers;
namespace mouse = toolkit::mouse;

// A 200 x 200 pad at the window's top-left corner: its pad area is
// (16, 16, 168, 168), so the centre (100, 100) stands for (0.5, 0.5).
constexpr float PAD = 200.0f;

// The pad's parameters and what the view builds from them.
struct Pad {
    // The defaults 0.3 and 0.7 differ from the values the rows start at or press on, so a reset by
    // double click can be told from a press.
    FloatParam x = FloatParam("X", 0.3f, FloatRange::linear(0, 1));
    FloatParam y = FloatParam("Y", 0.7f, FloatRange::linear(0, 1));
    FloatParam other = FloatParam("Other", 0.5f, FloatRange::linear(0, 1));
    FloatParam mix = FloatParam("Mix", 0.5f, FloatRange::linear(0, 1));
    // A pointer, so that a row can give the X axis another parameter; the view follows it at the
    // next build.
    FloatParam* x_param = &x;
    // Null builds a pad without a wheel parameter.
    FloatParam* wheel = &mix;
    std::optional<float> shown_x;
    std::optional<float> shown_y;
};

// The window is larger than the 200 x 200 pad, which leaves places such as (250, 100) outside it.
// The view reads `p` again at each build, so changes to `x_param`, `wheel` or the shown values
// need a rebuild, while parameter values do not.
WidgetDriver pad_driver(Pad& p) {
    return WidgetDriver(
        [&p](const WidgetClock& clock) {
            return toolkit::Element<ParamEdit>(XyPad(*p.x_param, p.y, "Cutoff", "Reso")
                                                   .width(toolkit::Length::fixed(PAD))
                                                   .height(toolkit::Length::fixed(PAD))
                                                   .shown_x(p.shown_x)
                                                   .shown_y(p.shown_y)
                                                   .wheel(p.wheel)
                                                   .clock(clock));
        },
        {300.0f, 240.0f});
}

// Edits as short text naming the parameter: "BX BY SX0.5 SY0.7976 EX EY".
std::string edits_named(const std::vector<ParamEdit>& edits) {
    std::string out;
    for (const ParamEdit& e : edits) {
        if (!out.empty()) out += ' ';
        const std::string t = trellis_test::edit_text(e);
        // Puts the first letter of the parameter's name after the edit's letter: "S0.5" for "Mix"
        // becomes "SM0.5". "B" has nothing after its first letter, so `substr(1)` is empty and the
        // result is "BM".
        out += t.substr(0, 1) + e.param->name().substr(0, 1) + t.substr(1);
    }
    return out;
}

void wheel(WidgetDriver& d, float amount, mouse::ScrollDelta::Unit unit) {
    d.send(mouse::WheelScrolled{{unit, 0.0f, amount}});
}

constexpr auto LINES = mouse::ScrollDelta::Unit::Lines;
constexpr auto PIXELS = mouse::ScrollDelta::Unit::Pixels;
constexpr std::uint8_t SHIFT = Mods::SHIFT;

// Plays the events of a row on a new pad and compares the edits as text. A Set is expected only
// where a value changes, so a gesture that changes nothing reads as Begin and End alone.
TEST(XyPad, EventTable) {
    struct Row {
        const char* name;
        float x;  // the parameters' normalized values before the row
        float y;
        std::function<void(WidgetDriver&, Pad&)> play;
        const char* expected;
    };
    const Row rows[] = {
        {"a press jumps the puck, the release ends both gestures", 0.2f, 0.2f,
         [](WidgetDriver& d, Pad&) {
             // The pad area is 168 high from y = 16, and Y grows upwards: 1 - (50 - 16) / 168 =
             // 0.7976.
             d.move(100, 50);
             d.press();
             d.release();
         },
         "BX BY SX0.5 SY0.7976 EX EY"},
        {"a press where the values already are: Begin and End only", 0.5f, 0.5f,
         [](WidgetDriver& d, Pad&) { d.click_at(100, 100); }, "BX BY EX EY"},
        {"presses in the margin set the nearer edge value", 0.5f, 0.5f,
         [](WidgetDriver& d, Pad&) {
             d.click_at(5, 195);
             // The driver's clock stands still unless told to move; without the wait both clicks
             // would fall at the same instant.
             d.wait(500);
             d.click_at(199, 2);
         },
         "BX BY SX0 SY0 EX EY BX BY SX1 SY1 EX EY"},
        {"a drag follows the pointer, clamped, and ends outside", 0.2f, 0.2f,
         [](WidgetDriver& d, Pad&) {
             d.move(100, 100);
             d.press();
             d.move(184, 16);
             // Past the right and top edges the values stay clamped at (1, 1), where the last move
             // left them, so this step adds no edit.
             d.move(290, -30);
             // X is (58 - 16) / 168 = 0.25 and Y is 1 - (142 - 16) / 168 = 0.25: the drag resumes
             // at the pointer itself, with no offset left over from the part outside.
             d.move(58, 142);
             d.release();
         },
         "BX BY SX0.5 SY0.5 SX1 SY1 SX0.25 SY0.25 EX EY"},
        {"Shift: a press does not move the puck, moves go a tenth as far", 0.5f, 0.5f,
         [](WidgetDriver& d, Pad&) {
             d.modifiers(SHIFT);
             d.move(100, 100);
             d.press();
             d.move(184, 100);  // the held pointer measures from the press
             // Measured from the press at (100, 100) again, not from the last move. X gains 42 /
             // 168 / 10 = 0.025 on top of 0.55, and Y gains 84 / 168 / 10 = 0.05.
             d.move(142, 16);
             d.release();
         },
         "BX BY SX0.55 SX0.575 SY0.55 EX EY"},
        {"Shift let go mid-drag: the puck jumps to the pointer", 0.5f, 0.5f,
         [](WidgetDriver& d, Pad&) {
             d.modifiers(SHIFT);
             d.move(100, 100);
             d.press();
             d.move(184, 100);
             // Letting go of Shift sends no edit by itself; the jump comes with the next move, to
             // (58 - 16) / 168 = 0.25.
             d.modifiers(0);
             d.move(58, 100);
             d.release();
         },
         "BX BY SX0.55 SX0.25 EX EY"},
        {"Shift pressed mid-drag: fine from the last step on", 0.2f, 0.2f,
         [](WidgetDriver& d, Pad&) {
             d.move(100, 100);
             d.press();
             d.move(58, 100);
             d.modifiers(SHIFT);
             // 84 / 168 / 10 = 0.05, added to the 0.25 that the coarse drag reached. The next move
             // adds the same again, measured from 142.
             d.move(142, 100);  // 84 px from the last step
             d.move(226, 100);  // 84 px from where the pointer is now held
             d.release();
         },
         "BX BY SX0.5 SY0.5 SX0.25 SX0.3 SX0.35 EX EY"},
        {"a double click resets both and starts no drag", 0.2f, 0.2f,
         [](WidgetDriver& d, Pad&) {
             d.click_at(100, 100);
             d.wait(100);
             // Two pixels aside and 100 ms later still makes a double click. The axes are reset
             // one after the other, each in a gesture of its own, and the release inside
             // `click_at` adds no End because no drag was opened.
             d.click_at(102, 101);
             d.move(150, 150);
         },
         "BX BY SX0.5 SY0.5 EX EY BX SX0.3 EX BY SY0.7 EY"},
        {"a Shift double click at the defaults: two empty resets", 0.3f, 0.7f,
         [](WidgetDriver& d, Pad&) {
             // Without Shift the first press would set both values to 0.5, and the resets would
             // then have something to change.
             d.modifiers(SHIFT);
             d.move(100, 100);
             d.press();
             d.release();
             d.wait(100);
             d.press();
             d.release();
         },
         "BX BY EX EY BX EX BY EY"},
        {"a slow second click is a plain gesture", 0.2f, 0.2f,
         [](WidgetDriver& d, Pad&) {
             d.click_at(100, 100);
             d.wait(400);
             d.click_at(58, 100);
         },
         "BX BY SX0.5 SY0.5 EX EY BX BY SX0.25 EX EY"},
        {"the wheel changes the mix: a line, 40 px, clamped at the top", 0.5f, 0.5f,
         [](WidgetDriver& d, Pad& p) {
             d.move(100, 100);
             wheel(d, 1, LINES);
             wheel(d, -40, PIXELS);
             // Moved as a host would move it, with no rebuild. The next line step starts from 0.99
             // and is clamped to 1; the one after finds the value at the top and sends Begin and
             // End without a Set.
             p.mix.set_normalized(0.99f);
             wheel(d, 1, LINES);
             wheel(d, 1, LINES);
         },
         "BM SM0.53 EM BM SM0.5 EM BM SM1 EM BM EM"},
        {"the wheel does nothing while dragging, outside, or without a mix", 0.5f, 0.5f,
         [](WidgetDriver& d, Pad& p) {
             d.move(100, 100);
             d.press();
             // A line would otherwise open a gesture on the mix, as in the row above; here the
             // text shows the drag's own edits alone.
             wheel(d, 1, LINES);
             d.release();
             d.move(250, 100);
             wheel(d, 1, LINES);
             p.wheel = nullptr;
             d.rebuild();
             d.move(100, 100);
             wheel(d, 1, LINES);
         },
         "BX BY EX EY"},
        {"other buttons, presses outside and lone releases do nothing", 0.5f, 0.5f,
         [](WidgetDriver& d, Pad&) {
             d.move(100, 100);
             d.press(mouse::Button::Right);
             d.send(mouse::ButtonReleased{mouse::Button::Right});
             d.click_at(250, 100);
             d.move(100, 100);
             // The pointer is over the pad, but no left press there came before it, so there is no
             // gesture to end.
             d.release();
         },
         ""},
        {"a finger drags like the mouse", 0.2f, 0.2f,
         [](WidgetDriver& d, Pad&) {
             // The driver sets no cursor for touch events, so the pad has to take the position
             // from the finger event.
             d.finger_press(100, 100);
             d.finger_move(58, 142);
             d.finger_lift(58, 142);
         },
         "BX BY SX0.5 SY0.5 SX0.25 SY0.25 EX EY"},
        {"a press that finds a drag open ends it first", 0.2f, 0.2f,
         [](WidgetDriver& d, Pad&) {
             d.move(100, 100);
             d.press();
             d.move(58, 100);
             // The open gestures get their Ends before the new Begins, so Begin and End stay
             // paired. The pointer already stands at (0.25, 0.5), hence no Set. The clock has not
             // moved since the first press, yet 42 px away this is not taken for a double click.
             d.press();
             d.release();
         },
         "BX BY SX0.5 SY0.5 SX0.25 EX EY BX BY EX EY"},
        {"an axis reassigned mid-drag ends the old gestures", 0.2f, 0.2f,
         [](WidgetDriver& d, Pad& p) {
             d.move(100, 100);
             d.press();
             p.x_param = &p.other;
             // A rebuild collects no edits, so the Ends can come only with a later event. They
             // must name the old parameter: "EX", where Other would read "EO". Y's gesture ends
             // too, although its parameter stayed, and the rest of the drag sets nothing.
             d.rebuild();
             d.move(58, 142);
             d.release();
         },
         "BX BY SX0.5 SY0.5 EX EY"},
    };
    for (const Row& row : rows) {
        Pad p;
        p.x.set_normalized(row.x);
        p.y.set_normalized(row.y);
        WidgetDriver d = pad_driver(p);
        row.play(d, p);
        EXPECT_EQ(edits_named(d.edits), row.expected) << row.name;
        // Whatever the row did, the cursor must be visible again at its end; a hide left open by a
        // Shift drag would show here.
        EXPECT_EQ(d.cursor_services.hidden_count(), 0) << row.name;
        // The widget is still alive at this point, so a gesture listed here would be one that it
        // handed to the drop sink instead of ending it with an edit.
        EXPECT_TRUE(d.drops.gestures.empty()) << row.name;
    }
}

TEST(XyPad, SetsFollowTheParametersSteps) {
    Pad p;
    p.y.with_step_size(0.25f);
    p.x.set_normalized(0.5f);
    p.y.set_normalized(0.5f);
    WidgetDriver d = pad_driver(p);
    d.move(100, 100);
    d.press();
    // X has no steps and follows to 94 / 168 = 0.5595. The same Y snaps back to 0.5, the value it
    // already has, so no SY appears.
    d.move(110, 90);  // Y 0.5595: still the step 0.5
    // 0.6786 is past 0.625, halfway between the steps 0.5 and 0.75.
    d.move(120, 70);  // Y 0.6786: the step 0.75
    d.release();
    EXPECT_EQ(edits_named(d.edits), "BX BY SX0.5595 SX0.619 SY0.75 EX EY");
}

// A widget that leaves the view in mid-drag can no longer publish its Ends, so it has to report
// the open gestures to the drop sink, X before Y, and undo a hidden cursor.
TEST(XyPad, DroppedMidDragReportsBothGesturesAndShowsTheCursor) {
    for (const bool fine : {false, true}) {
        Pad p;
        WidgetDriver d = pad_driver(p);
        if (fine) d.modifiers(SHIFT);
        d.move(100, 100);
        d.press();
        d.move(120, 100);
        // Only the Shift drag hides the cursor; the plain one keeps it visible.
        EXPECT_EQ(d.cursor_services.hidden_count(), fine ? 1 : 0);
        d.drop();
        EXPECT_EQ(d.drops.gestures, (std::vector<framework::params::Param*>{&p.x, &p.y})) << fine;
        EXPECT_EQ(d.cursor_services.hidden_count(), 0) << fine;
    }
}

TEST(XyPad, CursorShapes) {
    Pad p;
    WidgetDriver d = pad_driver(p);
    d.move(250, 100);
    EXPECT_EQ(d.interaction(), Interaction::None);
    d.move(100, 100);
    EXPECT_EQ(d.interaction(), Interaction::Crosshair);
    d.press();
    // With a drag open the shape no longer depends on being over the pad. After the release below
    // it does again, and the pointer is outside.
    d.move(250, 100);
    EXPECT_EQ(d.interaction(), Interaction::Grabbing);
    d.modifiers(SHIFT);
    d.move(260, 100);
    EXPECT_EQ(d.interaction(), Interaction::Hidden);
    d.release();
    EXPECT_EQ(d.interaction(), Interaction::None);
}

TEST(XyPad, HoverChangesAskForARedraw) {
    Pad p;
    WidgetDriver d = pad_driver(p);
    d.move(250, 100);
    // `redraw` tells of the last event only, whether it asked for the whole window or for a part
    // of it. Moving about outside asks for nothing.
    EXPECT_FALSE(d.redraw);
    d.move(0, 0);  // left and top edges are inside
    EXPECT_TRUE(d.redraw);
    // Still inside, so the hover state is unchanged.
    d.move(10, 10);
    EXPECT_FALSE(d.redraw);
    d.move(200, 10);  // the right edge is outside
    EXPECT_TRUE(d.redraw);
    d.move(10, 10);
    d.leave();
    EXPECT_TRUE(d.redraw);
}

// The area is the bounds less 16 on each side. Values and points are then checked in both
// directions, so that a puck drawn for a value sits where a press gives that value back.
TEST(XyPadGeometry, AreaAndValuePositions) {
    struct Row {
        Rectangle bounds;
        Rectangle area;
    };
    const Row rows[] = {
        {{0, 0, 200, 200}, {16, 16, 168, 168}},
        {{10, 20, 240, 180}, {26, 36, 208, 148}},
        {{10, 20, 30, 20}, {26, 36, 1, 1}},  // too small: at least 1 x 1
    };
    for (const Row& r : rows) EXPECT_EQ(xy_pad_area(r.bounds), r.area);

    const Rectangle a{16, 16, 168, 168};
    struct Value {
        XyValues v;
        Point p;
    };
    const Value values[] = {
        {{0, 0}, {16, 184}},
        {{1, 1}, {184, 16}},
        {{0.5f, 0.5f}, {100, 100}},
        {{0.25f, 1}, {58, 16}},
        {{0.5f, 1 - 34.0f / 168}, {100, 50}},
    };
    // Y is turned over between the two: value 0 lies at the bottom edge, 184, and value 1 at the
    // top edge, 16.
    for (const Value& v : values) {
        const Point p = xy_pad_point(a, v.v);
        EXPECT_NEAR(p.x, v.p.x, 1e-4f);
        EXPECT_NEAR(p.y, v.p.y, 1e-4f);
        const XyValues back = xy_pad_values_at(a, v.p);
        EXPECT_NEAR(back.x, v.v.x, 1e-6f);
        EXPECT_NEAR(back.y, v.v.y, 1e-6f);
    }
    // Points in the margin read past the range; the behaviour clamps them.
    EXPECT_NEAR(xy_pad_values_at(a, {5, 195}).x, -11.0f / 168, 1e-6f);
    // The bottom edge is at 184, so y = 195 lies 11 px below it: 1 - 179 / 168 = -11 / 168.
    EXPECT_NEAR(xy_pad_values_at(a, {5, 195}).y, -11.0f / 168, 1e-6f);
}

// The box is the text's width plus 16, and 42 high. It starts 18 px right of the puck and ends 12
// px above it: for (60, 100) and text 80 that gives x = 78, y = 100 - 12 - 42 = 46, width 96. On
// the left, 150 - 18 - 96 = 36. Below the puck it starts 16 px down, 40 + 16 = 56. A negative text
// width counts as 0.
TEST(XyPadGeometry, ReadoutBoxFlipsAwayFromTheEdges) {
    const Rectangle b{0, 0, 200, 200};
    struct Row {
        const char* name;
        Point puck;
        float text;
        Rectangle box;
    };
    const Row rows[] = {
        {"right of and above the puck", {60, 100}, 80, {78, 46, 96, 42}},
        {"near the right edge: to the left", {150, 100}, 80, {36, 46, 96, 42}},
        {"to the left but never past the left edge", {60, 150}, 150, {4, 96, 166, 42}},
        {"near the top: below", {60, 40}, 80, {78, 56, 96, 42}},
        {"just room above", {60, 58}, 80, {78, 4, 96, 42}},
        {"no text", {60, 100}, -5, {78, 46, 16, 42}},
    };
    for (const Row& r : rows) EXPECT_EQ(xy_pad_readout_box(b, r.puck, r.text), r.box) << r.name;
}

// Without lengths the pad fills the limits. A fixed width of 500 is cut to the 300 available,
// while a height of 100 fits and is kept.
TEST(XyPad, LaysOutFillOrClampedFixed) {
    Pad p;
    toolkit::Renderer r({10, 10}, 1.0f);
    toolkit::Tree tree;
    const toolkit::Limits limits({0, 0}, {300, 240});
    XyPad fill(p.x, p.y, "X", "Y");
    EXPECT_EQ(fill.layout(tree, r, limits).size(), (toolkit::Size{300, 240}));
    XyPad big = XyPad(p.x, p.y, "X", "Y")
                    .width(toolkit::Length::fixed(500))
                    .height(toolkit::Length::fixed(100));
    EXPECT_EQ(big.layout(tree, r, limits).size(), (toolkit::Size{300, 100}));
}

// The marker appears when either axis is off the set value, in either direction. Being 0.0015 off
// on both axes is not enough; 0.003 on one is.
TEST(XyPadGeometry, ModulationMarkerPastTwoThousandths) {
    struct Row {
        XyValues shown;
        bool marker;
    };
    const Row rows[] = {
        {{0.5f, 0.5f}, false},  {{0.5015f, 0.4985f}, false}, {{0.503f, 0.5f}, true},
        {{0.5f, 0.497f}, true}, {{0.2f, 0.5f}, true},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(xy_pad_modulated(r.shown, {0.5f, 0.5f}), r.marker)
            << r.shown.x << " " << r.shown.y;
    }
}

// The driver lays its view out from the window's corner, so a container's padding supplies the
// half pixel. Wheel and clock are left out, as the tests using this driver send no clicks or
// scrolling.
WidgetDriver driver_at_half_pixel(Pad& p) {
    return WidgetDriver(
        [&p](const WidgetClock&) {
            return toolkit::Element<ParamEdit>(
                toolkit::Container<ParamEdit>(XyPad(*p.x_param, p.y, "Cutoff", "Reso")
                                                  .width(toolkit::Length::fixed(PAD))
                                                  .height(toolkit::Length::fixed(PAD))
                                                  .shown_x(p.shown_x)
                                                  .shown_y(p.shown_y))
                    .padding(0.5f));
        },
        {300.0f, 240.0f});
}

// The pad drawn half a pixel in from the window's corner, so that its 1 px
// grid lines (centred on whole pixels of the pad area) fill whole pixels:
// pad area (16.5, 16.5, 168, 168), centre line [100, 101], quarter lines
// [58, 59] and [142, 143].
class XyPadLook : public ::testing::TestWithParam<float> {
  protected:
    static WidgetDriver driver(Pad& p) { return driver_at_half_pixel(p); }
    // Takes a point in unscaled pixels and truncates to the device pixel that holds it. At scale
    // 1.75 the centre line [100, 101] covers 175 to 176.75, and 100.5 gives 175.875, so pixel 175,
    // which the line fills.
    Color px(toolkit::Renderer& r, float x, float y) const {
        const float s = GetParam();
        return r.pixel(static_cast<int>(x * s), static_cast<int>(y * s));
    }
};

TEST_P(XyPadLook, PuckGridAndCrosshair) {
    Pad p;
    p.x.set_normalized(0.5f);
    p.y.set_normalized(0.5f);
    // The pointer is never moved over the pad, so no readout covers the sampled points.
    WidgetDriver d = driver(p);
    toolkit::Renderer& r = d.render(GetParam(), Color::BLACK);
    EXPECT_TRUE(near_colour(px(r, 100.5f, 100.5f), ACCENT));
    // Quarter lines in WELL, the centre lines in WELL_RAISED, the crosshair
    // from the puck down to the bottom edge over the centre line.
    EXPECT_TRUE(near_colour(px(r, 58.5f, 150.5f), WELL));
    EXPECT_TRUE(near_colour(px(r, 150.5f, 142.5f), WELL));
    // Right of the puck there is plain grid: the crosshair does not run that way.
    EXPECT_TRUE(near_colour(px(r, 170.5f, 100.5f), WELL_RAISED));
    EXPECT_TRUE(near_colour(px(r, 100.5f, 170.5f), over(ACCENT.with_alpha(0.45f), WELL_RAISED)));
    // Nothing above the puck on the centre line but the grid.
    EXPECT_TRUE(near_colour(px(r, 100.5f, 30.5f), WELL_RAISED));
}

TEST_P(XyPadLook, PuckAtTheModulatedValueAndTheMarkerAtTheSetOne) {
    Pad p;
    p.x.set_normalized(0.5f);
    p.y.set_normalized(0.5f);
    // Set before the driver exists, because the view takes the shown value when it is built. Y has
    // no shown value and stays at the set 0.5.
    p.shown_x = 0.2f;
    WidgetDriver d = driver(p);
    toolkit::Renderer& r = d.render(GetParam(), Color::BLACK);
    // The puck follows the shown X: 16.5 + 33.6 = 50.1, well left of the set position at 100.5.
    EXPECT_TRUE(near_colour(px(r, 16.5f + 168 * 0.2f, 100.5f), ACCENT));
    // The marker ring's right-hand point around the set position (100.5, 100.5).
    EXPECT_FALSE(near_colour(px(r, 105.5f, 100.5f), WELL_RAISED, 20.0f / 255.0f));
    // The line from the marker to the puck, over the centre line.
    EXPECT_FALSE(near_colour(px(r, 90.5f, 100.5f), WELL_RAISED, 20.0f / 255.0f));
}

TEST_P(XyPadLook, ReadoutWhileHovered) {
    Pad p;
    p.x.set_normalized(0.5f);
    p.y.set_normalized(0.5f);
    WidgetDriver d = driver(p);
    // Kept as a colour, not as a renderer, since the next render replaces the canvas. The point
    // must differ from WELL by more than 6/255 now and lie within 4/255 of it once hovered, so the
    // pair of checks cannot pass without a change.
    const Color before = px(d.render(GetParam(), Color::BLACK), 30.5f, 49.5f);
    EXPECT_FALSE(near_colour(before, WELL, 6.0f / 255.0f));
    d.move(30, 30);
    // "Cutoff  0.5" is 11 characters: the box (88.6 wide) does not fit right of
    // the puck, so it sits left of it, held 4 px inside the pad: (4.5, 46.5).
    EXPECT_TRUE(
        near_colour(px(d.render(GetParam(), Color::BLACK), 30.5f, 49.5f), WELL, 4.0f / 255.0f));
}

// The range labels kept in the face beneath the marks where no mark reaches
// them must show as the labels drawn over the marks: the puck swept over the
// pad, near every label, with and without the modulation marker, inside the
// well's opaque fill (the face's rounded corners are blended, not drawn in place).
TEST(XyPadKeptLabels, ShowAsLabelsDrawnOverTheMarks) {
    // The same place the container's half pixel padding gives the driven pad; a different offset
    // would make the two drawings disagree.
    const Rectangle bounds{0.5f, 0.5f, PAD, PAD};
    for (const float scale : {1.0f, 1.3f, 1.75f}) {
        for (const std::optional<float> shown : {std::optional<float>{}, std::optional(0.1f)}) {
            Pad p;
            p.shown_x = shown;
            // Labels with letters under the crosshair's foot on the modulated pads.
            FloatParam hertz =
                FloatParam("Cutoff", 0.3f, FloatRange::linear(20, 20000)).with_unit(" Hz");
            // Has to be chosen before the driver builds its view. `hertz` is declared ahead of the
            // driver, so it lives as long as the view that refers to it.
            if (shown) p.x_param = &hertz;
            WidgetDriver d = driver_at_half_pixel(p);
            for (int i = 0; i <= 10; ++i) {
                for (int j = 0; j <= 10; ++j) {
                    // The values change without a rebuild, so the same widget draws all 121
                    // positions, and whatever it keeps between draws has to stay right.
                    p.x_param->set_normalized(static_cast<float>(i) / 10.0f);
                    p.y.set_normalized(static_cast<float>(j) / 10.0f);
                    toolkit::Renderer& r = d.render(scale, Color::BLACK);
                    toolkit::Renderer ref({300.0f, 240.0f}, scale);
                    ref.begin_frame(Color::BLACK);
                    // A fresh state for each position, and a direct call of the drawing function,
                    // so the reference carries nothing over from an earlier draw.
                    XyPadState state;
                    const XyPad pad = XyPad(*p.x_param, p.y, "Cutoff", "Reso").shown_x(p.shown_x);
                    xy_pad_draw(ref.painter(), state, pad, bounds);
                    ref.end_frame();
                    // Rounded inwards, so that only whole device pixels at least 4 px inside the
                    // pad are compared. At scale 1.3 the left limit is 4.5 * 1.3 = 5.85, rounded
                    // up to 6, and the right one 196.5 * 1.3 = 255.45, rounded down to 255 and
                    // itself excluded.
                    const int x0 = static_cast<int>(std::ceil((bounds.x + 4.0f) * scale));
                    const int x1 = static_cast<int>(std::floor((bounds.right() - 4.0f) * scale));
                    const int y0 = static_cast<int>(std::ceil((bounds.y + 4.0f) * scale));
                    const int y1 = static_cast<int>(std::floor((bounds.bottom() - 4.0f) * scale));
                    int differing = 0;
                    for (int y = y0; y < y1; ++y) {
                        for (int x = x0; x < x1; ++x) {
                            const Color a = r.pixel(x, y), b = ref.pixel(x, y);
                            // An exact comparison: the slightest difference in one channel counts
                            // the pixel.
                            differing += a.r != b.r || a.g != b.g || a.b != b.b || a.a != b.a;
                        }
                    }
                    // A fatal check, so the first bad position ends the test instead of reporting
                    // for the remaining ones too.
                    ASSERT_EQ(differing, 0) << "scale " << scale << " at " << i << "," << j
                                            << (shown ? " modulated" : "");
                }
            }
        }
    }
}

// One whole and one fractional scale, to cover lines that do not start on a device pixel.
INSTANTIATE_TEST_SUITE_P(Scales, XyPadLook, ::testing::Values(1.0f, 1.75f));

// A window whose view is kept between frames and holds one pad that follows
// its values, as the effect page's does: the host moves them, a route moves
// the shown X off the set one.
class FollowingPad final : public toolkit::Program<ParamEdit> {
  public:
    explicit FollowingPad(Pad& p) : p_(p) {}
    // The test moves the parameters itself, so messages have nothing to do here.
    toolkit::Task<ParamEdit> update(ParamEdit) override { return {}; }
    toolkit::Element<ParamEdit> view() override {
        return toolkit::Container<ParamEdit>(XyPad(p_.x, p_.y, "Cutoff", "Reso")
                                                 .width(toolkit::Length::fixed(PAD))
                                                 .height(toolkit::Length::fixed(PAD))
                                                 .follow([this] {
                                                     // Read through the program's reference to the pad
                                                     // when the widget asks, so no new view is needed. An
                                                     // empty `shown_x` falls back to the set value, which
                                                     // means no modulation.
                                                     return XyValues{
                                                         p_.shown_x.value_or(p_.x.normalized()),
                                                         p_.y.normalized()};
                                                 }))
            .padding(20.3f);
    }
    // The key stays the same, so the view is kept, and moved values can reach the picture only
    // through the function given to `follow`.
    std::optional<std::uint64_t> view_key() override { return 1; }

  private:
    Pad& p_;
};

// Each step the host moves both values (a step along a path over the whole
// pad, past every label and corner, with and without the route's marker):
// the frame redraws only what shows the marks, never a range label far from
// them, and shows exactly what a whole frame of the same values shows.
TEST(XyPadFollowing, MovedValuesRedrawTheMarksAloneAsAWholeFrameDrawsThem) {
    // Holds the pad with its padding, 200 + 2 * 20.3 = 240.6. The odd offset keeps the pad's edges
    // off whole pixels.
    const toolkit::Size size{241.0f, 243.0f};
    for (const float scale : {1.0f, 1.75f}) {
        for (const bool routed : {false, true}) {
            SCOPED_TRACE(testing::Message() << "scale " << scale << (routed ? ", routed" : ""));
            Pad p;
            FollowingPad program(p);
            toolkit::Runtime<ParamEdit> rt(program, size, scale);
            // The first frame is drawn in full; the steps below then update this same picture.
            rt.draw();
            // The bottom left range label's box, far from a puck in the upper half.
            const Rectangle label{20.3f + XY_PAD_MARGIN, 20.3f + PAD - 14.0f, 8.0f, 12.0f};
            for (int step = 0; step <= 40; ++step) {
                const float t = static_cast<float>(step) / 40.0f;
                p.x.set_normalized(0.5f + 0.5f * std::cos(9.0f * t));
                p.y.set_normalized(std::fabs(std::sin(5.0f * t)));
                // The offset runs from -0.2 to 0.2 and is nil at step 20, so the marker also has
                // to vanish and come back during the sweep.
                if (routed) p.shown_x = std::clamp(p.x.normalized() - 0.2f + 0.4f * t, 0.0f, 1.0f);
                ASSERT_NE(rt.frame(), nullptr) << step;
                const auto areas = rt.drawn_areas();
                ASSERT_TRUE(areas.has_value()) << step;
                int pixels = 0;
                for (const toolkit::PixelRect& a : *areas) {
                    pixels += a.width * a.height;
                    // The areas are in device pixels and the label's box is not, so they are
                    // scaled back before the two are compared.
                    const Rectangle drawn{a.x / scale, a.y / scale, a.width / scale,
                                          a.height / scale};
                    // Limited to positions where no mark comes near the label. The crosshair drops
                    // from the puck to the bottom edge, so a high puck is not enough: X above 0.25
                    // keeps its foot more than 42 px from the left edge. A route would move the
                    // puck away from the set X tested here.
                    if (p.y.normalized() > 0.6f && p.x.normalized() > 0.25f && !routed) {
                        EXPECT_FALSE(drawn.intersects(label)) << step;
                    }
                }
                // Below 60 % of the pad, for instance 24000 pixels at scale 1. Overlapping areas
                // count twice, which makes the limit stricter.
                EXPECT_LT(pixels, PAD * PAD * scale * scale * 0.6f) << step;

                // A new runtime has no earlier frame to build on, so it draws the current values
                // from nothing.
                toolkit::Runtime<ParamEdit> whole(program, size, scale);
                whole.draw();
                int differing = 0;
                for (int y = 0; y < rt.renderer().height_px(); ++y) {
                    for (int x = 0; x < rt.renderer().width_px(); ++x)
                        differing += !(rt.renderer().pixel(x, y) == whole.renderer().pixel(x, y));
                }
                // The followed picture gathers up over the steps, so a mark not erased at its old
                // place, or a label damaged and not redrawn, shows up as a difference anywhere in
                // the window.
                ASSERT_EQ(differing, 0) << step;
            }
        }
    }
}

}  // namespace
}  // namespace trellis
