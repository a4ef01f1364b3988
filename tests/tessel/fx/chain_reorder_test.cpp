// The chain's side of a reorder: which slot values count as an order, the
// crossfade that carries the old order on in the twin while the new one takes
// over, and the twin's copies of the effects.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "effects/chain.h"

namespace tessel {
namespace {

namespace fp = framework::params;

constexpr float fs48 = 48000.0f;
constexpr std::size_t hold_samples = 9600;  // 0.2 s at 48 kHz

using Slots = std::array<std::int32_t, fx_kind_count>;

constexpr Slots init_slots = {1, 2, 7, 3, 4, 5, 8, 6};

float noise(std::uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return static_cast<float>(state >> 8) / 8388608.0f - 1.0f;
}

// Every effect on at half mix with state worth copying: echoes, a moving
// rotor, a busy chorus.
FxSettings busy_settings() {
    FxSettings s{};
    s.fxfilter_mix = 0.5f;
    s.dist_mix = 0.5f;
    s.dist_drive = 8.0f;
    s.chorus_mix = 0.5f;
    s.flanger_mix = 0.5f;
    s.delay_mix = 0.5f;
    s.delay_time = 0.05f;
    s.delay_feedback = 0.7f;
    s.reverb_mix = 0.5f;
    s.eq_mix = 0.5f;
    s.eq_low_gain = 6.0f;
    s.rotary_mix = 0.5f;
    s.rotary_speed = RotarySpeed::Fast;
    return s;
}

struct ReorderFixture : ::testing::Test {
    std::unique_ptr<FxParams> params =
        std::make_unique<FxParams>(FxSettings{}, default_fx_order_word);
    FxChain chain{fs48};
    FxSettings settings = busy_settings();
    std::uint32_t seed = 1;

    void SetUp() override {
        fp::set_sample_rate(fx_chain_param_map(*params), fs48);
        for (std::size_t k = 0; k < fx_kind_count; ++k)
            params->on_param(static_cast<FxKind>(k)).set_value(true);
        update_fx_chain(*params, chain);
        run(4800);
    }

    void write(const Slots& slots) {
        for (std::size_t i = 0; i < fx_kind_count; ++i) params->kind[i].set_value(slots[i]);
        update_fx_chain(*params, chain);
    }

