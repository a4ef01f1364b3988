/*
 * Drives the effects chain sample by sample and checks how its effects start, fade, stop, move and
 * reset, and how smoothed parameters reach it. Control takes two routes: switches, slot order and
 * pre-delay pass from the parameters into the chain at a block update, while mixes, times and
 * rates arrive with every sample in a settings record. A switch set on the parameters therefore
 * does nothing until the next update. The fixture gives each test a fresh parameter set and chain;
 * the rate tests at the end build chains directly and set the enable flags by hand.
 */
#include "effects/chain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

namespace tessel {
namespace {

namespace fp = framework::params;

constexpr float fs48 = 48000.0f;
// The chain's per-effect arrays are indexed by kind, not by slot, so these indices stay valid when
// an effect moves to another place in the order.
constexpr std::size_t delay_k = static_cast<std::size_t>(FxKind::Delay);
constexpr std::size_t reverb_k = static_cast<std::size_t>(FxKind::Reverb);
constexpr std::size_t dist_k = static_cast<std::size_t>(FxKind::Distortion);

// Repeatable noise in [-1, 1). The top 24 bits of the state fit a float exactly: 0 gives -1,
// 8388608 gives 0, and 16777215 gives just under 1. The caller's state advances on each call, so
// equal seeds give equal signals.
float noise(std::uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return static_cast<float>(state >> 8) / 8388608.0f - 1.0f;
}

// Rejects subnormals as well as infinities and NaN. A NaN fails both the comparison with 0 and
// isfinite, so it needs no case of its own.
bool normal_or_zero(float x) {
    return x == 0.0f || (std::isfinite(x) && std::fabs(x) >= std::numeric_limits<float>::min());
}

// The Init sound's parameters and a chain at 48 kHz, with the first block
// update done.
struct ChainFixture : ::testing::Test {
    std::unique_ptr<FxParams> params =
        std::make_unique<FxParams>(FxSettings{}, default_fx_order_word);
    FxChain chain{fs48};

    void SetUp() override {
        // The rate goes in before the first update, so that glide lengths count samples at 48 kHz:
        // 20 ms is then 960 steps.
        fp::set_sample_rate(fx_chain_param_map(*params), fs48);
        update_fx_chain(*params, chain);
    }

    // Delay with mix 1, 0.3 s and no feedback; everything else off.
    static FxSettings delay_only() {
        // Both mixes matter here: the reverb is enabled in the Init sound, and only its zero mix
        // keeps it out of the signal. With delay mix 1 the settled output is the echo alone.
        FxSettings s{};
        s.reverb_mix = 0.0f;
        s.delay_mix = 1.0f;
        s.delay_feedback = 0.0f;
        return s;
    }

