/*
 * Copies a sound from one editor window, destroys that window, reads the X11 clipboard through an
 * outside program and pastes into a second window. Both windows share one fixture, so its click
 * parameter shows whether the paste took effect.
 */
#include "editor/editor_build.h"
#if RAVELINO_EDITOR

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "editor_fixture.h"
#include "presets/preset_text_writer.h"
#include "toolkit/toolkit_xvfb.h"

namespace ravelino {
namespace {

// Collects everything the command prints until end of file; the result is empty when the pipe
// cannot be opened.
std::string command_output(const char* command) {
    std::string out;
    if (FILE* p = popen(command, "r")) {
        char buffer[512];
        std::size_t n = 0;
        while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
        pclose(p);
    }
    return out;
}

// The editor on the real X11 clipboard: a sound copied in one window is
// still there for other programs and for the next window after it closed.
TEST(EditorClipboard, ACopiedSoundOutlivesTheWindowAndPastesBack) {
    if (!toolkit_test::Xvfb::instance().available()) GTEST_SKIP() << "no Xvfb";
    // With apply set to true the recording context writes edits into the parameters, which the
    // final check on click relies on.
    editor_test::Fixture f(HostKind::Clap, true);
    auto open_on_system_clipboard = [&] {
        EditorContext c;
        c.gui = &f.context;
        c.state = f.state;
        return shell_new(f.handles(), std::move(c));
    };
    f.params->click.set_normalized(0.0f);
    {
        // This window must be gone before xclip runs, hence the inner scope.
        auto gui = open_on_system_clipboard();
        gui->update(ShellMessage(CopyPreset{}));
        ASSERT_TRUE(gui->toast);
        ASSERT_EQ(gui->toast->text, "Copied") << (gui->status ? gui->status->text : "");
    }
    const std::string text = command_output("timeout 5 xclip -selection clipboard -o 2>/dev/null");
    EXPECT_EQ(text.rfind(tessel::preset_text_header, 0), 0u) << text;

    // Moves click away from the copied 0.0, so that finding 0.0 again can only come from the
    // paste.
    f.params->click.set_normalized(1.0f);
    auto gui = open_on_system_clipboard();
    gui->update(ShellMessage(PastePreset{}));
    ASSERT_TRUE(gui->toast);
    EXPECT_EQ(gui->toast->text, "Pasted") << (gui->status ? gui->status->text : "");
    EXPECT_EQ(f.params->click.normalized(), 0.0f);
}

}  // namespace
}  // namespace ravelino

#endif  // RAVELINO_EDITOR
