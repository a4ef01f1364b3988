/*
 * Checks the tracker that turns raw pointer events into press, drag, hover and release events for
 * a set of draggable handles. Scripted steps go through handle_drag with a clock and cursor
 * services owned by the fixture, and the results are compared as short text. Drag state lives in a
 * HandleDrag carried from one run to the next, so a test can stop mid-drag, look at the cursor and
 * go on. Parameter gestures are opened and closed by separate calls, and those still open when the
 * tracker is destroyed go to the drop sink.
 */
#include "widgets/handle_drag.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "params/float_param.h"
#include "shell/cursor_services.h"
#include "widgets/drop_sink.h"

namespace trellis {
namespace {

using framework::params::FloatRange;
using toolkit::Point;
namespace mouse = toolkit::mouse;
using Mods = toolkit::keyboard::Modifiers;
using Interaction = mouse::Interaction;

// The display under test: a 100 x 60 box at the origin.
const toolkit::Rectangle BOUNDS{0, 0, 100, 60};

// The event and the pointer are held apart, because a button or modifier event can arrive while
// the pointer's position is unknown. The delay is added to the clock before the event is handled.
struct Step {
    toolkit::Event event;
    std::optional<Point> pointer;  // what the toolkit knows of the pointer
    int later_ms = 0;
};

Step move(float x, float y) {
    return {mouse::CursorMoved{{x, y}}, Point{x, y}};
}
Step press(float x, float y, int later_ms = 0) {
    return {mouse::ButtonPressed{mouse::Button::Left}, Point{x, y}, later_ms};
}
Step release(float x, float y) {
    return {mouse::ButtonReleased{mouse::Button::Left}, Point{x, y}};
}
// A modifier change carries no pointer position, so it must neither end a drag nor give an event.
// Its effect shows at later moves.
Step mods(std::uint8_t bits) {
    return {toolkit::keyboard::ModifiersChanged{Mods(bits)}, std::nullopt};
}

std::string event_text(const HandleEvent& e) {
    char buf[48];
    switch (e.kind) {
        case HandleEvent::Kind::None:
            return "";
        case HandleEvent::Kind::Pressed:
            std::snprintf(buf, sizeof buf, "P%zu", e.handle);
            return buf;
        case HandleEvent::Kind::DoubleClicked:
            std::snprintf(buf, sizeof buf, "DC%zu", e.handle);
            return buf;
        // %g drops trailing zeros and keeps six significant digits, so 30.0 reads as 30 and tiny
        // float rounding does not reach the compared text.
        case HandleEvent::Kind::Dragged:
            std::snprintf(buf, sizeof buf, "D%zu@%g,%g", e.handle, static_cast<double>(e.point.x),
                          static_cast<double>(e.point.y));
            return buf;
        case HandleEvent::Kind::Released:
            std::snprintf(buf, sizeof buf, "R%zu", e.handle);
            return buf;
        case HandleEvent::Kind::HoverChanged:
            return "H";
    }
    return "?";
}

// Supplies a fake cursor and a clock that moves only when a step asks for it, so double-click
// timing does not depend on how fast the test runs.
class HandleDragTest : public ::testing::Test {
  protected:
    void SetUp() override {
        cursor.position = toolkit::GlobalPoint{500, 400};
        toolkit::set_cursor_services(&cursor);
    }
    // Locals of a test body are destroyed before this runs, so a tracker that goes away mid-drag
    // can still reach the cursor services. Unregistering here keeps the global pointer from
    // outliving the fixture.
    void TearDown() override { toolkit::set_cursor_services(nullptr); }

    // Runs the steps and writes the handle events as "P0 D0@x,y R0".
    std::string run(HandleDrag& s, const std::vector<Point>& handles,
                    const std::vector<Step>& steps) {
        std::string out;
        for (const Step& step : steps) {
            // The clock is not reset between runs, so a delay counts from the previous step even
            // when that step belonged to an earlier call.
            now += std::chrono::milliseconds(step.later_ms);
            const mouse::Cursor pointer = step.pointer ? mouse::Cursor::available(*step.pointer)
                                                       : mouse::Cursor::unavailable();
            const std::string t =
                event_text(handle_drag(s, step.event, pointer, BOUNDS, handles, now));
            // Steps without an event leave no trace, not even a space, so an expected string lists
            // just what was reported.
            if (t.empty()) continue;
            if (!out.empty()) out += ' ';
            out += t;
        }
        return out;
    }