    // Sets the switch and runs the block update that carries it into the chain. Without the update
    // the enable flags would keep their old values.
    void switch_delay(bool on) {
        params->delay.on.set_value(on);
        update_fx_chain(*params, chain);
    }
};

TEST_F(ChainFixture, InitStartsTheReverbAtFullWetBehindItsInputRamp) {
    EXPECT_EQ(chain.order, normalize_fx_order(std::array<std::int32_t, 8>{1, 2, 7, 3, 4, 5, 8, 6}));
    EXPECT_EQ(chain.enabled[reverb_k], 1);
    EXPECT_EQ(chain.enabled[delay_k], 0);
    // This flag is what asks for an output fade. Since it is clear, the reverb starts at full wet
    // gain and only its input is ramped.
    EXPECT_EQ(chain.newly_enabled[reverb_k], 0);  // enabled from construction on
    run_fx_slots(chain, FxSettings{}, 0.5f);
    EXPECT_EQ(chain.active[reverb_k], 1);
    EXPECT_EQ(chain.wet_gain[reverb_k], 1.0f);
    // The ramps last 10 ms, which is 480 samples at 48 kHz, so one processed sample leaves the
    // ramp at 1/480.
    EXPECT_FLOAT_EQ(chain.input_ramp[reverb_k], 1.0f / 480.0f);
    EXPECT_EQ(chain.active[delay_k], 0);
}

TEST_F(ChainFixture, SwitchingOnFadesTheOutputInAndRampsTheInput) {
    const FxSettings s = delay_only();
    for (int n = 0; n < 100; ++n) EXPECT_EQ(run_fx_slots(chain, s, 1.0f).left, 1.0f);  // delay off
    switch_delay(true);
    EXPECT_EQ(chain.newly_enabled[delay_k], 1);
    StereoFrame y = run_fx_slots(chain, s, 1.0f);
    EXPECT_FLOAT_EQ(chain.wet_gain[delay_k], 1.0f / 480.0f);
    EXPECT_FLOAT_EQ(chain.input_ramp[delay_k], 1.0f / 480.0f);  // the first sample fed silence
    // The first processed sample consumes the request, so later samples carry on with the fade
    // instead of starting it again.
    EXPECT_EQ(chain.newly_enabled[delay_k], 0);
    // DC in, nothing echoed yet: the output falls from 1 to 0 in equal steps.
    float previous = y.left;
    // The drop from the dry level 1 to the first output counts as a step too; a click right at the
    // switch would show up here.
    float largest_step = 1.0f - y.left;
    int samples = 1;
    // The sample limit ends the loop if the fade never completes; the count check below then fails
    // instead of the test hanging.
    while (chain.wet_gain[delay_k] < 1.0f && samples < 1000) {
        y = run_fx_slots(chain, s, 1.0f);
        largest_step = std::fmax(largest_step, std::fabs(y.left - previous));
        previous = y.left;
        ++samples;
    }
    EXPECT_NEAR(samples, 480, 1);
    // At full wet gain and mix 1 no dry signal is left, and the first echo is due only after 0.3
    // s, or 14400 samples.
    EXPECT_NEAR(y.left, 0.0f, 1e-5f);
    EXPECT_LT(largest_step, 1.0f / 480.0f + 1e-5f);
    // The echo of the ramped input comes back without a step either.
    for (int n = samples; n < 14400 + 600; ++n) {
        y = run_fx_slots(chain, s, 1.0f);
        ASSERT_LT(std::fabs(y.left - previous), 1.0f / 480.0f + 1e-4f) << n;
        previous = y.left;
    }
    // The input ramp took 480 samples, so its echo has risen fully by about sample 14880. The loop
    // ran to 15000 to get past that.
    EXPECT_NEAR(y.left, 1.0f, 1e-4f);
}

TEST_F(ChainFixture, SwitchingOffFadesOutThenStopsAndKeepsTheStateUntilTheNextStart) {
    const FxSettings s = delay_only();
    switch_delay(true);
    // 2000 samples are well past the 480-sample fade, so switching off starts from full wet gain.
    for (int n = 0; n < 2000; ++n) run_fx_slots(chain, s, 0.5f);
    switch_delay(false);
    int samples = 0;
    while (chain.active[delay_k] == 1 && samples < 1000) {
        run_fx_slots(chain, s, 0.5f);
        ++samples;
    }
    EXPECT_NEAR(samples, 480, 1);
    EXPECT_EQ(chain.wet_gain[delay_k], 0.0f);
    // read(1) is the newest sample in the line. As long as nothing is written, it keeps returning
    // the same value, which is how the test sees that processing has stopped.
    const float kept = chain.delay.line_left().read(1);
    EXPECT_NE(kept, 0.0f);
    for (int n = 0; n < 100; ++n) EXPECT_EQ(run_fx_slots(chain, s, 0.25f).left, 0.25f);
    EXPECT_EQ(chain.delay.line_left().read(1), kept);  // not processed while off
    switch_delay(true);
    run_fx_slots(chain, s, 0.25f);
    // One sample has been written since the restart, so read(2) is the place where the kept value
    // would now be. read(1) would prove nothing, because the ramped input begins with silence
    // anyway.
    EXPECT_EQ(chain.delay.line_left().read(2), 0.0f);  // cleared when it started again
}

TEST_F(ChainFixture, OffAndOnWithinTheFadeReversesWithoutAReset) {
    const FxSettings s = delay_only();
    switch_delay(true);
    for (int n = 0; n < 1000; ++n) run_fx_slots(chain, s, 0.5f);
    switch_delay(false);
    for (int n = 0; n < 100; ++n) run_fx_slots(chain, s, 0.5f);
    const float low = chain.wet_gain[delay_k];
    // The fade goes down by 1/480 per sample, so after 100 samples the gain is about 0.7917. The
    // tolerance covers rounding over the repeated steps.
    EXPECT_NEAR(low, 1.0f - 100.0f / 480.0f, 1e-4f);
    const float kept = chain.delay.line_left().read(1);
    switch_delay(true);
    run_fx_slots(chain, s, 0.5f);
    // The gain climbs on from where the fade had got to. A restart would put it at 1/480, with an
    // audible jump.
    EXPECT_NEAR(chain.wet_gain[delay_k], low + 1.0f / 480.0f, 1e-6f);
    // The sample that was newest before is now second newest, so the line went on without being
    // cleared.
    EXPECT_EQ(chain.delay.line_left().read(2), kept);
}

TEST_F(ChainFixture, MixGateStopsAnEffectAndItRestartsClearedWhenTheMixReturns) {
    FxSettings s = delay_only();
    switch_delay(true);
    for (int n = 0; n < 1000; ++n) run_fx_slots(chain, s, 0.5f);
    s.delay_mix = 0.0f;
    // A mix of exactly 0 takes the effect out within this one sample, with no 10 ms fade, and the
    // input comes through bit for bit.
    EXPECT_EQ(run_fx_slots(chain, s, 0.5f).left, 0.5f);
    EXPECT_EQ(chain.active[delay_k], 0);
    EXPECT_EQ(chain.wet_gain[delay_k], 0.0f);
    s.delay_mix = 1.0f;  // on all along: full wet gain behind a fresh input ramp
    run_fx_slots(chain, s, 0.5f);
    EXPECT_EQ(chain.wet_gain[delay_k], 1.0f);
    EXPECT_FLOAT_EQ(chain.input_ramp[delay_k], 1.0f / 480.0f);
    EXPECT_EQ(chain.delay.line_left().read(1), 0.0f);

    // Switched on while its mix is 0: it waits, then fades in.
    FxSettings gated = delay_only();
    gated.delay_mix = 0.0f;
    switch_delay(false);
    run_fx_slots(chain, gated, 0.5f);
    switch_delay(true);
    // While the mix is 0 the effect does not start, so the request to fade in stays pending.
    for (int n = 0; n < 10; ++n) run_fx_slots(chain, gated, 0.5f);
    // A further block update finds the switch unchanged and must not drop the pending request;
    // otherwise the delay would enter at full gain once its mix rises.
    update_fx_chain(*params, chain);
    EXPECT_EQ(chain.newly_enabled[delay_k], 1);
    run_fx_slots(chain, s, 0.5f);
    EXPECT_FLOAT_EQ(chain.wet_gain[delay_k], 1.0f / 480.0f);

    // A NaN mix passes the gate.
    s.delay_mix = std::numeric_limits<float>::quiet_NaN();
    run_fx_slots(chain, s, 0.5f);
    EXPECT_EQ(chain.active[delay_k], 1);
}

TEST_F(ChainFixture, DistortionRunsWithItsMixAtZeroAndAlwaysFadesIn) {
    FxSettings s{};
    s.dist_mix = 0.0f;
    params->dist.on.set_value(true);
    update_fx_chain(*params, chain);
    run_fx_slots(chain, s, 0.5f);
    // A zero mix does not stop the distortion, unlike the delay, whose mix gate takes it out at
    // once.
    EXPECT_EQ(chain.active[dist_k], 1);
    EXPECT_FLOAT_EQ(chain.wet_gain[dist_k], 1.0f / 480.0f);
    // After a reset the reverb comes back at full wet gain, while the distortion in the same chain
    // begins its fade at 1/480 again.
    reset_all_fx(chain);
    run_fx_slots(chain, s, 0.5f);
    EXPECT_FLOAT_EQ(chain.wet_gain[dist_k], 1.0f / 480.0f);  // even after a reset
    EXPECT_EQ(chain.wet_gain[reverb_k], 1.0f);
}

TEST_F(ChainFixture, MovingAnEffectKeepsItRunning) {
    const FxSettings s = delay_only();
    switch_delay(true);
    for (int n = 0; n < 1000; ++n) run_fx_slots(chain, s, 0.5f);
    const float kept = chain.delay.line_left().read(1);
    // The two writes swap the kinds in places 0 and 5. Both are needed before the update, so that
    // the order names each effect once.
    params->kind[0].set_value(5);  // delay to slot 1, the filter to the delay's slot
    params->kind[5].set_value(1);
    update_fx_chain(*params, chain);
    EXPECT_EQ(chain.order[0], FxKind::Delay);
    run_fx_slots(chain, s, 0.5f);
    EXPECT_EQ(chain.wet_gain[delay_k], 1.0f);
    // A restart would have begun a new input ramp at 1/480. The value 1 shows that the move caused
    // none.
    EXPECT_EQ(chain.input_ramp[delay_k], 1.0f);
    EXPECT_EQ(chain.delay.line_left().read(2), kept);
}

TEST_F(ChainFixture, ResetPutsEveryEffectOffAndTheNextSampleStartsThem) {
    for (int n = 0; n < 1000; ++n) run_fx_slots(chain, FxSettings{}, 0.5f);
    reset_all_fx(chain);
    EXPECT_EQ(chain.active[reverb_k], 0);
    EXPECT_EQ(chain.wet_gain[reverb_k], 0.0f);
    // A reset clears the running state but not the switches, so the next sample can start the
    // reverb without another block update.
    EXPECT_EQ(chain.enabled[reverb_k], 1);
    EXPECT_EQ(chain.reverb.pre_l.read(1), 0.0f);
    run_fx_slots(chain, FxSettings{}, 0.5f);
    EXPECT_EQ(chain.active[reverb_k], 1);
    EXPECT_EQ(chain.wet_gain[reverb_k], 1.0f);
    EXPECT_FLOAT_EQ(chain.input_ramp[reverb_k], 1.0f / 480.0f);
}

TEST_F(ChainFixture, BlockUpdateTakesPreDelayAndPublishesRotorPhases) {
    params->reverb.pre.set_value(0.0104f);
    update_fx_chain(*params, chain);
    // 0.0104 s at 48 kHz is 499.2 samples, which becomes a whole number of 499.
    EXPECT_EQ(chain.reverb.pre_target, 499u);
    params->reverb.pre.set_value(0.25f);
    update_fx_chain(*params, chain);
    // 0.25 s would be 12000 samples; the target is held slightly below that, at 11996.
    EXPECT_EQ(chain.reverb.pre_target, 11996u);
    EXPECT_EQ(params->rotor_phases.get(0), 0.0f);
    EXPECT_EQ(params->rotor_phases.get(1), 0.0f);
}

TEST_F(ChainFixture, SnapshotOfTheInitSoundIsTheInitRecord) {
    EXPECT_EQ(fx_settings_snapshot(*params, 120.0f), FxSettings{});
}

TEST_F(ChainFixture, SnapshotGlidesSmoothedValuesAndSyncsRates) {
    params->filter.cutoff.set_value(4000.0f);
    params->rotary.dist.set_value(2.0f);
    params->delay.time.set_value(1.0f);
    // Each snapshot moves the glides on by one sample, so the number of calls is the time base for
    // all the checks below.
    FxSettings s = fx_settings_snapshot(*params, 120.0f);
    EXPECT_FLOAT_EQ(s.delay_time, 1.0f);  // no glide
    EXPECT_GT(s.fxfilter_cutoff, 2000.0f);
    EXPECT_LT(s.fxfilter_cutoff, 2010.0f);
    // This call pattern brings the total to 959 snapshots, one short of the end of the glide.
    for (int n = 1; n < 959; ++n) s = fx_settings_snapshot(*params, 120.0f);
    EXPECT_LT(s.fxfilter_cutoff, 4000.0f);
    s = fx_settings_snapshot(*params, 120.0f);
    EXPECT_EQ(s.fxfilter_cutoff, 4000.0f);                      // 20 ms = 960 samples
    // 960 of the 9600 steps of this slower glide are done, a tenth of the way from 0.6 to 2: about
    // 0.74.
    EXPECT_NEAR(s.rotary_distance, 0.6f + 1.4f * 0.1f, 1e-3f);  // 200 ms glide
    for (int n = 960; n < 9600; ++n) s = fx_settings_snapshot(*params, 120.0f);
    EXPECT_EQ(s.rotary_distance, 2.0f);

    params->chorus.rate.set_value(5.0f);
    params->chorus.sync.set_index(5);  // 1/4
    params->delay.sync.set_index(7);   // 1/8D
    s = fx_settings_snapshot(*params, 120.0f);
    // At 120 BPM a quarter note lasts 0.5 s, which gives 2 Hz in place of the rate set by hand. A
    // dotted eighth lasts 0.25 · 1.5 = 0.375 s.
    EXPECT_FLOAT_EQ(s.chorus_rate, 2.0f);
    EXPECT_FLOAT_EQ(s.delay_time, 0.375f);
    for (int n = 1; n < 480; ++n) s = fx_settings_snapshot(*params, 120.0f);
    params->chorus.sync.set_index(0);
    s = fx_settings_snapshot(*params, 120.0f);
    // With sync off again, the free rate is 481 steps into its 960-step glide, about 2.80 Hz. Had
    // the glide paused during sync, it would still be near 0.6.
    EXPECT_NEAR(s.chorus_rate, 0.6f + 4.4f * 481.0f / 960.0f,
                1e-3f);  // the glide went on meanwhile
    EXPECT_FLOAT_EQ(fx_settings_snapshot(*params, 60.0f).delay_time, 0.75f);
}

TEST_F(ChainFixture, SilenceInGivesExactSilenceOutAfterTheTails) {
    FxSettings s{};
    s.delay_mix = 0.5f;
    s.delay_time = 0.05f;
    s.delay_feedback = 0.3f;
    s.reverb_size = 0.0f;
    switch_delay(true);
    std::uint32_t seed = 4;
    for (int n = 0; n < 4800; ++n) run_fx_slots(chain, s, 0.5f * noise(seed));
    int zeros = 0;
    int n = 0;
    while (zeros < 4800 && n < 48000 * 30) {
        const StereoFrame y = run_fx_slots(chain, s, 0.0f);
        ASSERT_TRUE(normal_or_zero(y.left) && normal_or_zero(y.right)) << n << " " << y.left;
        // Only an unbroken run of zeros counts. 4800 samples are two delay times of 2400, so the
        // gap between two echoes cannot pass for silence.
        zeros = (y.left == 0.0f && y.right == 0.0f) ? zeros + 1 : 0;
        ++n;
    }
    EXPECT_EQ(zeros, 4800);
}

TEST_F(ChainFixture, ParametersAtTheirBoundsGiveNoNanOrSubnormalOutput) {
    for (std::size_t k = 0; k < fx_kind_count; ++k)
        params->on_param(static_cast<FxKind>(k)).set_value(true);
    update_fx_chain(*params, chain);
    for (const float bound : {0.0f, 1.0f}) {
        for (auto& entry : fx_chain_param_map(*params)) {
            // Only the continuous controls go to their bounds. The on switches set above stay on,
            // and the delay type and reverb design are stepped through by the loops below.
            if (entry.param->kind() == fp::ParamKind::Float) entry.param->set_normalized(bound);
        }
        for (DelayType type :
             {DelayType::Digital, DelayType::PingPong, DelayType::Tape, DelayType::Bbd}) {
            params->delay.type.set_index(static_cast<std::int32_t>(type));
            for (std::int32_t design = 0; design < 3; ++design) {
                params->reverb.type.set_index(design);
                std::uint32_t seed = 8;
                for (int n = 0; n < 6000; ++n) {
                    const FxSettings s = fx_settings_snapshot(*params, 120.0f);
                    // Half of each run is noise and half silence, since decaying tails are where
                    // subnormals turn up. The chain is not reset between combinations, so state
                    // from one setting meets the next.
                    const StereoFrame y = run_fx_slots(chain, s, n < 3000 ? noise(seed) : 0.0f);
                    ASSERT_TRUE(normal_or_zero(y.left) && normal_or_zero(y.right))
                        << bound << " " << variant_name(type) << " " << design << " " << n;
                }
            }
        }
    }
}

TEST(FxChainRates, TheChainComputesWithTheHostsRateAndSubstitutesOnlyForNoRate) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float requested;
        float used;
    } cases[] = {{0.0f, 8000.0f},      {-44100.0f, 8000.0f},
                 {nan, 8000.0f},       {4000.0f, 4000.0f},
                 {44100.0f, 44100.0f}, {768000.0f, 768000.0f},
                 {1e12f, 1e12f},       {std::numeric_limits<float>::infinity(), 768000.0f}};
    for (const auto& c : cases) {
        FxChain chain(c.requested);
        EXPECT_EQ(chain.sample_rate, c.used) << c.requested;
        // The ramp stays 10 ms long at any rate used: at 4000 Hz that is 40 samples, a step of
        // 1/40.
        EXPECT_EQ(chain.ramp_step, 1.0f / (0.01f * c.used)) << c.requested;
        // Every effect running at full mix stays finite.
        FxSettings s{};
        s.fxfilter_mix = s.dist_mix = s.chorus_mix = s.flanger_mix = s.delay_mix = s.reverb_mix =
            s.eq_mix = s.rotary_mix = 1.0f;
        s.delay_time = 0.05f;
        chain.enabled.fill(1);
        for (int n = 0; n < 500; ++n) {
            const StereoFrame y = run_fx_slots(chain, s, n % 50 < 25 ? 0.5f : -0.5f);
            ASSERT_TRUE(std::isfinite(y.left) && std::isfinite(y.right)) << c.requested;
        }
    }
}

TEST(FxChainRates, AnEchoComesAfterItsTimeAtTheHostsRate) {
    // The delay alone at full mix, fed a constant: its output starts when the delay time,
    // counted in samples of the host's rate, has passed, also below the rate its buffers are
    // sized for and above it.
    for (const float rate : {4000.0f, 48000.0f, 1'000'000.0f}) {
        FxChain chain(rate);
        // Setting the flag directly requests no fade, so the delay starts at full wet gain. With a
        // fade, dry signal would leak out at the first sample and be taken for the echo.
        chain.enabled.fill(0);
        chain.enabled[delay_k] = 1;
        FxSettings s{};
        s.delay_mix = 1.0f;
        s.delay_time = 0.1f;
        const auto expected = static_cast<int>(0.1f * rate);
        int first = -1;
        for (int n = 0; n < expected + 100 && first < 0; ++n) {
            if (run_fx_slots(chain, s, 1.0f).left != 0.0f) first = n;
        }
        // If no echo came at all, first is still -1 and this check fails. The delays to hit are
        // 400, 4800 and 100000 samples.
        EXPECT_GE(first, expected - 2) << rate;
        EXPECT_LE(first, expected + 4) << rate;
    }
}

}  // namespace
}  // namespace tessel
