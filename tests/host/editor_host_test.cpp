// The built Ravelino.clap and Ravelino.vst3 open their editors in a real X11 window of the
// test host, as a DAW opens them: on a private Xvfb started for each test, the host's run
// loop driving the plug-in's 15 ms timer and its X connection, while audio plays a held
// note on a thread of its own. What the window shows is read back from the server.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/clap_gui_host.h"
#include "host/host_fixture.h"
#include "host/plugin_host.h"
#include "host/vst3_gui_host.h"
#include "host/vst3_host.h"
#include "host/x11_host_window.h"

extern char** environ;

namespace host_tests {
namespace {

using namespace std::chrono_literals;
using ravelino::host::ClapEditor;
using ravelino::host::RunLoop;
using ravelino::host::Screenshot;
using ravelino::host::X11HostWindow;
using ravelino::host::vst3::EventList;
using ravelino::host::vst3::Vst3Editor;
using ravelino::host::vst3::Vst3Library;
using ravelino::host::vst3::Vst3Plugin;

constexpr std::uint32_t EDITOR_WIDTH = 900;
constexpr std::uint32_t EDITOR_HEIGHT = 580;
constexpr std::uint32_t BLOCK = 256;
constexpr double RATE = 48000.0;
constexpr int HELD_KEY = 60;

// An Xvfb of this test's own. The server picks a free display number itself and writes
// it to a pipe once it accepts connections, so parallel test programs never share one;
// every wait has a limit.
class PrivateXServer {
  public:
    PrivateXServer() = default;
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;
    ~PrivateXServer() { stop(); }

    // False with the reason when no server could be started.
    bool start(std::string& why) {
        int ready[2];
        if (pipe(ready) != 0) {
            why = "no pipe";
            return false;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        // The read end first: it may be descriptor 3 itself.
        posix_spawn_file_actions_addclose(&actions, ready[0]);
        posix_spawn_file_actions_adddup2(&actions, ready[1], 3);
        // Room for the editor at 1.75 too.
        const char* argv[] = {"Xvfb",         "-displayfd", "3",   "-screen",  "0",
                              "1920x1200x24", "-nolisten",  "tcp", "-noreset", nullptr};
        const int rc =
            posix_spawnp(&pid_, "Xvfb", &actions, nullptr, const_cast<char* const*>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(ready[1]);
        if (rc != 0) {
            pid_ = -1;
            close(ready[0]);
            why = "Xvfb cannot be started";
            return false;
        }
        std::string number;
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd fd{ready[0], POLLIN, 0};
            if (poll(&fd, 1, 100) <= 0) continue;
            char c = 0;
            if (read(ready[0], &c, 1) != 1 || c == '\n') break;
            number.push_back(c);
        }
        close(ready[0]);
        if (number.empty()) {
            why = "Xvfb did not report a display in time";
            stop();
            return false;
        }
        display_ = ":" + number;
        return true;
    }

    void stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        // A server that ignores SIGTERM for two seconds is killed outright.
        for (int i = 0; i < 200; ++i) {
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                return;
            }
            std::this_thread::sleep_for(10ms);
        }
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

    [[nodiscard]] const std::string& display() const { return display_; }

  private:
    pid_t pid_ = -1;
    std::string display_;
};

// Plays blocks at the pace of real time on a thread of its own until stopped. `block`
// gets whether it is the first block (which starts the held note) and answers whether
// the block went well.
class AudioThread {
  public:
    explicit AudioThread(std::function<bool(bool first)> block)
        : thread_([this, block = std::move(block)] {
              const auto period = std::chrono::microseconds(static_cast<long>(1e6 * BLOCK / RATE));
              auto next = std::chrono::steady_clock::now();
              for (bool first = true; !stop_.load(); first = false) {
                  if (!block(first)) failed_.store(true);
                  blocks_.fetch_add(1);
                  next += period;
                  std::this_thread::sleep_until(next);
              }
          }) {}
    ~AudioThread() { stop(); }
    AudioThread(const AudioThread&) = delete;
    AudioThread& operator=(const AudioThread&) = delete;

    void stop() {
        stop_.store(true);
        if (thread_.joinable()) thread_.join();
    }
    [[nodiscard]] int blocks() const { return blocks_.load(); }
    [[nodiscard]] bool failed() const { return failed_.load(); }