    toolkit::RecordingCursorServices cursor;
    std::chrono::steady_clock::time_point now{std::chrono::seconds(100)};
};

TEST(HandleReach, NearestHandleWithinTenPixels) {
    struct Row {
        const char* name;
        std::vector<Point> handles;
        Point at;
        std::optional<std::size_t> expected;
    };
    // The reach includes its edge: offsets of 6 and 8 give exactly 10. At x 42 both handles are 2
    // px away and the first wins, while at 42.5 the distances are 2.5 and 1.5 and the second does.
    const Row rows[] = {
        {"no handles", {}, {0, 0}, std::nullopt},
        {"exactly 10 px is within reach", {{50, 30}}, {60, 30}, 0},
        {"diagonal 6-8-10 is within reach", {{50, 30}}, {56, 38}, 0},
        {"10.01 px is out of reach", {{50, 30}}, {60.01f, 30}, std::nullopt},
        {"equidistant keeps the first", {{40, 30}, {44, 30}}, {42, 30}, 0},
        {"1 px nearer the second picks it", {{40, 30}, {44, 30}}, {42.5f, 30}, 1},
        {"a far first handle does not block a near later one", {{0, 0}, {30, 30}}, {31, 31}, 1},
        {"nearest of three", {{10, 10}, {20, 10}, {14, 10}}, {15, 10}, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(nearest_handle(row.handles, row.at), row.expected);
    }
}

TEST_F(HandleDragTest, EventSequencesGiveHandleEvents) {
    struct Row {
        const char* name;
        std::vector<Point> handles;
        std::vector<Step> steps;
        const char* expected;
    };
    const std::vector<Point> two{{20, 20}, {60, 20}};
    // In the Shift row the press is at x 20. The move to 30 adds a tenth of 10, giving 21, and the
    // move to 40 adds a tenth of 20, again counted from the press point, giving 23. The first move
    // after Shift is let go sets a new reference and repeats 23, then 10 px more in each direction
    // give 33,30. Pressing Shift mid-drag takes a new reference in the same way, which is why
    // 30,20 appears twice there.
    const Row rows[] = {
        {"hover, press, drag and release",
         two,
         {move(22, 20), press(22, 20), move(30, 25), release(30, 25)},
         "H P0 D0@30,25 R0"},
        {"a press away from every handle and a bare release do nothing",
         two,
         {press(40, 50), move(45, 50), release(45, 50)},
         ""},
        {"only the left button drags",
         two,
         {{mouse::ButtonPressed{mouse::Button::Right}, Point{20, 20}},
          {mouse::WheelScrolled{{mouse::ScrollDelta::Unit::Lines, 0, 1}}, Point{20, 20}},
          move(24, 20)},
         "H"},
        {"a press while the pointer is unknown does nothing",
         two,
         {{mouse::ButtonPressed{mouse::Button::Left}, std::nullopt}},
         ""},
        {"within reach outside the bounds: drags but never hovers",
         {{5, 30}},
         {move(-4, 30), press(-4, 30), move(-50, 80), release(-50, 80)},
         "P0 D0@-50,80 R0"},
        {"a drag leaving the display keeps dragging; release anywhere ends it",
         two,
         {press(60, 20),
          move(200, -40),
          {mouse::ButtonReleased{mouse::Button::Left}, std::nullopt}},
         "P1 D1@200,-40 R1"},
        {"quick presses: drag, double click, then a triple click drags again",
         two,
         {press(20, 20), release(20, 20), press(20, 20, 100), release(20, 20), press(20, 20, 100),
          release(20, 20)},
         "P0 R0 DC0 P0 R0"},
        {"a slow second press is a second drag",
         two,
         {press(20, 20), release(20, 20), press(20, 20, 400), release(20, 20)},
         "P0 R0 P0 R0"},
        {"hover from one reach straight into another: one change; within one: none",
         {{20, 20}, {35, 20}},
         {move(20, 20), move(22, 20), move(34, 20), move(36, 20), move(80, 50)},
         "H H H"},
        {"leaving the window ends the hover",
         two,
         {move(20, 20), {mouse::CursorLeft{}, std::nullopt}},
         "H H"},
        {"Shift: a tenth of the movement, and no jump when it is let go",
         two,
         {mods(Mods::SHIFT), press(20, 20), move(30, 20), move(40, 20), mods(0), move(50, 20),
          move(60, 30), release(60, 30)},
         "P0 D0@21,20 D0@23,20 D0@23,20 D0@33,30 R0"},
        {"Shift pressed mid-drag applies from the next move",
         two,
         {press(20, 20), move(30, 20), mods(Mods::SHIFT), move(40, 20), move(50, 10),
          release(50, 10)},
         "P0 D0@30,20 D0@30,20 D0@31,19 R0"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new tracker for each row keeps the last press of one row from counting towards a
        // double click in the next, since the clock may not have moved in between.
        HandleDrag s;
        EXPECT_EQ(run(s, row.handles, row.steps), row.expected);
        EXPECT_FALSE(s.dragging);
        // The last row lets the button go with Shift still held, so the release itself has to
        // bring the pointer back.
        EXPECT_EQ(cursor.hidden_count(), 0);
    }
}

// The handle list is passed anew with every event and may shrink during a drag. Index 1 no longer
// exists in a list of one, so the move is reported as a release of handle 1 and not as a drag.
TEST_F(HandleDragTest, ADragWhoseHandleWentAwayEnds) {
    HandleDrag s;
    EXPECT_EQ(run(s, {{20, 20}, {60, 20}}, {press(60, 20)}), "P1");
    EXPECT_EQ(run(s, {{20, 20}}, {move(70, 20)}), "R1");
    EXPECT_FALSE(s.dragging);
}

// One tracker goes through hover, plain drag, fine drag and release. The state carries over from
// each run call to the next, so the order of the calls matters.
TEST_F(HandleDragTest, CursorShapeAndHiddenPointer) {
    const std::vector<Point> one{{20, 20}};
    HandleDrag s;
    EXPECT_EQ(handle_drag_interaction(s), Interaction::None);
    run(s, one, {move(25, 20)});
    EXPECT_EQ(handle_drag_interaction(s), Interaction::Grabbing);
    run(s, one, {press(25, 20), move(90, 50)});
    EXPECT_EQ(handle_drag_interaction(s), Interaction::Grabbing);
    EXPECT_EQ(cursor.hidden_count(), 0);
    // A fine drag holds the pointer hidden until Shift is let go.
    run(s, one, {mods(Mods::SHIFT), move(95, 50)});
    EXPECT_EQ(handle_drag_interaction(s), Interaction::Hidden);
    // The count is of holds still in force, as it falls back to zero once Shift is let go.
    EXPECT_EQ(cursor.hidden_count(), 1);
    run(s, one, {mods(0), move(95, 50)});
    EXPECT_EQ(cursor.hidden_count(), 0);
    // The closing move goes well beyond 10 px from the handle, so no hover is left to keep the
    // grabbing shape.
    run(s, one, {release(95, 50), move(60, 50)});
    EXPECT_EQ(handle_drag_interaction(s), Interaction::None);
}

struct RecordingSink final : DropSink {
    // These pointers are not owned; the test compares them with the addresses of its own
    // parameters.
    std::vector<framework::params::Param*> gestures;
    void gesture_dropped(framework::params::Param& p) override { gestures.push_back(&p); }
    void note_dropped(std::uint8_t) override {}
};

TEST_F(HandleDragTest, GesturesOpenUntilEndOrDrop) {
    FloatParam a("A", 0.5f, FloatRange::linear(0, 1));
    FloatParam b("B", 0.5f, FloatRange::linear(0, 1));
    RecordingSink sink;
    // Declared after the sink, so the scope ends first and the sink is still alive for everything
    // dropped within it.
    DropSinkScope scope(&sink);
    {
        HandleDrag s;
        EditList out;
        // The null entry is skipped: two begins and two ends make the four edits counted below.
        handle_gesture_begin(s, out, {&a, nullptr, &b});
        EXPECT_TRUE(handle_gesture_is(s, {&a, &b}));
        EXPECT_FALSE(handle_gesture_is(s, {&a}));
        // The comparison covers the whole list in order, so neither a part of it nor the same
        // parameters swapped round will match.
        EXPECT_FALSE(handle_gesture_is(s, {&b, &a}));
        handle_gesture_end(s, out);
        handle_gesture_end(s, out);  // nothing left to end
        ASSERT_EQ(out.size(), 4u);
        EXPECT_EQ(out[0], ParamEdit::begin(a));
        EXPECT_EQ(out[1], ParamEdit::begin(b));
        EXPECT_EQ(out[2], ParamEdit::end(a));
        EXPECT_EQ(out[3], ParamEdit::end(b));
        // A press that finds a gesture still open (its release never came) closes it.
        out.clear();
        // The second begin must put the end of a before the begin of b, or the gesture on a would
        // stay open for good.
        handle_gesture_begin(s, out, {&a});
        handle_gesture_begin(s, out, {&b});
        handle_gesture_end(s, out);
        EXPECT_EQ(out, (EditList{ParamEdit::begin(a), ParamEdit::end(a), ParamEdit::begin(b),
                                 ParamEdit::end(b)}));
    }
    // The tracker is gone by now, but its gestures were ended by calls, so the sink has nothing to
    // hear about.
    EXPECT_TRUE(sink.gestures.empty());
    {
        // Dropped mid fine drag: both gestures reported, the cursor shown.
        HandleDrag s;
        // Shift is already down at the press, so the pointer is hidden from the start of the drag,
        // before any move.
        run(s, {{20, 20}}, {mods(Mods::SHIFT), press(20, 20)});
        EditList out;
        handle_gesture_begin(s, out, {&a, &b});
        ASSERT_EQ(cursor.hidden_count(), 1);
    }
    EXPECT_EQ(cursor.hidden_count(), 0);
    ASSERT_EQ(sink.gestures.size(), 2u);
    EXPECT_EQ(sink.gestures[0], &a);
    EXPECT_EQ(sink.gestures[1], &b);
}

}  // namespace
}  // namespace trellis
