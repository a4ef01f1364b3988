// Which pixels a window has to send again after a new frame.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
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

// What the server shows after each frame is the frame itself, however areas fall and
// whether they are compared, sent whole uncompared (their copy goes stale) or left to the
// choice made from earlier comparisons: a server-side picture is kept from the boxes sent
// alone. Frames draw random areas (large ones that change everywhere, small changes, none)
// over a frame large enough for uncompared areas; some areas the frame says it drew did
// not change at all, and some overlap areas sent uncompared before.
TEST(ToolkitFrameDamage, TheServerAlwaysShowsTheFrame) {
    constexpr int W = 160, H = 120, STRIDE = 168;
    for (const int mode : {0, 1, 2}) {  // compare always, skip at random, the own choice
        SCOPED_TRACE(mode);
        std::mt19937 random(static_cast<unsigned>(29 + mode));
        std::vector<std::uint32_t> frame(STRIDE * H, 0xFF000000u), server(W * H, 0);
        const auto bytes = reinterpret_cast<const unsigned char*>(frame.data());
        // Compared always unless skipped here; or choosing for areas of 1000 pixels up.
        FrameDamage damage(mode == 2 ? 1000 : std::numeric_limits<long>::max());
        const auto send = [&](const std::vector<PixelRect>& boxes) {
            for (const PixelRect& box : boxes) {
                for (int y = box.y; y < box.y + box.height; ++y)
                    for (int x = box.x; x < box.x + box.width; ++x)
                        server[static_cast<std::size_t>(y * W + x)] =
                            frame[static_cast<std::size_t>(y * STRIDE + x)];
            }
        };
        const auto boxes = [&](std::optional<PixelRect> drawn) {
            std::vector<PixelRect> b;
            damage.update(bytes, W, H, STRIDE * 4, drawn, b);
            return b;
        };
        const auto shows_frame = [&] {
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x)
                    if (server[static_cast<std::size_t>(y * W + x)] !=
                        frame[static_cast<std::size_t>(y * STRIDE + x)])
                        return false;
            return true;
        };
        const auto below = [&](int n) {
            return static_cast<int>(random() % static_cast<unsigned>(n));
        };
        // A few fixed places, as a window's displays are, and random ones.
        const std::vector<PixelRect> places = {
            {10, 10, 140, 100}, {10, 20, 140, 80}, {0, 0, W, H}, {60, 30, 90, 90}};
        send(boxes(std::nullopt));
        for (int tick = 0; tick < 400; ++tick) {
            if (tick % 97 == 96) {
                damage.invalidate();  // an expose: everything goes again
                std::fill(server.begin(), server.end(), 0u);
                send(boxes(std::nullopt));
                ASSERT_TRUE(shows_frame());
            }
            const int areas = 1 + below(3);
            for (int i = 0; i < areas; ++i) {
                PixelRect area;
                if (below(3) > 0) {
                    area = places[static_cast<std::size_t>(below(static_cast<int>(places.size())))];
                } else {
                    area.x = below(W);
                    area.y = below(H);
                    area.width = 1 + below(W - area.x);
                    area.height = 1 + below(H - area.y);
                }
                // Everywhere but a few pixels at the edges (an animated display showing
                // one of a few pictures, so that pixels also change back), a pixel, a
                // crosshair's two lines, or nothing.
                const int kind = below(4);
                const int left = below(4), top = below(4);
                PixelRect changed{area.x + left, area.y + top, area.width - left - below(4),
                                  area.height - top - below(4)};
                if (kind == 1)
                    changed = {area.x + below(area.width), area.y + below(area.height), 1, 1};
                const auto picture = 0xFF000000u + static_cast<std::uint32_t>(below(3));
                const int cx = area.x + below(area.width), cy = area.y + below(area.height);
                if (kind == 3) changed = area;
                for (int y = changed.y; kind != 2 && y < changed.y + changed.height; ++y) {
                    for (int x = changed.x; x < changed.x + changed.width; ++x) {
                        if (kind != 3 || x == cx || y == cy)
                            frame[static_cast<std::size_t>(y * STRIDE + x)] = picture;
                    }
                }
                // Skipped: where it changed, or a random part maybe reaching out of the area,
                // is not compared.
                const PixelRect uncompared =
                    below(2) == 0 ? changed
                                  : PixelRect{below(W) - 10, below(H) - 10, below(W), below(H)};
                if (mode == 1 && below(2) == 0) {
                    std::vector<PixelRect> b;
                    damage.skip(bytes, W, H, STRIDE * 4, area, uncompared, b);
                    send(b);
                } else {
                    send(boxes(area));
                }
            }
            ASSERT_TRUE(shows_frame()) << "tick " << tick;
        }
    }
}

