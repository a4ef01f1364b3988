// The chain run over runs of samples that share their settings gives, bit for
// bit, what it gives sample by sample: through effects ramping in, fading out,
// held back by a zero mix, a reorder's crossfade and slot values waiting to
// count.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "effects/chain.h"
#include "tessel/effects/signals.h"

namespace tessel {
namespace {

namespace fp = framework::params;

constexpr float fs48 = 48000.0f;

FxSettings busy_settings() {
    FxSettings s{};
    s.fxfilter_mix = 0.5f;
    s.dist_mix = 0.5f;
    s.dist_drive = 8.0f;
    s.chorus_mix = 0.5f;
    s.chorus_voices = 4;
    s.flanger_mix = 0.5f;
    s.delay_mix = 0.5f;
    s.delay_time = 0.05f;
    s.delay_feedback = 0.7f;
    s.reverb_mix = 0.5f;
    s.eq_mix = 0.5f;
    s.eq_low_gain = 6.0f;
    s.eq_high_cut = 9000.0f;
    s.rotary_mix = 0.5f;
    s.rotary_speed = RotarySpeed::Fast;
    return s;
}

TEST(FxChainBlock, RunsOfSamplesSoundAsSampleBySample) {
    auto params = std::make_unique<FxParams>(FxSettings{}, default_fx_order_word);
    fp::set_sample_rate(fx_chain_param_map(*params), fs48);
    for (std::size_t k = 0; k < fx_kind_count; ++k)
        params->on_param(static_cast<FxKind>(k)).set_value(true);
    FxChain by_sample{fs48};
    FxChain by_run{fs48};

    // Each step changes the parameters or the settings at a block update, then
    // runs its samples.
    struct Step {
        std::string what;
        void (*change)(FxParams&, FxSettings&);
        std::size_t samples;
    };
    const Step steps[] = {
        {"all ramping in", [](FxParams&, FxSettings&) {}, 3000},
        {"delay and chorus off",
         [](FxParams& p, FxSettings&) {
             p.delay.on.set_value(false);
             p.chorus.on.set_value(false);
         },
         900},
        {"delay and chorus back on",
         [](FxParams& p, FxSettings&) {
             p.delay.on.set_value(true);
             p.chorus.on.set_value(true);
         },
         900},
        {"flanger held by a zero mix", [](FxParams&, FxSettings& s) { s.flanger_mix = 0.0f; }, 700},
        {"flanger mix back", [](FxParams&, FxSettings& s) { s.flanger_mix = 0.5f; }, 700},
        {"reorder crossfade",
         [](FxParams& p, FxSettings&) {
             const std::array<std::int32_t, fx_kind_count> slots{8, 6, 1, 2, 7, 3, 4, 5};
             for (std::size_t i = 0; i < fx_kind_count; ++i) p.kind[i].set_value(slots[i]);
         },
         1500},
        {"slot values waiting", [](FxParams& p, FxSettings&) { p.kind[0].set_value(6); }, 11000},
    };
    // Run lengths the runs are cut into, up to the plug-in's chunk.
    constexpr std::array<std::size_t, 6> lengths{64, 1, 13, 64, 37, 2};

    FxSettings settings = busy_settings();
    testing::Noise noise(3);
    std::size_t cut = 0;
    std::array<float, 64> input{};
    std::array<float, 64> left{};
    std::array<float, 64> right{};
    for (const Step& step : steps) {
        step.change(*params, settings);
        update_fx_chain(*params, by_sample);
        update_fx_chain(*params, by_run);
        for (std::size_t done = 0; done < step.samples;) {
            const std::size_t n = std::min(lengths[cut++ % lengths.size()], step.samples - done);
            for (std::size_t i = 0; i < n; ++i) input[i] = 0.3f * noise.next();
            run_fx_slots_block(by_run, settings, input.data(), left.data(), right.data(), n);
            for (std::size_t i = 0; i < n; ++i) {
                const StereoFrame y = run_fx_slots(by_sample, settings, input[i]);
                ASSERT_EQ(std::bit_cast<std::uint32_t>(y.left),
                          std::bit_cast<std::uint32_t>(left[i]))
                    << step.what << " sample " << done + i;
                ASSERT_EQ(std::bit_cast<std::uint32_t>(y.right),
                          std::bit_cast<std::uint32_t>(right[i]))
                    << step.what << " sample " << done + i;
            }
            done += n;
        }
    }
    // The steps reached the states they name.
    EXPECT_EQ(by_run.order, by_sample.order);
    EXPECT_TRUE(by_run.holding);
}

}  // namespace
}  // namespace tessel
