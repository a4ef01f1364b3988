/*
 * Drives the VST3 wrapper's process call with hand-built event lists, parameter queues and
 * contexts, and checks what reaches the plug-in behind it. The fake plug-in records each call it
 * gets, with its frames, events, parameter values and tempo, so one host block that the wrapper
 * splits shows up as several entries in fake().calls. Each test calls start() before its first
 * block and then compares those records with the output buffers and the parameter objects. Between
 * them they cover event translation and ordering, block splitting, controller mapping, blocks
 * without samples or buses, tempo checks and the fixed capacities.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "clap/denormals.h"
#include "framework/vst3/vst3_fixture.h"
#include "params/param_map.h"

namespace vst3_fake {
namespace {

using framework::EventKind;
using framework::params::vst3_param_id;

// The index lookup is dereferenced without a check, so pass only controllers that the wrapper maps
// to a parameter.
sv::ParamID midi_id(sv::CtrlNumber controller) {
    return framework::vst3::midi_param_id(*framework::vst3::midi_controller_index(controller));
}

using Vst3Process = Vst3Instance;

// Ten events go in and six come out: the bad key, the bad channel, the second bus and the pressure
// event are dropped, while offsets outside the block are clamped rather than lost.
TEST_F(Vst3Process, NotesArriveAtTheirOffsetsAndVelocityZeroReleases) {
    start();
    EventList events;
    events.note_on(0, 60, 0.5f);
    events.note_on(37, 64, 1.0f, 3);
    events.note_on(40, 67, 0.0f);  // a MIDI-style release
    events.note_off(50, 60, 0.25f);
    events.note_on(-5, 62, 0.8f);      // before the block: its first sample
    events.note_on(500, 63, 0.8f);     // after the block: its last sample
    events.note_on(10, 128, 1.0f);     // no such key
    events.note_on(10, 61, 1.0f, 16);  // no such channel
    // Apart from its bus this is a valid note-on, so only the bus index can be the reason it is
    // dropped.
    sv::Event foreign{};
    foreign.busIndex = 1;
    foreign.type = sv::Event::kNoteOnEvent;
    foreign.noteOn = {0, 65, 0.0f, 1.0f, 0, -1};
    events.add(foreign);
    // Left at zero otherwise, so it sits on bus 0 and is turned away for its type alone.
    sv::Event pressure{};
    pressure.type = sv::Event::kPolyPressureEvent;
    events.add(pressure);

    ASSERT_EQ(process(64, &events), sb::kResultOk);
    ASSERT_EQ(fake().calls.size(), 1u);
    const auto& got = fake().calls[0].events;
    struct Expected {
        std::uint32_t timing;
        EventKind kind;
        int note;
        float velocity;
        int channel;
    };
    // Rows are in time order, not in the order sent: the note at -5 moves to 0 and follows the
    // note already there, and the one at 500 moves to 63, the last of 64 samples.
    const Expected expected[] = {
        {0, EventKind::NoteOn, 60, 0.5f, 0},    {0, EventKind::NoteOn, 62, 0.8f, 0},
        {37, EventKind::NoteOn, 64, 1.0f, 3},   {40, EventKind::NoteOff, 67, 0.0f, 0},
        {50, EventKind::NoteOff, 60, 0.25f, 0}, {63, EventKind::NoteOn, 63, 0.8f, 0},
    };
    // The loop indexes expected by the size of got, so a mismatch has to end the test here.
    ASSERT_EQ(got.size(), std::size(expected));
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].timing, expected[i].timing);
        EXPECT_EQ(got[i].kind, expected[i].kind);
        EXPECT_EQ(got[i].note, expected[i].note);
        EXPECT_FLOAT_EQ(got[i].velocity, expected[i].velocity);
        EXPECT_EQ(got[i].channel, expected[i].channel);
    }
    // The plug-in wrote both channels of the whole block.
    EXPECT_EQ(out[0], std::vector<float>(64, 1.0f));
    // The channels hold different constants, so swapped or shared output pointers would fail one
    // of the two checks.
    EXPECT_EQ(out[1], std::vector<float>(64, 2.0f));
}

// The points at 20, 40 and 900 cut the block at 20, 40 and 63, giving four plug-in calls. The
// unknown ID at 30 would make a fifth if it were not ignored.
TEST_F(Vst3Process, ParameterPointsSplitTheBlockAtTheirSamples) {
    start();
    EventList events;
    events.note_on(5, 60, 1.0f);
    events.note_on(20, 62, 1.0f);
    events.note_on(40, 64, 1.0f);
    ParameterChanges changes;
    const sv::ParamID gain = vst3_param_id("gain");
    const sv::ParamID octave = vst3_param_id("octave");
    changes.add(gain, 20, 1.0);     // plain 2
    changes.add(gain, 40, 0.0);     // plain 0
    changes.add(octave, 20, 1.0);   // same sample as the gain point: one split
    changes.add(octave, 900, 0.0);  // late: the last sample
    changes.add(12345, 30, 1.0);    // unknown: no split

    ASSERT_EQ(process(64, &events, &changes), sb::kResultOk);
    const auto& calls = fake().calls;
    ASSERT_EQ(calls.size(), 4u);
    // The pieces cover samples 0-19, 20-39, 40-62 and 63, which add up to 64.
    const std::uint32_t frames[] = {20, 20, 23, 1};
    // The first piece still has the default 0.5; each later value holds from the piece that starts
    // at its point.
    const float gains[] = {0.5f, 2.0f, 0.0f, 0.0f};
    // The normalized range 0 to 1 maps onto -2 to 2, so the point of 1.0 gives 2 and the late 0.0
    // gives -2 for the last sample alone.
    const std::int32_t octaves[] = {0, 2, 2, -2};
    for (std::size_t i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(calls[i].frames, frames[i]);
        EXPECT_FLOAT_EQ(calls[i].gain, gains[i]);
        EXPECT_EQ(calls[i].octave, octaves[i]);
    }
    // An event at a split point belongs to the piece that starts there, rebased to 0.
    ASSERT_EQ(calls[0].events.size(), 1u);
    EXPECT_EQ(calls[0].events[0].timing, 5u);
    ASSERT_EQ(calls[1].events.size(), 1u);
    EXPECT_EQ(calls[1].events[0].timing, 0u);
    EXPECT_EQ(calls[1].events[0].note, 62);
    // The note sent at 40 opens the third piece: 40 - 40 = 0.
    ASSERT_EQ(calls[2].events.size(), 1u);
    EXPECT_EQ(calls[2].events[0].timing, 0u);
    EXPECT_TRUE(calls[3].events.empty());
    // Every piece wrote its own part of the outputs.
    EXPECT_EQ(out[0], std::vector<float>(64, 1.0f));
    // The editor hears of the change once per block.
    EXPECT_EQ(fake().editor_changes->load(), 1);
}

// Seven controller points and two notes' worth of events share one block, merged by time into a
// single plug-in call.
TEST_F(Vst3Process, MappedControllersBecomeMidiEventsWithoutSplitting) {
    start();
    EventList events;
    events.note_on(5, 60, 1.0f);
    events.note_off(30, 60);
    ParameterChanges changes;
    changes.add(midi_id(sv::kCtrlSustainOnOff), 5, 1.0);
    changes.add(midi_id(sv::kCtrlSustainOnOff), 30, 0.0);
    changes.add(midi_id(sv::kCtrlExpression), 12, 64.0 / 127.0);
    changes.add(midi_id(sv::kPitchBend), 20, 0.75);
    // A NaN from the host must not reach the plug-in; it is expected to arrive as 0.
    changes.add(midi_id(sv::kAfterTouch), 21, std::numeric_limits<double>::quiet_NaN());
    changes.add(midi_id(sv::kCtrlAllNotesOff), 63, 0.0);

    ASSERT_EQ(process(64, &events, &changes), sb::kResultOk);
    ASSERT_EQ(fake().calls.size(), 1u);
    const auto& got = fake().calls[0].events;
    // Not all columns are compared in each row: cc counts only for MidiCC, and a note of -1 means
    // that value is checked instead of the note.
    struct Expected {
        std::uint32_t timing;
        EventKind kind;
        int cc;
        float value;
        int note;
    };
    // At one sample the controller goes first: the pedal is down before the note it holds.
    const Expected expected[] = {
        {5, EventKind::MidiCC, 64, 1.0f, -1},
        {5, EventKind::NoteOn, 0, 0.0f, 60},
        {12, EventKind::MidiCC, 11, 64.0f / 127.0f, -1},
        {20, EventKind::PitchBend, 0, 0.75f, -1},
        {21, EventKind::ChannelPressure, 0, 0.0f, -1},
        {30, EventKind::MidiCC, 64, 0.0f, -1},
        {30, EventKind::NoteOff, 0, 0.0f, 60},
        {63, EventKind::MidiCC, 123, 0.0f, -1},
    };
    ASSERT_EQ(got.size(), std::size(expected));
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].timing, expected[i].timing);
        EXPECT_EQ(got[i].kind, expected[i].kind);
        if (expected[i].kind == EventKind::MidiCC) {
            EXPECT_EQ(got[i].cc, expected[i].cc);
        }
        if (expected[i].note >= 0) {
            EXPECT_EQ(got[i].note, expected[i].note);
        } else {
            EXPECT_FLOAT_EQ(got[i].value, expected[i].value);
        }
    }
    // The host reads the controller parameters back at their last values.
    EXPECT_DOUBLE_EQ(controller->getParamNormalized(midi_id(sv::kPitchBend)), 0.75);
    // The pedal had two points, 1.0 at 5 and 0.0 at 30, and the later one stays.
    EXPECT_DOUBLE_EQ(controller->getParamNormalized(midi_id(sv::kCtrlSustainOnOff)), 0.0);
    // Unlike gain and octave, mapped controllers do not notify the editor.
    EXPECT_EQ(fake().editor_changes->load(), 0);
}

// Parameter values and notes must get through even when there is nothing to render or nowhere to
// write it.
TEST_F(Vst3Process, EmptyAndBusLessBlocksStillDeliverEventsAndValues) {
    start();
    EventList events;
    events.note_on(3, 60, 1.0f);
    ParameterChanges changes;
    changes.add(vst3_param_id("gain"), 0, 1.0);
    // A parameter flush: no samples, no buffers.
    ASSERT_EQ(process(0, &events, &changes, nullptr, false), sb::kResultOk);
    ASSERT_EQ(fake().calls.size(), 1u);
    EXPECT_EQ(fake().calls[0].frames, 0u);
    EXPECT_EQ(fake().calls[0].channels, 0u);
    ASSERT_EQ(fake().calls[0].events.size(), 1u);
    // The note was sent at 3, but a block of no frames has no last sample to clamp to, so it lands
    // at 0.
    EXPECT_EQ(fake().calls[0].events[0].timing, 0u);
    EXPECT_FLOAT_EQ(params().gain.value(), 2.0f);

    // Samples without an output bus: the plug-in still runs the block, with no channel.
    ASSERT_EQ(process(32, nullptr, nullptr, nullptr, false), sb::kResultOk);
    EXPECT_EQ(fake().calls.back().frames, 32u);
    EXPECT_EQ(fake().calls.back().channels, 0u);

    // A block larger than the set-up announced is processed whole.
    ASSERT_EQ(processor->setProcessing(false), sb::kResultOk);
    // Processing stops before the component is deactivated, and VST3 allows a new set-up only
    // while it is inactive.
    ASSERT_EQ(component->setActive(false), sb::kResultOk);
    start(48000.0, 64);
    ASSERT_EQ(process(1000), sb::kResultOk);
    EXPECT_EQ(fake().calls.back().frames, 1000u);
    EXPECT_EQ(out[1], std::vector<float>(1000, 2.0f));
}

// A tempo reaches the plug-in only if the context exists, its valid flag is set and the number is
// finite and positive.
TEST_F(Vst3Process, TempoPassesOnlyWhenValidAndDenormalsAreFlushedInside) {
    start();
    sv::ProcessContext context{};
    context.state = sv::ProcessContext::kTempoValid;
    context.tempo = 97.5;
    ASSERT_EQ(process(8, nullptr, nullptr, &context), sb::kResultOk);
    EXPECT_EQ(fake().calls.back().tempo, std::optional<double>(97.5));
    EXPECT_TRUE(fake().calls.back().ftz);
    // The valid flag is still set here, so the values themselves must cause the rejection.
    for (double tempo : {0.0, -10.0, std::numeric_limits<double>::quiet_NaN()}) {
        context.tempo = tempo;
        ASSERT_EQ(process(8, nullptr, nullptr, &context), sb::kResultOk);
        EXPECT_FALSE(fake().calls.back().tempo) << tempo;
    }
    // The reverse case: a usable tempo without the flag is withheld too.
    context.state = 0;
    context.tempo = 120.0;
    ASSERT_EQ(process(8, nullptr, nullptr, &context), sb::kResultOk);
    EXPECT_FALSE(fake().calls.back().tempo);
    ASSERT_EQ(process(8), sb::kResultOk);
    EXPECT_FALSE(fake().calls.back().tempo);
    EXPECT_FALSE(framework::clap::flush_denormals_active()) << "the caller's mode comes back";
}

// More points arrive than the wrapper can hold for splitting, yet the final value of each
// parameter must still be applied.
TEST_F(Vst3Process, PointsBeyondCapacityStillLandAtTheirLastValue) {
    start();
    ParameterChanges changes;
    const std::size_t extra = 10;
    const sv::ParamID gain = vst3_param_id("gain");
    // The last index is POINT_CAPACITY + 9, which is odd while the capacity is even, so the last
    // point is 1.0. An odd capacity would turn the expected gain into 0.
    for (std::size_t i = 0; i < framework::vst3::Component::POINT_CAPACITY + extra; ++i) {
        changes.add(gain, static_cast<sb::int32>(i % 64), (i % 2 == 0) ? 0.0 : 1.0);
    }
    changes.add(vst3_param_id("octave"), 0, 0.0);  // queued after the overflow
    ASSERT_EQ(process(64, nullptr, &changes), sb::kResultOk);
    EXPECT_FLOAT_EQ(params().gain.value(), 2.0f);  // the queue's last point is 1.0
    // The default is 0, so -2 shows that the queue after the overflow was still read.
    EXPECT_EQ(params().octave.value(), -2);
}

// Offsets wrap round every 64 events, so the input is unsorted and the kept events must still come
// out in time order.
TEST_F(Vst3Process, AFloodOfEventsIsCutAtCapacityNotOverrun) {
    start();
    EventList events;
    const std::size_t sent = framework::vst3::Component::EVENT_CAPACITY + 100;
    // Keys stay within 0 to 127, so no event is dropped as invalid and only the capacity limits
    // the count.
    for (std::size_t i = 0; i < sent; ++i) {
        events.note_on(static_cast<sb::int32>(i % 64), static_cast<sb::int16>(i % 128), 1.0f);
    }
    ASSERT_EQ(process(64, &events), sb::kResultOk);
    ASSERT_EQ(fake().calls.size(), 1u);
    const auto& got = fake().calls[0].events;
    ASSERT_EQ(got.size(), framework::vst3::Component::EVENT_CAPACITY);
    for (std::size_t i = 1; i < got.size(); ++i) ASSERT_LE(got[i - 1].timing, got[i].timing);
}

}  // namespace
}  // namespace vst3_fake
