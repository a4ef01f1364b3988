/*
 * Checks how a note event is packed into one integer and how letter keys become notes, including
 * the octave keys 'x' and 'z' and the memory of which note each held key started.
 */
#include "computer_keyboard.h"

#include <gtest/gtest.h>

namespace tessel {

TEST(NoteEvent, PacksTheDocumentedBits) {
    const auto on = NoteEvent::note_on(60, 0.7f);
    EXPECT_EQ(on.bits & 0xffu, 0u);
    EXPECT_EQ((on.bits >> 8) & 0xffu, 60u);
    EXPECT_EQ(on.velocity(), 0.7f);
    const auto off = NoteEvent::note_off(127);
    EXPECT_TRUE(off.is_off());
    EXPECT_EQ(off.note(), 127);
    EXPECT_EQ(off.bits >> 32, 0u);
}

TEST(ComputerKeyboard, MapsKeysToNotesAroundTheOctave) {
    ComputerKeyboard kb;
    EXPECT_EQ(kb.press('a'), NoteEvent::note_on(60, 0.7f));   // 4 * 12 + 0 + 12
    EXPECT_EQ(kb.press('\''), NoteEvent::note_on(77, 0.7f));  // semitone 17
    EXPECT_EQ(kb.press('a'), std::nullopt);                   // already held
    EXPECT_EQ(kb.press('q'), std::nullopt);                   // not mapped
    EXPECT_EQ(kb.release('q'), std::nullopt);
}

// 'd' is semitone 4, so it starts 48 + 4 + 12 = 64. Recomputing at octave 5 would send the
// note-off for 76 and leave 64 sounding.
TEST(ComputerKeyboard, ReleaseSendsTheNoteOfThePressAfterAnOctaveChange) {
    ComputerKeyboard kb;
    ASSERT_TRUE(kb.press('d'));  // 64
    EXPECT_EQ(kb.press('x'), std::nullopt);
    EXPECT_EQ(kb.octave(), 5);
    EXPECT_EQ(kb.release('d'), NoteEvent::note_off(64));
    EXPECT_EQ(kb.release('d'), std::nullopt);
}

TEST(ComputerKeyboard, OctaveStaysWithinZeroToEight) {
    ComputerKeyboard kb;
    // Repeated presses without a release each shift the octave, so 'x' and 'z' are not subject to
    // the already-held rule.
    for (int i = 0; i < 10; ++i) kb.press('x');
    EXPECT_EQ(kb.octave(), 8);
    // The highest key gives 125 here; one octave more would give 137, beyond the MIDI limit of
    // 127.
    EXPECT_EQ(kb.press('\''), NoteEvent::note_on(8 * 12 + 17 + 12, 0.7f));
    for (int i = 0; i < 10; ++i) kb.press('z');
    EXPECT_EQ(kb.octave(), 0);
    EXPECT_EQ(kb.press('a'), NoteEvent::note_on(12, 0.7f));
}

}  // namespace tessel
