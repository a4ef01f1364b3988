/*
 * Checks that gestures and notes still open when a widget's state is dropped or the window closes
 * are ended once each. The fixture's call list and note queue outlive the editor, so the tests
 * destroy the window first and then read what it sent on the way out.
 */
#include "editor/editor_build.h"
#if RAVELINO_EDITOR

#include <gtest/gtest.h>

#include <vector>

#include "editor/shell_update.h"
#include "editor_fixture.h"

namespace ravelino {
namespace {

using editor_test::Call;
using editor_test::Fixture;

// Empties the queue as it reads, so a second call returns just what was queued in between.
std::vector<tessel::NoteEvent> drained(NoteQueue& q) {
    std::vector<tessel::NoteEvent> out;
    q.drain([&](const tessel::NoteEvent& e) { out.push_back(e); });
    return out;
}

// The first four calls are begin and set for the drawbar, begin for the speed, and the end for the
// dropped drawbar. Closing the window then adds a single end, for the speed.
TEST(EditorDrops, DroppedDragAndClosedWindowEndEveryGesture) {
    Fixture f;
    auto gui = f.open();
    auto& drawbar = f.params->sliders[0];
    auto& speed = f.params->vib_rate;
    gui->update(param_message(ParamEdit::begin(drawbar)));
    gui->update(param_message(ParamEdit::set(drawbar, 0.25f)));
    gui->update(param_message(ParamEdit::begin(speed)));
    // The drawbar's state goes mid-drag (a model change rebuilt the panel).
    trellis::report_dropped_gesture(drawbar);
    trellis::report_dropped_gesture(drawbar);  // a second report finds nothing open
    ASSERT_EQ(f.context.calls.size(), 4u);
    EXPECT_EQ(f.context.calls[3].kind, Call::Kind::End);
    EXPECT_EQ(f.context.calls[3].param, &drawbar);
    gui.reset();  // the window closes with the speed gesture open
    ASSERT_EQ(f.context.calls.size(), 5u);
    EXPECT_EQ(f.context.calls[4].kind, Call::Kind::End);
    EXPECT_EQ(f.context.calls[4].param, &speed);
    trellis::report_dropped_gesture(speed);  // no editor any more: ignored
    EXPECT_EQ(f.context.calls.size(), 5u);
}

TEST(EditorDrops, ClosedWindowAndDroppedKeyboardReleaseHeldNotes) {
    Fixture f;
    auto gui = f.open();
    gui->update(key_on_message(60));
    gui->update(key_on_message(64));
    gui->update(key_off_message(60));
    trellis::report_dropped_note(64);
    trellis::report_dropped_note(67);  // never sounded
    gui->update(key_on_message(72));
    gui.reset();
    const auto events = drained(*f.note_queue);
    std::vector<std::pair<bool, int>> seen;
    for (const auto& e : events) seen.emplace_back(e.is_off(), e.note());
    // Note 60 was released by its key and 64 by the drop report, so closing adds an off for 72
    // alone. Note 67 leaves no event because it was never on.
    EXPECT_EQ(seen,
              (std::vector<std::pair<bool, int>>{
                  {false, 60}, {false, 64}, {true, 60}, {true, 64}, {false, 72}, {true, 72}}));
}

}  // namespace
}  // namespace ravelino

#endif  // RAVELINO_EDITOR
