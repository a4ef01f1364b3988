/*
 * Checks the helpers that turn slider positions, resets and drags into parameter edits, and the
 * sink that is told of dropped gestures and notes. The helpers append Begin, Set and End edits to
 * a list, with Set carrying a normalized value, and leave out a Set that would not change the
 * parameter. In the longer drag test each edit is written back into the parameter by hand before
 * the next step. The drag tests share a recording cursor that counts hides and warps, installed
 * globally for the length of each test.
 */
#include "widgets/param_binding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "widgets/drop_sink.h"

namespace trellis {
namespace {

using framework::params::EnumVariant;
using framework::params::FloatRange;
using framework::params::IntRange;
using Kind = ParamEdit::Kind;

// Ten steps over 0 to 10 make one step 0.1 in normalized terms, and the default 5 is 0.5.
FloatParam stepped() {
    return FloatParam("Stepped", 5.0f, FloatRange::linear(0, 10)).with_step_size(1.0f);
}
// With a range of 0 to 1 the plain and normalized values are the same number.
FloatParam smooth() {
    return FloatParam("Smooth", 0.5f, FloatRange::linear(0, 1));
}

EnumParam division() {
    std::vector<EnumVariant> v;
    for (int i = 0; i < 13; ++i) v.push_back({std::to_string(i), std::to_string(i)});
    return EnumParam("Sync", 0, std::move(v));
}

TEST(ParamBinding, SetPublishesSnappedValueOnlyOnChange) {
    FloatParam p = stepped();
    struct Case {
        float current, position;
        std::vector<ParamEdit> expected;
    };
    const Case cases[] = {
        {5.0f, 0.43f, {ParamEdit::set(p, 0.4f)}},
        {5.0f, 0.52f, {}},  // stays within the current step
        {5.0f, 1.7f, {ParamEdit::set(p, 1.0f)}},
        {0.0f, -3.0f, {}},
    };
    for (const Case& c : cases) {
        p.set_value(c.current);
        EditList out;
        set_param_normalized(out, p, c.position);
        EXPECT_EQ(out, c.expected) << c.current << " -> " << c.position;
    }
}

TEST(ParamBinding, IntAndDivisionPublishOnlyNewIndices) {
    IntParam octave("Octave", 0, IntRange::linear(-2, 2));
    EditList out;
    // The middle of -2 to 2 is the current 0, so no edit follows; position 1 is the new value 2.
    set_int_param(out, octave, 0.5f);
    EXPECT_TRUE(out.empty());
    set_int_param(out, octave, 1.0f);
    EXPECT_EQ(out, (EditList{ParamEdit::set(octave, 1.0f)}));

    EnumParam sync = division();
    sync.set_index(3);
    out.clear();
    set_enum_param(out, sync, sync.preview_normalized(3));
    EXPECT_TRUE(out.empty());
    set_enum_param(out, sync, sync.preview_normalized(12));
    EXPECT_EQ(out, (EditList{ParamEdit::set(sync, sync.preview_normalized(12))}));
}

// Begin and End are sent even if the value is already the default; the Set between them appears
// only when there is something to change, as from 9 back to 5, normalized 0.5.
TEST(ParamBinding, ResetIsAlwaysOneGesture) {
    FloatParam p = stepped();
    EditList out;
    reset_param(out, p);
    EXPECT_EQ(out, (EditList{ParamEdit::begin(p), ParamEdit::end(p)}));
    p.set_value(9.0f);
    out.clear();
    reset_param(out, p);
    EXPECT_EQ(out, (EditList{ParamEdit::begin(p), ParamEdit::set(p, 0.5f), ParamEdit::end(p)}));

    EnumParam sync = division();
    sync.set_index(4);
    out.clear();
    reset_enum_param(out, sync);
    EXPECT_EQ(out,
              (EditList{ParamEdit::begin(sync), ParamEdit::set(sync, 0.0f), ParamEdit::end(sync)}));
}

class SliderDragTest : public ::testing::Test {
  protected:
    void SetUp() override {
        cursor.position = toolkit::GlobalPoint{500, 400};
        toolkit::set_cursor_services(&cursor);
    }
    // Clears the global pointer before the cursor it refers to is destroyed with the fixture.
    void TearDown() override { toolkit::set_cursor_services(nullptr); }
    toolkit::RecordingCursorServices cursor;
};

TEST_F(SliderDragTest, FineDragOverZeroLengthTrackKeepsTheValue) {
    FloatParam p = smooth();
    SliderDrag drag;
    EditList out;
    // A press with Shift held starts a fine drag: it sends Begin and hides the cursor, but the
    // value does not jump to the pressed position 0.9.
    slider_drag_begin(drag, out, p, true, true, 10, 10, 0.9f);
    // The pointer moves 50 px along a track of length 0, which has no scale to convert pixels into
    // a value, so no Set may come out.
    slider_drag_step(drag, out, p, SliderAxis::Vertical, true, true, 0.0f, 10, 60, 0.9f, -1.0f);
    EXPECT_EQ(out, (EditList{ParamEdit::begin(p)}));
    EXPECT_EQ(cursor.hidden_count(), 1);
    drag_state_drop(drag);
    EXPECT_EQ(cursor.hidden_count(), 0);
}

TEST_F(SliderDragTest, ShiftMidDragContinuesWithoutAJump) {
    FloatParam p = smooth();
    SliderDrag drag;
    EditList out;
    // Absolute press at 0.2, then Shift: a tenth of a 100 px track per 100 px.
    slider_drag_begin(drag, out, p, false, true, 20, 0, 0.2f);
    ASSERT_EQ(out.back(), ParamEdit::set(p, 0.2f));
    // Applies the edit by hand, so the next step starts from 0.2 and not from the default 0.5.
    p.set_normalized(0.2f);
    out.clear();
    slider_drag_step(drag, out, p, SliderAxis::Horizontal, true, true, 100, 20, 0, 0.2f);
    EXPECT_TRUE(out.empty());  // Shift alone moves nothing
    EXPECT_TRUE(drag.anchor.locked());
    // 100 px would be the whole track, and a tenth of that is 0.1, so 0.2 becomes 0.3 although the
    // pointer's own position reads 1.0.
    slider_drag_step(drag, out, p, SliderAxis::Horizontal, true, true, 100, 120, 0, 1.0f);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_NEAR(out[0].value, 0.3f, 1e-6f);
    p.set_normalized(out[0].value);
    out.clear();
    // Shift released with the pointer (warped back) at 0.2: the value stays put.
    slider_drag_step(drag, out, p, SliderAxis::Horizontal, false, true, 100, 20, 0, 0.2f);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(cursor.hidden_count(), 0);
    // The value stood at 0.3 with the pointer at 0.2 when Shift was let go, and that gap of 0.1 is
    // kept: moving to 0.3 gives 0.4.
    slider_drag_step(drag, out, p, SliderAxis::Horizontal, false, true, 100, 30, 0, 0.3f);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_NEAR(out[0].value, 0.4f, 1e-6f);
}

// A locked pointer is put back at its anchor after a movement, so two events at the same place
// each report the full -20. An unlocked one is measured from the previous event instead: 50 to 55
// gives 5, then 55 to 56 gives 1.
TEST_F(SliderDragTest, LockedDragWarpsOnlyOnMovementAndTouchStaysFree) {
    DragAnchor a = pointer_lock_begin(true, 50, 50);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(pointer_lock_delta(a, 50, 50), (toolkit::Vector{0, 0}));
    EXPECT_EQ(cursor.warps, 0);
    EXPECT_EQ(pointer_lock_delta(a, 50, 30), (toolkit::Vector{0, -20}));
    EXPECT_EQ(pointer_lock_delta(a, 50, 30),
              (toolkit::Vector{0, -20}));  // measured from the anchor
    EXPECT_EQ(cursor.warps, 2);
    EXPECT_EQ(cursor.last_warp->x, 500);
    pointer_lock_release(a);
    EXPECT_EQ(cursor.hidden_count(), 0);

    DragAnchor touch = pointer_lock_begin(false, 50, 50);
    EXPECT_FALSE(touch.locked());
    EXPECT_EQ(pointer_lock_delta(touch, 55, 50), (toolkit::Vector{5, 0}));
    EXPECT_EQ(pointer_lock_delta(touch, 56, 50), (toolkit::Vector{1, 0}));
    // Still the one hide from the locked drag above; the free one added none.
    EXPECT_EQ(cursor.hides, 1);

    cursor.position.reset();  // the location cannot be read: the drag runs free
    EXPECT_FALSE(pointer_lock_begin(true, 0, 0).locked());
}

struct RecordingSink final : DropSink {
    // Kept as pointers so that the test can check for the very same parameter, not an equal one.
    std::vector<framework::params::Param*> gestures;
    std::vector<std::uint8_t> notes;
    void gesture_dropped(framework::params::Param& p) override { gestures.push_back(&p); }
    void note_dropped(std::uint8_t n) override { notes.push_back(n); }
};

TEST(DropSink, ReportsReachTheInstalledSinkOnly) {
    FloatParam p = smooth();
    report_dropped_gesture(p);  // no sink: ignored
    RecordingSink sink;
    {
        // The sink is in place until this scope object is destroyed at the end of the block, so
        // the note 61 reported afterwards must not arrive.
        DropSinkScope scope(&sink);
        report_dropped_gesture(p);
        report_dropped_note(60);
    }
    report_dropped_note(61);
    EXPECT_EQ(sink.gestures, (std::vector<framework::params::Param*>{&p}));
    EXPECT_EQ(sink.notes, (std::vector<std::uint8_t>{60}));
}

}  // namespace
}  // namespace trellis
