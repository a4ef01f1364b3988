/*
 * Sends single events to handle_midi_event() and checks the key presses and releases it returns
 * along with the changes it leaves in PerformanceState. A note-off either yields a release at once
 * or, while the pedal holds notes, puts the note into the sustained set, and a later pedal-up
 * releases that set. The state remembers pedal, latch and sustained notes between events, so the
 * order of run() calls within a test matters.
 */
#include "plugin/performance_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace ravelino {
namespace {

using framework::EventKind;
using framework::NoteEvent;

NoteEvent on(int n, float v = 0.8f) { return {0, EventKind::NoteOn, 0, static_cast<std::int16_t>(n), v, 0, 0}; }
NoteEvent off(int n) { return {0, EventKind::NoteOff, 0, static_cast<std::int16_t>(n), 0, 0, 0}; }
NoteEvent cc(int c, float v) { return {0, EventKind::MidiCC, 0, -1, 0, static_cast<std::uint8_t>(c), v}; }

// Key actions as text: "P60" for a press, "R60" for a release.
std::vector<std::string> run(PerformanceState& s, const NoteEvent& e) {
    std::vector<std::string> out;
    auto actions = handle_midi_event(s, e);
    while (auto a = actions.next()) {
        // GCC 12 falsely warns of overlap in an inlined std::string concatenation.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
        out.push_back((a->kind == KeyAction::Kind::Press ? "P" : "R") + std::to_string(a->note));
#pragma GCC diagnostic pop
    }
    return out;
}

using Actions = std::vector<std::string>;

// Expression starts at full while the mod wheel starts at zero, so a player whose keyboard sends
// neither controller still gets full level.
TEST(PerformanceState, NewStateHasTheDocumentedValues) {
    PerformanceState s;
    EXPECT_TRUE(s.sustained.empty());
    EXPECT_EQ(s.mod_wheel, 0.0f);
    EXPECT_EQ(s.expression, 1.0f);
    EXPECT_FALSE(s.pedal_down);
    EXPECT_FALSE(s.pedal_latch);
    EXPECT_TRUE(s.pedal_holds_notes);
}

TEST(PerformanceState, NotesPressAndRelease) {
    PerformanceState s;
    EXPECT_EQ(run(s, on(60)), Actions{"P60"});
    EXPECT_EQ(run(s, off(60)), Actions{"R60"});
    EXPECT_EQ(run(s, on(61, 0.0f)), Actions{"R61"});              // velocity 0 is a note-off
    EXPECT_EQ(run(s, on(61, std::nanf(""))), Actions{"R61"});     // so is NaN
    EXPECT_EQ(run(s, on(-1)), Actions{});                         // a note-on needs a note
    EXPECT_EQ(run(s, on(200)), Actions{});                        // out of range is ignored
}

// The offs arrive as 64, 60, 72 but come out sorted by note number. No note-on precedes them,
// which shows that a note-off is sustained without checking that the key was pressed.
TEST(PerformanceState, PedalUpReleasesHeldNotesLowestFirst) {
    PerformanceState s;
    run(s, cc(64, 1.0f));
    for (int n : {64, 60, 72}) EXPECT_EQ(run(s, off(n)), Actions{});
    EXPECT_EQ(run(s, cc(64, 0.0f)), (Actions{"R60", "R64", "R72"}));
    EXPECT_TRUE(s.sustained.empty());
}

// Pressing 60 again takes it out of the sustained set. Otherwise lifting the pedal would cut a
// note whose key is down.
TEST(PerformanceState, ReplayedNoteIsNoLongerSustained) {
    PerformanceState s;
    run(s, cc(64, 1.0f));
    run(s, on(60));
    run(s, off(60));
    EXPECT_EQ(run(s, on(60)), Actions{"P60"});
    EXPECT_EQ(run(s, cc(64, 0.0f)), Actions{});
}

// Velocity 0 must pass through the same pedal logic as a real note-off, not release the key
// directly.
TEST(PerformanceState, VelocityZeroWhileThePedalHoldsIsSustained) {
    PerformanceState s;
    run(s, cc(64, 1.0f));
    EXPECT_EQ(run(s, on(50, 0.0f)), Actions{});
    EXPECT_TRUE(s.sustained.contains(50));
}

// The latch flips only when the pedal crosses from up to down. 0.6 then 0.9 is a single press,
// while 0.6, 0.3, 0.6 is two, which brings the latch back to off. The 7-bit cases straddle the
// threshold: 63/127 = 0.496 and 64/127 = 0.504.
TEST(PerformanceState, LatchTogglesOncePerPress) {
    struct Case {
        std::vector<float> values;
        bool latch;
    };
    const Case cases[] = {
        {{0.6f, 0.9f}, true},
        {{0.6f, 0.3f, 0.6f}, false},
        {{0.5f}, true},                      // exactly one half is down
        {{63.0f / 127.0f}, false},           // 7-bit 63 is up
        {{64.0f / 127.0f}, true},            // 7-bit 64 is down
    };
    for (const auto& c : cases) {
        PerformanceState s;
        for (float v : c.values) run(s, cc(64, v));
        EXPECT_EQ(s.pedal_latch, c.latch);
    }
}

// Note -1 in a note-off addresses all 128 notes, so the pedal-up releases each of them, though
// none was pressed here.
TEST(PerformanceState, WildcardNoteOffWhileHeldSustainsEverything) {
    PerformanceState s;
    run(s, cc(64, 1.0f));
    EXPECT_EQ(run(s, off(-1)), Actions{});
    const auto released = run(s, cc(64, 0.0f));
    ASSERT_EQ(released.size(), 128u);
    EXPECT_EQ(released.front(), "R0");
    EXPECT_EQ(released.back(), "R127");
}

// Unlike a wildcard note-off, these two controllers are not held back by the pedal. They release
// all 128 notes at once and empty the sustained set, so note 40 does not come back at pedal-up.
TEST(PerformanceState, AllNotesOffAndAllSoundOffReleaseEvenWithThePedalDown) {
    for (int controller : {120, 123}) {
        PerformanceState s;
        run(s, cc(64, 1.0f));
        run(s, off(40));
        const auto released = run(s, cc(controller, 0.0f));
        ASSERT_EQ(released.size(), 128u);
        EXPECT_TRUE(s.sustained.empty());
    }
}

// Turning the hold off changes only what happens to notes. The pedal and latch flags still follow
// the controller, so they stay usable as modulation sources.
TEST(PerformanceState, PedalHoldOffReleasesAtOnceButStillTracksThePedal) {
    PerformanceState s;
    s.pedal_holds_notes = false;
    run(s, cc(64, 1.0f));
    EXPECT_EQ(run(s, off(60)), Actions{"R60"});
    EXPECT_TRUE(s.pedal_down);
    EXPECT_TRUE(s.pedal_latch);
}

TEST(PerformanceState, ControllersSetAndClampPerformanceValues) {
    PerformanceState s;
    run(s, cc(1, 0.25f));
    run(s, cc(11, 2.0f));
    EXPECT_EQ(s.mod_wheel, 0.25f);
    EXPECT_EQ(s.expression, 1.0f);
    // NaN has no place in the 0 to 1 range and is turned into 0 rather than stored.
    run(s, cc(11, std::nanf("")));
    EXPECT_EQ(s.expression, 0.0f);
    // CC 2, pitch bend and channel pressure change nothing.
    const PerformanceState before = s;
    run(s, cc(2, 0.7f));
    run(s, {0, EventKind::PitchBend, 0, -1, 0, 0, 0.9f});
    run(s, {0, EventKind::ChannelPressure, 0, -1, 0, 0, 0.9f});
    EXPECT_EQ(s.mod_wheel, before.mod_wheel);
    EXPECT_EQ(s.expression, before.expression);
}

TEST(PerformanceState, ClearSustainMakesTheNextPressANewOne) {
    PerformanceState s;
    run(s, cc(64, 1.0f));  // latch on
    run(s, off(60));
    s.clear_sustain();
    EXPECT_TRUE(s.sustained.empty());
    EXPECT_FALSE(s.pedal_latch);
    // The latch can only come on here if clear_sustain() also forgot that the pedal was down;
    // otherwise this would be a repeated value and not a new press.
    run(s, cc(64, 1.0f));  // still physically down: counts as a new press
    EXPECT_TRUE(s.pedal_latch);
}

// A choke overrides the pedal: the release comes out at once, and the note leaves the set so that
// pedal-up does not release it again.
TEST(PerformanceState, ChokeReleasesAndForgetsSustain) {
    PerformanceState s;
    run(s, cc(64, 1.0f));
    run(s, off(60));
    framework::NoteEvent choke{0, EventKind::Choke, 0, 60, 0, 0, 0};
    EXPECT_EQ(run(s, choke), Actions{"R60"});
    EXPECT_FALSE(s.sustained.contains(60));
}

}  // namespace
}  // namespace ravelino
