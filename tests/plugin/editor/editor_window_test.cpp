#include "editor/editor_build.h"
#if RAVELINO_EDITOR

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "editor/editor_window.h"
#include "editor_fixture.h"
#include "shell/shell_frame.h"
#include "toolkit/toolkit_xvfb.h"

namespace ravelino {
namespace {

class EditorWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!toolkit_test::Xvfb::instance().available()) GTEST_SKIP() << "no Xvfb";
    }
    editor_test::Fixture f;
    std::shared_ptr<std::atomic<bool>> flag = std::make_shared<std::atomic<bool>>(false);
};

int inked(const toolkit::Renderer& r, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (r.pixel(x, y).r > 0.6f) ++n;
    return n;
}

// The leftmost column with ink between two rows, or -1.
int first_inked_column(const toolkit::Renderer& r, int y0, int y1) {
    for (int x = 0; x < r.width_px(); ++x)
        for (int y = y0; y < y1; ++y)
            if (r.pixel(x, y).r > 0.6f) return x;
    return -1;
}

TEST_F(EditorWindowTest, OpensTicksOnlyOnTheRedrawFlagAndClosesTenTimes) {
    for (int round = 0; round < 10; ++round) {
        std::string error;
        auto w = EditorWindow::open(0, f.handles(), f.context, f.state, flag, &error);
        ASSERT_TRUE(w) << error;
        EXPECT_TRUE(f.state->is_open());
        f.note_queue->held_keys.set(60);
        w->tick();
        EXPECT_FALSE(w->gui().held_keys[60]) << "no Tick without new audio";
        flag->store(true);
        w->tick();
        EXPECT_TRUE(w->gui().held_keys[60]);
        EXPECT_FALSE(flag->load());
        f.note_queue->held_keys.clear(60);
        w.reset();
        EXPECT_FALSE(f.state->is_open());
        EXPECT_EQ(f.osc_buffer.use_count(), 1) << "the window let go of the shared objects";
    }
}

TEST_F(EditorWindowTest, DrawsTheProductNameAndScopeAtTheHostScale) {
    f.state->set_scale_factor(1.5f);
    auto w = EditorWindow::open(0, f.handles(), f.context, f.state, flag);
    ASSERT_TRUE(w);
    for (int k = 0; k < 1024; ++k) f.osc_buffer->push(5.0f / 7.2f);
    flag->store(true);
    w->tick();
    const toolkit::Renderer& r = w->renderer();
    ASSERT_EQ(r.width_px(), 1350);
    EXPECT_GT(inked(r, 0, 0, 150, 66), 100);  // the name, in device pixels
    // The trace at logical (800, 17) lands at device (1200, 25..26).
    const toolkit::Color trace = r.pixel(1200, 26);
    EXPECT_NEAR(trace.r, trellis::ACCENT.r, 0.02f);
    EXPECT_NEAR(trace.g, trellis::ACCENT.g, 0.02f);
    w->set_scale(1.0f);
    EXPECT_EQ(f.state->scale_factor(), 1.0f);
}

// A new size from the host, or one the parent gives the window itself, reaches the editor:
// new surface, content laid out at the scale that fits, and the size stored for the next
// opening.
TEST_F(EditorWindowTest, FollowsTheHostsSizeAndStoresIt) {
    auto w = EditorWindow::open(0, f.handles(), f.context, f.state, flag);
    ASSERT_TRUE(w);
    w->tick();
    const int name_left_at_1 = first_inked_column(w->renderer(), 0, 44);
    w->set_physical_size(1575, 1015);
    w->tick();
    ASSERT_EQ(w->renderer().width_px(), 1575);
    ASSERT_EQ(w->renderer().height_px(), 1015);
    EXPECT_EQ(f.state->logical_size(), (framework::LogicalSize{1575.0, 1015.0}));
    EXPECT_EQ(f.state->scale_factor(), 1.0f);
    // Laid out at a UI scale of 1.75: the header's side padding, ui_px − 3, is 9 at 1.0 and
    // 18 at 1.75, so the product name's left edge moves 9 to the right.
    EXPECT_EQ(first_inked_column(w->renderer(), 0, 44) - name_left_at_1, 9);

    // The parent resizes the child window directly.
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    XResizeWindow(other, w->window_id(), 1000, 700);
    XSync(other, False);
    XCloseDisplay(other);
    for (int i = 0; i < 20 && w->renderer().width_px() != 1000; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        w->tick();
    }
    EXPECT_EQ(w->renderer().width_px(), 1000);
    EXPECT_EQ(f.state->logical_size(), (framework::LogicalSize{1000.0, 700.0}));

    w.reset();
    auto again = EditorWindow::open(0, f.handles(), f.context, f.state, flag);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->renderer().width_px(), 1000) << "reopened at the last size";
    EXPECT_EQ(again->renderer().height_px(), 700);
}

TEST_F(EditorWindowTest, AMissingParentLeavesTheEditorClosed) {
    std::string error;
    EXPECT_FALSE(EditorWindow::open(0x7ffffff0, f.handles(), f.context, f.state, flag, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(f.state->is_open());
    EXPECT_EQ(f.osc_buffer.use_count(), 1);
}

}  // namespace
}  // namespace ravelino

#endif  // RAVELINO_EDITOR
