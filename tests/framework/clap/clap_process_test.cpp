/*
 * Checks the path from host events to the plug-in's process calls. The first two tests feed single
 * events to translate_note_event and need no plug-in instance. The others send event lists through
 * run_process, then read the call records kept by FakePlugin to see how the block was split, which
 * events each piece received and what values were in force. They also cover sample rates, denormal
 * handling, tempo and channel counts.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "clap/denormals.h"
#include "clap/event_translation.h"
#include "framework/clap/clap_fixture.h"

namespace fake {
namespace {

using framework::EventKind;
using framework::NoteEvent;
using framework::params::clap_param_id;

const clap_id GAIN = clap_param_id("gain");
const clap_id OCTAVE = clap_param_id("octave");

// The header time is left at 0, since translation takes the event's timing as a separate argument.
clap_event_midi_t midi_event(std::uint8_t s, std::uint8_t d1, std::uint8_t d2) {
    clap_event_midi_t e{};
    e.header = {sizeof(e), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_MIDI, 0};
    e.data[0] = s;
    e.data[1] = d1;
    e.data[2] = d2;
    return e;
}

// The low four bits of the status byte give the channel, so 0x8F is a note-off on channel 15.
// Seven-bit data is divided by 127. Pitch bend joins both data bytes with the second as the high
// part: 0 and 64 give 64 * 128 = 8192, out of a maximum of 16383. Messages without a note report
// -1.
TEST(ClapEventTranslation, MidiMessagesBecomeNoteEvents) {
    struct Case {
        std::uint8_t status, data1, data2;
        EventKind kind;
        int channel, note, cc;
        float velocity, value;
    };
    const Case cases[] = {
        {0x90, 60, 127, EventKind::NoteOn, 0, 60, 0, 1.0f, 0.0f},
        {0x93, 61, 0, EventKind::NoteOn, 3, 61, 0, 0.0f, 0.0f},  // velocity 0 stays a NoteOn
        {0x8F, 62, 64, EventKind::NoteOff, 15, 62, 0, 64.0f / 127.0f, 0.0f},
        {0xB0, 64, 127, EventKind::MidiCC, 0, -1, 64, 0.0f, 1.0f},
        {0xB1, 1, 63, EventKind::MidiCC, 1, -1, 1, 0.0f, 63.0f / 127.0f},
        {0xD2, 127, 0, EventKind::ChannelPressure, 2, -1, 0, 0.0f, 1.0f},
        {0xE0, 0, 64, EventKind::PitchBend, 0, -1, 0, 0.0f, 8192.0f / 16383.0f},
        {0xE0, 127, 127, EventKind::PitchBend, 0, -1, 0, 0.0f, 1.0f},
    };
    for (const Case& c : cases) {
        const auto e = midi_event(c.status, c.data1, c.data2);
        const auto out = framework::clap::translate_note_event(e.header, 5);
        ASSERT_TRUE(out) << std::hex << int(c.status);
        EXPECT_EQ(out->timing, 5u);
        EXPECT_EQ(out->kind, c.kind) << std::hex << int(c.status);
        EXPECT_EQ(out->channel, c.channel);
        EXPECT_EQ(out->note, c.note);
        // The controller number is compared only for the kind that carries one.
        if (c.kind == EventKind::MidiCC) {
            EXPECT_EQ(out->cc, c.cc);
        }
        EXPECT_FLOAT_EQ(out->velocity, c.velocity);
        EXPECT_FLOAT_EQ(out->value, c.value);
    }
    // Garbage: running status, system messages, data bytes with the top bit, unhandled kinds.
    const std::uint8_t dropped[][3] = {{0x40, 60, 100},  {0xF0, 1, 2},     {0xFF, 0, 0},
                                       {0x90, 0x80, 10}, {0x90, 60, 0x80}, {0xB0, 0x90, 1},
                                       {0xA0, 60, 10},   {0xC0, 5, 0}};
    for (const auto& bytes : dropped) {
        const auto e = midi_event(bytes[0], bytes[1], bytes[2]);
        EXPECT_FALSE(framework::clap::translate_note_event(e.header, 0))
            << std::hex << int(bytes[0]);
    }
}

// A key or channel of -1 is a wildcard and must survive as -1, while anything else outside 0 to
// 127 or 0 to 15 drops the event. A bad velocity never drops it: 1.5 is clamped to 1, -0.5 to 0,
// and NaN becomes 0.
TEST(ClapEventTranslation, NoteEventsKeepWildcardsAndDropOutOfRange) {
    struct Case {
        std::uint16_t type;
        int key, channel;
        double velocity;
        bool kept;
        float expected_velocity;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {CLAP_EVENT_NOTE_ON, 60, 0, 0.8, true, 0.8f},
        {CLAP_EVENT_NOTE_ON, 127, 15, 1.5, true, 1.0f},
        {CLAP_EVENT_NOTE_ON, 0, -1, -0.5, true, 0.0f},
        {CLAP_EVENT_NOTE_ON, 60, 0, nan, true, 0.0f},
        {CLAP_EVENT_NOTE_OFF, -1, -1, 0.0, true, 0.0f},  // every note
        {CLAP_EVENT_NOTE_CHOKE, -1, 3, 0.0, true, 0.0f},
        {CLAP_EVENT_NOTE_ON, 128, 0, 1.0, false, 0.0f},
        {CLAP_EVENT_NOTE_ON, -2, 0, 1.0, false, 0.0f},
        {CLAP_EVENT_NOTE_OFF, 60, 16, 1.0, false, 0.0f},
        {CLAP_EVENT_NOTE_OFF, 60, -2, 1.0, false, 0.0f},
        {CLAP_EVENT_NOTE_EXPRESSION, 60, 0, 1.0, false, 0.0f},
    };
    for (const Case& c : cases) {
        clap_event_note_t e{};
        e.header = {sizeof(e), 0, CLAP_CORE_EVENT_SPACE_ID, c.type, 0};
        e.key = static_cast<std::int16_t>(c.key);
        e.channel = static_cast<std::int16_t>(c.channel);
        e.velocity = c.velocity;
        const auto out = framework::clap::translate_note_event(e.header, 0);
        ASSERT_EQ(out.has_value(), c.kept)
            << c.type << " key " << c.key << " channel " << c.channel;
        // The assertion above has already confirmed that an empty result was expected.
        if (!out) continue;
        EXPECT_EQ(out->note, c.key);
        EXPECT_EQ(out->channel, c.channel);
        EXPECT_FLOAT_EQ(out->velocity, c.expected_velocity);
    }
    // Event type numbers have meaning only within their event space, so a note-on number from
    // space 1234 must not be read as a core note. Key and channel are 0 and thus valid, leaving
    // the space as the only reason to refuse.
    clap_event_note_t foreign{};
    foreign.header = {sizeof(foreign), 0, 1234, CLAP_EVENT_NOTE_ON, 0};
    EXPECT_FALSE(framework::clap::translate_note_event(foreign.header, 0));
}

using ClapProcess = ClapInstance;

TEST_F(ClapProcess, RefusesToProcessBeforeStartAndNonFiniteRates) {
    EXPECT_EQ(run_process(plugin, 64, 2, EventList{}).status, CLAP_PROCESS_ERROR);
    // 1e300 is finite as a double but too large for the float that initialize() takes, so it is
    // refused along with NaN and infinity.
    for (double rate : {std::numeric_limits<double>::quiet_NaN(),
                        std::numeric_limits<double>::infinity(), 1e300}) {
        EXPECT_FALSE(plugin->activate(plugin, rate, 1, 512)) << rate;
    }
    // The refusal must come before the plug-in is initialized, and initialize() would have
    // recorded the rate.
    EXPECT_TRUE(fake().initialized_rates.empty());
    // Rates below the engine's floor count as the floor; others pass unchanged.
    for (double rate : {0.0, -44100.0, 1234.5678, 768000.0, 44100.0}) {
        ASSERT_TRUE(plugin->activate(plugin, rate, 1, 512)) << rate;
        // 0, -44100 and 1234.5678 all arrive as 8000, while 768000 and 44100 arrive as given.
        EXPECT_EQ(fake().initialized_rates.back(), static_cast<float>(std::fmax(rate, 8000.0)));
        // CLAP allows activation only from the deactivated state, so each round has to end here.
        plugin->deactivate(plugin);
    }
    // Activation alone was never enough: start_processing has not been called in this test.
    EXPECT_EQ(run_process(plugin, 64, 2, EventList{}).status, CLAP_PROCESS_ERROR);
}

TEST_F(ClapProcess, StartResetsAndEachBlockRunsWithFlushToZero) {
    start();
    EXPECT_EQ(fake().resets, 1);
    // Establishes that the mode is off beforehand, so that finding it off after the block means it
    // was restored.
    ASSERT_FALSE(framework::clap::flush_denormals_active());
    const ProcessRun run = run_process(plugin, 64, 2, EventList{});
    EXPECT_EQ(run.status, CLAP_PROCESS_CONTINUE);
    EXPECT_FALSE(framework::clap::flush_denormals_active());  // restored
    ASSERT_EQ(fake().calls.size(), 1u);
    EXPECT_TRUE(fake().calls[0].ftz);
    EXPECT_EQ(fake().calls[0].frames, 64u);
    // The fake fills channel c with c + 1, so 2 in the last frame shows the second channel was
    // filled to its end.
    EXPECT_EQ(run.outputs[1][63], 2.0f);
    plugin->reset(plugin);
    EXPECT_EQ(fake().resets, 2);
}

// Parameter changes at 10 and 20 cut the 64 frames into pieces of 10, 10 and 44. Events are timed
// relative to their piece, so the note-off at 63 arrives at 63 - 20 = 43. An event on the same
// sample as a change goes to the later piece, even when it is listed before the change.
TEST_F(ClapProcess, SplitsAtParameterChangesWithoutLosingEvents) {
    start();
    EventList events;
    events.note(CLAP_EVENT_NOTE_ON, 0, 60)
        .note(CLAP_EVENT_NOTE_ON, 10, 62)
        .param(10, GAIN, 1.0)  // split at 10: the note stamped 10 goes to the second piece
        .midi(20, 0xB0, 1, 127)
        .param(20, OCTAVE, 2.0)  // same sample as the previous change's successor: one split
        .param(20, GAIN, 0.0)
        .note(CLAP_EVENT_NOTE_OFF, 63, 60);
    const ProcessRun run = run_process(plugin, 64, 2, events);
    EXPECT_EQ(run.status, CLAP_PROCESS_CONTINUE);
    const auto& calls = fake().calls;
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].frames, 10u);
    EXPECT_EQ(calls[1].frames, 10u);
    EXPECT_EQ(calls[2].frames, 44u);
    EXPECT_FLOAT_EQ(calls[0].gain, 0.5f);  // the default
    EXPECT_FLOAT_EQ(calls[1].gain, 2.0f);
    EXPECT_FLOAT_EQ(calls[2].gain, 0.0f);
    EXPECT_EQ(params().octave.value(), 2);
    ASSERT_EQ(calls[0].events.size(), 1u);
    EXPECT_EQ(calls[0].events[0].timing, 0u);
    ASSERT_EQ(calls[1].events.size(), 1u);
    EXPECT_EQ(calls[1].events[0].note, 62);
    EXPECT_EQ(calls[1].events[0].timing, 0u);  // rebased
    ASSERT_EQ(calls[2].events.size(), 2u);
    EXPECT_EQ(calls[2].events[0].kind, EventKind::MidiCC);
    EXPECT_EQ(calls[2].events[0].timing, 0u);
    EXPECT_EQ(calls[2].events[1].timing, 43u);
    // The pieces fill consecutive stretches of the host's buffer.
    for (float sample : run.outputs[0]) EXPECT_EQ(sample, 1.0f);
    // Three parameter changes in one block reach the editor as a single notification.
    EXPECT_EQ(*fake().editor_changes, 1);
}

// Times past the end are pulled back to frame 63. The change stamped 500 therefore splits there,
// giving pieces of 63 and 1 frames, and both late notes land at 63 - 63 = 0 in the second piece.
TEST_F(ClapProcess, LateEventsLandOnTheLastFrameAndBadValuesAreTamed) {
    start();
    EventList events;
    events
        .note(CLAP_EVENT_NOTE_ON, 64, 60)  // at the block end
        .note(CLAP_EVENT_NOTE_ON, 1000, 61)
        .note(CLAP_EVENT_NOTE_ON, 5, 200)  // out of range: dropped
        .param(500, GAIN, std::numeric_limits<double>::quiet_NaN())
        .param(3, 0xDEADBEEF, 1.0);  // unknown id: no split
    run_process(plugin, 64, 2, events);
    const auto& calls = fake().calls;
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].frames, 63u);
    EXPECT_EQ(calls[1].frames, 1u);
    ASSERT_EQ(calls[1].events.size(), 2u);
    EXPECT_EQ(calls[1].events[0].timing, 0u);
    EXPECT_EQ(calls[1].events[1].note, 61);

    struct Case {
        clap_id id;
        double value;
        double expected_plain;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // Gain values are normalized: 0.25 squared by the skew and scaled by 2 gives 0.125. Infinities
    // and excess values go to the nearest bound. NaN selects the default, not the previous value:
    // gain is at 0 after negative infinity, yet reads 0.5 after NaN.
    const Case cases[] = {{GAIN, 0.25, 0.125},
                          {GAIN, inf, 2.0},
                          {GAIN, -inf, 0.0},
                          {GAIN, std::numeric_limits<double>::quiet_NaN(), 0.5},
                          {OCTAVE, 7.0, 2.0},
                          {OCTAVE, -inf, -2.0},
                          {OCTAVE, std::numeric_limits<double>::quiet_NaN(), 0.0}};
    for (const Case& c : cases) {
        EventList change;
        change.param(0, c.id, c.value);
        const ProcessRun run = run_process(plugin, 16, 2, change);
        const auto* entry = framework::clap::Instance::from(plugin)->find_param(c.id);
        EXPECT_DOUBLE_EQ(entry->param->plain(), c.expected_plain) << c.value;
        for (const auto& channel : run.outputs) {
            for (float sample : channel) EXPECT_FALSE(std::isnan(sample));
        }
    }
}

// With no frames there is no position to split at, so both notes and the change go into one call
// of length 0. The note stamped 7 is still delivered although the block has no last frame to move
// it to.
TEST_F(ClapProcess, ZeroFrameBlocksStillDeliverTheirEvents) {
    start();
    EventList events;
    events.note(CLAP_EVENT_NOTE_ON, 0, 60).param(0, GAIN, 1.0).note(CLAP_EVENT_NOTE_OFF, 7, 60);
    EXPECT_EQ(run_process(plugin, 0, 2, events).status, CLAP_PROCESS_CONTINUE);
    ASSERT_EQ(fake().calls.size(), 1u);
    EXPECT_EQ(fake().calls[0].frames, 0u);
    EXPECT_EQ(fake().calls[0].events.size(), 2u);
    EXPECT_FLOAT_EQ(params().gain.value(), 2.0f);
}

// Sends ten events more than one piece can hold. The wrapper has to start another piece for the
// rest, and the pieces together must still cover exactly 64 frames and carry all the notes.
TEST_F(ClapProcess, OverflowSplitsTheBlockInsteadOfDropping) {
    start();
    const std::size_t capacity = framework::clap::Instance::EVENT_CAPACITY;
    EventList events;
    for (std::size_t i = 0; i < capacity + 10; ++i) {
        // The remainder keeps keys within 0 to 127, so no note is lost to the range check and the
        // delivered count is exact.
        events.note(CLAP_EVENT_NOTE_ON, static_cast<std::uint32_t>(i / 1000),
                    static_cast<int>(i % 128));
    }
    run_process(plugin, 64, 2, events);
    std::size_t delivered = 0;
    std::uint32_t frames = 0;
    for (const CallRecord& call : fake().calls) {
        delivered += call.events.size();
        frames += call.frames;
        // A piece may be 0 frames long, and its events then have to sit at 0, hence the lower
        // limit of 1.
        for (const NoteEvent& e : call.events) EXPECT_LT(e.timing, std::max(call.frames, 1u));
    }
    EXPECT_EQ(delivered, capacity + 10);
    EXPECT_EQ(frames, 64u);
    EXPECT_GE(fake().calls.size(), 2u);
}

// The block starts with the tempo from its transport, and a transport event at 32 splits it so the
// second half sees 140.
TEST_F(ClapProcess, PassesTempoAndOneChannelOutputs) {
    start();
    clap_event_transport_t transport{};
    transport.header = {sizeof(transport), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0};
    transport.flags = CLAP_TRANSPORT_HAS_TEMPO;
    transport.tempo = 93.5;
    EventList events;
    events.transport(32, 140.0);
    const ProcessRun run = run_process(plugin, 64, 1, events, &transport);
    // A reference to the fake's own list, so back() below shows the records of the later runs.
    const auto& calls = fake().calls;
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].tempo, 93.5);
    EXPECT_EQ(calls[1].tempo, 140.0);
    EXPECT_EQ(calls[0].channels, 1u);
    EXPECT_EQ(run.outputs[0][63], 1.0f);

    // The tempo field still holds 93.5, but without the flag it must be ignored.
    transport.flags = 0;
    run_process(plugin, 8, 2, EventList{}, &transport);
    EXPECT_FALSE(calls.back().tempo.has_value());
    transport.flags = CLAP_TRANSPORT_HAS_TEMPO;
    // Here the flag is set and the number is unusable, which also has to count as no tempo.
    transport.tempo = std::numeric_limits<double>::quiet_NaN();
    run_process(plugin, 8, 0, EventList{}, &transport);
    EXPECT_FALSE(calls.back().tempo.has_value());
    EXPECT_EQ(calls.back().channels, 0u);
}

}  // namespace
}  // namespace fake
