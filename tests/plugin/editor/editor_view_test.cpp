/*
 * Draws the editor off screen through a toolkit runtime and checks the result by reading pixels,
 * counting messages or measuring written PNG files. The fixture supplies the data: a test pushes
 * samples into its scope buffer or sets a held key, then calls draw() or frame() and looks at what
 * arrived. A Tick carries such changes into the editor, and after prepare_editor_runtime a shared
 * atomic flag governs whether a frame sends one. The last two tests use the snapshot functions
 * instead and remove their files at the end.
 */
#include "editor/editor_build.h"
#if RAVELINO_EDITOR

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "editor/editor_snapshot.h"
#include "editor/shell_view.h"
#include "editor_fixture.h"
#include "runtime/runtime.h"
#include "shell/shell_frame.h"

namespace ravelino {
namespace {

// At 7.2 pixels for full scale this gives 5 pixels of deflection, a whole number, so the trace's
// row can be named exactly: 22 - 5 = 17 for a positive sample, 22 + 5 = 27 for a negative one.
constexpr float LEVEL = 5.0f / 7.2f;

// Counts pixels by their red channel alone; x1 and y1 are exclusive.
int inked(const toolkit::Renderer& r, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (r.pixel(x, y).r > 0.6f) ++n;
    return n;
}

// Leaves room for 8-bit rounding: two steps of 1/255 (0.0078) still match, three (0.0118) do not.
// Alpha is ignored.
bool near(toolkit::Color a, toolkit::Color b) {
    return std::fabs(a.r - b.r) < 0.01f && std::fabs(a.g - b.g) < 0.01f &&
           std::fabs(a.b - b.b) < 0.01f;
}

TEST(EditorView, HeadlessFrameShowsTheProductNameAndTheScope) {
    editor_test::Fixture f;
    // A square wave the scope must show: high on the left half, low on the right,
    // at +-5 pixels from the centre line (full scale is 7.2).
    for (int k = 0; k < 1024; ++k) f.osc_buffer->push(k < 512 ? LEVEL : -LEVEL);
    auto gui = f.open();
    toolkit::Runtime<ShellMessage> rt(*gui, {900, 580}, 1.0f);
    rt.set_background(trellis::SHELL_BACKGROUND);
    rt.draw();
    const toolkit::Renderer& r = rt.renderer();
    EXPECT_GT(inked(r, 0, 0, 100, 44), 60);    // "Ravelino"
    EXPECT_GT(inked(r, 100, 0, 420, 44), 10);  // the preset bar: "Init" and its type
    EXPECT_TRUE(near(r.pixel(1, 300), trellis::SHELL_BACKGROUND));
    // Scope at 776..888 x 6..38, centre line at 22: the trace covers row 17, then row 27.
    EXPECT_TRUE(near(r.pixel(800, 17), trellis::ACCENT));
    EXPECT_TRUE(near(r.pixel(860, 27), trellis::ACCENT));
    // The opposite rows must be free of the trace, or a scope filled with the accent colour would
    // pass too. The halves meet at x = 832, so 800 and 860 lie well inside each.
    EXPECT_FALSE(near(r.pixel(800, 27), trellis::ACCENT));
    EXPECT_FALSE(near(r.pixel(860, 17), trellis::ACCENT));
}

TEST(EditorView, TicksRedrawTheScopeFromTheBuffer) {
    editor_test::Fixture f;
    auto gui = f.open();
    toolkit::Runtime<ShellMessage> rt(*gui, {900, 580}, 1.0f);
    rt.set_background(trellis::SHELL_BACKGROUND);
    rt.draw();
    EXPECT_TRUE(near(rt.renderer().pixel(830, 22), trellis::ACCENT));  // silent: flat
    EXPECT_FALSE(near(rt.renderer().pixel(830, 17), trellis::ACCENT));
    for (int k = 0; k < 1024; ++k) f.osc_buffer->push(LEVEL);
    ASSERT_NE(rt.frame(), nullptr);  // a frame notification becomes a Tick, then a redraw
    EXPECT_TRUE(near(rt.renderer().pixel(830, 17), trellis::ACCENT));
}

// Counts the Ticks the editor receives, passing every message on.
class TickCounter final : public toolkit::Program<ShellMessage> {
  public:
    explicit TickCounter(RavelinoGui& gui) : gui_(gui) {}
    // The kind is read before the message is moved on; afterwards its content could no longer be
    // relied on.
    toolkit::Task<ShellMessage> update(ShellMessage m) override {
        if (const auto* e = std::get_if<ShellEvent>(&m); e && std::holds_alternative<Tick>(*e)) {
            ++ticks;
        }
        return gui_.update(std::move(m));
    }
    toolkit::Element<ShellMessage> view() override { return gui_.view(); }
    toolkit::Subscription<ShellMessage> subscription() override { return gui_.subscription(); }
    int ticks = 0;

