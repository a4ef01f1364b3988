// The built Ravelino.clap and Ravelino.vst3 open their editors in a real X11 window of the
// test host, as a DAW opens them: on a private Xvfb started for each test, the host's run
// loop driving the plug-in's 15 ms timer and its X connection, while audio plays a held
// note on a thread of its own. What the window shows is read back from the server.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/clap_gui_host.h"
#include "host/editor_host_fixture.h"
#include "host/vst3_gui_host.h"

namespace host_tests {
namespace {

using namespace std::chrono_literals;
using ravelino::host::ClapEditor;
using ravelino::host::HostCalls;
using ravelino::host::RunLoop;
using ravelino::host::Screenshot;
using ravelino::host::X11HostWindow;
using ravelino::host::vst3::Vst3Editor;

// The host's loop: a timer never fires in bursts after a late start, a callback may remove
// its own entry, and a readable fd is reported until it is drained.
TEST(HostRunLoop, TimersAndFdsRunUntilRemovedEvenFromTheirOwnCallbacks) {
    RunLoop loop;
    int ticks = 0;
    loop.add_timer(15ms, [&] { ++ticks; });
    int once = 0;
    RunLoop::Id self = 0;
    self = loop.add_timer(5ms, [&] {
        ++once;
        EXPECT_TRUE(loop.remove_timer(self));
    });
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    int reads = 0;
    loop.add_fd(fds[0], [&] {
        char c = 0;
        if (read(fds[0], &c, 1) == 1) ++reads;
    });
    ASSERT_EQ(write(fds[1], "ab", 2), 2);
    std::this_thread::sleep_for(40ms);  // late: the missed periods are skipped
    loop.run_for(150ms);
    EXPECT_EQ(once, 1);
    EXPECT_GE(ticks, 1);
    EXPECT_LE(ticks, 150 / 15 + 1);
    EXPECT_EQ(reads, 2);
    EXPECT_EQ(loop.timer_count(), 1u);
    EXPECT_FALSE(loop.remove_timer(self));
    close(fds[0]);
    close(fds[1]);
}

class EditorHost : public EditorHostFixture {
  protected:
    // The editor's frame as it should be after a few hundred ms of ticks with a note held:
    // the window at the editor's size with the editor's window inside, the product name
    // light on the dark background at the top left, the scope at the top right moving.
    void expect_editor_frame() {
        loop.run_for(300ms);
        EXPECT_EQ(window->size(), std::make_pair(EDITOR_WIDTH, EDITOR_HEIGHT));
        const auto children = window->child_sizes();
        ASSERT_EQ(children.size(), 1u);
        EXPECT_EQ(children[0], std::make_pair(EDITOR_WIDTH, EDITOR_HEIGHT));

        const auto first = screenshot();
        ASSERT_TRUE(first);
        ASSERT_EQ(first->width(), static_cast<int>(EDITOR_WIDTH));
        ASSERT_EQ(first->height(), static_cast<int>(EDITOR_HEIGHT));
        EXPECT_GT(light_pixels(*first, 0, 0, 200, 44), 60) << "the product name";
        EXPECT_GT(dark_pixels(*first, 0, 0, 200, 44), 200 * 44 / 2) << "the background";
        // The on-screen keyboard along the bottom: the light sharps of the Continental.
        EXPECT_GT(light_pixels(*first, 0, 530, 900, 580), 1000) << "the keyboard";

        loop.run_for(100ms);
        const auto second = screenshot();
        ASSERT_TRUE(second);
        EXPECT_GT(changed_pixels(*first, *second, 700, 0, 900, 44), 20) << "the scope moves";
        EXPECT_EQ(changed_pixels(*first, *second, 0, 0, 200, 44), 0) << "the name stays";
        if (::testing::Test::HasFailure()) {
            std::string ignored;
            second->write_png(::testing::TempDir() + "editor_host_failure.png", ignored);
        }
    }

