/*
 * Renders short scripted passages through the VST3 processor and checks when events take effect,
 * what survives an activation and that processing does not allocate. Most tests play the same
 * passage through the CLAP instance and expect equal samples, so block sizes and event offsets
 * must match on both sides. Renders on one instance are separated by deactivate(), because
 * render() would otherwise carry on with the notes still sounding.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "host/counting_allocator.h"
#include "host/vst3_fixture.h"

namespace host_tests {
namespace {

constexpr std::uint32_t BLOCK = 64;
constexpr std::uint32_t BLOCKS = 120;  // 160 ms at 48 kHz

using RavelinoVst3Process = RavelinoVst3;

TEST_F(RavelinoVst3Process, ANotePlaysFromItsSampleExactlyAsThroughClap) {
    const Channels idle = render(BLOCK, BLOCKS);
    EXPECT_EQ(peak(idle), 0.0f);
    // Makes the next render activate again, so the note starts from a new activation and not after
    // the idle blocks.
    plugin->deactivate();

    const Channels vst3 =
        render(BLOCK, BLOCKS, [](std::uint32_t b, EventList& events, ParameterChanges&) {
            if (b == 0) events.note_on(37, 60, 1.0f);
            if (b == 60) events.note_on(5, 60, 0.0f);  // velocity 0: the note ends here
        });
    const std::size_t first = first_sound(vst3);
    // SIZE_MAX stands for no sound at all. It is ruled out first so that the bounds below speak
    // about a real position.
    ASSERT_NE(first, SIZE_MAX);
    EXPECT_GE(first, 37u);
    // Leaves the note 48 samples, 1 ms at 48 kHz, to become audible. Sound before sample 37 would
    // mean that the offset was ignored.
    EXPECT_LT(first, 37u + 48u);
    EXPECT_TRUE(all_finite(vst3));

    std::vector<std::vector<HostEvent>> clap_blocks(BLOCKS);
    clap_blocks[0] = {HostEvent::note_on(37, 60, 1.0)};
    // An explicit note-off at the same offset as the VST3 note-on with velocity 0. The equality
    // below therefore also shows that both end the note alike.
    clap_blocks[60] = {HostEvent::note_off(5, 60)};
    EXPECT_EQ(vst3, render_clap(BLOCK, clap_blocks));
}

TEST_F(RavelinoVst3Process, MappedControllersReachThePerformanceStateAtTheirSamples) {
    // VST3 delivers MIDI controllers as parameter changes, so the test first asks which parameter
    // stands for each controller.
    const auto sustain = plugin->midi_param(sv::kCtrlSustainOnOff);
    const auto expression = plugin->midi_param(sv::kCtrlExpression);
    ASSERT_TRUE(sustain && expression);
    // Controller 7 has no parameter assigned, and the lookup must say so by returning nothing.
    EXPECT_FALSE(plugin->midi_param(7));
    set_param("pedal_hold", 1.0);
    // The two instances share no settings, so pedal_hold is switched on in each. render_clap()
    // finds this one already active and skips its own activation.
    ASSERT_TRUE(clap->activate(48000.0, BLOCK));
    clap->flush({HostEvent::param(0, fnv1a("pedal_hold"), 1.0)});

    // Pedal down with the note, note off at block 5: the pedal holds it; expression drops
    // to half at sample 21 of block 30 and swells the held note down.
    const Channels vst3 =
        render(BLOCK, BLOCKS, [&](std::uint32_t b, EventList& events, ParameterChanges& changes) {
            if (b == 0) {
                changes.add(*sustain, 0, 1.0);
                events.note_on(1, 60, 1.0f);
            }
            if (b == 5) events.note_off(0, 60);
            // 64.0 / 127.0 is the normalized form of controller value 64, the value the CLAP side
            // sends as a MIDI message at the same sample.
            if (b == 30) changes.add(*expression, 21, 64.0 / 127.0);
        });
    std::vector<std::vector<HostEvent>> clap_blocks(BLOCKS);
    // Status 0xB0 is a control change on the first channel. Controller 64 is the sustain pedal and
    // 11, used in block 30, is expression.
    clap_blocks[0] = {HostEvent::midi_message(0, 0xB0, 64, 127), HostEvent::note_on(1, 60)};
    clap_blocks[5] = {HostEvent::note_off(0, 60)};
    clap_blocks[30] = {HostEvent::midi_message(21, 0xB0, 11, 64)};
    const Channels through_clap = render_clap(BLOCK, clap_blocks);
    EXPECT_EQ(vst3, through_clap);

    // Sample 64 * 100 = 6400, while the note-off comes at 5 * 64 = 320. What sounds this late is
    // held by the pedal.
    const std::size_t late = BLOCK * (BLOCKS - 20);
    EXPECT_GT(peak(vst3, late), 0.001f) << "the pedal holds the note";
    // The expression change acts from its sample on. (The performance state outlives an
    // activation, so the expression is brought back up first.)
    plugin->deactivate();
    // The same passage without the drop in expression, as the reference for what that change alone
    // does.
    const Channels full =
        render(BLOCK, BLOCKS, [&](std::uint32_t b, EventList& events, ParameterChanges& changes) {
            if (b == 0) {
                changes.add(*expression, 0, 1.0);
                changes.add(*sustain, 0, 1.0);
                events.note_on(1, 60, 1.0f);
            }
            if (b == 5) events.note_off(0, 60);
        });
    // 30 * 64 + 21 = 1941. The two renders must agree on every sample before this one, so a change
    // applied at the start of block 30 would be caught.
    const std::size_t change = 30 * BLOCK + 21;
    for (std::size_t c = 0; c < 2; ++c) {
        EXPECT_TRUE(std::equal(full[c].begin(), full[c].begin() + change, vst3[c].begin()));
    }
    EXPECT_LT(peak(vst3, late), peak(full, late) * 0.9f);
    // Without the pedal the same note is gone by then.
    plugin->deactivate();
    const Channels released =
        render(BLOCK, BLOCKS, [](std::uint32_t b, EventList& events, ParameterChanges&) {
            if (b == 0) events.note_on(1, 60, 1.0f);
            if (b == 5) events.note_off(0, 60);
        });
    EXPECT_LT(peak(released, late), peak(full, late) * 0.01f);
}

TEST_F(RavelinoVst3Process, ParameterPointsApplyAtTheirSample) {
    const auto notes = [](std::uint32_t b, EventList& events, ParameterChanges&) {
        if (b == 0) {
            events.note_on(0, 60, 1.0f);
            events.note_on(13, 64, 1.0f);
        }
    };
    const Channels reference = render(BLOCK, BLOCKS, notes);
    plugin->deactivate();
    const sv::ParamID gain = vst3_id("gain");
    const Channels changed =
        render(BLOCK, BLOCKS, [&](std::uint32_t b, EventList& events, ParameterChanges& changes) {
            notes(b, events, changes);
            // 3000 / 64 is block 46 and 3000 % 64 is offset 56, and 46 * 64 + 56 is 3000 again.
            if (b == 3000 / BLOCK) changes.add(gain, 3000 % BLOCK, 0.2);
        });
    for (std::size_t c = 0; c < 2; ++c) {
        EXPECT_TRUE(
            std::equal(reference[c].begin(), reference[c].begin() + 3000, changed[c].begin()));
        // Looks 100 samples after the change, which leaves the new gain some time to act on the
        // output.
        EXPECT_NE(reference[c][3100], changed[c][3100]);
    }
    // The same change through CLAP renders the same samples.
    std::vector<std::vector<HostEvent>> clap_blocks(BLOCKS);
    clap_blocks[0] = {HostEvent::note_on(0, 60), HostEvent::note_on(13, 64)};
    // 0.2 is a plain value here and a normalized one in the VST3 script, so the match relies on
    // both scales agreeing for gain.
    clap_blocks[3000 / BLOCK] = {HostEvent::param(3000 % BLOCK, fnv1a("gain"), 0.2)};
    EXPECT_EQ(changed, render_clap(BLOCK, clap_blocks));
}

TEST_F(RavelinoVst3Process, EmptyBlocksLargeBlocksAndRepeatedActivation) {
    ASSERT_TRUE(plugin->activate(48000.0, 256));
    Channels block(2, std::vector<float>(256));
    EventList events;
    ParameterChanges changes;
    events.note_on(0, 60, 1.0f);
    changes.add(vst3_id("gain"), 0, 0.5);
    // A block without frames still has to take in its events and parameter points. The controller
    // shows the new gain just below.
    EXPECT_EQ(plugin->process(0, &events, &changes, block), sb::kResultOk);
    EXPECT_DOUBLE_EQ(plugin->controller()->getParamNormalized(vst3_id("gain")), 0.5);
    EXPECT_EQ(plugin->process(0, nullptr, nullptr, block), sb::kResultOk);
    // Four times the announced block size.
    Channels large(2, std::vector<float>(1024));
    EXPECT_EQ(plugin->process(1024, nullptr, nullptr, large), sb::kResultOk);
    EXPECT_TRUE(all_finite(large));
    // The only note was sent with the empty block, so sound here proves that it was kept until
    // there were frames to render.
    EXPECT_GT(peak(large), 0.0f);

    // Every activation starts from silence: the same notes render the same samples.
    const auto script = [](std::uint32_t b, EventList& e, ParameterChanges&) {
        if (b == 0) e.note_on(3, 67, 0.9f);
    };
    // Ends the activation in which that note was still sounding, so that the first render below
    // begins from silence like the ones compared with it.
    plugin->deactivate();
    const Channels first = render(BLOCK, 40, script);
    for (int i = 0; i < 4; ++i) {
        plugin->deactivate();
        EXPECT_EQ(render(BLOCK, 40, script), first) << i;
    }
    // Deactivated, the processor refuses to run.
    plugin->deactivate();
    EXPECT_NE(plugin->process(BLOCK, nullptr, nullptr, block), sb::kResultOk);
}

TEST_F(RavelinoVst3Process, ProcessNeverAllocates) {
    ASSERT_TRUE(plugin->activate(48000.0, 512));
    // Saved ahead of the measured calls, because saving builds a string.
    const std::string state = plugin->save_state().value();
    const auto sustain = plugin->midi_param(sv::kCtrlSustainOnOff).value();
    const auto bend = plugin->midi_param(sv::kPitchBend).value();
    EventList busy;
    ParameterChanges changes;
    // Forty notes at offsets 0 to 273 on keys 36 to 75, far more than a chord, so that a list
    // growing during processing would be noticed. Everything the blocks need is built before the
    // counting starts.
    for (int n = 0; n < 40; ++n) busy.note_on(n * 7, static_cast<sb::int16>(36 + n), 0.8f);
    busy.note_on(450, 40, 0.0f);
    changes.add(sustain, 300, 1.0);
    changes.add(bend, 400, 0.7);
    changes.add(vst3_id("model"), 310, 1.0);
    changes.add(vst3_id("vib_on"), 320, 1.0);
    changes.add(vst3_id("gain"), 330, 0.3);
    EventList quiet;
    ParameterChanges none;
    Channels block(2, std::vector<float>(512));
    const std::uint64_t before = allocations_in_process();
    for (int i = 0; i < 200; ++i) {
        // Blocks 0, 50, 100 and 150 carry the full lists. Block 150 also has no frames, so its
        // events lie at offsets beyond its end.
        const bool loud = i % 50 == 0;
        // The counter covers what happens between enter_process() and leave_process(), so the
        // test's own work in the loop stays out of it.
        enter_process();
        plugin->process(i == 150 ? 0 : 512, loud ? &busy : &quiet, loud ? &changes : &none, block);
        leave_process();
        if (i == 100) {
            // Loads between two measured calls, where allocating is allowed. The blocks that
            // follow run with the loaded state and may not allocate.
            ASSERT_EQ(plugin->load_state(state), sb::kResultOk);
        }
    }
    EXPECT_EQ(allocations_in_process() - before, 0u);
    // The counter does see the plug-in's own allocations: saving state builds a string.
    ravelino::host::vst3::MemoryStream sink;
    enter_process();
    const sb::tresult saved = plugin->component()->getState(&sink);
    leave_process();
    EXPECT_EQ(saved, sb::kResultOk);
    // Guards against a counter that never counts, with which the check for zero above would pass
    // whatever the plug-in did.
    EXPECT_GT(allocations_in_process() - before, 0u);
}

}  // namespace
}  // namespace host_tests
