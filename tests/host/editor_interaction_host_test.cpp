// The built bundles' editors resized and driven the way a person does it in a host: the
// host window dragged larger or smaller (the host asks the plug-in to adjust the size, then
// sets it), and real pointer and key events through the X server. Both formats, each on a
// private Xvfb, with audio running on a thread of its own.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <utility>

#include "host/clap_gui_host.h"
#include "host/editor_host_fixture.h"
#include "host/vst3_gui_host.h"
#include "host/x_input.h"

// Xlib last: its macros (None, Status, Bool) clash with names in the headers above.
// clang-format off
#include <X11/Xlib.h>
// clang-format on

namespace host_tests {
namespace {

using namespace std::chrono_literals;
using ravelino::host::ClapEditor;
using ravelino::host::Screenshot;
using ravelino::host::vst3::Vst3Editor;
using Size = std::pair<std::uint32_t, std::uint32_t>;

// The header band at the top of the window, in logical pixels.
constexpr int HEADER_HEIGHT = 44;

class EditorInteraction : public EditorHostFixture {
  public:
    using EditorHostFixture::loop;
    using EditorHostFixture::save;
    using EditorHostFixture::screenshot;
    using EditorHostFixture::window;

    template <class Editor, class Player>
    std::unique_ptr<Editor> open(Player& player) {
        std::string error;
        auto editor = Editor::open(*player.plugin, loop, *window, 1.0, error);
        EXPECT_NE(editor, nullptr) << error;
        if (editor) loop.run_for(150ms);
        return editor;
    }

    // The host window, the editor's window in it and the size the plug-in reports agree.
    template <class Editor>
    void expect_size(const Editor& editor, Size size) {
        EXPECT_EQ(Size(editor.width(), editor.height()), size);
        EXPECT_EQ(window->size(), size);
        EXPECT_EQ(window->child_sizes(), std::vector<Size>{size});
    }

    // The first column with light pixels in the header band (the product name's left
    // edge), in physical pixels.
    static int name_left(const Screenshot& shot) {
        for (int x = 0; x < shot.width(); ++x)
            if (light_pixels(shot, x, 0, x + 1, HEADER_HEIGHT) > 0) return x;
        return -1;
    }

    // Drags the host window to 1575 × 1015 (the content then draws at 1.75), tries a size
    // below the smallest, and opens the editor again: it comes back at the last size.
    template <class Editor, class Player>
    void resize_story(const std::string& format) {
        Player player;
        ASSERT_TRUE(player.start());
        auto editor = open<Editor>(player);
        ASSERT_NE(editor, nullptr);
        const auto small = screenshot();
        ASSERT_TRUE(small);
        const int left_at_1 = name_left(*small);

        ASSERT_TRUE(editor->resize(1575, 1015));
        loop.run_for(200ms);
        expect_size(*editor, {1575, 1015});
        const auto large = screenshot();
        ASSERT_TRUE(large);
        // Laid out at a UI scale of 1.75: the header's side padding, ui_px − 3, is 9 at 1.0
        // and 18 at 1.75 (the host's scale stays 1, so these are physical pixels too).
        EXPECT_EQ(name_left(*large) - left_at_1, 9);
        EXPECT_GT(light_pixels(*large, 1300, 0, 1575, HEADER_HEIGHT), 20)
            << "the header reaches the new right edge";
        save(*large, "editor_" + format + "_1575x1015.png");

        // A size below the smallest is adjusted up by the plug-in before the host sets it.
        ASSERT_TRUE(editor->resize(600, 400));
        loop.run_for(100ms);
        expect_size(*editor, {EDITOR_WIDTH, EDITOR_HEIGHT});
        ASSERT_TRUE(editor->resize(1000, 500));
        loop.run_for(100ms);
        expect_size(*editor, {1000, EDITOR_HEIGHT});

        ASSERT_TRUE(editor->resize(1575, 1015));
        EXPECT_TRUE(editor->close());
        editor.reset();
        window->resize(320, 200);
        auto again = open<Editor>(player);
        ASSERT_NE(again, nullptr);
        expect_size(*again, {1575, 1015});
        const auto reopened = screenshot();
        ASSERT_TRUE(reopened);
        EXPECT_EQ(name_left(*reopened), name_left(*large));
        EXPECT_TRUE(again->close());
        EXPECT_FALSE(player.audio->failed());
    }
};

TEST_F(EditorInteraction, ClapEditorResizesToScaleDownToTheDesignSizeAndReopensAtTheLastSize) {
    resize_story<ClapEditor, ClapPlayer>("clap");
}

TEST_F(EditorInteraction, Vst3EditorResizesToScaleDownToTheDesignSizeAndReopensAtTheLastSize) {
    resize_story<Vst3Editor, Vst3Player>("vst3");
}

// A real click reaches the editor's own window through the server: the editor takes the
// keyboard focus on a press, as a plug-in window must since hosts do not pass keys on.
TEST_F(EditorInteraction, ARealClickGivesTheEditorTheKeyboardFocus) {
    ClapPlayer player;
    ASSERT_TRUE(player.start());
    auto editor = open<ClapEditor>(player);
    ASSERT_NE(editor, nullptr);
    Window root = 0, parent = 0, *kids = nullptr;
    unsigned count = 0;
    XQueryTree(window->display(), window->id(), &root, &parent, &kids, &count);
    ASSERT_EQ(count, 1u);
    const Window editor_window = kids[0];
    XFree(kids);
    const auto focus = [this] {
        Window focused = 0;
        int revert = 0;
        XGetInputFocus(window->display(), &focused, &revert);
        return focused;
    };
    ASSERT_NE(focus(), editor_window);

    XInput input(loop, window->id());
    ASSERT_TRUE(input.ok()) << input.error();
    input.click(450.0, 300.0);
    EXPECT_EQ(focus(), editor_window);
}

}  // namespace
}  // namespace host_tests
