// The whole editor drawn at a host scale far below 1. Under the asan preset, UBSan stops
// the test at any overflow on the way.
#include "editor/editor_build.h"
#if RAVELINO_EDITOR

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "editor/shell_view.h"
#include "editor_fixture.h"
#include "runtime/runtime.h"
#include "shell/shell_frame.h"

namespace ravelino {
namespace {

// What the window shows: the organ page of either model, or the FX page with one effect.
struct View {
    bool compact;
    std::size_t page;
    std::uint8_t effect;
};

std::string name_of(const View& v) {
    if (v.page == 0) return v.compact ? "organ, Compact" : "organ";
    return "FX page, effect " + std::to_string(v.effect);
}

std::vector<View> every_view() {
    std::vector<View> views{{false, 0, 0}, {true, 0, 0}};
    for (std::uint8_t effect = 0; effect < 8; ++effect) views.push_back({false, 1, effect});
    return views;
}

// A whole frame of the view at the window's logical size and host scale.
std::unique_ptr<toolkit::Runtime<ShellMessage>> draw_view(RavelinoGui& gui, const View& v,
                                                          toolkit::Size size, float scale) {
    gui.page = v.page;
    if (v.page == 1) (void)gui.update(fx_rack_message(trellis::fx_rack::Select{v.effect}));
    auto rt = std::make_unique<toolkit::Runtime<ShellMessage>>(gui, size, scale);
    rt->set_background(trellis::SHELL_BACKGROUND);
    rt->draw();
    return rt;
}

// A device pixel's level in one of the three colour channels.
int level(const toolkit::Renderer& r, int x, int y, int channel) {
    const unsigned char* data = cairo_image_surface_get_data(r.surface());
    return data[y * cairo_image_surface_get_stride(r.surface()) + x * 4 + channel];
}

// How far a frame at half the scale strays from the same view at full scale: the level
// of each 8x8 block of its pixels against that of the 16x16 the block covers there, per
// colour channel. Glyphs and edges fall on other pixels at another scale, but the ink in a
// block stays; a part missing or drawn elsewhere changes it.
struct Stray {
    double mean = 0.0;   // over the picture
    double worst = 0.0;  // the largest of any block
};

Stray stray_from_full_scale(const toolkit::Renderer& half, const toolkit::Renderer& full) {
    cairo_surface_flush(half.surface());
    cairo_surface_flush(full.surface());
    constexpr int BLOCK = 8;
    const auto block_level = [](const toolkit::Renderer& r, int x0, int y0, int side, int c) {
        double sum = 0.0;
        for (int y = y0; y < y0 + side; ++y)
            for (int x = x0; x < x0 + side; ++x) sum += level(r, x, y, c);
        return sum / (side * side);
    };
    Stray stray;
    int blocks = 0;
    for (int by = 0; by + BLOCK <= half.height_px(); by += BLOCK) {
        for (int bx = 0; bx + BLOCK <= half.width_px(); bx += BLOCK) {
            for (int c = 0; c < 3; ++c) {
                const double d = std::fabs(block_level(half, bx, by, BLOCK, c) -
                                           block_level(full, 2 * bx, 2 * by, 2 * BLOCK, c));
                stray.mean += d;
                stray.worst = std::max(stray.worst, d);
                ++blocks;
            }
        }
    }
    stray.mean /= blocks;
    return stray;
}

// Every view at host scale 0.5, at the design size and at 1.75 times it, shows what it
// shows at scale 1, at half the pixels: nothing missing, nothing astray.
TEST(EditorOddScale, EveryViewAtHalfScaleShowsWhatFullScaleShows) {
    for (const toolkit::Size size : {toolkit::Size{900, 580}, toolkit::Size{1575, 1015}}) {
        for (const View& v : every_view()) {
            SCOPED_TRACE(name_of(v) + " at " + std::to_string(static_cast<int>(size.width)));
            editor_test::Fixture f;
            f.params->model.set_index(v.compact ? 1 : 0);
            auto gui = f.open();
            const auto full = draw_view(*gui, v, size, 1.0f);
            const auto half = draw_view(*gui, v, size, 0.5f);
            ASSERT_EQ(half->renderer().width_px(), static_cast<int>(std::ceil(size.width / 2)));
            const Stray stray = stray_from_full_scale(half->renderer(), full->renderer());
            // Drawn right, the picture strays by under half a level and no block by more
            // than 17 (a glyph's hinting); a widget missing or misplaced strays by 50 and more.
            EXPECT_LT(stray.mean, 1.5);
            EXPECT_LT(stray.worst, 32.0);
        }
    }
}

}  // namespace
}  // namespace ravelino

#endif  // RAVELINO_EDITOR
