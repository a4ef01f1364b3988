// The built bundles' editors resized and driven the way a person does it in a host: the
// host window dragged larger or smaller (the host asks the plug-in to adjust the size, then
// sets it), and real pointer and key events through the X server. Both formats, each on a
// private Xvfb, with audio running on a thread of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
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

// What a host saw of the editor's edits to one parameter, in either format: 'b'egin, a
// 'v'alue, 'e'nd.
struct Seen {
    char kind;
    double value;
    friend bool operator==(const Seen&, const Seen&) = default;
};

// One format's instance with its editor, behind the few operations the input tests need.
struct ClapSide {
    using Editor = ClapEditor;
    ClapPlayer player;

    bool start(bool processing) {
        if (processing) return player.start();
        std::string error;
        player.plugin = HostedPlugin::create(*clap_library(), "", error);
        EXPECT_NE(player.plugin, nullptr) << error;
        return player.plugin != nullptr;
    }
    [[nodiscard]] std::uint32_t id_of(const std::string& name) const {
        for (const auto& p : player.plugin->params())
            if (p.name == name) return p.id;
        ADD_FAILURE() << "no parameter " << name;
        return 0;
    }
    [[nodiscard]] double value(std::uint32_t id) const {
        return player.plugin->param_value(id).value_or(-1.0);
    }
    // Everything sent since the last call: the one parameter's events, and how many events
    // there were in all.
    std::pair<std::vector<Seen>, std::size_t> take(std::uint32_t id) {
        std::vector<Seen> seen;
        const auto events = player.plugin->take_param_events();
        for (const auto& e : events) {
            if (e.id != id) continue;
            const char kind = e.kind == ravelino::host::HostParamEvent::Kind::Begin ? 'b'
                              : e.kind == ravelino::host::HostParamEvent::Kind::End ? 'e'
                                                                                    : 'v';
            seen.push_back({kind, e.value});
        }
        return {seen, events.size()};
    }
};

struct Vst3Side {
    using Editor = Vst3Editor;
    Vst3Player player;

    bool start(bool) { return player.start(); }
    [[nodiscard]] std::uint32_t id_of(const std::string& name) const {
        for (const auto& p : player.plugin->params())
            if (p.title == name) return p.id;
        ADD_FAILURE() << "no parameter " << name;
        return 0;
    }
    [[nodiscard]] double value(std::uint32_t id) const {
        return player.plugin->controller()->getParamNormalized(id);
    }
    std::pair<std::vector<Seen>, std::size_t> take(std::uint32_t id) {
        auto& edits = player.plugin->handler().edits;
        std::vector<Seen> seen;
        for (const auto& e : edits) {
            if (e.id == id) seen.push_back({e.kind == 'p' ? 'v' : e.kind, e.value});
        }
        const std::size_t all = edits.size();
        edits.clear();
        return {seen, all};
    }
};

// The header's right end, at 1.0: frame padding 3, side padding 9, the 112 wide scope and
// 12 of spacing; the page tabs are the 120 before it, "Organ" then "FX".
constexpr double TABS_RIGHT = 900.0 - 3.0 - 9.0 - 112.0 - 12.0;
constexpr double FX_TAB_X = TABS_RIGHT - 30.0;
constexpr double ORGAN_TAB_X = TABS_RIGHT - 90.0;
constexpr double TAB_Y = 22.0;
// The page between the header and the key-zone bar.
constexpr int PAGE_TOP = 48;
constexpr int PAGE_BOTTOM = 495;

// Clicking the FX tab shows the FX page, clicking Organ brings the Organ page back exactly;
// switching pages writes no parameter.
template <class Side>
void switch_pages(EditorInteraction& test, const std::string& format) {
    Side side;
    ASSERT_TRUE(side.start(true));
    std::string error;
    auto editor = Side::Editor::open(*side.player.plugin, test.loop, *test.window, 1.0, error);
    ASSERT_NE(editor, nullptr) << error;
    XInput input(test.loop, test.window->id());
    ASSERT_TRUE(input.ok()) << input.error();
    input.settle(200ms);
    side.take(0);
    const auto organ = test.screenshot();
    ASSERT_TRUE(organ);

    input.click(FX_TAB_X, TAB_Y);
    input.settle(100ms);
    const auto fx = test.screenshot();
    ASSERT_TRUE(fx);
    EXPECT_GT(changed_pixels(*organ, *fx, 3, PAGE_TOP, 897, PAGE_BOTTOM), 20000)
        << "the page changed";
    test.save(*fx, "editor_" + format + "_fx_page.png");

    input.click(ORGAN_TAB_X, TAB_Y);
    input.settle(100ms);
    const auto back = test.screenshot();
    ASSERT_TRUE(back);
    EXPECT_EQ(changed_pixels(*organ, *back, 3, PAGE_TOP, 897, PAGE_BOTTOM), 0)
        << "the Organ page as it was";
    EXPECT_EQ(side.take(0).second, 0u) << "a page switch is no parameter edit";
    EXPECT_TRUE(editor->close());
}

