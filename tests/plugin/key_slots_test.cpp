/*
 * Checks how MIDI notes become organ keys and how notes from the editor reach the audio thread. A
 * note is mapped to a manual and row, KeySlots remembers which key each note holds, and
 * HeldKeyMask mirrors the held notes. RecordingKeys stands in for the engine and logs the key
 * moves that result, so the tests compare whole sequences of moves. The last test holds the
 * NoteQueue's lock to see that a drain gives up and loses nothing.
 */
#include "plugin/key_slots.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace ravelino {
namespace {

struct RecordingKeys {
    std::vector<std::string> log;
    static std::string name(const KeySlot& k) {
        // The letter is the manual: C for Continental, T or B for the Compact's treble or bass.
        // Note 60 on the Continental logs as C24.
        std::string s(1, k.state == KeySlot::Compact ? (k.bass ? 'B' : 'T') : 'C');
        s += std::to_string(k.row);
        return s;
    }
    void press_key(const KeySlot& k, float) { log.push_back("down " + name(k)); }
    void release_key(const KeySlot& k) { log.push_back("up " + name(k)); }
};

using Log = std::vector<std::string>;

TEST(KeyForNote, MapsNotesToManualRows) {
    struct Case {
        int note;
        bool compact;
        int octave;
        std::optional<KeySlot> key;
    };
    // The Continental takes notes 36 to 96 as rows 0 to 60. The Compact splits at 48: 47 is bass
    // row 11 and 48 is treble row 0. The octave is added first, so note 12 at +2 becomes 36.
    const Case cases[] = {
        {36, false, 0, KeySlot{KeySlot::Continental, false, 0}},
        {96, false, 0, KeySlot{KeySlot::Continental, false, 60}},
        {35, false, 0, std::nullopt},
        {97, false, 0, std::nullopt},
        {12, false, 2, KeySlot{KeySlot::Continental, false, 0}},
        {72, false, 2, KeySlot{KeySlot::Continental, false, 60}},
        {72, false, 9, KeySlot{KeySlot::Continental, false, 60}},  // octave clamps to +2
        {47, true, 0, KeySlot{KeySlot::Compact, true, 11}},
        {48, true, 0, KeySlot{KeySlot::Compact, false, 0}},
        {96, true, 0, KeySlot{KeySlot::Compact, false, 48}},
        {97, true, 0, std::nullopt},
        {35, true, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(key_for_note(c.note, c.compact, c.octave), c.key) << c.note << " " << c.octave;
    }
}

TEST(KeySlots, NotesSharingAKeyKeepItDownUntilTheLastLetsGo) {
    KeySlots slots;
    HeldKeyMask held;
    RecordingKeys keys;
    // Both notes land on one key: 60 - 36 = 24, and 48 + 12 - 36 = 24. The second press logs
    // nothing because the key is already down.
    slots.press_note(keys, held, 60, 0.8f, false, 0);  // row 24
    slots.press_note(keys, held, 48, 0.8f, false, 1);  // octave moved: row 24 too
    EXPECT_EQ(keys.log, Log{"down C24"});
    slots.release_note(keys, held, 60);
    EXPECT_EQ(keys.log, Log{"down C24"});
    EXPECT_TRUE(held.test(48));
    EXPECT_FALSE(held.test(60));
    slots.release_note(keys, held, 48);
    EXPECT_EQ(keys.log, (Log{"down C24", "up C24"}));
}

TEST(KeySlots, SecondNoteOnRetriggers) {
    KeySlots slots;
    HeldKeyMask held;
    RecordingKeys keys;
    slots.press_note(keys, held, 60, 0.8f, false, 0);
    slots.press_note(keys, held, 60, 0.7f, false, 0);
    EXPECT_EQ(keys.log, (Log{"down C24", "up C24", "down C24"}));
    EXPECT_TRUE(held.test(60));
}

TEST(KeySlots, UnmappedNoteChangesNothingAndFreeReleaseClearsItsBit) {
    KeySlots slots;
    HeldKeyMask held;
    RecordingKeys keys;
    slots.press_note(keys, held, 20, 0.8f, false, 0);
    EXPECT_TRUE(keys.log.empty());
    EXPECT_FALSE(held.test(20));
    held.set(70);  // a stale bit
    slots.release_note(keys, held, 70);
    EXPECT_TRUE(keys.log.empty());
    EXPECT_FALSE(held.test(70));
}

TEST(KeySlots, FreeAllClearsOnlyTheBitsOfHeldNotes) {
    KeySlots slots;
    HeldKeyMask held;
    RecordingKeys keys;
    slots.press_note(keys, held, 60, 0.8f, false, 0);
    held.set(5);  // a bit the slots do not own stays
    // Only the mask is passed in, so this call sends no key releases; silencing the engine is left
    // to the caller.
    slots.free_all(held);
    EXPECT_FALSE(held.test(60));
    EXPECT_TRUE(held.test(5));
    EXPECT_TRUE(slots[60].is_free());
}

TEST(HeldKeyMask, SnapshotShowsExactlyTheHeldNotes) {
    HeldKeyMask held;
    // Both ends of the range and the two notes on either side of bit 64.
    for (unsigned n : {0u, 63u, 64u, 127u}) held.set(n);
    const auto snap = held.snapshot();
    for (unsigned n = 0; n < 128; ++n) {
        EXPECT_EQ(snap[n], n == 0 || n == 63 || n == 64 || n == 127) << n;
    }
}

TEST(NoteQueue, BusyLockKeepsNotesForTheNextDrainInOrder) {
    NoteQueue q;
    push_note_event(q, NoteEvent::note_on(60, 0.7f));
    push_note_event(q, NoteEvent::note_off(60));
    std::vector<NoteEvent> applied;
    {
        std::lock_guard editor(q.mutex_for_testing());
        bool drained = true;
        // The drain runs on a second thread because a thread that already owns a standard mutex
        // must not try to lock it again. It also has to return without waiting, or join would
        // never finish while the lock is held.
        std::thread audio([&] { drained = q.drain([&](NoteEvent e) { applied.push_back(e); }); });
        audio.join();
        EXPECT_FALSE(drained);
    }
    EXPECT_TRUE(applied.empty());
    EXPECT_TRUE(q.drain([&](NoteEvent e) { applied.push_back(e); }));
    EXPECT_EQ(applied, (std::vector{NoteEvent::note_on(60, 0.7f), NoteEvent::note_off(60)}));
    applied.clear();
    EXPECT_TRUE(q.drain([&](NoteEvent e) { applied.push_back(e); }));
    EXPECT_TRUE(applied.empty());
}

}  // namespace
}  // namespace ravelino