  private:
    std::atomic<bool> stop_{false};
    std::atomic<bool> failed_{false};
    std::atomic<int> blocks_{0};
    std::thread thread_;
};

// Pixels brighter than half in a region.
int light_pixels(const Screenshot& shot, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (shot.pixel(x, y).brightness() > 0.5f) ++n;
    return n;
}

int dark_pixels(const Screenshot& shot, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (shot.pixel(x, y).brightness() < 0.1f) ++n;
    return n;
}

int changed_pixels(const Screenshot& a, const Screenshot& b, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const auto p = a.pixel(x, y);
            const auto q = b.pixel(x, y);
            if (p.r != q.r || p.g != q.g || p.b != q.b) ++n;
        }
    }
    return n;
}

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

// The libraries stay loaded until the process ends (they are never closed): a plug-in
// that opened a window keeps process-wide objects inside itself for good (the X error
// handler it installs in Xlib, its registry of connections), which must not point into
// an unloaded library while another plug-in's window is open, nor look leaked at exit.
PluginLibrary* clap_library() {
    static PluginLibrary* library = [] {
        std::string error;
        auto opened = PluginLibrary::open(RAVELINO_CLAP_PATH, error);
        EXPECT_NE(opened, nullptr) << error;
        return opened.release();
    }();
    return library;
}

Vst3Library* vst3_library() {
    static Vst3Library* library = [] {
        std::string error;
        auto opened = Vst3Library::open(RAVELINO_VST3_PATH, error);
        EXPECT_NE(opened, nullptr) << error;
        return opened.release();
    }();
    return library;
}

class EditorHost : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string why;
        if (!server.start(why)) GTEST_SKIP() << why;
        // The plug-in's editor connects to the default display, as under a DAW.
        if (const char* display = std::getenv("DISPLAY")) saved_display = display;
        setenv("DISPLAY", server.display().c_str(), 1);
        std::string error;
        window = X11HostWindow::open(server.display().c_str(), 320, 200, "editor host test", error);
        ASSERT_NE(window, nullptr) << error;
        loop.add_fd(window->fd(), [this] { window->pump(); });
    }

    void TearDown() override {
        window.reset();
        server.stop();
        if (saved_display) {
            setenv("DISPLAY", saved_display->c_str(), 1);
        } else {
            unsetenv("DISPLAY");
        }
    }

    std::optional<Screenshot> screenshot() {
        std::string error;
        auto shot = window->capture(error);
        EXPECT_TRUE(shot) << error;
        return shot;
    }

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
        // Below the header the window holds nothing light yet.
        EXPECT_EQ(light_pixels(*first, 0, 60, 900, 580), 0);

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

    PrivateXServer server;
    std::optional<std::string> saved_display;
    RunLoop loop;
    std::unique_ptr<X11HostWindow> window;
};

// One CLAP instance playing a held note on the audio thread.
struct ClapPlayer {
    std::unique_ptr<HostedPlugin> plugin;
    std::unique_ptr<AudioThread> audio;
    Channels out = Channels(2, std::vector<float>(BLOCK));

    bool start() {
        std::string error;
        if (clap_library() == nullptr) return false;
        plugin = HostedPlugin::create(*clap_library(), "", error);
        EXPECT_NE(plugin, nullptr) << error;
        if (!plugin || !plugin->activate(RATE, BLOCK)) return false;
        const std::vector<HostEvent> note = {HostEvent::note_on(0, HELD_KEY, 0.8)};
        const std::vector<HostEvent> none;
        audio = std::make_unique<AudioThread>([this, note, none](bool first) {
            return plugin->process(BLOCK, first ? note : none, out) != CLAP_PROCESS_ERROR &&
                   all_finite(out);
        });
        return true;
    }
    ~ClapPlayer() {
        audio.reset();
        plugin.reset();
    }
};

// One VST3 instance playing a held note on the audio thread.
struct Vst3Player {
    std::unique_ptr<Vst3Plugin> plugin;
    std::unique_ptr<AudioThread> audio;
    EventList events;
    Channels out = Channels(2, std::vector<float>(BLOCK));

    bool start() {
        std::string error;
        if (vst3_library() == nullptr) return false;
        plugin = Vst3Plugin::create(*vst3_library(), error);
        EXPECT_NE(plugin, nullptr) << error;
        if (!plugin || !plugin->activate(RATE, BLOCK)) return false;
        audio = std::make_unique<AudioThread>([this](bool first) {
            events.clear();
            if (first) events.note_on(0, HELD_KEY, 0.8f);
            return plugin->process(BLOCK, &events, nullptr, out) == Steinberg::kResultOk &&
                   all_finite(out);
        });
        return true;
    }
    ~Vst3Player() {
        audio.reset();
        plugin.reset();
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
        EXPECT_EQ(light_pixels(*shot, 0, 110, 1575, 1015), 0);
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

}  // namespace
}  // namespace host_tests