  private:
    // Not owned: the editor must outlive the counter, which the test ensures by declaring it
    // first.
    RavelinoGui& gui_;
};

TEST(EditorView, OneTickPerFrameOnlyWhileTheRedrawFlagIsRaised) {
    editor_test::Fixture f;
    auto gui = f.open();
    TickCounter counter(*gui);
    // Starts raised, so the first frame sends a Tick and lowers it; the next two find it down.
    auto flag = std::make_shared<std::atomic<bool>>(true);
    toolkit::Runtime<ShellMessage> rt(counter, {900, 580}, 1.0f);
    prepare_editor_runtime(rt, flag);
    (void)rt.frame();
    EXPECT_EQ(counter.ticks, 1);
    EXPECT_FALSE(flag->load());
    (void)rt.frame();
    (void)rt.frame();
    EXPECT_EQ(counter.ticks, 1);  // no new audio, no Tick
    flag->store(true);
    f.note_queue->held_keys.set(61);
    const toolkit::Renderer* drawn = rt.frame();
    EXPECT_EQ(counter.ticks, 2);
    EXPECT_TRUE(gui->held_keys[61]);
    ASSERT_NE(drawn, nullptr);
    EXPECT_TRUE(near(drawn->pixel(1, 300), trellis::SHELL_BACKGROUND));
}

TEST(EditorView, SnapshotWritesAPngAtAnySizeAndScale) {
    editor_test::Fixture f;
    auto gui = f.open();
    const auto path = (std::filesystem::temp_directory_path() /
                       ("ravelino_editor_test_" + std::to_string(getpid()) + ".png"))
                          .string();
    // The last two cases give the same pixel size by different routes: 900 x 1.75 = 1575 and 580 x
    // 1.75 = 1015.
    for (const auto& [size, scale] :
         {std::pair{toolkit::Size{900, 580}, 1.0f}, std::pair{toolkit::Size{1575, 1015}, 1.0f},
          std::pair{toolkit::Size{900, 580}, 1.75f}}) {
        ASSERT_TRUE(render_editor_png(*gui, size, scale, path));
        EXPECT_GT(std::filesystem::file_size(path), 1000u);
    }
    std::remove(path.c_str());
    EXPECT_FALSE(render_editor_png(*gui, {900, 580}, 1.0f, "/nonexistent-dir/editor.png"));
}

TEST(EditorView, SnapshotsOfBothPagesAtBothScales) {
    editor_test::Fixture f;
    auto gui = f.open();
    // Starts on the second page so that the check after rendering shows the editor's page was put
    // back.
    gui->page = 1;
    // One folder per process: another build's run of this test may share /tmp.
    const auto folder = std::filesystem::temp_directory_path() /
                        ("ravelino_pages_test_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const auto written = render_editor_pages(*gui, folder.string(), 1.0f);
    // Two pages at two scales, one file each.
    ASSERT_EQ(written.size(), 4u);
    for (const char* name : {"organ-1.0.png", "organ-1.75.png", "fx-1.0.png", "fx-1.75.png"}) {
        EXPECT_GT(std::filesystem::file_size(folder / name), 1000u) << name;
    }
    EXPECT_EQ(gui->page, 1u);
    std::filesystem::remove_all(folder);
    EXPECT_TRUE(render_editor_pages(*gui, "/nonexistent-dir", 1.0f).empty());
}

}  // namespace
}  // namespace ravelino

#endif  // RAVELINO_EDITOR
