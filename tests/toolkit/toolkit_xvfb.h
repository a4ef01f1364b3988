#pragma once
// A private X server for the tests that open real windows, started once per
// test program and stopped at exit. The server picks a free display number
// itself (-displayfd), so test programs running in parallel never share one.
// Tests skip when it cannot be started; nothing here waits without a limit.

#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

extern char** environ;

namespace toolkit_test {

class Xvfb {
  public:
    static Xvfb& instance() {
        static Xvfb server;
        return server;
    }
    // A further server of the test's own, which it may stop at any time; it
    // points DISPLAY at itself as the shared one does.
    static std::unique_ptr<Xvfb> another() { return std::unique_ptr<Xvfb>(new Xvfb()); }
    [[nodiscard]] bool available() const { return available_; }
    [[nodiscard]] const std::string& display() const { return display_; }

    ~Xvfb() { stop(); }

    void stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }

  private:
    Xvfb() { start(); }

    void start() {
        int ready[2];
        if (pipe(ready) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        // Close the read end first: it may be descriptor 3 itself.
        posix_spawn_file_actions_addclose(&actions, ready[0]);
        posix_spawn_file_actions_adddup2(&actions, ready[1], 3);
        const char* argv[] = {"Xvfb",        "-displayfd", "3",   "-screen",  "0",
                              "1024x768x24", "-nolisten",  "tcp", "-noreset", nullptr};
        const int rc =
            posix_spawnp(&pid_, "Xvfb", &actions, nullptr, const_cast<char* const*>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(ready[1]);
        if (rc != 0) {
            pid_ = -1;
            close(ready[0]);
            return;
        }
        // The server writes its display number once it accepts connections.
        std::string number;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd fd{ready[0], POLLIN, 0};
            if (poll(&fd, 1, 100) <= 0) continue;
            char c = 0;
            if (read(ready[0], &c, 1) != 1) break;
            if (c == '\n') break;
            number.push_back(c);
        }
        close(ready[0]);
        if (number.empty()) {
            stop();
            return;
        }
        const std::string name = ":" + number;
        if (Display* d = XOpenDisplay(name.c_str())) {
            XCloseDisplay(d);
            display_ = name;
            available_ = true;
            setenv("DISPLAY", name.c_str(), 1);
        } else {
            stop();
        }
    }

    pid_t pid_ = -1;
    std::string display_;
    bool available_ = false;
};

}  // namespace toolkit_test
