/*
 * Sends messages to an editor's update and checks what comes out: notes in the queue, calls to the
 * host, clipboard text, toasts and stored window state. The fixture's context records parameter
 * gestures, and a fixture made with true also applies the values, as a responsive host would. Time
 * is the fixture's own clock, moved by hand, so deadlines are tested without waiting. Work that
 * depends on time or on outside changes happens on a Tick, so tests send one before they look at
 * it.
 */
#include "editor/editor_build.h"
#if RAVELINO_EDITOR

#include <gtest/gtest.h>

#include <vector>

#include "editor/shell_update.h"
#include "editor_fixture.h"
#include "presets/preset_text_writer.h"

namespace ravelino {
namespace {

using editor_test::Call;
using editor_test::Fixture;

// Empties the queue as it reads, so a second call returns just the notes sent since the first.
std::vector<tessel::NoteEvent> drain(NoteQueue& q) {
    std::vector<tessel::NoteEvent> out;
    EXPECT_TRUE(q.drain([&](tessel::NoteEvent e) { out.push_back(e); }));
    return out;
}

ShellMessage tick() {
    return event_message(Tick{});
}

TEST(ShellUpdate, OnScreenKeysReachTheNoteQueueInOrder) {
    Fixture f;
    auto gui = f.open();
    gui->update(key_on_message(60));
    gui->update(key_on_message(64));
    gui->update(key_off_message(60));
    const auto notes = drain(*f.note_queue);
    ASSERT_EQ(notes.size(), 3u);
    // On-screen keys carry no velocity of their own: the update gives each note 0.7, and the
    // release 0.
    EXPECT_EQ(notes[0], tessel::NoteEvent::note_on(60, 0.7f));
    EXPECT_EQ(notes[1], tessel::NoteEvent::note_on(64, 0.7f));
    EXPECT_TRUE(notes[2].is_off());
    EXPECT_EQ(notes[2].note(), 60);
    EXPECT_EQ(notes[2].velocity(), 0.0f);
}

TEST(ShellUpdate, TickCopiesHeldKeysAndTheModel) {
    Fixture f;
    auto gui = f.open();
    // The two ends of the range and a note between them; the loop below compares all 128, so a
    // shifted or extra key fails as well.
    f.note_queue->held_keys.set(0);
    f.note_queue->held_keys.set(64);
    f.note_queue->held_keys.set(127);
    gui->update(tick());
    for (unsigned n = 0; n < 128; ++n) {
        EXPECT_EQ(gui->held_keys[n], n == 0 || n == 64 || n == 127) << n;
    }
    EXPECT_TRUE(gui->continental);
    f.note_queue->held_keys.clear(64);
    // The continental flag follows the model parameter at the next Tick, not at the write.
    f.params->model.set_index(static_cast<std::int32_t>(OrganModel::Compact));
    gui->update(tick());
    EXPECT_FALSE(gui->held_keys[64]);
    EXPECT_FALSE(gui->continental);
}

TEST(ShellUpdate, TickMarksThePresetModifiedWhenAValueMoves) {
    Fixture f;
    auto gui = f.open();
    gui->update(tick());
    EXPECT_FALSE(gui->preset_modified);  // Init as built
    // Jumps to the far end of the range, a move of at least 0.5, so that rounding can't hide the
    // change.
    f.params->click.set_normalized(f.params->click.normalized() > 0.5f ? 0.0f : 1.0f);
    gui->update(tick());
    EXPECT_TRUE(gui->preset_modified);
}

TEST(ShellUpdate, ToastLeavesAtTheFirstTickAtOrAfterItsDeadline) {
    Fixture f;
    auto gui = f.open();
    gui->update(ShellMessage(CopyPreset{}));
    ASSERT_TRUE(gui->toast);
    EXPECT_EQ(gui->toast->text, "Copied");
    // The toast lasts 1500 ms: at 1499 it must still be there, and one more millisecond reaches
    // the deadline exactly, which already removes it.
    f.now += std::chrono::milliseconds(1499);
    gui->update(tick());
    EXPECT_TRUE(gui->toast);
    f.now += std::chrono::milliseconds(1);
    gui->update(tick());
    EXPECT_FALSE(gui->toast);
}

TEST(ShellUpdate, APendingPresetIsClearedByItsParameterOrAfterThirtyTicks) {
    // A host that never applies the preset parameter: cleared on the 31st Tick.
    {
        Fixture f;
        auto gui = f.open();
        gui->update(event_message(tessel::PresetBrowserMessage::select(tessel::FactoryPreset(5))));
        ASSERT_EQ(gui->pending_preset, 5);
        ASSERT_FALSE(f.context.calls.empty());
        // A single write is recorded as Begin, Set, End. With the preset parameter written last,
        // the entry two from the end is its Set.
        EXPECT_EQ(f.context.calls[f.context.calls.size() - 2].param, &f.params->preset);
        // The browser shows the pending choice although the host hasn't changed the parameter yet.
        EXPECT_EQ(gui->browser_preset(), 5);
        // The wait is counted in Ticks, not in time: the clock stands still here, 30 Ticks keep
        // the choice and the next one drops it.
        for (int t = 1; t <= 30; ++t) {
            gui->update(tick());
            EXPECT_EQ(gui->pending_preset, 5) << t;
        }
        gui->update(tick());
        EXPECT_EQ(gui->pending_preset, tessel::no_preset);
    }
    // A host that applies it: the first Tick finds the parameter showing it.
    {
        Fixture f(HostKind::Clap, true);
        auto gui = f.open();
        gui->update(event_message(tessel::PresetBrowserMessage::select(tessel::FactoryPreset(5))));
        EXPECT_EQ(gui->current_preset(), 5);
        gui->update(tick());
        EXPECT_EQ(gui->pending_preset, tessel::no_preset);
        // The host applied every value of the sound, so the comparison with the preset finds no
        // difference.
        EXPECT_FALSE(gui->preset_modified);
    }
}

// A host needs Begin and End around each Set to record an edit as one gesture. A drag sends the
// three as separate messages, while a single write must produce all three from one message.
TEST(ShellUpdate, EditsAndSingleWritesAreCompleteGestures) {
    Fixture f;
    auto gui = f.open();
    framework::params::Param& click = f.params->click;
    gui->update(param_message(ParamEdit::begin(click)));
    gui->update(param_message(ParamEdit::set(click, 0.25f)));
    gui->update(param_message(ParamEdit::end(click)));
    gui->update(param_message(ParamEdit::set_once(click, 0.5f)));
    gui->update(ShellMessage(SetModel{OrganModel::Compact}));
    // Written straight to the parameter, so it doesn't appear among the recorded calls.
    f.params->mod.slots[1]->dst.set_index(0);
    gui->update(modulation_message(ClearSlot{1}));  // already Off: still one write
    gui->update(modulation_message(ClearSlot{7}));  // no such slot
    using K = Call::Kind;
    const framework::params::Param* dst = &f.params->mod.slots[1]->dst;
    // Begin and End are recorded with value 0. Set carries the normalized value, so the Compact
    // model appears as 1.0 rather than as an index.
    const std::vector<std::tuple<K, const framework::params::Param*, float>> expected = {
        {K::Begin, &click, 0},
        {K::Set, &click, 0.25f},
        {K::End, &click, 0},
        {K::Begin, &click, 0},
        {K::Set, &click, 0.5f},
        {K::End, &click, 0},
        {K::Begin, &f.params->model, 0},
        {K::Set, &f.params->model, 1.0f},
        {K::End, &f.params->model, 0},
        {K::Begin, dst, 0},
        {K::Set, dst, 0.0f},
        {K::End, dst, 0},
    };
    // Checked before indexing. It also catches any call made for slot 7, which would add to the
    // twelve expected.
    ASSERT_EQ(f.context.calls.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(f.context.calls[i].kind, std::get<0>(expected[i])) << i;
        EXPECT_EQ(f.context.calls[i].param, std::get<1>(expected[i])) << i;
        EXPECT_EQ(f.context.calls[i].value, std::get<2>(expected[i])) << i;
    }
}

TEST(ShellUpdate, CopyPutsTheSoundOnTheClipboardAndPasteLoadsItBack) {
    Fixture f(HostKind::Clap, true);
    auto gui = f.open();
    f.params->click.set_normalized(0.0f);
    gui->update(ShellMessage(CopyPreset{}));
    // Searching backwards from position 0 can match only at the start, so this tests that the text
    // begins with the header.
    EXPECT_EQ(f.clipboard.text.rfind(tessel::preset_text_header, 0), 0u);
    EXPECT_FALSE(gui->status);

    // Moves the click away from the copied 0.0, so only a working paste can bring it back.
    f.params->click.set_normalized(1.0f);
    f.params->preset.set_index(3);
    // Drops earlier calls so that the loop below sees the paste's alone.
    f.context.calls.clear();
    gui->update(ShellMessage(PastePreset{}));
    ASSERT_TRUE(gui->toast);
    EXPECT_EQ(gui->toast->text, "Pasted");
    EXPECT_FALSE(gui->toast->error);
    EXPECT_EQ(f.params->click.normalized(), 0.0f);
    EXPECT_EQ(f.params->preset.index(), 3);  // a paste never writes the preset parameter
    // Comparing the index would miss a write of the same value 3; looking through the calls
    // doesn't.
    for (const Call& c : f.context.calls) EXPECT_NE(c.param, &f.params->preset);
}

TEST(ShellUpdate, ClipboardAndTextFailuresBecomeAToastAndAStatusLine) {
    Fixture f;
    auto gui = f.open();
    f.clipboard.text = "just some words";
    gui->update(ShellMessage(PastePreset{}));
    // The text is rejected before any value goes to the host, so a failed paste leaves the sound
    // as it was.
    EXPECT_TRUE(f.context.calls.empty());
    ASSERT_TRUE(gui->toast && gui->status);
    EXPECT_EQ(gui->toast->text, "Paste failed");
    EXPECT_TRUE(gui->toast->error);
    EXPECT_EQ(gui->status->text, "Paste failed: the clipboard doesn't hold a Ravelino sound");
    EXPECT_TRUE(gui->status->error);
    // The explanation stays for 4 seconds, longer than the toast's 1.5, to leave time to read it.
    EXPECT_EQ(gui->status->deadline, f.now + std::chrono::seconds(4));

    f.clipboard.failure = tessel::ClipboardError{tessel::ClipboardStage::Open,
                                                 tessel::ClipboardFailure::ClipboardOccupied, ""};
    // The new failure replaces both the toast and the status line left by the paste.
    gui->update(ShellMessage(CopyPreset{}));
    EXPECT_EQ(gui->toast->text, "Copy failed");
    EXPECT_EQ(gui->toast->deadline, f.now + std::chrono::milliseconds(1500));
    EXPECT_EQ(gui->status->text,
              "Copy failed: clipboard open failed: The native clipboard is not accessible due to "
              "being held by another party.");

    // A later success keeps the status line.
    f.clipboard.failure.reset();
    gui->update(ShellMessage(CopyPreset{}));
    EXPECT_EQ(gui->toast->text, "Copied");
    EXPECT_TRUE(gui->status);
}

TEST(ShellUpdate, ComputerKeysPlayOnlyWithAKeyboardAndReleaseAllOnFocusLoss) {
    const auto press = [](char32_t c) {
        return event_message(ComputerKeyEvent{ComputerKeyEvent::Kind::Press, c});
    };
    const ShellMessage release_all =
        event_message(ComputerKeyEvent{ComputerKeyEvent::Kind::ReleaseAll, 0});
    {
        Fixture f(HostKind::Vst3);
        auto gui = f.open();
        // Without a computer keyboard the event is dropped in the update, even if one gets that
        // far.
        gui->update(press(U'a'));
        EXPECT_TRUE(drain(*f.note_queue).empty());
    }
    Fixture f(HostKind::Standalone);
    auto gui = f.open();
    gui->update(release_all);
    EXPECT_TRUE(drain(*f.note_queue).empty());  // nothing held, nothing sent
    gui->update(press(U'a'));                   // C5 at octave 4: 4 x 12 + 0 + 12
    gui->update(press(U'x'));                   // octave up, no note
    gui->update(press(U'w'));                   // 5 x 12 + 1 + 12
    gui->update(release_all);
    const auto notes = drain(*f.note_queue);
    ASSERT_EQ(notes.size(), 4u);
    EXPECT_EQ(notes[0], tessel::NoteEvent::note_on(60, 0.7f));
    EXPECT_EQ(notes[1], tessel::NoteEvent::note_on(73, 0.7f));
    // Each key is released at the note it started. The octave is now 5, and working the note out
    // again for the A key would give 72, leaving 60 sounding.
    EXPECT_EQ(notes[2], tessel::NoteEvent::note_off(60));
    EXPECT_EQ(notes[3], tessel::NoteEvent::note_off(73));
}

TEST(ShellUpdate, WindowResizedStoresTheWindowSizeAndHostScale) {
    Fixture f;
    // Built by hand because the test supplies its own window callback; the message carries no
    // size, so the update has to ask the window.
    EditorContext c;
    c.gui = &f.context;
    c.state = f.state;
    c.window = [] { return std::optional<WindowGeometry>(WindowGeometry{{1350, 870}, 1.5f}); };
    RavelinoGui gui(f.handles(), std::move(c));
    gui.update(event_message(WindowResized{}));
    EXPECT_EQ(f.state->scale_factor(), 1.5f);
    // The size is stored as the window reports it. Dividing by the scale of 1.5 would give 900 x
    // 580 instead.
    EXPECT_EQ(f.state->logical_size(), (framework::LogicalSize{1350.0, 870.0}));
}

TEST(ShellUpdate, OpeningTheBrowserAsksToFocusItsSearchField) {
    Fixture f;
    auto gui = f.open();
    auto task = gui->update(event_message(tessel::PresetBrowserMessage::toggle(0)));
    EXPECT_TRUE(gui->browser.open);
    // The search field's focus, and the list's scroll to the current row.
    EXPECT_EQ(task.operations().size(), 2u);
    // Opening only shows the list; no parameter is written until a sound is chosen.
    EXPECT_TRUE(f.context.calls.empty());
}

}  // namespace
}  // namespace ravelino

#endif  // RAVELINO_EDITOR
