#include "shell/shell_frame.h"

#include <gtest/gtest.h>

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
    ASSERT_TRUE(render_png<int>(app, {900, 580}, 1.75f, path));
    EXPECT_GT(std::filesystem::file_size(path), 1000u);
    std::remove(path.c_str());
    EXPECT_FALSE(render_png<int>(app, {900, 580}, 1.0f, "/nonexistent-dir/x.png"));
}

}  // namespace
}  // namespace trellis
