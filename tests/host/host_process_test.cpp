/*
 * Plays events through the plug-in block by block and compares the resulting audio, mostly sample
 * for sample. The usual pattern is to render a reference, deactivate, render a variant and require
 * equal signals, which works only if each activation starts from the same sound state. Parameter
 * values, by contrast, are expected to survive deactivation. Event times count from the start of
 * their own block, so a position in the whole signal is block index times BLOCK plus the event
 * time.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include "host/counting_allocator.h"
#include "host/host_fixture.h"

namespace host_tests {
namespace {

using RavelinoProcess = RavelinoClap;

constexpr std::uint32_t BLOCK = 64;
constexpr std::uint32_t BLOCKS = 120;  // 160 ms at 48 kHz

TEST_F(RavelinoProcess, IdleOutputIsSilentAndNotesSound) {
    const Channels idle = render(BLOCK, BLOCKS, {});
    // Exactly zero, not just quiet: with no note played, not even faint noise may leak out.
    EXPECT_EQ(peak(idle), 0.0f);
    plugin->deactivate();
    const Channels played = render(BLOCK, BLOCKS, {HostEvent::note_on(0, 60)});
    EXPECT_GT(peak(played), 0.01f);
    EXPECT_TRUE(all_finite(played));
}

// Checks event times inside a block and past its end. The first non-zero sample may come later
// than the event but never before it.
TEST_F(RavelinoProcess, ANoteStampedInsideABlockStartsAtItsSample) {
    const Channels late = render(BLOCK, BLOCKS, {HostEvent::note_on(37, 60)});
    const std::size_t first = first_sound(late);
    ASSERT_NE(first, SIZE_MAX);
    EXPECT_GE(first, 37u);
    // A note stamped at or past the block end sounds from the block's last frame on.
    plugin->deactivate();
    // render puts its events in the first block, so time 5000 lies far beyond its 64 frames. The
    // note must still sound, starting no earlier than frame 63.
    const Channels past_end = render(BLOCK, BLOCKS, {HostEvent::note_on(5000, 60)});
    const std::size_t first_past = first_sound(past_end);
    ASSERT_NE(first_past, SIZE_MAX);
    EXPECT_GE(first_past, BLOCK - 1);
}

TEST_F(RavelinoProcess, MidiNotesAndClapNotesPlayAlike) {
    // All events go into the first block, so 700 % 64 puts the note-off at frame 60, and the key
    // is held for 50 samples. Velocity 1.0 is the counterpart of MIDI 127, which the exact
    // comparison depends on.
    const Channels clap = render(
        BLOCK, BLOCKS, {HostEvent::note_on(10, 64, 1.0), HostEvent::note_off(700 % BLOCK, 64)});
    plugin->deactivate();
    const Channels midi = render(BLOCK, BLOCKS,
                                 {HostEvent::midi_message(10, 0x90, 64, 127),
                                  HostEvent::midi_message(700 % BLOCK, 0x80, 64, 0)});
    EXPECT_EQ(clap, midi);
    // A MIDI note-on of velocity 0 is a note-off.
    plugin->deactivate();
    const Channels zero_velocity = render(BLOCK, BLOCKS,
                                          {HostEvent::midi_message(10, 0x90, 64, 127),
                                           HostEvent::midi_message(700 % BLOCK, 0x90, 64, 0)});
    EXPECT_EQ(clap, zero_velocity);
}

// render_blocks works with two channels, so the mono run is looped by hand with the same notes,
// rate, block size and block count as the stereo reference.
TEST_F(RavelinoProcess, OneOutputChannelGetsTheLeftSignal) {
    const std::vector<HostEvent> notes = {HostEvent::note_on(0, 60), HostEvent::note_on(5, 71)};
    const Channels stereo = render(BLOCK, 40, notes);
    plugin->deactivate();
    ASSERT_TRUE(plugin->activate(48000.0, BLOCK));
    Channels mono(1, std::vector<float>(BLOCK));
    std::vector<float> left;
    for (int i = 0; i < 40; ++i) {
        EXPECT_EQ(plugin->process(BLOCK, i == 0 ? notes : std::vector<HostEvent>{}, mono),
                  CLAP_PROCESS_CONTINUE);
        left.insert(left.end(), mono[0].begin(), mono[0].end());
    }
    EXPECT_EQ(left, stereo[0]);
}

TEST_F(RavelinoProcess, AllNotesOffAndNoteOffReleaseAtTheSameSample) {
    // Held for 10 blocks, released at sample 21 of block 10 by a note-off or by CC 123.
    auto play = [&](HostEvent release) {
        std::vector<std::vector<HostEvent>> blocks(BLOCKS);
        blocks[0] = {HostEvent::note_on(0, 60), HostEvent::note_on(0, 67)};
        // A note-off passed as release only selects this branch; both held keys then get their own
        // note-off at frame 21. Any other event is sent alone and has to affect both keys by
        // itself.
        blocks[10] =
            release.kind == HostEvent::Kind::NoteOff
                ? std::vector<HostEvent>{HostEvent::note_off(21, 60), HostEvent::note_off(21, 67)}
                : std::vector<HostEvent>{release};
        // Starts each run from a fresh activation, so the four signals can be compared.
        // render_blocks then activates again at 48 kHz.
        plugin->deactivate();
        return render_blocks(BLOCK, blocks);
    };
    const Channels by_note_off = play(HostEvent::note_off(21, 60));
    const Channels by_cc = play(HostEvent::midi_message(21, 0xB0, 123, 0));
    const Channels held = play(HostEvent::midi_message(21, 0xB0, 7, 0));  // an unused controller
    const Channels by_choke = play(HostEvent::choke(21, -1));             // every key
    EXPECT_EQ(by_note_off, by_cc);
    EXPECT_EQ(by_note_off, by_choke);
    EXPECT_NE(by_note_off, held);
    // Identical up to the release sample.
    const std::size_t release = 10 * BLOCK + 21;
    for (std::size_t c = 0; c < 2; ++c) {
        EXPECT_TRUE(std::equal(held[c].begin(), held[c].begin() + release, by_cc[c].begin()));
    }
}

TEST_F(RavelinoProcess, SustainPedalHoldsNotesWhenPedalHoldIsOn) {
    // Set once, before the first activation. Both runs rely on it, so the value has to last
    // through the deactivate in play.
    set_param("pedal_hold", 1.0);
    auto play = [&](bool pedal) {
        std::vector<std::vector<HostEvent>> blocks(BLOCKS);
        blocks[0] = {HostEvent::midi_message(0, 0xB0, 64, pedal ? 127 : 0),
                     HostEvent::note_on(1, 60)};
        // The key goes up in block 5, while the pedal, if pressed at the start, stays down to the
        // end.
        blocks[5] = {HostEvent::note_off(0, 60)};
        plugin->deactivate();
        return render_blocks(BLOCK, blocks);
    };
    const Channels sustained = play(true);
    const Channels released = play(false);
    // Frame 64 * 100 = 6400, so only the last 20 blocks are measured, long after the note-off. The
    // released note must have fallen below a hundredth of the sustained one.
    const std::size_t late = BLOCK * (BLOCKS - 20);
    EXPECT_GT(peak(sustained, late), 0.01f);
    EXPECT_LT(peak(released, late), peak(sustained, late) * 0.01f);
}

TEST_F(RavelinoProcess, SplittingAtParameterChangesIsSampleAccurate) {
    const std::vector<HostEvent> notes = {HostEvent::note_on(0, 60), HostEvent::note_on(13, 64)};
    const Channels reference = render(BLOCK, BLOCKS, notes);
    plugin->deactivate();
    // Setting stepped parameters to the values they hold splits the blocks without changing
    // a sample. (A float set to its own normalized value may land one ulp away and glide.)
    std::vector<HostEvent> split = notes;
    const char* unchanged[] = {"octave", "vib_on", "model", "tab_3", "octave"};
    // Frame 13 coincides with the second note, 14 follows directly after it, and 63 is the block's
    // last frame.
    const std::uint32_t times[] = {5u, 13u, 14u, 40u, 63u};
    for (std::size_t i = 0; i < 5; ++i) {
        const std::uint32_t id = fnv1a(unchanged[i]);
        // Reads the value the plug-in holds now and sends the same one back.
        split.push_back(HostEvent::param(times[i], id, plugin->param_value(id).value()));
    }
    const std::uint32_t gain = fnv1a("gain");
    // The events of a block must be in time order, and the parameter events were appended behind
    // the notes.
    std::sort(split.begin(), split.end(),
              [](const HostEvent& a, const HostEvent& b) { return a.time < b.time; });
    EXPECT_EQ(render(BLOCK, BLOCKS, split), reference);
    plugin->deactivate();
    // A real change at sample 3000 leaves everything before it untouched and alters what follows.
    std::vector<std::vector<HostEvent>> blocks(BLOCKS);
    blocks[0] = notes;
    // 3000 / 64 is block 46 and 3000 % 64 is frame 56: 46 * 64 + 56 = 3000.
    blocks[3000 / BLOCK] = {HostEvent::param(3000 % BLOCK, gain, 0.2)};
    const Channels changed = render_blocks(BLOCK, blocks);
    for (std::size_t c = 0; c < 2; ++c) {
        EXPECT_TRUE(
            std::equal(reference[c].begin(), reference[c].begin() + 3000, changed[c].begin()));
        // Looks 100 samples after the change, where the new gain must already show.
        EXPECT_NE(reference[c][3100], changed[c][3100]);
    }
}

// Mixes the two valid events with malformed ones and requires the same output, to the sample, as
// the valid events alone.
TEST_F(RavelinoProcess, GarbageEventsAreDroppedWithoutDisturbingValidOnes) {
    const std::vector<HostEvent> valid = {HostEvent::note_on(3, 60, 0.8),
                                          HostEvent::midi_message(9, 0xB0, 1, 90)};
    const Channels reference = render(BLOCK, BLOCKS, valid);
    plugin->deactivate();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The valid events keep their times, 3 and 9. The rest have keys outside 0 to 127, a bad
    // fourth argument (16 or -3) on otherwise good notes, MIDI data bytes above 127, a first byte
    // without the status bit, a real-time message and an unknown parameter id. Several come at the
    // same frame as a valid event or before it, so one that slipped through would alter the sound.
    std::vector<HostEvent> noisy = {
        HostEvent::note_on(0, 128),
        HostEvent::note_on(1, -5),
        HostEvent::note_on(2, 61, 0.8, 16),
        HostEvent::note_on(2, 62, 0.8, -3),
        HostEvent::note_on(3, 60, 0.8),
        HostEvent::midi_message(4, 0x90, 200, 100),
        HostEvent::midi_message(5, 0x3C, 60, 100),
        HostEvent::midi_message(6, 0xF8, 0, 0),
        HostEvent::param(7, 0x12345678, 1.0),
        HostEvent::midi_message(9, 0xB0, 1, 90),
        HostEvent::midi_message(9, 0xB0, 150, 90),
    };
    const Channels with_noise = render(BLOCK, BLOCKS, noisy);
    EXPECT_EQ(with_noise, reference);
    plugin->deactivate();
    // Velocities out of range or NaN are clamped, never poison the output.
    const Channels odd = render(BLOCK, BLOCKS,
                                {HostEvent::note_on(0, 60, nan), HostEvent::note_on(0, 64, 7.0),
                                 HostEvent::note_on(0, 67, -1.0)});
    EXPECT_TRUE(all_finite(odd));
}

// Sends NaN to every parameter and expects the defaults, then sends infinities and expects the
// matching end of each range.
TEST_F(RavelinoProcess, NonFiniteParameterValuesBecomeDefaultsOrRangeEnds) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<HostEvent> events = {HostEvent::note_on(0, 60)};
    for (const auto& info : plugin->params()) {
        events.push_back(HostEvent::param(1, info.id, nan));
    }
    const Channels out = render(BLOCK, 20, events);
    EXPECT_TRUE(all_finite(out));
    for (const auto& info : plugin->params()) {
        // An empty result never equals a number, so this also fails if the value cannot be read.
        EXPECT_EQ(plugin->param_value(info.id), info.default_value) << info.name;
    }
    std::vector<HostEvent> ends;
    // The lowest bit of the id picks the sign, so both ends are tried in one pass: odd ids get
    // plus infinity and must reach max, even ids get minus infinity and must reach min.
    for (const auto& info : plugin->params())
        ends.push_back(HostEvent::param(0, info.id, (info.id & 1) ? inf : -inf));
    Channels block(2, std::vector<float>(BLOCK));
    // Carries on in the same activation. The buffer is overwritten each time, so the finite check
    // after the loop looks at the last of the 20 blocks.
    for (int i = 0; i < 20; ++i)
        plugin->process(BLOCK, i == 0 ? ends : std::vector<HostEvent>{}, block);
    EXPECT_TRUE(all_finite(block));
    for (const auto& info : plugin->params()) {
        EXPECT_EQ(plugin->param_value(info.id), (info.id & 1) ? info.max : info.min) << info.name;
    }
}

TEST_F(RavelinoProcess, OddSampleRatesAndEmptyBlocks) {
    struct Case {
        double rate;
        bool accepted;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A rate of 0 must be accepted and still give sound, while NaN must be refused. After a
    // refusal nothing is processed, and the next case activates again.
    for (const Case& c : {Case{0.0, true}, Case{nan, false}, Case{1234.5678, true},
                          Case{768000.0, true}, Case{44100.0, true}}) {
        plugin->deactivate();
        ASSERT_EQ(plugin->activate(c.rate, 512), c.accepted) << c.rate;
        if (!c.accepted) continue;
        Channels block(2, std::vector<float>(512));
        float loudest = 0.0f;
        // 40 blocks of 512 are 20480 frames, about 27 ms at 768 kHz, so the notes must be audible
        // within that time even at the highest rate.
        for (int i = 0; i < 40; ++i) {
            const auto events = i == 0 ? std::vector<HostEvent>{HostEvent::note_on(0, 60),
                                                                HostEvent::note_on(0, 72)}
                                       : std::vector<HostEvent>{};
            EXPECT_EQ(plugin->process(512, events, block), CLAP_PROCESS_CONTINUE);
            EXPECT_TRUE(all_finite(block)) << c.rate;
            loudest = std::max(loudest, peak(block));
        }
        EXPECT_GT(loudest, 0.0f) << c.rate;
    }
    // Zero-frame blocks, with and without events, between normal ones.
    plugin->deactivate();
    ASSERT_TRUE(plugin->activate(48000.0, 256));
    Channels block(2, std::vector<float>(256));
    // Events in a block without frames still count: the gain sent here is read back as 0.5 at the
    // end.
    EXPECT_EQ(plugin->process(
                  0, {HostEvent::note_on(0, 60), HostEvent::param(0, fnv1a("gain"), 0.5)}, block),
              CLAP_PROCESS_CONTINUE);
    EXPECT_EQ(plugin->process(0, {}, block), CLAP_PROCESS_CONTINUE);
    EXPECT_EQ(plugin->process(256, {}, block), CLAP_PROCESS_CONTINUE);
    EXPECT_TRUE(all_finite(block));
    EXPECT_EQ(plugin->param_value(fnv1a("gain")), 0.5);
}

// Counts allocations while the plug-in processes notes, controllers, parameter changes and empty
// blocks, and requires none. Test code may allocate freely as long as it stays outside the hooks.
TEST_F(RavelinoProcess, ProcessNeverAllocates) {
    ASSERT_TRUE(plugin->activate(48000.0, 512));
    // Saved before any event is sent, so loading it later brings back the parameter values from
    // before the busy blocks.
    const std::string state = plugin->save_state().value();
    plugin->set_process_hooks({enter_process, leave_process});
    const std::uint64_t before = allocations_in_process();
    Channels block(2, std::vector<float>(512));
    std::vector<HostEvent> busy;
    // 40 notes on keys 36 to 75, seven frames apart, the last at frame 273. The events added below
    // start at 300, which keeps the list in time order.
    for (int n = 0; n < 40; ++n)
        busy.push_back(HostEvent::note_on(static_cast<std::uint32_t>(n * 7), 36 + n));
    busy.push_back(HostEvent::midi_message(300, 0xB0, 64, 127));
    busy.push_back(HostEvent::midi_message(301, 0xB0, 1, 64));
    busy.push_back(HostEvent::param(310, fnv1a("model"), 1.0));
    busy.push_back(HostEvent::param(320, fnv1a("vib_on"), 1.0));
    busy.push_back(HostEvent::midi_message(400, 0xE0, 0, 100));
    busy.push_back(HostEvent::midi_message(401, 0xD0, 90, 0));
    for (int i = 0; i < 200; ++i) {
        // The busy list is sent in blocks 0, 50, 100 and 150. The vector passed here is built
        // before process is called, so its allocation is not the plug-in's.
        plugin->process(512, i % 50 == 0 ? busy : std::vector<HostEvent>{}, block);
        if (i == 100) {
            // The hooks are off while the state loads, since loading may allocate. They are set
            // again at once, so the blocks that run with the loaded state are counted.
            plugin->set_process_hooks({});
            ASSERT_TRUE(plugin->load_state(state));
            plugin->set_process_hooks({enter_process, leave_process});
        }
        if (i == 150) plugin->process(0, {HostEvent::note_off(0, 40)}, block);
    }
    plugin->set_process_hooks({});
    EXPECT_EQ(allocations_in_process() - before, 0u);
    // The counter does see allocations made in process: a sanity check of the harness.
    // The counter does see the plug-in's own allocations: saving state builds a string.
    std::array<char, 1 << 16> sink{};
    std::size_t written = 0;
    struct Sink {
        std::array<char, 1 << 16>* buffer;
        std::size_t* written;
    } target{&sink, &written};
    clap_ostream_t stream{
        &target, [](const clap_ostream_t* s, const void* data, std::uint64_t size) -> std::int64_t {
            auto* t = static_cast<Sink*>(s->ctx);
            // Copies no more than the space left. Once the buffer is full this returns 0 bytes
            // written.
            const std::size_t n = std::min<std::size_t>(size, t->buffer->size() - *t->written);
            std::memcpy(t->buffer->data() + *t->written, data, n);
            *t->written += n;
            return static_cast<std::int64_t>(n);
        }};
    const auto* state_ext =
        static_cast<const clap_plugin_state_t*>(plugin->extension(CLAP_EXT_STATE));
    // Set by hand here, because save is not a process call and the hooks do not surround it.
    enter_process();
    const bool saved = state_ext->save(plugin->plugin(), &stream);
    leave_process();
    EXPECT_TRUE(saved);
    // Uses the same starting count as the check for zero above, so any increase comes from the
    // save.
    EXPECT_GT(allocations_in_process() - before, 0u);
}

}  // namespace
}  // namespace host_tests
