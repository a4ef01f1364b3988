// Which pixels a window has to send again after a new frame.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "shell/frame_damage.h"

namespace toolkit_test {
namespace {

using toolkit::FrameDamage;
using toolkit::PixelRect;

// A 6 x 4 frame with 2 spare words at the end of each row (stride 32 bytes).
struct Frame {
    static constexpr int W = 6, H = 4, STRIDE_WORDS = 8;
    std::vector<std::uint32_t> words = std::vector<std::uint32_t>(STRIDE_WORDS * H, 0xFF000000u);
    std::uint32_t& at(int x, int y) {
        return words[static_cast<std::size_t>(y * STRIDE_WORDS + x)];
    }
    std::optional<PixelRect> send(FrameDamage& d) {
        return d.update(reinterpret_cast<const unsigned char*>(words.data()), W, H,
                        STRIDE_WORDS * 4);
    }
};

TEST(ToolkitFrameDamage, SendsOnlyTheBoxOfChangedPixels) {
    FrameDamage damage;
    Frame f;
    EXPECT_EQ(f.send(damage), (PixelRect{0, 0, 6, 4})) << "the first frame is all new";
    EXPECT_EQ(f.send(damage), std::nullopt) << "an identical frame sends nothing";

    f.at(2, 1) = 0xFFFF0000u;
    EXPECT_EQ(f.send(damage), (PixelRect{2, 1, 1, 1}));
    f.at(5, 3) = 0xFF00FF00u;
    f.at(1, 2) = 0xFF0000FFu;
    EXPECT_EQ(f.send(damage), (PixelRect{1, 2, 5, 2})) << "the box around both changes";

    // Padding at the ends of rows is not part of the picture.
    f.words[6] = 0x12345678u;
    EXPECT_EQ(f.send(damage), std::nullopt);

    damage.invalidate();
    EXPECT_EQ(f.send(damage), (PixelRect{0, 0, 6, 4})) << "after an expose everything goes again";
    std::vector<std::uint32_t> bigger(10 * 10, 0);
    EXPECT_EQ(damage.update(reinterpret_cast<const unsigned char*>(bigger.data()), 10, 10, 40),
              (PixelRect{0, 0, 10, 10}))
        << "a new size is all new";
}

TEST(ToolkitFrameDamage, LooksOnlyWhereTheFrameDrew) {
    FrameDamage damage;
    Frame f;
    (void)f.send(damage);
    const auto send_drawn = [&](PixelRect drawn) {
        return damage.update(reinterpret_cast<const unsigned char*>(f.words.data()), Frame::W,
                             Frame::H, Frame::STRIDE_WORDS * 4, drawn);
    };
    f.at(4, 2) = 0xFFFF0000u;
    f.at(0, 0) = 0xFF00FF00u;  // outside what the frame says it drew: not looked at
    EXPECT_EQ(send_drawn({3, 1, 2, 2}), (PixelRect{4, 2, 1, 1}));
    EXPECT_EQ(send_drawn({-5, -5, 50, 50}), (PixelRect{0, 0, 1, 1})) << "clamped to the frame";
    damage.invalidate();
    EXPECT_EQ(send_drawn({3, 1, 2, 2}), (PixelRect{0, 0, 6, 4})) << "an expose sends everything";
}

// The box is exact however the changes fall: rows changed inside, left of, right of and
// around the box found so far, at the edges of the frame and of the drawn area, frame
// after frame, against the box worked out pixel by pixel.
TEST(ToolkitFrameDamage, TheBoxIsExactWhereverChangesFall) {
    constexpr int W = 13, H = 7, STRIDE = 16;
    std::mt19937 random(11);
    std::vector<std::uint32_t> words(STRIDE * H, 0xFF000000u);
    FrameDamage damage;
    const auto bytes = [&] { return reinterpret_cast<const unsigned char*>(words.data()); };
    (void)damage.update(bytes(), W, H, STRIDE * 4);
    for (int round = 0; round < 300; ++round) {
        // Half the frames say where they drew; changes outside that are not looked at.
        std::optional<PixelRect> drawn;
        int left = 0, top = 0, right = W, bottom = H;
        if (round % 2 == 1) {
            left = static_cast<int>(random() % W);
            top = static_cast<int>(random() % H);
            right = left + 1 + static_cast<int>(random() % static_cast<unsigned>(W - left));
            bottom = top + 1 + static_cast<int>(random() % static_cast<unsigned>(H - top));
            drawn = PixelRect{left, top, right - left, bottom - top};
        }
        int x0 = W, y0 = H, x1 = -1, y1 = -1;
        const int changes = static_cast<int>(random() % 6);
        for (int i = 0; i < changes; ++i) {
            const int x = static_cast<int>(random() % W);
            const int y = static_cast<int>(random() % H);
            words[static_cast<std::size_t>(y * STRIDE + x)] += 1;
            if (x >= left && x < right && y >= top && y < bottom) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
        }
        const auto box = damage.update(bytes(), W, H, STRIDE * 4, drawn);
        const std::optional<PixelRect> expected =
            x1 < 0 ? std::nullopt
                   : std::optional<PixelRect>(PixelRect{x0, y0, x1 - x0 + 1, y1 - y0 + 1});
        ASSERT_EQ(box, expected) << "round " << round;
        // What was not looked at goes with the next whole-frame comparison.
        if (drawn) (void)damage.update(bytes(), W, H, STRIDE * 4);
    }
}

}  // namespace
}  // namespace toolkit_test
