/*
 * Runs plug-in editors against a private X server while audio plays on another thread. SetUp
 * starts the server, points DISPLAY at it and then opens the host window there, in that order
 * because each step needs the one before. The players create an instance from a library shared by
 * the whole process, activate it and hand its process call to an AudioThread, which records
 * failures for the test to read. Teardown goes the other way: audio stops before its plug-in goes,
 * and the window closes before the server.
 */
#include "host/editor_host_fixture.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

extern char** environ;

namespace host_tests {

using namespace std::chrono_literals;
using ravelino::host::Screenshot;
using ravelino::host::X11HostWindow;
using ravelino::host::vst3::Vst3Library;
using ravelino::host::vst3::Vst3Plugin;

// Spawns Xvfb and reads its display number from the pipe byte by byte up to the newline, so "97"
// becomes ":97". On failure no child is left running and why holds the reason.
bool PrivateXServer::start(std::string& why) {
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
    // The server is told to report on descriptor 3, so the pipe's write end has to be there in the
    // child.
    posix_spawn_file_actions_adddup2(&actions, ready[1], 3);
    // Room for the editor at 1.75 too.
    const char* argv[] = {"Xvfb",         "-displayfd", "3",   "-screen",  "0",
                          "1920x1200x24", "-nolisten",  "tcp", "-noreset", nullptr};
    const int rc =
        posix_spawnp(&pid_, "Xvfb", &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    // With this copy open, a server that died early would never cause an end-of-file, and the loop
    // below would run until its deadline.
    close(ready[1]);
    if (rc != 0) {
        // A failed spawn leaves the pid unspecified; -1 makes stop() do nothing.
        pid_ = -1;
        close(ready[0]);
        why = "Xvfb cannot be started";
        return false;
    }
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd fd{ready[0], POLLIN, 0};
        // Waits at most 100 ms at a time so that the deadline is checked even when the server
        // stays silent.
        if (poll(&fd, 1, 100) <= 0) continue;
        char c = 0;
        // End-of-file and read errors leave the loop too; with no digits read, that is reported as
        // a failure below.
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

// Can be called repeatedly, since the pid is reset once the child is reaped. The guard matters:
// kill with -1 would signal every process this user may signal.
void PrivateXServer::stop() {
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

// The period is 256 / 48000 s, cut to 5333 microseconds. The thread is the last member declared,
// so the atomics it uses are ready before it starts.
AudioThread::AudioThread(std::function<bool(bool first)> block)
    : thread_([this, block = std::move(block)] {
          const auto period = std::chrono::microseconds(static_cast<long>(1e6 * BLOCK / RATE));
          auto next = std::chrono::steady_clock::now();
          for (bool first = true; !stop_.load(); first = false) {
              if (!block(first)) failed_.store(true);
              blocks_.fetch_add(1);
              // Advances from the planned time, not from now, so a late block is caught up instead
              // of shifting all later ones.
              next += period;
              std::this_thread::sleep_until(next);
          }
      }) {}

// Returns only after the running block and its sleep are over, so what the block uses may be
// destroyed afterwards. A second call finds nothing to join.
void AudioThread::stop() {
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
}

// The release gives up ownership on purpose, so nothing closes the library at exit. A failed open
// is remembered as null and not tried again.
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

// Compares the colour channels exactly, so the smallest difference counts as a change.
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

void EditorHostFixture::SetUp() {
    std::string why;
    if (!server.start(why)) GTEST_SKIP() << why;
    // The plug-in's editor connects to the default display, as under a DAW.
    if (const char* display = std::getenv("DISPLAY")) saved_display = display;
    setenv("DISPLAY", server.display().c_str(), 1);
    std::string error;
    window = X11HostWindow::open(server.display().c_str(), 320, 200, "editor host test", error);
    ASSERT_NE(window, nullptr) << error;
    // The callback uses the window without a check, so the loop must not run after TearDown has
    // reset it.
    loop.add_fd(window->fd(), [this] { window->pump(); });
}

void EditorHostFixture::TearDown() {
    window.reset();
    server.stop();
    if (saved_display) {
        setenv("DISPLAY", saved_display->c_str(), 1);
    } else {
        unsetenv("DISPLAY");
    }
}

// The result may be empty even though the failure is recorded, so callers check it before use.
std::optional<Screenshot> EditorHostFixture::screenshot() {
    std::string error;
    auto shot = window->capture(error);
    EXPECT_TRUE(shot) << error;
    return shot;
}

// A picture that cannot be written does not affect the test result.
void EditorHostFixture::save(const Screenshot& shot, const std::string& name) {
    std::string ignored;
    shot.write_png(::testing::TempDir() + name, ignored);
}

bool ClapPlayer::start() {
    std::string error;
    if (clap_library() == nullptr) return false;
    plugin = HostedPlugin::create(*clap_library(), "", error);
    EXPECT_NE(plugin, nullptr) << error;
    if (!plugin || !plugin->activate(RATE, BLOCK)) return false;
    const std::vector<HostEvent> note = {HostEvent::note_on(0, HELD_KEY, 0.8)};
    const std::vector<HostEvent> none;
    // The event lists are copied because start() returns while the thread still needs them. The
    // player itself is captured by address and must stay where it is during playback.
    audio = std::make_unique<AudioThread>([this, note, none](bool first) {
        return plugin->process(BLOCK, first ? note : none, out) != CLAP_PROCESS_ERROR &&
               all_finite(out);
    });
    return true;
}

ClapPlayer::~ClapPlayer() {
    // The audio thread calls into the plug-in, so it is joined first.
    audio.reset();
    plugin.reset();
}

bool Vst3Player::start() {
    std::string error;
    if (vst3_library() == nullptr) return false;
    plugin = Vst3Plugin::create(*vst3_library(), error);
    EXPECT_NE(plugin, nullptr) << error;
    if (!plugin || !plugin->activate(RATE, BLOCK)) return false;
    audio = std::make_unique<AudioThread>([this](bool first) {
        // The list is reused for each block; without clearing it, the first note-on would be sent
        // again every time.
        events.clear();
        if (first) events.note_on(0, HELD_KEY, 0.8f);
        return plugin->process(BLOCK, &events, nullptr, out) == Steinberg::kResultOk &&
               all_finite(out);
    });
    return true;
}

Vst3Player::~Vst3Player() {
    // Joins the thread that uses both the plug-in and the event list before either goes away.
    audio.reset();
    plugin.reset();
}

}  // namespace host_tests
