/*
 * Drives the organ engine directly, without the plugin, and checks pitch, silence, model
 * switching, vibrato, swell, output level and repeatability. A test builds an OrganEngine at some
 * rate, presses keys by model, bass flag and row, and then pulls samples with render_organ. The
 * EngineInputs go in with each call, so a test moves a control by editing the struct between
 * renders, while generator phases, contact levels and swell carry over inside the engine. The two
 * session functions use this to string many changes into one long render, whose samples are then
 * hashed and compared with fixed numbers.
 */
#include "engine/organ_engine.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

#include "plugin/engine/engine_driver.h"

namespace ravelino {
namespace {

using testing::DEFAULT_TIMING;
using testing::pitch_hz;
using testing::render_organ;

constexpr float FS = 48000.0f;
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

EngineInputs compact_inputs() {
    EngineInputs in;
    in.model = EngineModel::Compact;
    return in;
}

// Row 0 sounds MIDI note 36, so note 69 is row 33 and must sound at the tuning frequency itself.
// The tolerance of 5e-4 is 0.22 Hz at 440 Hz, a little under one cent.
TEST(OrganEnginePitch, ContinentalA4FollowsTuning) {
    for (float tuning : {440.0f, 466.0f}) {
        OrganEngine engine(FS);
        EngineInputs in;
        in.tuning = tuning;
        engine.press_key(EngineModel::Continental, false, 69 - 36, DEFAULT_TIMING, 0.8f);
        auto out = render_organ(engine, in, 24000);
        // The first 50 ms go, so the onset of the key does not disturb the correlation. The 21600
        // samples left are far more than the 1600-sample lag that pitch_hz needs for its 30 Hz
        // limit.
        out.erase(out.begin(), out.begin() + 2400);
        EXPECT_NEAR(pitch_hz(out, FS), tuning, tuning * 5e-4) << tuning;
    }
}

TEST(OrganEnginePitch, CompactBassC2) {
    OrganEngine engine(FS);
    EngineInputs in = compact_inputs();
    engine.press_key(EngineModel::Compact, true, 0, DEFAULT_TIMING, 0.8f);
    auto out = render_organ(engine, in, 48000);
    out.erase(out.begin(), out.begin() + 4800);
    // Bass row 0 is MIDI note 36: 440 * 2^(-33/12) = 65.406 Hz, a period of about 734 samples. The
    // 500 Hz ceiling starts the lag search at 96 samples, so shorter peaks made by strong
    // harmonics are not candidates.
    EXPECT_NEAR(pitch_hz(out, FS, 30.0, 500.0), 65.406, 0.05);
}

TEST(OrganEngineSilence, NoKeysIsExactSilenceInBothModels) {
    for (EngineModel model : {EngineModel::Continental, EngineModel::Compact}) {
        OrganEngine engine(FS);
        EngineInputs in;
        in.model = model;
        for (float y : render_organ(engine, in, 4800)) ASSERT_EQ(y, 0.0f);
    }
}

// Renders five seconds after the release and wants the last non-zero sample before the fourth, so
// at least the final second is exactly zero rather than merely very quiet.
TEST(OrganEngineSilence, ReleasedKeysDecayToExactZero) {
    for (EngineModel model : {EngineModel::Continental, EngineModel::Compact}) {
        OrganEngine engine(FS);
        EngineInputs in;
        in.model = model;
        in.sliders = {8, 8, 8, 8, 8, 8};
        in.tabs = {true, true, true, true, true, true, true};
        for (std::uint32_t row : {0u, 7u, 24u, 40u})
            engine.press_key(model, false, row, DEFAULT_TIMING, 1.0f);
        engine.press_key(model, true, 3, DEFAULT_TIMING, 1.0f);
        // Proves that the chord sounded; without this, an engine that never made a sound would
        // pass the decay check below.
        EXPECT_GT(testing::rms(render_organ(engine, in, 4800)), 1e-3);
        engine.release_all_continental(DEFAULT_TIMING);
        engine.release_all_compact(DEFAULT_TIMING);
        int last_non_zero = -1;
        const auto tail = render_organ(engine, in, 5 * 48000);
        for (int i = 0; i < static_cast<int>(tail.size()); ++i) {
            if (tail[i] != 0.0f) last_non_zero = i;
        }
        EXPECT_LT(last_non_zero, 4 * 48000) << "model " << int(model);
    }
}

TEST(OrganEngineModel, SwitchCutsTheOldModelAtOnce) {
    OrganEngine engine(FS);
    EngineInputs in;
    engine.press_key(EngineModel::Continental, false, 20, DEFAULT_TIMING, 1.0f);
    engine.press_key(EngineModel::Continental, false, 24, DEFAULT_TIMING, 1.0f);
    EXPECT_GT(testing::rms(render_organ(engine, in, 2400)), 1e-3);
    EXPECT_TRUE(engine.generator.edge_on());

    // No call announces the switch: the next render_organ sees the new model in its inputs and
    // drops the old model's keys. The keys are still held here, so exact zeros from the first
    // sample on show that no release tail is played.
    in.model = EngineModel::Compact;
    for (float y : render_organ(engine, in, 2400)) ASSERT_EQ(y, 0.0f);
    EXPECT_EQ(engine.continental_bank.held_count, 0u);
    EXPECT_EQ(engine.continental_bank.active_count, 0u);
    for (const auto& contact : engine.continental_bank.contacts) EXPECT_EQ(contact.level, 0.0f);
    EXPECT_EQ(engine.continental.flute.h1, 0.0);
    EXPECT_FALSE(engine.generator.edge_on());  // the Compact has no Edge

    engine.press_key(EngineModel::Compact, false, 10, DEFAULT_TIMING, 1.0f);
    EXPECT_GT(testing::rms(render_organ(engine, in, 2400)), 1e-4);
    // The way back has to clear the Compact's held key in the same manner, and the generator's
    // edge has to come on again with the Continental.
    in.model = EngineModel::Continental;
    for (float y : render_organ(engine, in, 480)) ASSERT_EQ(y, 0.0f);
    EXPECT_EQ(engine.compact.treble.held_count, 0u);
    EXPECT_TRUE(engine.generator.edge_on());
}

// The vibrato reaches every generator note: the per-sample phase advance of a
// semitone swings by the depth's ratio, which on the Compact comes from the
// Heavy switch and ignores the depth control.
TEST(OrganEngineVibrato, BendsTheGeneratorByTheModelsDepth) {
    struct Case {
        EngineModel model;
        bool heavy;
        double cents;
    };
    for (const Case& c :
         {Case{EngineModel::Continental, false, 100.0}, Case{EngineModel::Compact, true, 17.6},
          Case{EngineModel::Compact, false, 8.8}}) {
        OrganEngine engine(FS);
        EngineInputs in;
        in.model = c.model;
        in.vib_on = true;
        in.vib_depth = 100.0f;
        in.vib_heavy = c.heavy;
        double hi = 0.0, lo = 0.0;
        // One second must be long enough for the vibrato to reach both extremes, because hi and lo
        // keep only the furthest ratios seen.
        for (int i = 0; i < 48000; ++i) {
            const std::uint32_t before = engine.generator.phases()[0];
            (void)engine.render_organ(in);
            // The phase wraps around at 2^32, and unsigned subtraction still gives the true
            // advance across the wrap: from 0xFFFFFF00 to 0x00000100 it is 512. Converting to
            // double before subtracting would break this.
            const double advance = engine.generator.phases()[0] - before;
            const double ratio = advance / engine.generator.increments()[0] - 1.0;
            hi = std::fmax(hi, ratio);
            lo = std::fmin(lo, ratio);
        }
        // For 100 cents the swing is 2^(1/12) - 1 = 0.0595, for 17.6 cents 0.0102. The downward
        // bend is the same ratio with its sign turned, not the same number of cents: 1 - 0.0595
        // lies about 106 cents below the note.
        const double swing = std::exp2(c.cents / 1200.0) - 1.0;
        EXPECT_NEAR(hi, swing, swing * 1e-3) << c.cents;
        EXPECT_NEAR(lo, -swing, swing * 1e-3) << c.cents;
    }
}

TEST(OrganEngineSwell, ExpressionZeroIsMinus40DbWithA5msGlide) {
    OrganEngine loud(FS), soft(FS);
    EngineInputs in, in_soft;
    in_soft.expression = 0.0f;
    for (OrganEngine* e : {&loud, &soft})
        e->press_key(EngineModel::Continental, false, 30, DEFAULT_TIMING, 1.0f);
    // After one time constant the glide has covered 1 - 1/e of the way.
    (void)render_organ(soft, in_soft, 240);
    // The glide starts from 1 and heads for 0.01, so after 240 samples, 5 ms at 48 kHz, it should
    // stand near 0.01 + 0.99 * 0.368 = 0.374.
    EXPECT_NEAR(soft.swell, 0.01f + 0.99f * std::exp(-1.0f), 2e-3f);
    (void)render_organ(loud, in, 240);
    (void)render_organ(soft, in_soft, 9600);
    (void)render_organ(loud, in, 9600);
    EXPECT_NEAR(soft.swell, 0.01f, 1e-6f);
    EXPECT_EQ(loud.swell, 1.0f);
    // Both engines have rendered 9840 samples by now, so the two buffers cover the same stretch of
    // the same waveform and their RMS ratio is the swell gain alone.
    const auto a = render_organ(loud, in, 4800);
    const auto b = render_organ(soft, in_soft, 4800);
    EXPECT_NEAR(testing::rms(b) / testing::rms(a), 0.01, 1e-5);
    // Out-of-range and non-finite expressions.
    EXPECT_EQ(swell_target(2.0f), 1.0f);
    EXPECT_EQ(swell_target(-1.0f), std::pow(10.0f, -2.0f));
    EXPECT_EQ(swell_target(NaN), 1.0f);
    // The control is linear in decibels over a 40 dB range: half way is -20 dB, a gain of 0.1.
    EXPECT_FLOAT_EQ(swell_target(0.5f), std::pow(10.0f, -1.0f));
}

TEST(OrganEngineOutput, GainScaleAndClamp) {
    struct Case {
        float in, gain, out;
    };
    // The fixed scale is 18.621, so 0.01 becomes 0.18621 while 1.0 would pass 4 and is clamped. An
    // infinite or NaN input, a NaN gain and a product that overflows give silence, not the clamp
    // value. The right channel takes the negated input, so each row tests both signs.
    for (const Case& c :
         {Case{0.01f, 1.0f, 0.18621f}, Case{1.0f, 1.0f, 4.0f}, Case{-1.0f, 3.9810717f, -4.0f},
          Case{NaN, 1.0f, 0.0f}, Case{std::numeric_limits<float>::infinity(), 1.0f, 0.0f},
          Case{1e-3f, NaN, 0.0f}, Case{1e38f, 1e3f, 0.0f}}) {
        const StereoSample s = output_stage({c.in, -c.in}, c.gain);
        EXPECT_FLOAT_EQ(s.left, c.out) << c.in << " x " << c.gain;
        EXPECT_FLOAT_EQ(s.right, c.out == 0.0f ? 0.0f : -c.out);
    }
    // A loud registration at +12 dB saturates at exactly +-4.
    OrganEngine engine(FS);
    EngineInputs in;
    in.sliders = {8, 8, 8, 8, 8, 8};
    // Ten keys, rows 0 to 54, with all sliders at 8 and a gain of 10^(12/20) = 3.981. Equality
    // with 4 and -4 below needs the sum to be driven past the limit on both sides.
    for (std::uint32_t row = 0; row < 60; row += 6)
        engine.press_key(EngineModel::Continental, false, row, DEFAULT_TIMING, 1.0f);
    float hi = 0.0f, lo = 0.0f;
    for (int i = 0; i < 9600; ++i) {
        const StereoSample s = render_sample(engine, in, 3.9810717f);
        ASSERT_EQ(s.left, s.right);
        hi = std::fmax(hi, s.left);
        lo = std::fmin(lo, s.left);
    }
    EXPECT_EQ(hi, 4.0f);
    EXPECT_EQ(lo, -4.0f);
}

// A session exercising both models, bounces, vibrato and parameter moves.
std::vector<float> session(float rate) {
    OrganEngine engine(rate);
    EngineInputs in;
    in.vib_on = true;
    in.sliders = {4, 8, 2, 3, 5, 6};
    std::vector<float> out;
    const tessel::ContactTiming click{1.0f, 0.0005f, 0.004f};
    for (std::uint32_t row : {5u, 12u, 19u})
        engine.press_key(EngineModel::Continental, false, row, click, 0.9f);
    for (int i = 0; i < 3000; ++i) out.push_back(engine.render_organ(in));
    in.flute_hz = 2000.0f;
    in.oct_tone = 0.0f;
    engine.release_key(EngineModel::Continental, false, 12, click);
    for (int i = 0; i < 2000; ++i) out.push_back(engine.render_organ(in));
    // The model changes with no render after this release, so the switch cuts the Continental's
    // decay before any of it is heard. The crowded session below renders 600 samples in between
    // and so covers the tail.
    engine.release_all_continental(click);
    in.model = EngineModel::Compact;
    in.booster_tabs = {false, true, false, false, true};
    in.mod_wheel = 0.5f;
    engine.press_key(EngineModel::Compact, false, 30, click, 0.6f);
    engine.press_key(EngineModel::Compact, true, 4, click, 0.6f);
    for (int i = 0; i < 3000; ++i) out.push_back(engine.render_organ(in));
    return out;
}

// Each call builds its own engine, so a difference would mean that uninitialised memory or state
// shared between engines reaches the samples.
TEST(OrganEngineDeterminism, FreshEnginesRenderIdenticalBits) {
    EXPECT_EQ(session(44100.0f), session(44100.0f));
}

// A fingerprint of the session's samples: optimised, debug and sanitizer
// builds must all produce it (the tree compiles without contraction or
// fast-math, so every build rounds the same way).
// Many keys at once on both models: every key of the Continental, with and
// without the edge smoothers, a run of keys rolled off and back on while
// others sound, then both Compact manuals full with every tab down.
std::vector<float> crowded_session(float rate) {
    OrganEngine engine(rate);
    EngineInputs in;
    in.sliders = {8, 6, 5, 7, 3, 8};
    in.vib_on = true;
    std::vector<float> out;
    auto render = [&](int count) {
        for (int i = 0; i < count; ++i) out.push_back(engine.render_organ(in));
    };
    const tessel::ContactTiming click{0.8f, 0.0005f, 0.004f};
    // Velocity climbs from 0.3 to 0.9 over the 61 keys, and the seven samples rendered after every
    // eighth row make the groups of contacts start at different moments.
    for (std::uint32_t row = 0; row < 61; ++row) {
        engine.press_key(EngineModel::Continental, false, row, click, 0.3f + 0.01f * row);
        if (row % 8 == 0) render(7);
    }
    render(1500);
    in.oct_tone = 0.0f;  // edge off: the tick reads only the notes the busbars read
    for (std::uint32_t row = 10; row < 50; row += 3) {
        engine.release_key(EngineModel::Continental, false, row, click);
        render(5);
    }
    render(1000);
    // Rows 10, 16, up to 46 are every second one of the fourteen just released, so seven keys come
    // back and seven stay up.
    for (std::uint32_t row = 10; row < 50; row += 6) {
        engine.press_key(EngineModel::Continental, false, row, click, 0.9f);
    }
    render(800);
    engine.release_all_continental(click);
    render(600);

    in.model = EngineModel::Compact;
    in.tabs = {true, true, true, true, true, true, true};
    for (std::uint32_t row = 0; row < 49; ++row) {
        engine.press_key(EngineModel::Compact, false, row, click, 0.7f);
    }
    for (std::uint32_t row = 0; row < 12; ++row) {
        engine.press_key(EngineModel::Compact, true, row, click, 0.7f);
    }
    render(1500);
    // The even rows go up while the odd ones and the whole bass manual stay down, so the booster
    // tabs change under sounding keys.
    for (std::uint32_t row = 0; row < 49; row += 2) {
        engine.release_key(EngineModel::Compact, false, row, click);
    }
    in.booster_tabs = {true, true, true, false, true};
    render(1500);
    engine.release_all_compact(click);
    render(800);
    return out;
}

// Each sample's bit pattern is mixed in before the multiply, which wraps modulo 2^64, so the order
// of the samples counts as well as their values. Hashing bits also tells 0.0f from -0.0f, which ==
// does not.
std::uint64_t fingerprint(const std::vector<float>& samples) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (float y : samples) {
        hash ^= std::bit_cast<std::uint32_t>(y);
        hash *= 0x100000001b3ull;
    }
    return hash;
}

// Comparing two runs of one build cannot show a drift between builds; fixed numbers can. Any edit
// to either session, even to the order of its calls, needs new values here.
TEST(OrganEngineDeterminism, EveryBuildRendersTheSameSamples) {
    EXPECT_EQ(fingerprint(session(44100.0f)), 6129804294092718648ull);
    EXPECT_EQ(fingerprint(crowded_session(48000.0f)), 14944760168968588636ull);
}

TEST(OrganEngineRates, UnusualRatesBuildAndRenderFinite) {
    for (float rate : {0.0f, NaN, 1234.5678f, 4000.0f, 768000.0f}) {
        OrganEngine engine(rate);
        EXPECT_GE(engine.sample_rate, 8000.0f) << rate;
        EXPECT_TRUE(std::isfinite(engine.sample_rate));
        EngineInputs in;
        engine.press_key(EngineModel::Continental, false, 30, DEFAULT_TIMING, 1.0f);
        const auto out = render_organ(engine, in, 4000);
        for (float y : out) ASSERT_TRUE(std::isfinite(y)) << rate;
        EXPECT_GT(testing::rms(out), 1e-4) << rate;
    }
    // The raised rate has to reach each part that keeps its own copy; a filter still set for 4000
    // Hz inside an engine running at 8000 Hz would be tuned wrongly.
    const OrganEngine low(4000.0f);
    EXPECT_EQ(low.sample_rate, 8000.0f);
    EXPECT_EQ(low.generator.sample_rate(), 8000.0);
    EXPECT_EQ(low.continental.sample_rate, 8000.0f);
    EXPECT_EQ(low.continental.flute.fs, 8000.0);
    EXPECT_EQ(low.compact.sample_rate, 8000.0f);
    EXPECT_EQ(low.compact.ladders[0].fs, 8000.0);
    // NaN compares false with every number, so a plain less-than check would let it through.
    EXPECT_EQ(OrganEngine(NaN).sample_rate, 8000.0f);
}

TEST(OrganEngineReset, SilencesButKeepsSwellAndGenerator) {
    OrganEngine engine(FS);
    EngineInputs in;
    // Expression zero moves the swell away from its starting value of 1, so a reset that put it
    // back would show. The keys are released but still decaying when reset is called, and the
    // zeros at the end prove that the tail was cut.
    in.expression = 0.0f;
    engine.press_key(EngineModel::Continental, false, 30, DEFAULT_TIMING, 1.0f);
    (void)render_organ(engine, in, 9600);
    const float swell = engine.swell;
    const auto phases = engine.generator.phases();
    engine.release_all_continental(DEFAULT_TIMING);
    engine.reset();
    EXPECT_EQ(engine.swell, swell);
    EXPECT_EQ(engine.generator.phases(), phases);
    EXPECT_EQ(engine.continental_bank.active_count, 0u);
    for (float y : render_organ(engine, in, 480)) ASSERT_EQ(y, 0.0f);
}

}  // namespace
}  // namespace ravelino
