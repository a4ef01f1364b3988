/*
 * Checks that SharedValues reads 0 for slots not yet stored and for indices past its end, and that
 * storing a short source clears the slots behind it.
 */
#include "shared_values.h"

#include <gtest/gtest.h>

#include <array>

namespace tessel {

TEST(SharedValues, NewArrayReadsZeroAndPastTheEndIsZero) {
    SharedValues v(13);
    for (std::size_t i = 0; i < 13; ++i) EXPECT_EQ(v.get(i), 0.0f);
    EXPECT_EQ(v.get(13), 0.0f);
    EXPECT_EQ(v.get(1000), 0.0f);
}

TEST(SharedValues, ShortSourceZeroesTheRest) {
    SharedValues v(64);
    std::array<float, 64> ones{};
    ones.fill(1.0f);
    // Fills all slots first, so the zeros checked below must come from the second store.
    v.store_all(ones);
    std::array<float, 13> src{};
    for (std::size_t i = 0; i < src.size(); ++i) src[i] = static_cast<float>(i) + 0.5f;
    v.store_all(src);
    for (std::size_t i = 0; i < 13; ++i) EXPECT_EQ(v.get(i), static_cast<float>(i) + 0.5f);
    for (std::size_t i = 13; i < 64; ++i) EXPECT_EQ(v.get(i), 0.0f);
    EXPECT_EQ(v.get(64), 0.0f);
}

}  // namespace tessel