    void run(std::size_t samples) {
        for (std::size_t n = 0; n < samples; ++n) run_fx_slots(chain, settings, 0.3f * noise(seed));
    }
};

TEST_F(ReorderFixture, SlotValuesCountWhenTheyNameEveryKindOnceOrHoldStill) {
    // Each step: slot values, then samples run before the next block update;
    // the order the chain settles on after the step's update.
    struct Step {
        Slots slots;
        std::size_t samples_before;
        Slots settled;
    };
    struct Case {
        std::string name;
        std::vector<Step> steps;
    };
    const Slots swapped = {2, 1, 7, 3, 4, 5, 8, 6};
    const Slots twice = {1, 2, 2, 3, 4, 5, 8, 6};
    const Slots twice_other = {1, 2, 7, 7, 4, 5, 8, 6};
    const Slots out_of_range = {1, 2, 7, 3, 4, 5, 8, 0};
    const std::vector<Case> cases = {
        {"a permutation counts at once", {{swapped, 0, swapped}}},
        {"a kind twice waits", {{twice, 0, init_slots}, {twice, hold_samples - 1, init_slots}}},
        {"a kind twice that held still counts as normalized",
         {{twice, 0, init_slots}, {twice, hold_samples, twice}}},
        {"a slot outside 1..8 that held still counts",
         {{out_of_range, 0, init_slots}, {out_of_range, hold_samples, out_of_range}}},
        {"values that keep changing never count",
         {{twice, 0, init_slots},
          {twice_other, hold_samples - 1, init_slots},
          {twice, hold_samples - 1, init_slots},
          {twice_other, hold_samples - 1, init_slots}}},
        {"a permutation ends the wait",
         {{twice, 0, init_slots}, {swapped, 10, swapped}, {swapped, hold_samples, swapped}}},
        {"one move written slot by slot is one change",
         {{{3, 2, 7, 3, 4, 5, 8, 6}, 0, init_slots},
          {{3, 4, 7, 3, 4, 5, 8, 6}, 64, init_slots},
          {{3, 4, 1, 3, 4, 5, 8, 6}, 64, init_slots},
          {{3, 4, 1, 2, 4, 5, 8, 6}, 64, init_slots},
          {{3, 4, 1, 2, 7, 5, 8, 6}, 64, {3, 4, 1, 2, 7, 5, 8, 6}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FxChain fresh{fs48};
        std::swap(chain, fresh);
        write(init_slots);
        run(4800);
        for (const Step& step : c.steps) {
            run(step.samples_before);
            write(step.slots);
            EXPECT_EQ(chain.settled, normalize_fx_order(step.settled));
        }
    }
}

TEST_F(ReorderFixture, TheFadeRunsTenMillisecondsAndAChangeDuringItWaitsForItsEnd) {
    const Slots first = {2, 1, 7, 3, 4, 5, 8, 6};
    const Slots second = {2, 1, 7, 3, 4, 6, 8, 5};
    write(first);
    ASSERT_TRUE(chain.fading);
    EXPECT_EQ(chain.fade_from, 0);
    EXPECT_EQ(chain.order, normalize_fx_order(first));
    EXPECT_EQ(chain.twin->order, normalize_fx_order(init_slots));
    run(100);
    write(second);
    EXPECT_EQ(chain.settled, normalize_fx_order(second));
    EXPECT_EQ(chain.order, normalize_fx_order(first));  // still fading to the first
    std::size_t samples = 100;
    while (chain.fading && samples < 1000) {
        run(1);
        ++samples;
    }
    EXPECT_EQ(samples, 480u);
    update_fx_chain(*params, chain);
    EXPECT_TRUE(chain.fading);
    EXPECT_EQ(chain.order, normalize_fx_order(second));
    EXPECT_EQ(chain.twin->order, normalize_fx_order(first));
    // Delay and reverb exchanged: the five slots before them feed both orders once.
    EXPECT_EQ(chain.fade_from, 5);
    // A reset leaves nothing sounding to fade.
    reset_all_fx(chain);
    EXPECT_FALSE(chain.fading);
}

TEST_F(ReorderFixture, OrdersThatDifferOnlyWhereNothingRunsChangeAtOnce) {
    // Filter and distortion off: their exchange changes nothing that sounds.
    params->filter.on.set_value(false);
    params->dist.on.set_value(false);
    update_fx_chain(*params, chain);
    run(960);
    write({2, 1, 7, 3, 4, 5, 8, 6});
    EXPECT_FALSE(chain.fading);
    EXPECT_EQ(chain.order, normalize_fx_order(Slots{2, 1, 7, 3, 4, 5, 8, 6}));
    // The chorus (on) moved behind the EQ: a fade from the first differing slot.
    write({2, 1, 3, 7, 4, 5, 8, 6});
    EXPECT_TRUE(chain.fading);
    EXPECT_EQ(chain.fade_from, 2);
}

TEST_F(ReorderFixture, ATwinsCopyOfAnEffectCarriesOnExactlyAsTheOriginal) {
    // The twin has run other signals before, so every part of the state must be
    // overwritten by the copy for the two to agree sample for sample.
    FxChain other(fs48, FxChain::Single{});
    std::uint32_t other_seed = 99;
    FxSettings other_settings = busy_settings();
    other_settings.delay_type = DelayType::Bbd;
    other_settings.reverb_type = ReverbType::Plate;
    for (int n = 0; n < 4800; ++n) {
        const float x = noise(other_seed);
        for (std::size_t k = 0; k < fx_kind_count; ++k)
            process_fx_slot(other, static_cast<FxKind>(k), other_settings, {x, -x});
    }
    for (const DelayType delay : {DelayType::Digital, DelayType::Bbd, DelayType::Tape}) {
        for (const ReverbType reverb : {ReverbType::Room, ReverbType::Hall, ReverbType::Plate}) {
            settings.delay_type = delay;
            settings.reverb_type = reverb;
            run(2400);
            for (std::size_t k = 0; k < fx_kind_count; ++k) {
                const auto kind = static_cast<FxKind>(k);
                // GCC 12 falsely warns of overlap in an inlined std::string concatenation.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
                SCOPED_TRACE(std::to_string(k) + " " + std::to_string(static_cast<int>(delay)) +
                             " " + std::to_string(static_cast<int>(reverb)));
#pragma GCC diagnostic pop
                copy_fx_state(other, chain, kind);
                std::uint32_t a = seed;
                std::uint32_t b = seed;
                int differing = 0;
                for (int n = 0; n < 2400; ++n) {
                    const float xa = noise(a);
                    const StereoFrame ya = process_fx_slot(chain, kind, settings, {xa, 0.5f * xa});
                    const float xb = noise(b);
                    const StereoFrame yb = process_fx_slot(other, kind, settings, {xb, 0.5f * xb});
                    if (ya.left != yb.left || ya.right != yb.right) ++differing;
                }
                EXPECT_EQ(differing, 0);
            }
        }
    }
}

TEST(FxReorderSound, TheCrossfadeHidesTheStepASwitchAtTheBlockMakes) {
    // A low sine through the distortion and the reverb: which of the two comes
    // first changes the wave's shape, so switching the order between two
    // samples near the sine's crest makes a step far above the sine's own.
    FxSettings s{};
    s.reverb_mix = 0.5f;
    s.reverb_type = ReverbType::Hall;
    s.dist_mix = 1.0f;
    s.dist_drive = 10.0f;
    s.dist_tone = 0.2f;
    const Slots before = {1, 2, 6, 7, 3, 4, 5, 8};  // distortion, then reverb
    const Slots after = {1, 6, 2, 7, 3, 4, 5, 8};   // reverb, then distortion
    const auto play = [&](bool crossfade) {
        auto params = std::make_unique<FxParams>(FxSettings{}, default_fx_order_word);
        fp::set_sample_rate(fx_chain_param_map(*params), fs48);
        for (const FxKind kind : {FxKind::Reverb, FxKind::Distortion})
            params->on_param(kind).set_value(true);
        auto chain = std::make_unique<FxChain>(fs48);
        for (std::size_t i = 0; i < fx_kind_count; ++i) params->kind[i].set_value(before[i]);
        std::vector<float> out;
        for (std::size_t n = 0; n < 24000; ++n) {
            if (n % 64 == 0) {
                if (n == 12032) {
                    for (std::size_t i = 0; i < fx_kind_count; ++i)
                        params->kind[i].set_value(after[i]);
                    if (!crossfade) chain->order = normalize_fx_order(after);
                }
                update_fx_chain(*params, *chain);
            }
            const float x =
                0.3f * std::sin(2.0f * 3.14159265f * 220.0f * static_cast<float>(n) / fs48);
            out.push_back(run_fx_slots(*chain, s, x).left);
        }
        return out;
    };
    const auto largest_step = [](const std::vector<float>& y, std::size_t from, std::size_t to) {
        float largest = 0.0f;
        for (std::size_t i = from + 1; i < to; ++i)
            largest = std::fmax(largest, std::fabs(y[i] - y[i - 1]));
        return largest;
    };
    const std::vector<float> switched = play(false);
    const std::vector<float> faded = play(true);
    const float steady =
        std::fmax(largest_step(faded, 6000, 12032), largest_step(faded, 12512, 24000));
    EXPECT_GT(largest_step(switched, 12031, 12033), 4.0f * steady);
    EXPECT_LE(largest_step(faded, 12031, 12512), steady);
}

}  // namespace
}  // namespace tessel
