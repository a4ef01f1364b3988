/*
 * Checks how a note division and a tempo in BPM become an LFO rate in hertz and a delay time in
 * seconds. The helpers are called directly with a delay range of 0.02 to 2 s, then through the
 * delay's parameter group, where a sync index picks the division. An off or out-of-range division
 * yields an empty optional, so a caller must test the result before using it.
 */
#include "effects/tempo_sync.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "params/fx.h"

namespace tessel {
namespace {

// Rate is BPM / 60 over the division's length in beats, and time is its inverse: a dotted eighth
// is 0.75 beat, so 120 BPM gives 2 / 0.75 = 8/3 Hz and 0.375 s.
TEST(TempoSync, RatesAndTimesAt120Bpm) {
    const struct {
        SyncDivision division;
        float hz;
        float seconds;  // before the Delay Time clamp
    } cases[] = {
        {SyncDivision::Whole4, 0.125f, 8.0f},
        {SyncDivision::Whole2, 0.25f, 4.0f},
        {SyncDivision::Whole, 0.5f, 2.0f},
        {SyncDivision::Half, 1.0f, 1.0f},
        {SyncDivision::Quarter, 2.0f, 0.5f},
        {SyncDivision::QuarterTriplet, 3.0f, 1.0f / 3.0f},
        {SyncDivision::EighthDotted, 8.0f / 3.0f, 0.375f},
        {SyncDivision::Eighth, 4.0f, 0.25f},
        {SyncDivision::EighthTriplet, 6.0f, 1.0f / 6.0f},
        {SyncDivision::Sixteenth, 8.0f, 0.125f},
        {SyncDivision::SixteenthTriplet, 12.0f, 1.0f / 12.0f},
        {SyncDivision::ThirtySecond, 16.0f, 0.0625f},
    };
    for (const auto& c : cases) {
        const auto rate = synced_lfo_rate(c.division, 120.0f);
        ASSERT_TRUE(rate.has_value());
        EXPECT_NEAR(*rate, c.hz, 1e-5f) << variant_name(c.division);
        const auto time = synced_delay_time(c.division, 120.0f, 0.02f, 2.0f);
        ASSERT_TRUE(time.has_value());
        EXPECT_NEAR(*time, std::fmin(c.seconds, 2.0f), 1e-6f) << variant_name(c.division);
    }
    EXPECT_EQ(synced_lfo_rate(SyncDivision::Off, 120.0f), std::nullopt);
    EXPECT_EQ(synced_delay_time(SyncDivision::Off, 120.0f, 0.02f, 2.0f), std::nullopt);
    EXPECT_EQ(synced_lfo_rate(static_cast<SyncDivision>(13), 120.0f), std::nullopt);
}

// Tempo is held to 1 to 999 BPM, so 0 and -50 give the same rate. NaN gives the 120 BPM rate, but
// the delay time for NaN lands on the upper limit.
TEST(TempoSync, ExtremeTempos) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_NEAR(*synced_lfo_rate(SyncDivision::Quarter, 0.0f), 1.0f / 60.0f, 1e-7f);
    EXPECT_NEAR(*synced_lfo_rate(SyncDivision::Quarter, -50.0f), 1.0f / 60.0f, 1e-7f);
    EXPECT_NEAR(*synced_lfo_rate(SyncDivision::Quarter, 5000.0f), 999.0f / 60.0f, 1e-4f);
    EXPECT_NEAR(*synced_lfo_rate(SyncDivision::Quarter, nan), 2.0f, 1e-6f);
    EXPECT_NEAR(*synced_lfo_rate(SyncDivision::ThirtySecond, 240.0f), 32.0f, 1e-5f);
    EXPECT_EQ(*synced_delay_time(SyncDivision::ThirtySecond, 0.0f, 0.02f, 2.0f), 2.0f);
    EXPECT_EQ(*synced_delay_time(SyncDivision::ThirtySecond, nan, 0.02f, 2.0f), 2.0f);
    // At 999 BPM this division lasts 60 / 999 / 8, about 0.0075 s, and is raised to the lower
    // limit.
    EXPECT_EQ(*synced_delay_time(SyncDivision::ThirtySecond, 5000.0f, 0.02f, 2.0f), 0.02f);
}

TEST(TempoSync, DelayTimeFromTheParameterGroup) {
    FxParams p(FxSettings{}, default_fx_order_word);
    EXPECT_EQ(fx_synced_delay_time(p.delay, 120.0f), std::nullopt);
    p.delay.sync.set_index(7);
    EXPECT_NEAR(*fx_synced_delay_time(p.delay, 120.0f), 0.375f, 1e-6f);
    p.delay.sync.set_index(1);
    EXPECT_NEAR(*fx_synced_delay_time(p.delay, 120.0f), 2.0f,
                1e-6f);  // 8 s held to the range's end
    EXPECT_EQ(sync_division_from_value(13), SyncDivision::Off);
    EXPECT_EQ(sync_division_from_value(-1), SyncDivision::Off);
    EXPECT_EQ(sync_division_from_value(12), SyncDivision::ThirtySecond);
}

}  // namespace
}  // namespace tessel
