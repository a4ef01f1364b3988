/*
 * Tests the Continental model's sliders, gliding levels, flute stage, low cut and loading, then
 * the vibrato and generator settings that serve both models. Controls go in through EngineInputs
 * with each render, and the engine moves its own state towards them. Levels therefore need many
 * samples before they are read, whereas filter corners take effect within the next sample. Some
 * tests watch what the engine leaves alone: settled levels, a corner it rejects, a tuning that has
 * not changed.
 */
#include "engine/continental_voice.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

#include "engine/organ_engine.h"
#include "plugin/engine/engine_driver.h"

namespace ravelino {
namespace {

using testing::DEFAULT_TIMING;
using testing::render_organ;

constexpr float FS = 48000.0f;
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

TEST(ContinentalSliders, LevelLaw) {
    struct Case {
        float position, law, gain;
    };
    // The gain is (position / 8) ^ law, with the position held to 0..8 and the law to 0.25..4.
    // Position 4 with law 10 therefore gives 0.5^4 = 0.0625. A NaN position counts as 0, but a NaN
    // law counts as 1, so that slider still sounds.
    for (const Case& c : {Case{8, 1, 1}, Case{4, 1, 0.5f}, Case{0, 1, 0}, Case{-1, 1, 0},
                          Case{NaN, 1, 0}, Case{12, 1, 1}, Case{4, 2, 0.25f}, Case{4, NaN, 0.5f},
                          Case{4, 10, 0.0625f}, Case{4, 0.1f, std::pow(0.5f, 0.25f)}}) {
        EXPECT_FLOAT_EQ(slider_level(c.position, c.law), c.gain) << c.position << " " << c.law;
    }
}

TEST(ContinentalSliders, AllDownIsExactSilence) {
    OrganEngine engine(FS);
    EngineInputs in;
    in.sliders = {};
    for (std::uint32_t row : {3u, 30u, 60u})
        engine.press_key(EngineModel::Continental, false, row, DEFAULT_TIMING, 1.0f);
    for (float y : render_organ(engine, in, 4800)) ASSERT_EQ(y, 0.0f);
}

TEST(ContinentalSliders, IvSliderFeedsTheFourRanks) {
    OrganEngine engine(FS);
    EngineInputs in;
    // No key is pressed: levels glide towards the sliders whether or not anything sounds, so 0.2 s
    // of rendering is enough to read them.
    in.sliders = {0, 0, 0, 8, 0, 8};
    (void)render_organ(engine, in, 9600);
    const auto& g = engine.continental.levels;
    EXPECT_EQ(g[0], 0.0f);
    EXPECT_EQ(g[1], 0.0f);
    for (int r = 3; r < 7; ++r) EXPECT_NEAR(g[r], 0.35f, 1e-5f) << r;
}

// The levels stop stepping once a step moves none of them, also when a level
// above 2 stops one unit in the last place short of its target (the flute
// makeup at 19 dB), and they render the samples of levels stepped every
// sample, through slider moves and key changes.
TEST(ContinentalLevels, RestWhenAStepMovesNothingWithTheSameSamples) {
    OrganEngine resting(FS), stepping(FS);
    for (OrganEngine* e : {&resting, &stepping}) {
        for (std::uint32_t row : {3u, 19u, 40u})
            e->press_key(EngineModel::Continental, false, row, DEFAULT_TIMING, 0.7f);
    }
    EngineInputs in;
    in.sliders = {3, 8, 5, 6, 7, 4};
    for (int n = 0; n < 96000; ++n) {
        // The engine has to notice this move by itself and start stepping again; if its levels
        // stayed at rest, the two outputs would part from here on.
        if (n == 30000) in.sliders[2] = 1.0f;
        if (n == 60000) {
            for (OrganEngine* e : {&resting, &stepping})
                e->release_key(EngineModel::Continental, false, 19, DEFAULT_TIMING);
        }
        // Clearing the flag before each sample forces this engine to step its levels every time,
        // which makes it the reference for the one that may rest.
        stepping.continental.levels_settled = false;
        const float a = resting.render_organ(in);
        const float b = stepping.render_organ(in);
        ASSERT_EQ(std::bit_cast<std::uint32_t>(a), std::bit_cast<std::uint32_t>(b)) << n;
        // These are the last samples before the slider move and before the end, where the levels
        // have had longest to settle.
        if (n == 29999 || n == 95999) {
            EXPECT_TRUE(resting.continental.levels_settled) << n;
        }
    }
    EXPECT_GT(resting.continental.levels[CONTINENTAL_MAKEUP], 2.0f);
}

TEST(ContinentalFlute, CornerChangesRetuneTheStageOnce) {
    OrganEngine engine(FS);
    EngineInputs in;
    in.sliders = {0, 8, 0, 0, 8, 0};
    (void)render_organ(engine, in, 10);
    const double c150 = engine.continental.flute.c1;
    // 150 Hz is what EngineInputs holds by default, and the capacitor ratios below are measured
    // against it.
    EXPECT_EQ(engine.continental.flute.f_warp, 150.0);
    in.flute_hz = 8000.0f;
    (void)render_organ(engine, in, 1);
    EXPECT_EQ(engine.continental.flute_corner_applied, 8000.0f);
    EXPECT_EQ(engine.continental.flute.f_warp, 8000.0);
    // A capacitor shrinks in proportion as the corner rises, so going from 150 to 8000 Hz leaves
    // 150 / 8000 = 0.01875 of it.
    EXPECT_NEAR(engine.continental.flute.c1 / c150, 150.0 / 8000.0, 1e-6);
    // A NaN corner is ignored; a corner beyond 12 kHz sizes the capacitors for
    // 12 kHz but pre-warps at the value itself.
    in.flute_hz = NaN;
    (void)render_organ(engine, in, 1);
    EXPECT_EQ(engine.continental.flute_corner_applied, 8000.0f);
    in.flute_hz = 20000.0f;
    (void)render_organ(engine, in, 1);
    EXPECT_NEAR(engine.continental.flute.c1 / c150, 150.0 / 12000.0, 1e-6);
    EXPECT_EQ(engine.continental.flute.f_warp, 20000.0);
}

TEST(ContinentalLowCut, EngagesFrom20Hz) {
    struct Case {
        float low_cut;
        float cutoff;
    };
    // A NaN cutoff in this table means the filter must stay untouched: its frequency is still NaN
    // and its state 0 after 100 samples. From 20 Hz up the cut engages, and 5000 Hz is held at
    // 1000.
    for (const Case& c : {Case{19.9f, NaN}, Case{NaN, NaN}, Case{20.0f, 20.0f},
                          Case{400.0f, 400.0f}, Case{5000.0f, 1000.0f}}) {
        OrganEngine engine(FS);
        EngineInputs in;
        in.low_cut = c.low_cut;
        engine.press_key(EngineModel::Continental, false, 10, DEFAULT_TIMING, 1.0f);
        (void)render_organ(engine, in, 100);
        const SvfState& f = engine.continental.low_cut;
        if (std::isnan(c.cutoff)) {
            EXPECT_TRUE(std::isnan(f.frequency)) << c.low_cut;
            EXPECT_EQ(f.s1, 0.0f);
        } else {
            EXPECT_EQ(f.frequency, c.cutoff) << c.low_cut;
            EXPECT_EQ(f.g, std::tan(std::numbers::pi_v<float> * c.cutoff / FS));
        }
    }
}

// A low note's energy falls as the Low Cut rises past its pitch.
TEST(ContinentalLowCut, AttenuatesBelowTheCutoff) {
    auto level = [](float low_cut) {
        OrganEngine engine(FS);
        EngineInputs in;
        in.sliders = {8, 0, 0, 0, 8, 0};  // 16' through the flute: close to a sine
        in.low_cut = low_cut;
        engine.press_key(EngineModel::Continental, false, 0, DEFAULT_TIMING, 1.0f);  // 32.7 Hz
        return testing::rms(render_organ(engine, in, 48000), 24000);
    };
    const double open = level(0.0f);
    EXPECT_NEAR(level(19.9f) / open, 1.0, 1e-9);
    // An ideal second-order cut at 400 Hz leaves about (32.7 / 400)^2 = 0.0067 of this note, well
    // inside the bound, while one at 20 Hz leaves over 0.9.
    EXPECT_LT(level(400.0f) / open, 0.05);
    EXPECT_GT(level(20.0f) / open, 0.6);
}

TEST(ContinentalLoading, TenKeysLowerTheManualByTwoDecibels) {
    OrganEngine engine(FS);
    EngineInputs in;
    for (std::uint32_t row = 0; row < 12; ++row)
        engine.press_key(EngineModel::Continental, false, row * 5, DEFAULT_TIMING, 1.0f);
    (void)render_organ(engine, in, 9600);
    // Twelve keys give -1.99992 dB, the same figure the Compact reaches with twenty, so the drop
    // has levelled off by then.
    EXPECT_NEAR(20.0 * std::log10(engine.continental.levels[CONTINENTAL_LOADING]), -4.9998 * 0.4,
                2e-4);
    engine.release_all_continental(DEFAULT_TIMING);
    engine.press_key(EngineModel::Continental, false, 7, DEFAULT_TIMING, 1.0f);
    (void)render_organ(engine, in, 9600);
    // Single-precision glides stop within a few 1e-5 of a target near 1.
    EXPECT_NEAR(engine.continental.levels[CONTINENTAL_LOADING], 1.0f, 1e-4f);
}

TEST(Vibrato, DepthRampAndRestart) {
    GeneratorSettings s;
    s.vibrato_on = true;
    s.vibrato_rate = 5.0f;
    s.vibrato_depth = 100.0f;
    VibratoState v;
    float hi = 0.0f, lo = 0.0f;
    for (int i = 0; i < 48000; ++i) {
        const float d = vibrato_step(v, s, FS);
        hi = std::fmax(hi, d);
        lo = std::fmin(lo, d);
    }
    EXPECT_NEAR(v.ramp, 1.0f, 1e-4f);
    EXPECT_NEAR(hi, std::exp2(100.0 / 1200.0) - 1.0, 1e-5);
    // The downward swing mirrors the upward one in ratio, not in cents: both reach 2^(100/1200) -
    // 1 = 0.0595, where a true 100 cents down would be -0.0561.
    EXPECT_NEAR(lo, -(std::exp2(100.0 / 1200.0) - 1.0), 1e-5);
    // Off: a 10 ms fade, then phase 0, so the next start rises from zero.
    s.vibrato_on = false;
    (void)vibrato_step(v, s, FS);
    EXPECT_NEAR(v.ramp, std::exp(-1.0 / 480.0), 1e-4);
    // The fade must end at exactly 0, as the phase is checked for its reset after that; the count
    // keeps the loop finite if it does not.
    for (int i = 0; i < 48000 && v.ramp != 0.0f; ++i) (void)vibrato_step(v, s, FS);
    EXPECT_EQ(v.ramp, 0.0f);
    EXPECT_EQ(v.phase, 0.0);
    s.vibrato_on = true;
    EXPECT_GT(vibrato_step(v, s, FS), 0.0f);
    // Non-finite rate and depth fall back to 4.5 Hz and 0 cents.
    s.vibrato_rate = NaN;
    s.vibrato_depth = NaN;
    VibratoState w;
    // With the ramp already open, a zero result can be put down to the depth and not to a fade
    // that has yet to start.
    w.ramp = 1.0f;
    EXPECT_EQ(vibrato_step(w, s, FS), 0.0f);
    EXPECT_DOUBLE_EQ(w.phase, 4.5 / 48000.0);
}

TEST(Vibrato, ModelsTakeTheirOwnGeneratorSettings) {
    EngineInputs in;
    in.vib_rate = 7.0f;
    in.vib_depth = 30.0f;
    in.vib_fast = true;
    in.pulse = 0.3f;
    in.c_pulse = 0.8f;
    const GeneratorSettings cont = generator_settings_from_params(in);
    EXPECT_EQ(cont.vibrato_rate, 7.0f);
    EXPECT_EQ(cont.vibrato_depth, 30.0f);
    EXPECT_EQ(cont.pulse_width, 0.3f);
    EXPECT_EQ(cont.edge, 2.7f);
    // From here the same inputs are read as Compact. It passes over vib_rate and vib_depth and
    // picks from fixed pairs: 5.9 or 4.9 Hz by vib_fast, 17.6 or 8.8 cents by vib_heavy. The pulse
    // width comes from c_pulse, and Edge is off.
    in.model = EngineModel::Compact;
    const GeneratorSettings comp = generator_settings_from_params(in);
    EXPECT_EQ(comp.vibrato_rate, 5.9f);
    EXPECT_EQ(comp.vibrato_depth, 8.8f);
    EXPECT_EQ(comp.pulse_width, 0.8f);
    EXPECT_EQ(comp.edge, 0.0f);
    in.vib_fast = false;
    in.vib_heavy = true;
    EXPECT_EQ(generator_settings_from_params(in).vibrato_rate, 4.9f);
    EXPECT_EQ(generator_settings_from_params(in).vibrato_depth, 17.6f);
}

TEST(Vibrato, SettingsReachTheGeneratorOnlyWhenChanged) {
    tessel::ToneGenerator gen({}, 1, FS);
    std::optional<GeneratorSettings> last;
    GeneratorSettings s;
    s.tuning = 466.0f;
    s.edge = 2.7f;
    apply_generator_settings(gen, last, s);
    EXPECT_EQ(gen.a4(), 466.0);
    EXPECT_TRUE(gen.edge_on());
    // A tuning written behind the snapshot's back stays while nothing changes.
    gen.set_tuning(415.0f);
    // Rate and expression do differ from the snapshot now, yet they must not cause the tuning to
    // be written again; that would bring back 466 in place of 415.
    s.vibrato_rate = 9.0f;
    s.expression = 0.2f;
    apply_generator_settings(gen, last, s);
    EXPECT_EQ(gen.a4(), 415.0);
    // A changed tuning is written, though held to a top of 480 Hz.
    s.tuning = 500.0f;
    apply_generator_settings(gen, last, s);
    EXPECT_EQ(gen.a4(), 480.0);
    s.edge = NaN;  // counts as 0: Edge off
    apply_generator_settings(gen, last, s);
    EXPECT_FALSE(gen.edge_on());
}

}  // namespace
}  // namespace ravelino