    // Nothing of the editor is left on the loop or in the window: only the host window's
    // own fd is watched.
    void expect_editor_gone() {
        EXPECT_EQ(loop.timer_count(), 0u);
        EXPECT_EQ(loop.fd_count(), 1u);
        EXPECT_TRUE(window->child_sizes().empty());
    }
};

TEST_F(EditorHost, ClapEditorShowsTheNameAndAMovingScopeWhileANotePlays) {
    ClapPlayer player;
    ASSERT_TRUE(player.start());
    std::string error;
    auto editor = ClapEditor::open(*player.plugin, loop, *window, 1.0, error);
    ASSERT_NE(editor, nullptr) << error;
    EXPECT_EQ(editor->width(), EDITOR_WIDTH);
    EXPECT_EQ(editor->height(), EDITOR_HEIGHT);
    const auto& services = player.plugin->gui_services();
    EXPECT_EQ(services.timer_periods(), (std::map<clap_id, std::uint32_t>{{0, 15}}));
    EXPECT_EQ(services.fd_count(), 1u) << "the X connection is watched";

    expect_editor_frame();

    EXPECT_TRUE(editor->close()) << "the plug-in left timers or fds registered";
    expect_editor_gone();
    player.audio->stop();
    EXPECT_FALSE(player.audio->failed());
    EXPECT_GT(player.audio->blocks(), 10) << "audio ran alongside";
}

std::vector<double> values_of(const HostedPlugin& plugin) {
    std::vector<double> out;
    for (const auto& info : plugin.params())
        out.push_back(plugin.param_value(info.id).value_or(-12345.0));
    return out;
}

// A host reopening a project: the instance plays, its saved state comes back through
// state.load on the main thread, and later the editor opens and draws a few hundred ms of
// frames with nobody touching it. A host compares what it hears after its load with the
// copy of the values it restored from its project file, so a rescan, flush or parameter
// event, or a value that moved, would mark the project changed. A host that never answers
// request_callback hears nothing after the load; one that answers hears one rescan of the
// values, on its main thread, once the load has returned, and nothing more.
TEST_F(EditorHost, ClapStateLoadIsToldOnlyToAHostThatCallsBack) {
    std::string error;
    ASSERT_NE(clap_library(), nullptr);
    auto author = HostedPlugin::create(*clap_library(), "", error);
    ASSERT_NE(author, nullptr) << error;
    author->flush(
        {HostEvent::param(0, fnv1a("vib_rate"), 0.3137), HostEvent::param(0, fnv1a("gain"), 0.4242),
         HostEvent::param(0, fnv1a("octave"), -1.0), HostEvent::param(0, fnv1a("model"), 1.0)});
    const auto saved = author->save_state();
    ASSERT_TRUE(saved);

    for (const bool answers : {false, true}) {
        SCOPED_TRACE(answers ? "a host that answers" : "a host that never answers");
        ClapPlayer player;
        ASSERT_TRUE(player.start());
        HostedPlugin& plugin = *player.plugin;
        plugin.set_answers_callbacks(answers);
        plugin.gui_services().attach(&loop);  // the host's main loop, running all along
        loop.run_for(50ms);
        ASSERT_NE(values_of(plugin), values_of(*author));
        HostCalls expected = plugin.host_calls();
        (void)plugin.take_param_events();
        ASSERT_TRUE(plugin.load_state(*saved));
        ++expected.callback_requests;
        EXPECT_EQ(plugin.host_calls(), expected) << "inside the load";
        EXPECT_EQ(values_of(plugin), values_of(*author));

        loop.run_for(100ms);
        if (answers) {
            ++expected.rescans;
            expected.rescan_flags |= CLAP_PARAM_RESCAN_VALUES;
        }
        EXPECT_EQ(plugin.host_calls(), expected);
        auto editor = ClapEditor::open(plugin, loop, *window, 1.0, error);
        ASSERT_NE(editor, nullptr) << error;
        loop.run_for(300ms);
        EXPECT_EQ(plugin.host_calls(), expected);
        EXPECT_EQ(plugin.take_param_events(), std::vector<ravelino::host::HostParamEvent>{});
        EXPECT_EQ(values_of(plugin), values_of(*author));
        EXPECT_EQ(plugin.save_state(), saved);
        EXPECT_TRUE(editor->close());
        loop.run_for(50ms);
        EXPECT_EQ(plugin.host_calls(), expected);
        player.audio->stop();
        EXPECT_FALSE(player.audio->failed());
    }
}

TEST_F(EditorHost, Vst3EditorShowsTheNameAndAMovingScopeWhileANotePlays) {
    Vst3Player player;
    ASSERT_TRUE(player.start());
    std::string error;
    auto editor = Vst3Editor::open(*player.plugin, loop, *window, 1.0, error);
    ASSERT_NE(editor, nullptr) << error;
    EXPECT_EQ(editor->width(), EDITOR_WIDTH);
    EXPECT_EQ(editor->height(), EDITOR_HEIGHT);
    EXPECT_EQ(editor->frame().timer_periods(), std::vector<Steinberg::Linux::TimerInterval>{15});
    EXPECT_EQ(editor->frame().handler_count(), 1u) << "the X connection is watched";

    expect_editor_frame();

    EXPECT_TRUE(editor->close()) << "the view left handlers or frame references behind";
    expect_editor_gone();
    player.audio->stop();
    EXPECT_FALSE(player.audio->failed());
    EXPECT_GT(player.audio->blocks(), 10) << "audio ran alongside";
}

// The process's open file descriptors: a window that kept its X connection would show.
int open_fds() {
    int n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++n;
    return n;
}

// Opens, ticks and closes the editor ten times while audio plays; each opening shows the
// editor's window and each closing leaves nothing behind: no timer, no child window, no
// connection (what the first opening sets up for the process may stay).
template <class Open>
void open_and_close_ten_times(RunLoop& loop, X11HostWindow& window, Open open) {
    int fds_after_first = 0;
    for (int round = 0; round < 10; ++round) {
        std::string error;
        auto editor = open(error);
        ASSERT_NE(editor, nullptr) << "round " << round << ": " << error;
        loop.run_for(60ms);
        EXPECT_EQ(window.child_sizes().size(), 1u) << "round " << round;
        EXPECT_TRUE(editor->close()) << "round " << round;
        editor.reset();
        EXPECT_EQ(loop.timer_count(), 0u) << "round " << round;
        EXPECT_TRUE(window.child_sizes().empty()) << "round " << round;
        loop.run_for(10ms);
        if (round == 0) fds_after_first = open_fds();
    }
    EXPECT_EQ(open_fds(), fds_after_first);
}

TEST_F(EditorHost, ClapEditorOpensAndClosesTenTimesWhileAudioRuns) {
    ClapPlayer player;
    ASSERT_TRUE(player.start());
    open_and_close_ten_times(loop, *window, [&](std::string& error) {
        return ClapEditor::open(*player.plugin, loop, *window, 1.0, error);
    });
    expect_editor_gone();
    EXPECT_GT(player.audio->blocks(), 20);
    EXPECT_FALSE(player.audio->failed());
}

TEST_F(EditorHost, Vst3EditorOpensAndClosesTenTimesWhileAudioRuns) {
    Vst3Player player;
    ASSERT_TRUE(player.start());
    open_and_close_ten_times(loop, *window, [&](std::string& error) {
        return Vst3Editor::open(*player.plugin, loop, *window, 1.0, error);
    });
    expect_editor_gone();
    EXPECT_GT(player.audio->blocks(), 20);
    EXPECT_FALSE(player.audio->failed());
}

// The host's scale reaches the editor before its size is asked, in both formats: the
// window is the logical size at 1.75 and the name is drawn at that scale.
TEST_F(EditorHost, BothFormatsOpenAtTheHostScale) {
    constexpr double SCALE = 1.75;
    const auto expect_scaled = [this](std::uint32_t width, std::uint32_t height) {
        EXPECT_EQ(width, 1575u);
        EXPECT_EQ(height, 1015u);
        loop.run_for(100ms);
        EXPECT_EQ(window->size(), std::make_pair(1575u, 1015u));
        const auto shot = screenshot();
        ASSERT_TRUE(shot);
        EXPECT_GT(light_pixels(*shot, 0, 0, 350, 77), 150) << "the name at 1.75";
        EXPECT_GT(light_pixels(*shot, 0, 930, 1575, 1015), 3000) << "the keyboard at 1.75";
    };
    {
        ClapPlayer player;
        ASSERT_TRUE(player.start());
        std::string error;
        auto editor = ClapEditor::open(*player.plugin, loop, *window, SCALE, error);
        ASSERT_NE(editor, nullptr) << error;
        expect_scaled(editor->width(), editor->height());
    }
    {
        Vst3Player player;
        ASSERT_TRUE(player.start());
        std::string error;
        auto editor = Vst3Editor::open(*player.plugin, loop, *window, SCALE, error);
        ASSERT_NE(editor, nullptr) << error;
        expect_scaled(editor->width(), editor->height());
    }
}

// A host scale above 4 is refused in both formats while the editor is open: the editor
// keeps its scale, its size and what it shows, and still takes a scale it can draw at.
TEST_F(EditorHost, BothFormatsRefuseAHostScaleAboveFour) {
    const auto expect_kept = [this](const auto& editor) {
        for (const double refused : {30.0, 4.5}) EXPECT_FALSE(editor->set_scale(refused));
        loop.run_for(100ms);
        EXPECT_EQ(window->size(), std::make_pair(1575u, 1015u));
        EXPECT_EQ(window->child_sizes(), (std::vector{std::make_pair(1575u, 1015u)}));
        const auto shot = screenshot();
        ASSERT_TRUE(shot);
        EXPECT_GT(light_pixels(*shot, 0, 930, 1575, 1015), 3000) << "the keyboard at 1.75";
        EXPECT_TRUE(editor->set_scale(1.0));
        loop.run_for(100ms);
        EXPECT_EQ(window->size(), std::make_pair(EDITOR_WIDTH, EDITOR_HEIGHT));
    };
    {
        ClapPlayer player;
        ASSERT_TRUE(player.start());
        std::string error;
        auto editor = ClapEditor::open(*player.plugin, loop, *window, 1.75, error);
        ASSERT_NE(editor, nullptr) << error;
        expect_kept(editor);
    }
    {
        Vst3Player player;
        ASSERT_TRUE(player.start());
        std::string error;
        auto editor = Vst3Editor::open(*player.plugin, loop, *window, 1.75, error);
        ASSERT_NE(editor, nullptr) << error;
        expect_kept(editor);
    }
}

}  // namespace
}  // namespace host_tests
