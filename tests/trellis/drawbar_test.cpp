/*
 * Plays pointer, finger and modifier events into a drawbar slider and compares the parameter edits
 * it sends with a short text log. In that log B opens a gesture, S gives a new normalized value
 * and E closes the gesture. The driver builds the widget from a lambda that refers to the test's
 * parameter, so the parameter is declared first and outlives the driver. A gesture cut short by
 * dropping or rebinding the widget is reported through the driver's drops and not as an edit.
 * Further tests cover cursor hiding, event capture, the geometry and the rendered pixels.
 */
#include "widgets/drawbar.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "params/formatters.h"
#include "pixel_probe.h"
#include "widget_event_driver.h"

namespace trellis {
namespace {

using framework::params::FloatRange;
using toolkit::keyboard::Modifiers;
using toolkit::mouse::Interaction;
using trellis_test::WidgetDriver;

// 40 wide in a 100 x 228 view: track top 6, track length 200, so a pointer
// at y reads 1 - (y - 6) / 200.
constexpr toolkit::Size VIEW{100.0f, 228.0f};
// The middle of the 40 px wide slider; tests use x = 60 or 70 for a pointer outside it.
constexpr float X = 20.0f;
// The inverse of the reading above: 1 is at y = 6, 0.75 at y = 56 and 0 at y = 206.
float y_of(float v) {
    return 6.0f + (1.0f - v) * 200.0f;
}

// The default of 4 on a range of 0 to 8 is 0.5 normalized, which is the value the resets below
// return to. Setting the start value does not change that default.
FloatParam footage(float normalized) {
    FloatParam p = FloatParam("Slider 8'", 4.0f, FloatRange::linear(0.0f, 8.0f))
                       .with_value_to_string(framework::params::v2s_rounded(1));
    p.set_normalized(normalized);
    return p;
}

struct Row {
    const char* name;
    float start;  // normalized value before the row
    std::function<void(WidgetDriver&)> play;
    const char* expected;
};

TEST(Drawbar, EventTable) {
    const Row rows[] = {
        {"press at the track top jumps to 1", 0.0f,
         [](WidgetDriver& d) { d.click_at(X, y_of(1.0f)); }, "B S1 E"},
        {"press then drag up", 0.0f,
         [](WidgetDriver& d) {
             d.move(X, y_of(0.5f));
             d.press();
             // An absolute drag may jump, since the value follows the pointer: each S is simply
             // the reading at the new y.
             d.move(X, y_of(0.75f));
             d.move(X, 400.0f);  // past the bottom: 0
             d.release();
         },
         "B S0.5 S0.75 S0 E"},
        {"press on the current value sets nothing", 0.5f,
         [](WidgetDriver& d) { d.click_at(X, y_of(0.5f)); }, "B E"},
        {"Shift drag moves a tenth of the pointer", 0.0f,
         [](WidgetDriver& d) {
             d.modifiers(Modifiers::SHIFT);
             d.move(X, y_of(0.5f));
             d.press();
             // 100 px is half the track, and a tenth of that is 0.05. The press itself sets
             // nothing, so the value starts from 0.
             d.move(X, y_of(0.5f) - 100.0f);  // measured from the held anchor each time
             // The same y counts as another 100 px, because the pointer is taken to be back at the
             // anchor after each move. The value goes on to 0.1.
             d.move(X, y_of(0.5f) - 100.0f);
             d.move(X, y_of(0.5f) - 2000.0f);  // ten track lengths: the whole range
             d.release();
         },
         "B S0.05 S0.1 S1 E"},
        {"Shift pressed and released mid-drag never jumps", 0.0f,
         [](WidgetDriver& d) {
             d.move(X, y_of(0.5f));
             d.press();
             d.modifiers(Modifiers::SHIFT);
             // Becomes the anchor for the fine drag, so the change from 0.5 to 0.6 is not applied.
             d.move(X, y_of(0.6f));  // the lock starts here: no movement yet
             d.move(X, y_of(0.7f));  // 20 px up: +0.01
             d.modifiers(0);         // back to absolute, continuing from 0.51
             // The absolute drag resumes relative to the anchor at 0.6: 0.51 + (0.65 - 0.6) =
             // 0.56. Reading the pointer directly would jump to 0.65.
             d.move(X, y_of(0.65f));
             d.release();
         },
         "B S0.5 S0.51 S0.56 E"},
        {"double click resets and starts no drag", 0.0f,
         [](WidgetDriver& d) {
             d.click_at(X, y_of(1.0f));
             d.wait(200);
             // A shift of 3 px in each direction still counts as the same spot for a double click.
             d.move(X + 3.0f, y_of(1.0f) + 3.0f);
             d.press();
             // The second press has already reset the value and closed its gesture, so this move
             // adds nothing to the log.
             d.move(X, y_of(0.2f));
             d.release();
         },
         "B S1 E B S0.5 E"},
        {"a slow second click is a second drag", 0.0f,
         [](WidgetDriver& d) {
             d.click_at(X, y_of(1.0f));
             // Together with the wait of 200 above, this brackets the double click limit. The
             // value is already 1, so the second press logs no S.
             d.wait(301);
             d.click_at(X, y_of(1.0f));
         },
         "B S1 E B E"},
        {"a triple click drags again", 0.0f,
         [](WidgetDriver& d) {
             // The second click completes a double click and resets; the third does not pair with
             // it and starts a fresh drag.
             for (int i = 0; i < 3; ++i) {
                 d.click_at(X, y_of(1.0f));
                 d.wait(100);
             }
         },
         "B S1 E B S0.5 E B S1 E"},
        {"Control-click resets", 0.75f,
         [](WidgetDriver& d) {
             d.modifiers(Modifiers::CONTROL);
             // The pointer's reading of 0.1 is ignored, as the reset depends only on the default.
             d.click_at(X, y_of(0.1f));
         },
         "B S0.5 E"},
        {"Control-click at the default is Begin and End only", 0.5f,
         [](WidgetDriver& d) {
             d.modifiers(Modifiers::CONTROL);
             d.click_at(X, y_of(0.1f));
         },
         "B E"},
        {"right button and presses outside do nothing", 0.0f,
         [](WidgetDriver& d) {
             d.move(X, y_of(0.5f));
             d.press(toolkit::mouse::Button::Right);
             // At x = 60 the pointer is inside the view but beside the slider.
             d.click_at(60.0f, y_of(0.5f));
         },
         ""},
        {"a finger drags like the mouse", 0.0f,
         [](WidgetDriver& d) {
             d.finger_press(X, y_of(0.5f));
             d.finger_move(X, y_of(0.25f));
             d.finger_lift(X, y_of(0.25f));
         },
         "B S0.5 S0.25 E"},
    };
    for (const Row& row : rows) {
        // A fresh parameter and driver for each row, so no value, click time or held modifier
        // carries over.
        FloatParam p = footage(row.start);
        WidgetDriver d(
            [&](const WidgetClock& clock) {
                // Handing over the driver's clock is what lets wait() decide whether two clicks
                // make a double click.
                return toolkit::Element<ParamEdit>(DrawbarSlider(p, "8'", ACCENT).clock(clock));
            },
            VIEW);
        row.play(d);
        EXPECT_EQ(d.text(), row.expected) << row.name;
        for (const ParamEdit& e : d.edits) EXPECT_EQ(e.param, &p) << row.name;
        // Each hide must be matched by a show once the row has been played, including the rows
        // with a Shift drag.
        EXPECT_EQ(d.cursor_services.hidden_count(), 0) << row.name;
    }
}

WidgetDriver drawbar_driver(FloatParam& p, toolkit::Size view = VIEW) {
    return WidgetDriver(
        [&p](const WidgetClock& clock) {
            return toolkit::Element<ParamEdit>(DrawbarSlider(p, "8'", ACCENT).clock(clock));
        },
        view);
}

TEST(Drawbar, WithoutATrackEveryPointerReadsZeroAndFineDragsStay) {
    FloatParam p = footage(0.5f);
    // The track is the height less 28, so this view leaves a length of 0. Neither the absolute
    // reading nor the fine step may divide by it.
    WidgetDriver d = drawbar_driver(p, {100.0f, 28.0f});
    d.click_at(X, 2.0f);
    d.modifiers(Modifiers::SHIFT);
    d.move(X, 20.0f);
    d.press();
    d.move(X, -500.0f);
    d.release();
    // The plain click drops 0.5 to 0, while the fine drag over 520 px changes nothing. No reset
    // appears although no wait separates the presses; they are 18 px apart.
    EXPECT_EQ(d.text(), "B S0 E B E");
}

TEST(Drawbar, CursorHidesOnlyForAFineMouseDrag) {
    FloatParam p = footage(0.0f);
    WidgetDriver d = drawbar_driver(p);
    EXPECT_EQ(d.interaction(), Interaction::None);
    d.move(X, 100.0f);
    EXPECT_EQ(d.interaction(), Interaction::Pointer);
    d.press();
    EXPECT_EQ(d.interaction(), Interaction::Pointer);
    d.modifiers(Modifiers::SHIFT);
    // Shift alone does not hide the cursor in this test; it is checked after the next move, when
    // the fine drag has taken hold.
    d.move(X, 90.0f);
    EXPECT_EQ(d.interaction(), Interaction::Hidden);
    EXPECT_EQ(d.cursor_services.hidden_count(), 1);
    d.move(60.0f, 80.0f);  // outside, still dragging
    EXPECT_EQ(d.interaction(), Interaction::Hidden);
    d.release();
    EXPECT_EQ(d.cursor_services.hidden_count(), 0);
    EXPECT_EQ(d.interaction(), Interaction::None);

    // A finger never hides the cursor.
    d.finger_press(X, 100.0f);
    d.finger_move(X, 50.0f);
    // Shift is still held from above, so the finger really makes a fine drag. The count of hides
    // is a running total and stays at the one from the mouse.
    EXPECT_EQ(d.cursor_services.hides, 1);
    d.finger_lift(X, 50.0f);
}

TEST(Drawbar, CapturesWhatItActsOnOnly) {
    FloatParam p = footage(0.0f);
    WidgetDriver d = drawbar_driver(p);
    EXPECT_EQ(d.move(X, 100.0f), toolkit::Status::Ignored);  // hover never captures
    // The hover look changes, so a redraw is requested even though the event is passed on.
    EXPECT_TRUE(d.redraw);
    EXPECT_EQ(d.press(), toolkit::Status::Captured);
    EXPECT_EQ(d.move(X, 90.0f), toolkit::Status::Captured);
    EXPECT_EQ(d.release(), toolkit::Status::Captured);
    // The drag has already ended, so a second release belongs to someone else.
    EXPECT_EQ(d.release(), toolkit::Status::Ignored);
    EXPECT_EQ(d.click_at(70.0f, 90.0f), toolkit::Status::Ignored);
}

TEST(Drawbar, DroppedMidDragReportsTheGestureAndShowsTheCursor) {
    for (const bool fine : {false, true}) {
        FloatParam p = footage(0.0f);
        WidgetDriver d = drawbar_driver(p);
        if (fine) d.modifiers(Modifiers::SHIFT);
        d.move(X, 100.0f);
        d.press();
        d.move(X, 50.0f);
        EXPECT_EQ(d.cursor_services.hidden_count(), fine ? 1 : 0);
        d.drop();
        // The widget can no longer send its closing edit, so the open gesture is reported by
        // parameter for others to close.
        EXPECT_EQ(d.drops.gestures, (std::vector<framework::params::Param*>{&p})) << fine;
        EXPECT_EQ(d.cursor_services.hidden_count(), 0) << fine;
    }
    // Dropped while idle: nothing to report.
    FloatParam p = footage(0.0f);
    WidgetDriver d = drawbar_driver(p);
    d.click_at(X, 100.0f);
    d.drop();
    EXPECT_TRUE(d.drops.gestures.empty());
}

TEST(Drawbar, RebuiltForAnotherParameterMidDragEndsTheOldGesture) {
    FloatParam a = footage(0.0f);
    FloatParam b = footage(0.0f);
    FloatParam* bound = &a;
    WidgetDriver d(
        [&](const WidgetClock&) {
            // Reads the pointer anew on every build, so changing bound and rebuilding swaps the
            // parameter under a running drag.
            return toolkit::Element<ParamEdit>(DrawbarSlider(*bound, "8'", ACCENT));
        },
        VIEW);
    d.move(X, 100.0f);
    d.press();
    bound = &b;
    d.rebuild();
    EXPECT_EQ(d.drops.gestures, (std::vector<framework::params::Param*>{&a}));
    d.move(X, 50.0f);  // no drag runs on the new parameter
    d.release();
    EXPECT_EQ(d.edits.size(), 2u);  // the press's Begin and Set on a
}

TEST(DrawbarGeometry, TrackAndHandleFollowTheValue) {
    const toolkit::Rectangle bounds{10.0f, 20.0f, 40.0f, 228.0f};
    const DrawbarGeometry top = drawbar_geometry(bounds, 1.0f);
    EXPECT_FLOAT_EQ(top.cx, 30.0f);
    EXPECT_FLOAT_EQ(top.track_top, 26.0f);
    EXPECT_FLOAT_EQ(top.track_length, 200.0f);
    // At full value the handle sits at the track top, 20 + 6 = 26. For 0.25 it is 26 + 0.75 x 200
    // = 176, and -3 is clamped to 0, giving 226.
    EXPECT_FLOAT_EQ(top.handle_y, 26.0f);
    EXPECT_FLOAT_EQ(drawbar_geometry(bounds, 0.25f).handle_y, 176.0f);
    EXPECT_FLOAT_EQ(drawbar_geometry(bounds, -3.0f).handle_y, 226.0f);
    const SliderTrack track = drawbar_track(bounds);
    EXPECT_FLOAT_EQ(track.value_at({30.0f, 126.0f}), 0.5f);
    EXPECT_FLOAT_EQ(track.value_at({30.0f, 0.0f}), 1.0f);
    EXPECT_FLOAT_EQ(track.value_at({30.0f, 500.0f}), 0.0f);
    // A height of 20 would give 20 - 28 = -8, which is held at 0.
    EXPECT_FLOAT_EQ(drawbar_geometry({0, 0, 40, 20}, 1.0f).track_length, 0.0f);
}

TEST(DrawbarLook, FillRunsFromTheHandleDownAtEveryScale) {
    using trellis_test::near_colour;
    const Color background = Color::rgb8(21, 23, 26);
    for (const float scale : {1.0f, 1.75f}) {
        FloatParam p = footage(0.25f);
        WidgetDriver d = drawbar_driver(p);
        // Takes widget coordinates and truncates to a pixel: y = 185 at scale 1.75 is 323.75, so
        // row 323.
        auto px = [&](toolkit::Renderer& r, float x, float y) {
            return r.pixel(static_cast<int>(x * scale), static_cast<int>(y * scale));
        };
        toolkit::Renderer& r = d.render(scale, background);
        // Handle centre at 6 + 0.75 x 200 = 156; fill from 154 down to 208.
        EXPECT_TRUE(near_colour(px(r, X, 185.0f), ACCENT)) << scale;
        EXPECT_TRUE(near_colour(px(r, X, 204.0f), ACCENT)) << scale;
        EXPECT_TRUE(near_colour(px(r, X, 100.0f), Color::rgb8(14, 15, 17))) << scale;  // slot
        // The handle: an ivory-ish face either side of the grip line.
        const Color face = px(r, X - 9.0f, 153.0f);
        EXPECT_GT(face.r, 0.85f) << scale;
        EXPECT_FALSE(near_colour(px(r, X - 14.0f, 156.0f), face)) << scale;  // 22 wide only

        p.set_normalized(1.0f);
        toolkit::Renderer& full = d.render(scale, background);
        // The handle has moved up to y = 6, so the spot that showed the bare slot now lies within
        // the fill.
        EXPECT_TRUE(near_colour(px(full, X, 100.0f), ACCENT)) << scale;
    }
}

// Whether any pixel of the caption row is close to the colour.
bool caption_row_has(toolkit::Renderer& r, Color c) {
    // These rows lie below the fill, which ends at 208, so an accent match can come only from the
    // text. Coordinates are not scaled, so the image must be rendered at scale 1.
    for (int y = 212; y < 228; ++y) {
        for (int x = 0; x < 40; ++x) {
            // The tolerance is wide because thin antialiased strokes seldom reach their full
            // colour.
            if (trellis_test::near_colour(r.pixel(x, y), c, 24.0f / 255.0f)) return true;
        }
    }
    return false;
}

TEST(DrawbarLook, CaptionGivesWayToTheValueWhileTouched) {
    const Color background = Color::rgb8(21, 23, 26);
    FloatParam p = footage(0.5f);
    WidgetDriver d = drawbar_driver(p);
    EXPECT_TRUE(caption_row_has(d.render(1.0f, background), TEXT_SECONDARY));
    d.move(X, 100.0f);  // hovered: the value text in TEXT
    EXPECT_TRUE(caption_row_has(d.render(1.0f, background), TEXT));
    d.press();  // dragging: the value text in the fill colour
    EXPECT_TRUE(caption_row_has(d.render(1.0f, background), ACCENT));
    d.release();
    // Leaving the slider matters as well as releasing, since a hovered drawbar still shows its
    // value.
    d.move(70.0f, 100.0f);
    toolkit::Renderer& idle = d.render(1.0f, background);
    EXPECT_TRUE(caption_row_has(idle, TEXT_SECONDARY));
    EXPECT_FALSE(caption_row_has(idle, ACCENT));
}

}  // namespace
}  // namespace trellis