TEST_F(EditorInteraction, ClapPageTabsSwitchPages) {
    switch_pages<ClapSide>(*this, "clap");
}

TEST_F(EditorInteraction, Vst3PageTabsSwitchPages) {
    switch_pages<Vst3Side>(*this, "vst3");
}

// The 16' drawbar of the Continental page at 1.0: its handle rests at the bottom of the
// track at 0.
constexpr double DRAWBAR_16_X = 31.0;
constexpr double DRAWBAR_BOTTOM_Y = 353.0;

// Pulling the 16' drawbar up with the mouse: the host reads the new value and saw exactly
// one gesture around the values, ending at the value it reads.
template <class Side>
void pull_drawbar(EditorInteraction& test, bool processing) {
    Side side;
    ASSERT_TRUE(side.start(processing));
    std::string error;
    auto editor = Side::Editor::open(*side.player.plugin, test.loop, *test.window, 1.0, error);
    ASSERT_NE(editor, nullptr) << error;
    const std::uint32_t id = side.id_of("Slider 16'");
    XInput input(test.loop, test.window->id());
    ASSERT_TRUE(input.ok()) << input.error();
    input.settle(200ms);
    side.take(id);
    ASSERT_EQ(side.value(id), 0.0);

    input.drag(DRAWBAR_16_X, DRAWBAR_BOTTOM_Y, 0.0, -96.0);
    input.settle(100ms);  // a block or a flush carries the end to the host
    const double value = side.value(id);
    EXPECT_GT(value, 0.25);
    EXPECT_LT(value, 0.75);
    const auto [seen, all] = side.take(id);
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(all, seen.size()) << "no other parameter moved";
    EXPECT_EQ(seen.front().kind, 'b');
    EXPECT_EQ(seen.back().kind, 'e');
    EXPECT_EQ(std::count_if(seen.begin(), seen.end(), [](const Seen& s) { return s.kind == 'b'; }),
              1);
    EXPECT_EQ(std::count_if(seen.begin(), seen.end(), [](const Seen& s) { return s.kind == 'e'; }),
              1);
    EXPECT_DOUBLE_EQ(seen[seen.size() - 2].value, value) << "the last value is what it reads";
    EXPECT_TRUE(editor->close());
}

TEST_F(EditorInteraction, ClapDrawbarDragIsOneGestureWhileProcessing) {
    pull_drawbar<ClapSide>(*this, true);
}

TEST_F(EditorInteraction, ClapDrawbarDragIsOneGestureThroughFlushWhileInactive) {
    pull_drawbar<ClapSide>(*this, false);
}

TEST_F(EditorInteraction, Vst3DrawbarDragIsOneGesture) {
    pull_drawbar<Vst3Side>(*this, true);
}

// The on-screen keyboard at 1.0: 36 white keys from C2 across the window's width less its
// padding of 3 on each side, 48 high above the bottom padding of 3.
constexpr double KEYS_LEFT = 3.0;
constexpr double WHITE_KEY = 894.0 / 36.0;
constexpr int KEYS_TOP = 529;
constexpr int KEYS_BOTTOM = 577;

// Pixels near the accent colour that lights a held key, in the white key with this index.
int lit_pixels(const Screenshot& shot, int white_index) {
    const int x0 = static_cast<int>(KEYS_LEFT + WHITE_KEY * white_index) + 2;
    const int x1 = static_cast<int>(KEYS_LEFT + WHITE_KEY * (white_index + 1)) - 2;
    int count = 0;
    for (int y = KEYS_TOP + 30; y < KEYS_BOTTOM - 2; ++y) {
        for (int x = x0; x < x1; ++x) {
            const auto p = shot.pixel(x, y);
            if (std::abs(p.r - 255) < 40 && std::abs(p.g - 138) < 40 && std::abs(p.b - 61) < 40)
                ++count;
        }
    }
    return count;
}

// Pressing an on-screen key with the mouse sounds the note and lights the key; releasing it
// ends both. The key lights from the held-key mask, which only the audio thread sets when it
// takes the note, so a lit key is a note the instrument plays.
template <class Side>
void play_on_screen_key(EditorInteraction& test, const std::string& format) {
    Side side;
    ASSERT_TRUE(side.start(true));
    std::string error;
    auto editor = Side::Editor::open(*side.player.plugin, test.loop, *test.window, 1.0, error);
    ASSERT_NE(editor, nullptr) << error;
    XInput input(test.loop, test.window->id());
    ASSERT_TRUE(input.ok()) << input.error();
    input.settle(200ms);
    constexpr int C4 = 14;  // the host's held note
    constexpr int E4 = 16;
    const auto before = test.screenshot();
    ASSERT_TRUE(before);
    EXPECT_GT(lit_pixels(*before, C4), 100) << "the host's held key is lit";
    EXPECT_EQ(lit_pixels(*before, E4), 0);

    input.move_to(KEYS_LEFT + WHITE_KEY * (E4 + 0.5), KEYS_BOTTOM - 6);
    input.press();
    input.settle(150ms);
    const auto held = test.screenshot();
    ASSERT_TRUE(held);
    EXPECT_GT(lit_pixels(*held, E4), 100) << "the pressed key sounds and lights";
    test.save(*held, "editor_" + format + "_key_held.png");

    input.release();
    input.settle(150ms);
    const auto after = test.screenshot();
    ASSERT_TRUE(after);
    EXPECT_EQ(lit_pixels(*after, E4), 0) << "released: the note ended";
    EXPECT_GT(lit_pixels(*after, C4), 100);
    EXPECT_EQ(side.take(0).second, 0u) << "playing is no parameter edit";
    EXPECT_TRUE(editor->close());
}

