// The window state an instance keeps between editor openings: sizes below the one it was
// created with are raised to it, sizes that are no numbers are refused, and the host's
// size in physical pixels maps to logical pixels at the state's scale.
#include "editor_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "editor.h"

namespace {

using framework::LogicalSize;
using framework::PhysicalSize;

TEST(EditorState, SizesBelowTheFirstAreRaisedAndNonNumbersRefused) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        LogicalSize asked;
        LogicalSize stored;
    };
    for (const Case& c :
         {Case{{1200.0, 700.0}, {1200.0, 700.0}}, Case{{500.0, 900.0}, {900.0, 900.0}},
          Case{{1000.0, 100.0}, {1000.0, 580.0}}, Case{{-1.0, 0.0}, {900.0, 580.0}},
          Case{{std::nan(""), 700.0}, {900.0, 580.0}}, Case{{1200.0, inf}, {900.0, 580.0}}}) {
        const auto state = framework::default_editor_state(900.0f, 580.0f);
        EXPECT_EQ(state->set_logical_size(c.asked), c.stored)
            << c.asked.width << "x" << c.asked.height;
        EXPECT_EQ(state->logical_size(), c.stored);
        EXPECT_EQ(state->min_size(), (LogicalSize{900.0, 580.0}));
    }
}

TEST(EditorState, PhysicalSizesAtTheScale) {
    const auto state = framework::default_editor_state(900.0f, 580.0f);
    state->set_scale_factor(1.25f);
    EXPECT_EQ(framework::min_physical_size(*state), (PhysicalSize{1125, 725}));
    EXPECT_EQ(framework::adjusted_size(*state, {1000, 2000}), (PhysicalSize{1125, 2000}));
    EXPECT_FALSE(framework::store_physical_size(*state, {1124, 900}));
    EXPECT_EQ(state->logical_size(), (LogicalSize{900.0, 580.0}));
    // Sizes that are no whole multiple of the scale come back exactly.
    for (const PhysicalSize size : {PhysicalSize{1127, 731}, PhysicalSize{1999, 1333}}) {
        ASSERT_TRUE(framework::store_physical_size(*state, size));
        EXPECT_EQ(framework::physical_size_of(*state), size);
    }
}

// Factors from 0 to 4 are taken, others refused with the old one kept; a size the pixel
// buffer cannot hold at the new factor is lowered to what it holds.
TEST(EditorState, ScaleFactorsUpToFourAreTakenAndSizesFollowThePixelLimit) {
    const float inf = std::numeric_limits<float>::infinity();
    const auto state = framework::default_editor_state(900.0f, 580.0f);
    for (const float taken : {0.25f, 0.5f, 1.0f, 4.0f}) {
        EXPECT_TRUE(state->set_scale_factor(taken)) << taken;
        EXPECT_EQ(state->scale_factor(), taken);
    }
    for (const float bad : {0.0f, -1.0f, 4.0001f, 30.0f, inf, std::nanf("")}) {
        EXPECT_FALSE(state->set_scale_factor(bad)) << bad;
        EXPECT_EQ(state->scale_factor(), 4.0f);
    }

    ASSERT_TRUE(state->set_scale_factor(1.0f));
    EXPECT_EQ(state->set_logical_size({1e12, 3000.0}), (LogicalSize{16384.0, 3000.0}));
    EXPECT_EQ(framework::physical_size_of(*state), (PhysicalSize{16384, 3000}));
    ASSERT_TRUE(state->set_scale_factor(4.0f));
    EXPECT_EQ(state->logical_size(), (LogicalSize{4096.0, 3000.0}));
    EXPECT_EQ(framework::physical_size_of(*state), (PhysicalSize{16384, 12000}));
    ASSERT_TRUE(state->set_scale_factor(0.5f));
    EXPECT_EQ(state->logical_size(), (LogicalSize{4096.0, 3000.0})) << "never raised";
    ASSERT_TRUE(state->set_scale_factor(1.1f));
    for (const std::uint32_t side : {16383u, 16384u}) {
        ASSERT_TRUE(framework::store_physical_size(*state, {side, side}));
        EXPECT_EQ(framework::physical_size_of(*state), (PhysicalSize{side, side}));
    }
    // Beyond the limit: adjusted down to it, and not stored.
    EXPECT_EQ(framework::adjusted_size(*state, {UINT32_MAX, 16385}), (PhysicalSize{16384, 16384}));
    EXPECT_EQ(framework::adjusted_size(*state, {UINT32_MAX, 0}), (PhysicalSize{16384, 638}));
    EXPECT_FALSE(framework::store_physical_size(*state, {16385, 2000}));
    EXPECT_FALSE(framework::store_physical_size(*state, {2000, UINT32_MAX}));
    EXPECT_EQ(framework::physical_size_of(*state), (PhysicalSize{16384, 16384}));
}

}  // namespace
