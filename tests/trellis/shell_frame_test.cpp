#include "shell/shell_frame.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "pixel_probe.h"
#include "runtime/runtime.h"
#include "shell/headless.h"

namespace trellis {
namespace {

using trellis_test::near_colour;

class Skeleton final : public toolkit::Program<int> {
  public:
    std::shared_ptr<tessel::OscBuffer> buffer = std::make_shared<tessel::OscBuffer>();
    float scale_seen = 0.0f;
    toolkit::Task<int> update(int) override { return {}; }
    toolkit::Element<int> view() override {
        return scaled_root_view<int>([this] {
            scale_seen = UiScale::get();
            return skeleton_view<int>(buffer);
        });
    }
};

int bright_pixels(const toolkit::Renderer& r, int x0, int y0, int x1, int y1) {
    int n = 0;
    const float s = r.scale();
    for (int y = static_cast<int>(y0 * s); y < static_cast<int>(y1 * s); ++y)
        for (int x = static_cast<int>(x0 * s); x < static_cast<int>(x1 * s); ++x)
            if (r.pixel(x, y).r > 0.6f) ++n;
    return n;
}

TEST(SkeletonView, ShowsTheProductNameAndTheScopeOnTheShellBackground) {
    Skeleton app;
    toolkit::Runtime<int> rt(app, {900, 580}, 1.0f);
    rt.set_background(trellis::SHELL_BACKGROUND);
    rt.draw();
    const toolkit::Renderer& r = rt.renderer();
    EXPECT_EQ(app.scale_seen, 1.0f);
    EXPECT_EQ(UiScale::get(), 1.0f);  // put back after the build
    EXPECT_TRUE(near_colour(r.pixel(450, 300), SHELL_BACKGROUND));
    EXPECT_TRUE(near_colour(r.pixel(5, 570), SHELL_BACKGROUND));
    // The name: bright ink left in the header, none beyond its width.
    EXPECT_GT(bright_pixels(r, 0, 0, 100, 44), 60);
    EXPECT_EQ(bright_pixels(r, 100, 0, 700, 44), 0);
    // The scope ends ui_px - 3 + 3 from the right edge, centred in the 44-high row:
    // x 776..888, y 6..38; a silent trace covers row 22 (the centre line).
    EXPECT_TRUE(near_colour(r.pixel(800, 22), ACCENT));
    EXPECT_TRUE(near_colour(r.pixel(800, 30), PLOT_WELL_FILL));
    EXPECT_TRUE(near_colour(r.pixel(890, 22), SHELL_BACKGROUND));
    EXPECT_TRUE(near_colour(r.pixel(800, 3), SHELL_BACKGROUND));
}

TEST(SkeletonView, TheWindowSizeSetsTheUiScaleOfTheBuild) {
    Skeleton app;
    toolkit::Runtime<int> rt(app, {1575, 1015}, 1.0f);
    rt.set_background(trellis::SHELL_BACKGROUND);
    rt.draw();
    EXPECT_EQ(app.scale_seen, 1.75f);
    // The header's side padding grows to ui_px - 3 = 18: the scope spans 1442..1554
    // and its trace 1450..1546.
    const toolkit::Renderer& r = rt.renderer();
    EXPECT_TRUE(near_colour(r.pixel(1500, 22), ACCENT));
    EXPECT_TRUE(near_colour(r.pixel(1556, 22), SHELL_BACKGROUND));
    EXPECT_TRUE(near_colour(r.pixel(1552, 22), PLOT_WELL_FILL));  // the well's right inset
}

TEST(SkeletonView, RendersToAPngAtTheHostScale) {
    Skeleton app;
    const auto path =
        (std::filesystem::temp_directory_path() / "trellis_skeleton_test.png").string();
    const auto picture = render_png<int>(app, {900, 580}, 1.75f, path);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width_px, 1575);
    EXPECT_EQ(picture->height_px, 1015);
    EXPECT_EQ(picture->logical, (toolkit::Size{900, 580}));
    EXPECT_GT(std::filesystem::file_size(path), 1000u);
    std::remove(path.c_str());
    EXPECT_FALSE(render_png<int>(app, {900, 580}, 1.0f, "/nonexistent-dir/x.png"));
}

// A window wider than a surface holds at the scale is laid out at the width
// its pixels hold, as a host's window is: the scope, 100 px in from the
// right edge, shows at the picture's right.
TEST(SkeletonView, APictureWiderThanASurfaceHoldsIsLaidOutInItsPixels) {
    Skeleton app;
    const auto path =
        (std::filesystem::temp_directory_path() / "trellis_skeleton_wide_test.png").string();
    const auto picture = render_png<int>(app, {5000, 100}, 4.0f, path);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width_px, 16384);
    EXPECT_EQ(picture->height_px, 400);
    EXPECT_EQ(picture->logical, (toolkit::Size{4096, 100}));
    cairo_surface_t* png = cairo_image_surface_create_from_png(path.c_str());
    std::remove(path.c_str());
    ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(png), 16384);
    const auto at = [&](int x, int y) {
        const unsigned char* row =
            cairo_image_surface_get_data(png) + y * cairo_image_surface_get_stride(png);
        const std::uint32_t v = reinterpret_cast<const std::uint32_t*>(row)[x];
        return toolkit::Color::rgb8(static_cast<std::uint8_t>(v >> 16),
                                    static_cast<std::uint8_t>(v >> 8),
                                    static_cast<std::uint8_t>(v));
    };
    EXPECT_TRUE(near_colour(at((4096 - 100) * 4, 22 * 4), ACCENT));
    cairo_surface_destroy(png);
}

}  // namespace
}  // namespace trellis
