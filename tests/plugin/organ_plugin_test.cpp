/*
 * Renders blocks through an OrganPlugin and checks the audio, the held keys, the pedal state and
 * the values published for the editor. The tests build their own plugin, usually call initialize()
 * with a sample rate, then hand host events, channel count and tempo to run(), which calls
 * process() once. Notes can also enter from the editor side through push_note_event(), which
 * shares the note queue with the plugin. State carries over from one run() to the next on the same
 * plugin, so the order of blocks within a test is part of what it checks.
 */
#include "plugin/organ_plugin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <thread>
#include <vector>

namespace ravelino {
namespace {

namespace fw = framework;

fw::NoteEvent note_on(std::uint32_t t, int n, float v = 0.8f) {
    return {t, fw::EventKind::NoteOn, 0, static_cast<std::int16_t>(n), v, 0, 0};
}
fw::NoteEvent note_off(std::uint32_t t, int n) {
    return {t, fw::EventKind::NoteOff, 0, static_cast<std::int16_t>(n), 0, 0, 0};
}
// Note -1 marks an event that belongs to no key; the controller number and its value travel in the
// last two fields.
fw::NoteEvent cc(std::uint32_t t, int c, float v) {
    return {t, fw::EventKind::MidiCC, 0, -1, 0, static_cast<std::uint8_t>(c), v};
}

struct Block {
    std::vector<float> left, right;
};

// Both channels start at -9, a level the tests do not expect from the organ, so a sample that
// process() never wrote stands out from rendered silence. Two pointers are handed over even when
// channels is 1, which lets a test see whether the second one was touched.
Block run(OrganPlugin& p, std::uint32_t frames, std::vector<fw::NoteEvent> events = {},
          std::uint32_t channels = 2, std::optional<double> tempo = std::nullopt) {
    Block out{std::vector<float>(frames, -9.0f), std::vector<float>(frames, -9.0f)};
    float* ptrs[2] = {out.left.data(), out.right.data()};
    fw::AudioBuffer buffer{frames, channels, ptrs};
    fw::EventQueue queue(events);
    fw::ProcessContext ctx{{tempo}, queue};
    EXPECT_EQ(p.process(buffer, ctx), fw::ProcessStatus::Continue);
    return out;
}

// The expected numbers follow from a one-pole smoother with a 5 ms time constant: 1 - exp(-1 /
// (0.005 * 48000)) = 1 - exp(-1/240) = 0.004158, and 1 - exp(-1/220.5) = 0.004525 at 44.1 kHz.
// Zero, negative, infinite and NaN rates must give exactly the 48 kHz value.
TEST(SmoothingCoeff5ms, FallsBackTo48kForBadRates) {
    const float at48k = smoothing_coeff_5ms(48000.0f);
    EXPECT_NEAR(at48k, 0.004158f, 1e-6);
    EXPECT_NEAR(smoothing_coeff_5ms(44100.0f), 0.004525f, 1e-6);
    for (float bad : {0.0f, -1.0f, std::numeric_limits<float>::infinity(), std::nanf("")}) {
        EXPECT_EQ(smoothing_coeff_5ms(bad), at48k) << bad;
    }
    EXPECT_EQ(smoothing_coeff_5ms(0.5f), smoothing_coeff_5ms(1.0f));
}

TEST(OrganPlugin, ConstructionSharesSevenObjectsWithTheEditorHandle) {
    OrganPlugin p;
    EXPECT_TRUE(p.redraw_requested());
    EXPECT_EQ(p.sample_rate(), 44100.0f);
    auto editor = p.editor();
    auto* handle = dynamic_cast<OrganEditorHandle*>(editor.get());
    ASSERT_NE(handle, nullptr);
    // Comparing addresses rather than contents proves that the handle refers to the plugin's own
    // objects and not to copies of them.
    EXPECT_EQ(handle->params.get(), &p.organ_params());
    EXPECT_EQ(handle->note_queue.get(), &p.note_queue());
    EXPECT_EQ(handle->osc_buffer.get(), &p.osc_buffer());
    EXPECT_EQ(handle->mod_offsets->size(), 64u);
    EXPECT_EQ(handle->mod_source_values->size(), 13u);
    EXPECT_EQ(handle->editor_state->width(), 900.0);
    EXPECT_EQ(handle->editor_state->height(), 580.0);
    EXPECT_EQ(handle->editor_state->scale_factor(), 1.0f);
    // The flag is already set after construction, so it has to be cleared before the handle's call
    // can be seen to raise it again.
    p.clear_redraw();
    handle->param_values_changed();
    EXPECT_TRUE(p.redraw_requested());
}

TEST(OrganPlugin, PublishesTheTempoOfTheLastBlockOr120WithoutOne) {
    OrganPlugin p;
    p.initialize(44100.0f);
    auto editor = p.editor();
    auto* handle = dynamic_cast<OrganEditorHandle*>(editor.get());
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->host_tempo.get(), &p.host_tempo());
    EXPECT_EQ(p.host_tempo().get(0), 120.0f);  // before the first block
    struct Step {
        std::optional<double> tempo;
        float published;
    };
    // The valid tempos are exactly representable as float, so the narrowing from double can be
    // compared for equality. They alternate with missing or unusable ones, so a fallback that kept
    // the previous tempo instead of 120 would fail.
    const Step steps[] = {{93.5, 93.5f},
                          {std::nullopt, 120.0f},
                          {174.0, 174.0f},
                          {0.0, 120.0f},
                          {-90.0, 120.0f},
                          {std::numeric_limits<double>::quiet_NaN(), 120.0f},
                          {61.25, 61.25f}};
    for (const Step& s : steps) {
        run(p, 16, {}, 2, s.tempo);
        EXPECT_EQ(p.host_tempo().get(0), s.published) << (s.tempo ? *s.tempo : -1.0);
    }
    run(p, 0, {}, 2, 132.0);  // an empty block still reports what the host said
    EXPECT_EQ(p.host_tempo().get(0), 132.0f);
}

TEST(OrganPlugin, NoKeysIsExactSilenceAndANoteSoundsFromItsSample) {
    OrganPlugin p;
    p.initialize(48000.0f);
    p.reset();
    // Clearing the flag first shows that rendering a block, even a silent one, asks for a redraw.
    p.clear_redraw();
    const auto quiet = run(p, 256);
    for (float s : quiet.left) EXPECT_EQ(s, 0.0f);
    EXPECT_TRUE(p.redraw_requested());

    // The note starts at sample 37, so samples 0 to 36 must be exactly zero; applying events at
    // the block start instead would already sound there.
    const auto out = run(p, 4096, {note_on(37, 60)});
    for (std::size_t i = 0; i < 37; ++i) EXPECT_EQ(out.left[i], 0.0f) << i;
    float peak = 0.0f;
    for (float s : out.left) peak = std::max(peak, std::fabs(s));
    EXPECT_GT(peak, 1e-3f);
    EXPECT_TRUE(p.note_queue().held_keys.test(60));
}

TEST(OrganPlugin, OneChannelGetsTheLeftSignalOnly) {
    OrganPlugin p;
    p.initialize(44100.0f);
    const auto out = run(p, 16, {}, 1);
    EXPECT_EQ(out.left[0], 0.0f);
    // The right buffer still holds the fill value of run(), so with one channel the second pointer
    // is not written.
    EXPECT_EQ(out.right[0], -9.0f);
}

TEST(OrganPlugin, NoteOnAndOffAtTheSameSampleLeaveNothingHeld) {
    OrganPlugin p;
    p.initialize(44100.0f);
    // Events with the same time must keep their queue order: taking the note-off first would leave
    // key 60 held.
    run(p, 64, {note_on(0, 60), note_off(0, 60)});
    EXPECT_FALSE(p.note_queue().held_keys.test(60));
}

// The two halves use opposite orders, so each fails if host events came first. The editor's
// note-on followed by the host's note-off leaves 60 up, and the editor's note-off followed by the
// host's note-on leaves 62 down.
TEST(OrganPlugin, EditorNotesComeBeforeHostEventsOfTheBlock) {
    OrganPlugin p;
    p.initialize(44100.0f);
    push_note_event(p.note_queue(), NoteEvent::note_on(60, 0.7f));
    run(p, 64, {note_off(0, 60)});
    EXPECT_FALSE(p.note_queue().held_keys.test(60));
    push_note_event(p.note_queue(), NoteEvent::note_off(62));
    run(p, 64, {note_on(0, 62)});
    EXPECT_TRUE(p.note_queue().held_keys.test(62));
}

TEST(OrganPlugin, EventsAtOrPastTheBlockEndAreNotLost) {
    OrganPlugin p;
    p.initialize(44100.0f);
    // With 32 frames the valid offsets are 0 to 31, so the events at 32 and 40 lie outside the
    // block. They must still be applied within this call, otherwise key 60 would stay held and key
    // 64 would be missing.
    run(p, 32, {note_on(5, 60), note_off(40, 60), note_on(32, 64)});
    EXPECT_FALSE(p.note_queue().held_keys.test(60));
    EXPECT_TRUE(p.note_queue().held_keys.test(64));
    run(p, 0, {note_off(0, 64)});  // a block of no frames still takes its events
    EXPECT_FALSE(p.note_queue().held_keys.test(64));
}

TEST(OrganPlugin, ModelSwitchReleasesHeldKeysButKeepsSustain) {
    OrganPlugin p;
    p.initialize(44100.0f);
    p.organ_params().pedal_hold.set_value(true);
    // This leaves two kinds of note: 60 is physically held, while 62 has been let go and lives on
    // only through the pedal. The model switch must treat them differently.
    run(p, 16, {cc(0, 64, 1.0f), note_on(0, 60), note_on(0, 62), note_off(1, 62)});
    ASSERT_TRUE(p.note_queue().held_keys.test(60));
    ASSERT_TRUE(p.performance().sustained.contains(62));
    // The new index takes effect in the next process() call, so a block has to run before the
    // result can be checked.
    p.organ_params().model.set_index(1);
    run(p, 16);
    EXPECT_FALSE(p.note_queue().held_keys.test(60));
    EXPECT_FALSE(p.note_queue().held_keys.test(62));
    EXPECT_TRUE(p.performance().sustained.contains(62));
    for (unsigned n = 0; n < 128; ++n) EXPECT_TRUE(p.key_slots()[n].is_free());
    run(p, 16, {cc(0, 64, 0.0f)});  // pedal up: the freed slots release nothing more
    EXPECT_TRUE(p.performance().sustained.empty());
}

TEST(OrganPlugin, ModelIsReadOncePerBlock) {
    OrganPlugin p;
    p.initialize(44100.0f);
    run(p, 16);
    // Compact maps note 40 to the bass manual; the Continental has no key there.
    p.organ_params().model.set_index(1);
    // The model changed between blocks, and the note at sample 8 must already be mapped with the
    // new one. The slot state and its bass flag show which mapping was used.
    run(p, 16, {note_on(8, 40)});
    EXPECT_TRUE(p.note_queue().held_keys.test(40));
    EXPECT_EQ(p.key_slots()[40].state, KeySlot::Compact);
    EXPECT_TRUE(p.key_slots()[40].bass);
}

TEST(OrganPlugin, PedalSourcesAreSmoothedAndPublishedAtTheBlockEnd) {
    OrganPlugin p;
    p.initialize(48000.0f);
    p.reset();
    // One press: the pedal goes down and the latch turns on.
    run(p, 480, {cc(0, 64, 1.0f), cc(0, 1, 0.25f)});
    const float latch = p.mod_source_values().get(static_cast<std::size_t>(tessel::ModSource::PedalLatch));
    const float pedal = p.mod_source_values().get(static_cast<std::size_t>(tessel::ModSource::Pedal));
    EXPECT_GT(latch, 0.8f);  // two time constants after the press
    EXPECT_LT(latch, 1.0f);
    // Both sources leave 0 at the same sample and head for 1 with the same coefficient, so they
    // agree bit for bit. The mod wheel is expected at its target exactly, without a ramp.
    EXPECT_EQ(latch, pedal);
    EXPECT_EQ(p.mod_source_values().get(static_cast<std::size_t>(tessel::ModSource::ModWheel)), 0.25f);
    // 167 samples at 48 kHz (about 3.5 ms) carry the source past one half.
    OrganPlugin q;
    q.initialize(48000.0f);
    // One half is reached after 240 * ln 2 = 166.4 samples: 166 samples give 0.4993 and 167 give
    // 0.5013. Splitting the run there also shows that the smoother continues across blocks.
    run(q, 166, {cc(0, 64, 1.0f)});
    EXPECT_LT(q.pedal_smoother().pedal, 0.5f);
    run(q, 1);
    EXPECT_GE(q.pedal_smoother().pedal, 0.5f);
}

TEST(OrganPlugin, ResetForgetsThePedalAndFreesKeys) {
    OrganPlugin p;
    p.initialize(44100.0f);
    // The block leaves one note sustained by the pedal (60), one key held (70), the latch on and
    // the smoothers under way, so reset() has something of each kind to clear.
    run(p, 64, {cc(0, 64, 1.0f), note_on(0, 60), note_off(1, 60), note_on(2, 70)});
    p.reset();
    EXPECT_FALSE(p.note_queue().held_keys.test(70));
    EXPECT_FALSE(p.performance().pedal_down);
    EXPECT_TRUE(p.performance().sustained.empty());
    EXPECT_EQ(p.pedal_smoother().pedal, 0.0f);
    EXPECT_EQ(p.pedal_smoother().latch, 0.0f);
    // The first press had turned the latch on. Had it survived the reset, this press would toggle
    // it off.
    run(p, 1, {cc(0, 64, 1.0f)});
    EXPECT_TRUE(p.performance().pedal_latch);  // the next press toggles again
}

TEST(OrganPlugin, ActivationFreesKeysButKeepsPedalValues) {
    OrganPlugin p;
    p.initialize(44100.0f);
    run(p, 64, {cc(0, 64, 1.0f), note_on(0, 60)});
    const float pedal = p.pedal_smoother().pedal;
    ASSERT_GT(pedal, 0.0f);
    // Initializing twice in a row must also work without a block in between. The smoothed value
    // survives both calls unchanged, while the coefficient follows the last rate.
    p.initialize(48000.0f);
    p.initialize(96000.0f);
    EXPECT_FALSE(p.note_queue().held_keys.test(60));
    EXPECT_EQ(p.pedal_smoother().pedal, pedal);
    EXPECT_EQ(p.pedal_smoother().coefficient, smoothing_coeff_5ms(96000.0f));
}

TEST(OrganPlugin, ZeroFrameBlockRepublishesTheLastValues) {
    OrganPlugin p;
    p.initialize(44100.0f);
    run(p, 16, {cc(0, 1, 0.5f)});
    run(p, 0, {cc(0, 1, 0.9f)});
    // The controller moved, but no sample was rendered: the published value stays.
    EXPECT_EQ(p.mod_source_values().get(static_cast<std::size_t>(tessel::ModSource::ModWheel)), 0.5f);
}

TEST(OrganPlugin, AValueWrittenDuringABlockIsHeardBeforeTheBlockEnds) {
    // The editor or a preset load writes values between two samples, not at the host's
    // block splits. Each case writes one while a long block renders; the block must differ
    // from the same block rendered without the write. One case moves an engine input, the
    // other an effect value while every smoother rests.
    struct Case {
        const char* name;
        std::function<void(OrganParams&)> write;
    };
    const Case cases[] = {
        {"slider", [](OrganParams& p) { p.sliders[1].set_value(0.0f); }},
        {"reverb mix", [](OrganParams& p) { p.fx.reverb.mix.set_value(0.0f); }},
    };
    // 262144 frames are about 5.5 seconds of audio at 48 kHz, meant to keep the block rendering
    // well beyond the writer's 20 ms sleep.
    constexpr std::uint32_t LONG = 1u << 18;
    for (const Case& c : cases) {
        OrganPlugin written;
        OrganPlugin reference;
        // Both plugins go through identical steps, so their long blocks can be compared sample by
        // sample and a difference can be put down to the write. The 9600 frames are 200 ms, or 40
        // time constants of a 5 ms smoother.
        for (OrganPlugin* p : {&written, &reference}) {
            p->initialize(48000.0f);
            p->reset();
            run(*p, 9600, {note_on(0, 48), note_on(0, 60), note_on(0, 67)});
            // An on-screen note, applied at the start of the next block, tells the writer
            // that the block is running.
            push_note_event(p->note_queue(), NoteEvent::note_on(72, 0.7f));
        }
        // block_done is atomic because both threads use it while the block runs. wrote_late is a
        // plain bool: the writer sets it and this thread reads it only after join(), which orders
        // the two accesses.
        std::atomic<bool> block_done{false};
        bool wrote_late = false;
        std::thread writer([&] {
            while (!written.note_queue().held_keys.test(72)) std::this_thread::yield();
            // Well into the block (it renders for far longer), past its first samples.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            wrote_late = block_done.load();
            c.write(written.organ_params());
        });
        const Block out = run(written, LONG);
        block_done = true;
        writer.join();
        const Block expected = run(reference, LONG);
        // A write made after the block cannot change its samples, so such a run says nothing about
        // the plugin and is skipped rather than failed.
        if (wrote_late) GTEST_SKIP() << "the writer ran only after the block";
        // LONG doubles as "no difference found", since valid indices end at LONG - 1; it also ends
        // the loop at the first mismatch.
        std::size_t first_difference = LONG;
        for (std::size_t i = 0; i < LONG && first_difference == LONG; ++i) {
            if (out.left[i] != expected.left[i] || out.right[i] != expected.right[i])
                first_difference = i;
        }
        EXPECT_LT(first_difference, LONG) << c.name << ": the write was not heard in the block";
    }
}

TEST(OrganPlugin, AnySampleRateRendersFiniteOutput) {
    for (float rate : {0.0f, std::nanf(""), 1234.5678f, 768000.0f, -5.0f}) {
        OrganPlugin p;
        // Unusable rates are accepted rather than refused, so initialize() returns true for zero,
        // NaN and negative values too, and rendering must still give finite samples.
        EXPECT_TRUE(p.initialize(rate));
        p.reset();
        const auto out = run(p, 256, {note_on(0, 60), note_on(10, 72)});
        for (float s : out.left) EXPECT_TRUE(std::isfinite(s)) << rate;
    }
}

}  // namespace
}  // namespace ravelino
