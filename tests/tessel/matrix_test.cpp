/*
 * Checks how modulation slots turn source values into offsets and apply them to a settings record.
 * A test routes slots and sets sources, then run() changes the fixture's settings in place and
 * fills the offsets. Because the record carries over, a second run() starts from the first one's
 * result unless the test resets the field. Switch-like targets flip once an offset reaches 0.5,
 * while continuous ones move along the normalized range.
 */
#include "params/matrix.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace tessel {
namespace {

class MatrixTest : public ::testing::Test {
protected:
    ModMatrixParams matrix;
    FxParams fx{FxSettings{}, default_fx_order_word};
    std::array<float, MOD_SOURCE_COUNT> sources{};
    std::array<float, MOD_OFFSET_COUNT> offsets{};
    FxSettings settings{};

    // Bypass, flip and via are left as they were, so a test that needs them sets them itself.
    // Resetting the smoother after the new amount makes the very next run() use the full value.
    void route(std::size_t slot, ModSource src, ModDestination dst, float amount) {
        auto& s = *matrix.slots[slot];
        s.src.set_index(static_cast<int>(src));
        s.dst.set_index(static_cast<int>(dst));
        s.amt.set_value(amount);
        s.amt.reset_smoother();
    }
    void run() { apply_mod_matrix(matrix, fx, sources, settings, offsets); }
    float& source(ModSource s) { return sources[static_cast<std::size_t>(s)]; }
};

// No slot is routed here: the default matrix already links the pedal latch to the rotary speed at
// amount 1, so 0.49 stays below the switch point and 0.5 reaches it.
TEST_F(MatrixTest, DefaultSlotSwitchesTheRotaryBetweenSlowAndFast) {
    source(ModSource::PedalLatch) = 0.49f;
    run();
    EXPECT_EQ(settings.rotary_speed, RotarySpeed::Slow);
    source(ModSource::PedalLatch) = 0.5f;
    run();
    EXPECT_EQ(settings.rotary_speed, RotarySpeed::Fast);
    run();  // each sample starts from the record it is given: Fast swaps back to Slow
    EXPECT_EQ(settings.rotary_speed, RotarySpeed::Slow);
    // Stop is outside the Slow/Fast swap, so it survives even though the offset is still reported
    // as 0.5.
    settings.rotary_speed = RotarySpeed::Stop;
    run();
    EXPECT_EQ(settings.rotary_speed, RotarySpeed::Stop);
    EXPECT_FLOAT_EQ(offsets[static_cast<std::size_t>(ModDestination::FxRotarySpeed)], 0.5f);
}

// Each slot flips the brake on its own rather than adding to a shared sum, so 0 becomes 1 and then
// 0 again. With one slot bypassed a single flip remains.
TEST_F(MatrixTest, TwoSlotsOnTheBrakeCancel) {
    route(0, ModSource::ModWheel, ModDestination::FxRotaryBrake, 1.0f);
    route(1, ModSource::ModWheel, ModDestination::FxRotaryBrake, 1.0f);
    source(ModSource::ModWheel) = 1.0f;
    run();
    EXPECT_EQ(settings.rotary_brake, 0);
    matrix.slots[1]->byp.set_value(true);
    run();
    EXPECT_EQ(settings.rotary_brake, 1);
}

TEST_F(MatrixTest, ContinuousOffsetsMoveKnobTravelAndClamp) {
    route(0, ModSource::ModWheel, ModDestination::FxFilterMix, 1.0f);
    source(ModSource::ModWheel) = 0.5f;
    settings.fxfilter_mix = 0.25f;
    run();
    EXPECT_FLOAT_EQ(settings.fxfilter_mix, fx.filter.mix.unnormalize(fx.filter.mix.normalize(0.25f) + 0.5f));
    // Set again because the previous run() wrote its result into this field. Adding 0.5 of travel
    // here would pass the end, so the normalized position stops at 1.
    settings.fxfilter_mix = 0.9f;
    run();
    EXPECT_FLOAT_EQ(settings.fxfilter_mix, fx.filter.mix.unnormalize(1.0f));
    EXPECT_EQ(offsets[0], 0.0f);
    for (std::size_t i = MOD_DESTINATION_COUNT; i < MOD_OFFSET_COUNT; ++i) EXPECT_EQ(offsets[i], 0.0f);
}

// A flipped unipolar source spans -1 to 1, so a wheel at 0 counts as -1 and an amount of 0.5 gives
// -0.5.
TEST_F(MatrixTest, FlipOfAUnipolarSourceAtRestPullsDown) {
    route(0, ModSource::ModWheel, ModDestination::FxDelayMix, 0.5f);
    matrix.slots[0]->flip.set_value(true);
    run();
    EXPECT_FLOAT_EQ(offsets[static_cast<std::size_t>(ModDestination::FxDelayMix)], -0.5f);
}

TEST_F(MatrixTest, InactiveSlotsContributeNothing) {
    source(ModSource::ModWheel) = 1.0f;
    const FxSettings untouched = settings;
    struct Case {
        bool bypass;
        ModDestination dst;
        float amount;
        std::size_t via;
    };
    const Case cases[] = {
        {true, ModDestination::FxRotaryBrake, 1.0f, 0},
        {false, ModDestination::None, 1.0f, 0},
        {false, ModDestination::FxRotaryBrake, 0.0f, 0},
        {false, ModDestination::FxRotaryBrake, 1.0f, 1 + static_cast<std::size_t>(ModSource::Velocity)},
    };
    for (const auto& c : cases) {
        route(0, ModSource::ModWheel, c.dst, c.amount);
        matrix.slots[0]->byp.set_value(c.bypass);
        matrix.slots[0]->via.set_index(static_cast<int>(c.via));
        // Clears this slot's destination so that slot 0 alone decides the outcome.
        matrix.slots[1]->dst.set_index(0);
        settings = untouched;
        run();
        EXPECT_EQ(settings, untouched);
        for (float o : offsets) EXPECT_EQ(o, 0.0f);
    }
}

TEST_F(MatrixTest, ModulatedValueOfAnUnknownTargetIsUnchanged) {
    EXPECT_EQ(modulated_value(fx, 23, 0.3f, 1.0f), 0.3f);
    // Target 0 is the filter cutoff in this call, unlike destination index 0, which is None. A
    // full offset reaches the end of the range from any starting value.
    EXPECT_FLOAT_EQ(modulated_value(fx, 0, 2000.0f, 1.0f), fx.filter.cutoff.unnormalize(1.0f));
    EXPECT_FLOAT_EQ(modulated_value(fx, 0, 2000.0f, -1.0f), fx.filter.cutoff.unnormalize(0.0f));
}

}  // namespace
}  // namespace tessel
