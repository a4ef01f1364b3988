// The one store of finished pixels: a key finds only what was kept under an
// equal key of its own kind, even where hashes collide; the oldest entries go
// first once the bound is passed, a find keeping an entry young; and what a
// caller holds outlives its entry.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "render/pixel_store.h"

namespace toolkit_test {
namespace {

using namespace toolkit;

// Two key types of different kinds whose hashes all collide, so only the kind
// and == can tell entries apart.
struct Value {
    std::string what;
};
template <StoreKind K>
struct CollidingKey {
    static constexpr StoreKind kind = K;
    using Value = toolkit_test::Value;
    int n = 0;
    friend bool operator==(const CollidingKey&, const CollidingKey&) = default;
    [[nodiscard]] std::uint64_t hash() const { return 42; }
};
using QuadKey = CollidingKey<StoreKind::GradientQuad>;
using FaceKey = CollidingKey<StoreKind::KeptFace>;

std::shared_ptr<const Value> value(std::string what) {
    return std::make_shared<const Value>(Value{std::move(what)});
}

class PixelStoreTest : public testing::Test {
  protected:
    void SetUp() override { PixelStore::here().forget_all(); }
    void TearDown() override { PixelStore::here().forget_all(); }
    PixelStore& store = PixelStore::here();
};

TEST_F(PixelStoreTest, FindsOnlyWhatAnEqualKeyOfItsKindKept) {
    store.keep(QuadKey{1}, value("quad 1"), 10);
    store.keep(QuadKey{2}, value("quad 2"), 10);
    store.keep(FaceKey{1}, value("face 1"), 10);
    store.keep(QuadKey{2}, value("quad 2 again"), 30);  // in place of the first

    struct Case {
        std::shared_ptr<const Value> found;
        const char* expected;  // nullptr: nothing
    };
    const Case cases[] = {
        {store.find(QuadKey{1}), "quad 1"}, {store.find(QuadKey{2}), "quad 2 again"},
        {store.find(FaceKey{1}), "face 1"}, {store.find(FaceKey{2}), nullptr},
        {store.find(QuadKey{3}), nullptr},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        if (cases[i].expected == nullptr) {
            EXPECT_EQ(cases[i].found, nullptr) << "case " << i;
        } else {
            ASSERT_NE(cases[i].found, nullptr) << "case " << i;
            EXPECT_EQ(cases[i].found->what, cases[i].expected) << "case " << i;
        }
    }
    EXPECT_EQ(store.count(), 3u);
    EXPECT_EQ(store.count(StoreKind::GradientQuad), 2u);
    EXPECT_EQ(store.bytes(), 50u);

    store.forget(StoreKind::GradientQuad);
    EXPECT_EQ(store.find(QuadKey{1}), nullptr);
    EXPECT_NE(store.find(FaceKey{1}), nullptr);
    EXPECT_EQ(store.bytes(), 10u);
}

TEST_F(PixelStoreTest, TheLeastRecentlyUsedGoFirstPastTheBound) {
    // Four entries of a quarter of the bound each fill it; a fifth pushes out
    // the one used longest ago, which the find of the first makes the second.
    const std::size_t quarter = STORE_BYTES / 4;
    for (int n = 1; n <= 4; ++n) store.keep(QuadKey{n}, value(std::to_string(n)), quarter);
    const std::shared_ptr<const Value> held = store.find(QuadKey{2});
    EXPECT_NE(store.find(QuadKey{1}), nullptr);
    store.keep(FaceKey{5}, value("5"), quarter);
    EXPECT_EQ(store.count(), 4u);
    EXPECT_NE(store.find(QuadKey{1}), nullptr);
    EXPECT_NE(store.find(QuadKey{2}), nullptr);
    EXPECT_EQ(store.find(QuadKey{3}), nullptr);
    EXPECT_NE(store.find(QuadKey{4}), nullptr);
    EXPECT_LE(store.bytes(), STORE_BYTES);

    // One entry beyond the whole bound stays alone; what a caller holds
    // outlives its entry.
    store.keep(FaceKey{6}, value("6"), STORE_BYTES + 1);
    EXPECT_EQ(store.count(), 1u);
    EXPECT_NE(store.find(FaceKey{6}), nullptr);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->what, "2");

    // The entry bound holds for small entries too.
    store.forget_all();
    for (int n = 0; n < static_cast<int>(STORE_ENTRIES) + 10; ++n) {
        store.keep(QuadKey{n}, value("small"), 1);
    }
    EXPECT_EQ(store.count(), STORE_ENTRIES);
    EXPECT_EQ(store.find(QuadKey{9}), nullptr);
    EXPECT_NE(store.find(QuadKey{10}), nullptr);
}

}  // namespace
}  // namespace toolkit_test
