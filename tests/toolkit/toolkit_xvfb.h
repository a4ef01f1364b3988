#pragma once
// A private X server for the tests that open real windows: started once per
// test program on a free display number, stopped at exit. Tests skip when
// it cannot be started; nothing here waits without a time limit.

#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

extern char** environ;

namespace toolkit_test {

class Xvfb {
  public:
    static Xvfb& instance() {
        static Xvfb server;
        return server;
    }
    [[nodiscard]] bool available() const { return available_; }
    [[nodiscard]] const std::string& display() const { return display_; }

    ~Xvfb() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
    }

  private:
    Xvfb() {
        for (int n = 73; n < 99 && !available_; ++n) {
            if (std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock")) continue;
            if (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n))) continue;
            start(n);
        }
    }

    void start(int n) {
        const std::string name = ":" + std::to_string(n);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        std::string screen = "1024x768x24";
        const char* argv[] = {"Xvfb",      name.c_str(), "-screen",  "0",    screen.c_str(),
                              "-nolisten", "tcp",        "-noreset", nullptr};
        pid_t pid = 0;
        const int rc =
            posix_spawnp(&pid, "Xvfb", &actions, nullptr, const_cast<char* const*>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) return;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid)
                return;  // it exited: display taken, try the next
            if (Display* d = XOpenDisplay(name.c_str())) {
                XCloseDisplay(d);
                pid_ = pid;
                display_ = name;
                available_ = true;
                setenv("DISPLAY", name.c_str(), 1);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
    }

    pid_t pid_ = -1;
    std::string display_;
    bool available_ = false;
};

}  // namespace toolkit_test
