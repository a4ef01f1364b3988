/*
 * Tests the Compact model in two ways: through free functions that turn tabs, boosters and knobs
 * into target values, and through a whole OrganEngine whose state is read after rendering. In the
 * engine tests keys are pressed on the engine itself, while tabs and knobs travel in an
 * EngineInputs handed over with each render. The evidence is then either the output samples or
 * fields of engine.compact, such as ladder voltages and loading. The wiring pinned in the first
 * test explains which rows the later tests press.
 */
#include "engine/compact_voice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/organ_engine.h"
#include "plugin/engine/engine_driver.h"

namespace ravelino {
namespace {

using testing::DEFAULT_TIMING;
using testing::render_organ;

constexpr float FS = 48000.0f;
using Tabs = std::array<bool, 7>;
using Boosters = std::array<bool, 5>;

EngineInputs compact(const Tabs& tabs, const Boosters& boosters = {}) {
    EngineInputs in;
    in.model = EngineModel::Compact;
    in.tabs = tabs;
    in.booster_tabs = boosters;
    return in;
}

TEST(CompactBanks, SeedsWiringAndRandomStates) {
    const CompactVoice voice = build_compact_bank(FS);
    EXPECT_EQ(voice.treble.random_state, 0x850f525eu);
    EXPECT_EQ(voice.bass.random_state, 0x47d0f8e7u);
    EXPECT_EQ(voice.treble.contacts.size(), 49u * 3u);
    EXPECT_EQ(voice.bass.contacts.size(), 12u);
    struct Case {
        std::uint32_t row, contact;
        std::uint8_t note, busbar;
    };
    // The wiring follows note = 13 + row + 12 * contact and busbar = 4 * contact + min(row / 12,
    // 3). Row 48, contact 2 gives note 13 + 48 + 24 = 85 and busbar 8 + 3 = 11: the top key has no
    // group of its own but joins group 3.
    for (const Case& c :
         {Case{0, 0, 13, 0}, Case{0, 1, 25, 4}, Case{0, 2, 37, 8}, Case{12, 1, 37, 5},
          Case{35, 0, 48, 2}, Case{47, 0, 60, 3}, Case{48, 2, 85, 11}}) {
        const tessel::TapList& list = voice.treble.taps[c.row * 3 + c.contact];
        ASSERT_EQ(list.count, 1);
        EXPECT_EQ(list.taps[0].note, c.note) << c.row << "/" << c.contact;
        EXPECT_EQ(list.taps[0].busbar, c.busbar) << c.row << "/" << c.contact;
    }
    for (std::uint32_t row = 0; row < 12; ++row) {
        EXPECT_EQ(voice.bass.taps[row].taps[0].note, 13 + row);
        EXPECT_EQ(voice.bass.taps[row].taps[0].busbar, 0);
    }
}

TEST(CompactTabs, VoiceGainTargets) {
    struct Case {
        Tabs tabs;
        Boosters boosters;
        std::array<float, 12> gains;
    };
    // Gains 0 to 2 are the flutes 16', 8' and 4', and one tab can raise two gains, as tab 1 does
    // with 1 and 9. Booster tab 4 is the On switch. Booster tab 3 raises no gain, so with these
    // two alone the targets are all zero.
    const Case cases[] = {
        {{0, 1, 0, 0, 0, 0, 0}, {}, {0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0}},  // flute 8', strings 16'
        {{0, 0, 0, 0, 1, 0, 0}, {}, {0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0}},  // flute 4', strings 8'
        {{1, 0, 1, 1, 0, 1, 1}, {}, {1, 0, 0, 0, 1, 1, 0, 1, 0, 0, 0, 1}},
        {{}, {}, {}},
        // MTB On: the booster tabs replace the voice tabs, flutes only.
        {{1, 1, 1, 1, 1, 1, 1}, {0, 1, 1, 1, 1}, {0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {{1, 1, 1, 1, 1, 1, 1}, {0, 0, 0, 1, 1}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(compact_voice_gain_targets(c.tabs, c.boosters), c.gains);
    }
}

TEST(CompactTabs, SilentRegistrationsAreExactlySilent) {
    for (const EngineInputs& in : {compact({}), compact({1, 1, 1, 1, 1, 1, 1}, {0, 0, 0, 1, 1})}) {
        OrganEngine engine(FS);
        for (std::uint32_t row : {0u, 20u, 48u})
            engine.press_key(EngineModel::Compact, false, row, DEFAULT_TIMING, 1.0f);
        for (float y : render_organ(engine, in, 4800)) ASSERT_EQ(y, 0.0f);
    }
}

TEST(CompactTabs, MtbOnIgnoresTheVoiceTabs) {
    // Both engines start alike and get the same key, so their one difference is the complementary
    // voice tabs; the slightest leak from those would break the exact comparison of samples.
    OrganEngine a(FS), b(FS);
    const EngineInputs in_a = compact({1, 0, 1, 0, 1, 0, 1}, {1, 1, 0, 0, 1});
    const EngineInputs in_b = compact({0, 1, 0, 1, 0, 1, 0}, {1, 1, 0, 0, 1});
    for (OrganEngine* e : {&a, &b})
        e->press_key(EngineModel::Compact, false, 17, DEFAULT_TIMING, 1.0f);
    EXPECT_EQ(render_organ(a, in_a, 4800), render_organ(b, in_b, 4800));
}

// Which formant ladders a key reaches tells the band routing.
TEST(CompactTabs, KeysReachTheirPitchBands) {
    struct Case {
        std::uint32_t row;
        Tabs tabs;
        std::array<bool, 6> ladders;
        bool sharp;
    };
    // A flute's ladder is its footage step (16' = 0, 8' = 1, 4' = 2) plus the key's group, min(row
    // / 12, 3). Row 13 with the 8' gives 1 + 1 = 2, and row 48 with the 4' gives 2 + 3 = 5.
    const Case cases[] = {
        {0, {1, 0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0}, false},  // Bass 16' only: band 0
        {48, {0, 0, 0, 0, 1, 0, 0}, {0, 0, 0, 0, 0, 1}, true},  // Flute 4' + Strings 8'
        {13, {0, 1, 0, 0, 0, 0, 0}, {0, 0, 1, 0, 0, 0}, true},  // Flute 8' of group 1: band 2
        {30, {0, 0, 1, 1, 0, 1, 0}, {0, 0, 0, 0, 0, 0}, true},  // sharp voices only
    };
    for (const Case& c : cases) {
        OrganEngine engine(FS);
        engine.press_key(EngineModel::Compact, false, c.row, DEFAULT_TIMING, 1.0f);
        std::array<double, 6> energy{};
        double sharp = 0.0;
        const EngineInputs in = compact(c.tabs);
        // Magnitudes are summed after every sample because a single look could catch a signal
        // crossing zero. A ladder that gets no signal has to stay at exactly 0 for the tests below
        // to hold.
        for (int i = 0; i < 4800; ++i) {
            (void)engine.render_organ(in);
            for (int b = 0; b < 6; ++b) energy[b] += std::fabs(engine.compact.ladders[b].v3);
            for (const auto& f : engine.compact.sharp_filters) sharp += std::fabs(f.s1);
        }
        for (int b = 0; b < 6; ++b) {
            EXPECT_EQ(energy[b] > 0.0, c.ladders[b]) << "row " << c.row << " ladder " << b;
        }
        EXPECT_EQ(sharp > 0.0, c.sharp) << "row " << c.row;
    }
}

TEST(CompactBooster, Targets) {
    struct Case {
        Boosters boosters;
        float sharpness, wheel, target;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Without booster tab 4 the target is 0 whatever the knobs say. With it, tab 3 forces 1;
    // otherwise sharpness and wheel are added and held to 0..1, so 0.6 + 0.7 = 1.3 gives 1. A NaN
    // does not spoil the other value: NaN with 2 still gives 1.
    for (const Case& c :
         {Case{{0, 0, 0, 1, 0}, 0.6f, 0.7f, 0.0f}, Case{{0, 0, 0, 1, 1}, 0.0f, 0.0f, 1.0f},
          Case{{0, 0, 0, 0, 1}, 0.6f, 0.7f, 1.0f}, Case{{0, 0, 0, 0, 1}, 0.0f, 0.25f, 0.25f},
          Case{{0, 0, 0, 0, 1}, nan, 2.0f, 1.0f}, Case{{0, 0, 0, 0, 1}, -1.0f, nan, 0.0f}}) {
        CompactVoicing v;
        v.booster_tabs = c.boosters;
        v.booster_sharpness = c.sharpness;
        v.mod_wheel = c.wheel;
        EXPECT_FLOAT_EQ(booster_target(v), c.target) << c.sharpness << " " << c.wheel;
    }
}

TEST(CompactSharpVoices, CentreFrequencies) {
    struct Case {
        float shift, peak, f;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The centre is shift times peak, with the shift held at 0.25 or more: 0.1 on 689 Hz gives
    // 172.25 Hz. The result stops at 0.45 of the sample rate, so 4 * 3000 comes out as 3600 at 8
    // kHz. A NaN shift yields 1000 Hz.
    for (const Case& c :
         {Case{1.0f, 689.0f, 689.0f}, Case{2.0f, 689.0f, 1378.0f}, Case{2.0f, 420.0f, 840.0f},
          Case{2.0f, 450.0f, 900.0f}, Case{0.1f, 689.0f, 172.25f}, Case{0.1f, 420.0f, 105.0f},
          Case{0.1f, 450.0f, 112.5f}, Case{nan, 450.0f, 1000.0f}, Case{4.0f, 3000.0f, 3600.0f}}) {
        EXPECT_FLOAT_EQ(sharp_voice_frequency(c.shift, c.peak, 8000.0f), c.f)
            << c.shift << " " << c.peak;
    }
}

TEST(CompactRoundFilter, ScalesEveryLadderCapacitor) {
    OrganEngine engine(FS);
    EngineInputs in = compact({0, 1, 0, 0, 0, 0, 0});
    struct Case {
        float scale;
        double factor;
    };
    for (const Case& c : {Case{1.0f, 1.0}, Case{4.0f, 4.0}, Case{10.0f, 4.0}, Case{0.1f, 0.25},
                          Case{std::numeric_limits<float>::quiet_NaN(), 0.25}}) {
        in.c_round = c.scale;
        (void)engine.render_organ(in);
        for (int b = 0; b < 6; ++b) {
            // The expected value is multiplied in float and widened afterwards, since a product
            // taken in double could differ in the last digits.
            EXPECT_DOUBLE_EQ(
                engine.compact.ladders[b].c2,
                static_cast<double>(static_cast<float>(c.factor) * FORMANT_CAPACITORS[b]))
                << c.scale;
        }
    }
}

TEST(CompactBass, LevelsAndIndependenceFromTrebleLoading) {
    auto bass_rms = [](EngineBassLevel level) {
        OrganEngine engine(FS);
        EngineInputs in = compact({});
        in.bass_level = level;
        for (std::uint32_t row : {0u, 4u, 7u})
            engine.press_key(EngineModel::Compact, true, row, DEFAULT_TIMING, 1.0f);
        const auto out = render_organ(engine, in, 9600);
        EXPECT_EQ(engine.compact.loading, 1.0f);  // bass keys do not load
        return testing::rms(out, 4800);
    };
    const double p = bass_rms(EngineBassLevel::P), f = bass_rms(EngineBassLevel::F);
    // Same keys and same starting state, so all but the level setting cancels in the ratio: 13.3 -
    // 5.0 = 8.3 dB, a factor of about 2.6.
    EXPECT_NEAR(f / p, std::pow(10.0, (13.3 - 5.0) / 20.0), 1e-3);
}

TEST(CompactLoading, FollowsHeldTrebleKeys) {
    for (std::uint32_t keys : {1u, 3u, 20u}) {
        OrganEngine engine(FS);
        const EngineInputs in = compact({0, 1, 0, 0, 0, 0, 0});
        for (std::uint32_t k = 0; k < keys; ++k)
            engine.press_key(EngineModel::Compact, false, k * 2, DEFAULT_TIMING, 1.0f);
        (void)render_organ(engine, in, 9600);
        // Loading glides, so it is read after 9600 samples, 0.2 s. One key costs nothing, and
        // twenty bring the gain down by 2 dB, a factor of about 0.794.
        EXPECT_NEAR(20.0 * std::log10(engine.compact.loading),
                    keys == 1   ? 0.0
                    : keys == 3 ? -0.81164
                                : -1.99992,
                    2e-4)
            << keys;
    }
}

}  // namespace
}  // namespace ravelino