// A large area found changed nearly everywhere is, while rows spread over it keep changing,
// sent without comparing where it changed (even rows of it that did not change this time);
// its edges around that part are compared, and a frame that leaves those rows alone has
// it compared whole again, sending the stale pixels once more.
TEST(ToolkitFrameDamage, ALargeAreaChangedEverywhereGoesUncompared) {
    constexpr int W = 160, H = 120;
    std::vector<std::uint32_t> frame(W * H, 0xFF000000u);
    const auto bytes = reinterpret_cast<const unsigned char*>(frame.data());
    FrameDamage damage(1000);
    (void)damage.update(bytes, W, H, W * 4);
    const auto change = [&](PixelRect r) {
        for (int y = r.y; y < r.y + r.height; ++y)
            for (int x = r.x; x < r.x + r.width; ++x)
                frame[static_cast<std::size_t>(y * W + x)] += 1;
    };
    const PixelRect area{10, 10, 140, 100}, most{12, 12, 136, 96};
    const auto send = [&](PixelRect drawn) { return damage.update(bytes, W, H, W * 4, drawn); };

    change(most);
    EXPECT_EQ(send(area), most) << "compared";
    change({12, 20, 136, 88});
    EXPECT_EQ(send(area), most) << "not compared where it changed, the rows above included";
    change(most);
    change({10, 10, 1, 1});
    EXPECT_EQ(send(area), (PixelRect{10, 10, 138, 98})) << "its edges are compared";
    EXPECT_EQ(send(area), most)
        << "nothing changed: compared whole, the pixels sent uncompared go again";
    change({60, 50, 1, 1});
    EXPECT_EQ(send(area), (PixelRect{60, 50, 1, 1}));
    EXPECT_EQ(send(area), std::nullopt);

    // Changed all over every time: compared whole again after a few frames.
    change(area);
    EXPECT_EQ(send(area), area);
    for (int i = 0; i < FrameDamage::SKIPS + 1; ++i) {
        change(area);
        EXPECT_EQ(send(area), area);
    }

    // Small areas are always compared.
    const PixelRect small{0, 0, 30, 30};
    change(small);
    EXPECT_EQ(send(small), small);
    change({0, 5, 30, 25});
    EXPECT_EQ(send(small), (PixelRect{0, 5, 30, 25}));
}

// A crosshair that moved goes as thin boxes around its lines, not as the square around
// them; the boxes cover every pixel that changed.
TEST(ToolkitFrameDamage, FarApartChangesGoAsBoxesOfTheirOwn) {
    constexpr int W = 200, H = 150;
    std::vector<std::uint32_t> frame(W * H, 0xFF000000u);
    const auto bytes = reinterpret_cast<const unsigned char*>(frame.data());
    FrameDamage damage;
    std::vector<PixelRect> boxes;
    damage.update(bytes, W, H, W * 4, std::nullopt, boxes);
    for (int y = 10; y < 140; ++y) frame[static_cast<std::size_t>(y * W + 50)] = 0xFFFFFFFFu;
    for (int x = 10; x < 190; ++x) frame[static_cast<std::size_t>(80 * W + x)] = 0xFFFFFFFFu;
    boxes.clear();
    damage.update(bytes, W, H, W * 4, PixelRect{0, 0, W, H}, boxes);
    long sent = 0;
    std::vector<bool> covered(W * H, false);
    for (const PixelRect& b : boxes) {
        sent += static_cast<long>(b.width) * b.height;
        for (int y = b.y; y < b.y + b.height; ++y)
            for (int x = b.x; x < b.x + b.width; ++x)
                covered[static_cast<std::size_t>(y * W + x)] = true;
    }
    for (int y = 10; y < 140; ++y) EXPECT_TRUE(covered[static_cast<std::size_t>(y * W + 50)]) << y;
    for (int x = 10; x < 190; ++x) EXPECT_TRUE(covered[static_cast<std::size_t>(80 * W + x)]) << x;
    EXPECT_LT(sent, 180 * 130 / 20) << "the square around the lines is 180 x 130";
}

}  // namespace
}  // namespace toolkit_test
