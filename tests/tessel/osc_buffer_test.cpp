#include "osc_buffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

namespace tessel {

TEST(OscBuffer, NewBufferSnapshotsZeros) {
    auto buf = std::make_unique<OscBuffer>();
    for (float s : buf->snapshot()) EXPECT_EQ(s, 0.0f);
}

TEST(OscBuffer, RisingEdgeFrameStartsAtTheEdgeOnceFilled) {
    auto buf = std::make_unique<OscBuffer>();
    // Sine of period 100 starting in its negative half: the first sample above the
    // threshold comes just after sample 50.
    auto sample = [](int n) {
        return static_cast<float>(-std::sin(2.0 * std::numbers::pi * n / 100.0));
    };
    int p = -1;
    for (int n = 0; n < 100 && p < 0; ++n) {
        if (sample(n) > OscBuffer::THRESHOLD && sample(n - 1) <= 0.0f) p = n;
    }
    ASSERT_GT(p, 0);
    for (int n = 0; n < p + 1023; ++n) buf->push(sample(n));
    EXPECT_NE(buf->display_start(), static_cast<std::uint32_t>(p));
    buf->push(sample(p + 1023));
    EXPECT_EQ(buf->display_start(), static_cast<std::uint32_t>(p));
    EXPECT_EQ(buf->snapshot()[0], sample(p));
}

TEST(OscBuffer, SilenceFreeRunsToTheLatestFrame) {
    auto buf = std::make_unique<OscBuffer>();
    // display_start 0: the writer comes within two samples of it after 2046 pushes.
    for (int n = 0; n < 2046; ++n) buf->push(0.0f);
    EXPECT_EQ(buf->display_start(), 0u);
    buf->push(0.0f);  // w = 2046 = display_start + 2 - 2048
    EXPECT_EQ(buf->display_start(), (2046u - 1023u) & 2047u);
}

TEST(OscBuffer, ConstantInputTriggersOnceThenFreeRuns) {
    auto buf = std::make_unique<OscBuffer>();
    for (int n = 0; n < 1024; ++n) buf->push(0.5f);
    EXPECT_EQ(buf->display_start(), 0u);  // the trigger at sample 0 fired
    // No further edge: the next move is the free-run jump, not a trigger.
    std::uint32_t moves = 0, last = 0;
    for (int n = 1024; n < 8192; ++n) {
        buf->push(0.5f);
        if (buf->display_start() != last) {
            ++moves;
            last = buf->display_start();
            const std::uint32_t w = static_cast<std::uint32_t>(n) & 2047u;
            EXPECT_EQ(last, (w - 1023u) & 2047u);
        }
    }
    EXPECT_GT(moves, 0u);
}

}  // namespace tessel