TEST_F(EditorInteraction, ClapOnScreenKeySoundsAndLights) {
    play_on_screen_key<ClapSide>(*this, "clap");
}

TEST_F(EditorInteraction, Vst3OnScreenKeySoundsAndLights) {
    play_on_screen_key<Vst3Side>(*this, "vst3");
}

// The header's copy and paste buttons at 1.0, after the 400 wide preset cell's bar.
constexpr double COPY_X = 445.0;
constexpr double PASTE_X = 473.0;
constexpr double HEADER_Y = 22.0;

// What a shell command prints.
std::string output_of(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n = 0;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

// Who owns the CLIPBOARD selection on the test's server (0: nobody).
unsigned long clipboard_owner() {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return 0;
    const unsigned long owner = XGetSelectionOwner(d, XInternAtom(d, "CLIPBOARD", False));
    XCloseDisplay(d);
    return owner;
}

// A sound copied from a CLAP instance's window is pasted into a VST3 instance's window
// through the real X clipboard after the first window has closed; text that is no sound
// changes nothing.
TEST_F(EditorInteraction, CopiedSoundPastesIntoAnotherInstanceAfterItsWindowClosed) {
    // Pumps the editors' loop until the condition holds; a loaded machine gets time.
    const auto wait_until = [&](const auto& done) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!done() && std::chrono::steady_clock::now() < deadline) loop.run_for(20ms);
        return done();
    };
    ClapSide from;
    ASSERT_TRUE(from.start(true));
    std::string error;
    auto first = ClapEditor::open(*from.player.plugin, loop, *window, 1.0, error);
    ASSERT_NE(first, nullptr) << error;
    const std::uint32_t from_id = from.id_of("Slider 16'");
    const unsigned long nobody = clipboard_owner();
    {
        XInput input(loop, window->id());
        ASSERT_TRUE(input.ok()) << input.error();
        input.settle(200ms);
        input.drag(DRAWBAR_16_X, DRAWBAR_BOTTOM_Y, 0.0, -96.0);
        input.settle(100ms);
        input.click(COPY_X, HEADER_Y);
        ASSERT_TRUE(wait_until([&] { return clipboard_owner() != nobody; }))
            << "the copy button takes the clipboard";
    }
    const double copied = from.value(from_id);
    ASSERT_GT(copied, 0.25);
    EXPECT_TRUE(first->close());
    first.reset();
    loop.run_for(100ms);
    EXPECT_EQ(output_of("timeout 5 xclip -selection clipboard -o 2>/dev/null")
                  .rfind("ravelino-preset v1", 0),
              0u)
        << "the sound stays on the clipboard with the window closed";

    Vst3Side to;
    ASSERT_TRUE(to.start(true));
    auto second = Vst3Editor::open(*to.player.plugin, loop, *window, 1.0, error);
    ASSERT_NE(second, nullptr) << error;
    const std::uint32_t to_id = to.id_of("Slider 16'");
    XInput input(loop, window->id());
    ASSERT_TRUE(input.ok()) << input.error();
    input.settle(200ms);
    ASSERT_EQ(to.value(to_id), 0.0);
    input.click(PASTE_X, HEADER_Y);
    EXPECT_TRUE(wait_until([&] { return std::abs(to.value(to_id) - copied) < 1e-4; }))
        << "the pasted sound's 16' drawbar: " << to.value(to_id) << " for " << copied;

    // Text that is no sound, owned by another program that serves one request.
    const unsigned long ours = clipboard_owner();
    output_of(
        "printf 'no sound here' | timeout 10 xclip -loops 1 -selection clipboard -i "
        ">/dev/null 2>&1 &");
    ASSERT_TRUE(wait_until([&] { return clipboard_owner() != ours; }))
        << "xclip takes the clipboard";
    to.take(0);
    input.click(PASTE_X, HEADER_Y);
    input.settle(500ms);
    EXPECT_EQ(to.take(0).second, 0u) << "a failed paste writes no parameter";
    EXPECT_NEAR(to.value(to_id), copied, 1e-4);
    EXPECT_TRUE(second->close());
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
