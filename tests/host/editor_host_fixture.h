// What the editor integration tests share: a private Xvfb per test, a host window with the
// host's run loop driving it, the two bundles loaded once per process, an instance of
// either format playing a held note on an audio thread of its own, and pixel counts over a
// screenshot of the window.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/host_fixture.h"
#include "host/plugin_host.h"
#include "host/vst3_host.h"
#include "host/x11_host_window.h"

namespace host_tests {

inline constexpr std::uint32_t EDITOR_WIDTH = 900;
inline constexpr std::uint32_t EDITOR_HEIGHT = 580;
inline constexpr std::uint32_t BLOCK = 256;
inline constexpr double RATE = 48000.0;
inline constexpr int HELD_KEY = 60;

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
    bool start(std::string& why);
    void stop();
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
    explicit AudioThread(std::function<bool(bool first)> block);
    ~AudioThread() { stop(); }
    AudioThread(const AudioThread&) = delete;
    AudioThread& operator=(const AudioThread&) = delete;

    void stop();
    [[nodiscard]] int blocks() const { return blocks_.load(); }
    [[nodiscard]] bool failed() const { return failed_.load(); }

  private:
    std::atomic<bool> stop_{false};
    std::atomic<bool> failed_{false};
    std::atomic<int> blocks_{0};
    std::thread thread_;
};

// The bundles, loaded once and never unloaded: a plug-in that opened a window keeps
// process-wide objects inside itself for good (the X error handler it installs in Xlib, its
// registry of connections), which must not point into an unloaded library while another
// plug-in's window is open, nor look leaked at exit.
PluginLibrary* clap_library();
ravelino::host::vst3::Vst3Library* vst3_library();

// Pixels brighter than half, darker than a tenth, or different between two pictures, in
// the region [x0, x1) × [y0, y1).
int light_pixels(const ravelino::host::Screenshot& shot, int x0, int y0, int x1, int y1);
int dark_pixels(const ravelino::host::Screenshot& shot, int x0, int y0, int x1, int y1);
int changed_pixels(const ravelino::host::Screenshot& a, const ravelino::host::Screenshot& b, int x0,
                   int y0, int x1, int y1);

// A private server with $DISPLAY pointing at it for the plug-ins, and a host window of
// 320 × 200 whose events the loop drains.
class EditorHostFixture : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // A picture of the host window; a failed capture fails the test.
    std::optional<ravelino::host::Screenshot> screenshot();
    // Saves a picture to the test's temporary directory for a person to look at.
    void save(const ravelino::host::Screenshot& shot, const std::string& name);

    PrivateXServer server;
    std::optional<std::string> saved_display;
    ravelino::host::RunLoop loop;
    std::unique_ptr<ravelino::host::X11HostWindow> window;
};

// One CLAP instance playing a held note on the audio thread.
struct ClapPlayer {
    std::unique_ptr<HostedPlugin> plugin;
    std::unique_ptr<AudioThread> audio;
    Channels out = Channels(2, std::vector<float>(BLOCK));

    bool start();
    ~ClapPlayer();
};

// One VST3 instance playing a held note on the audio thread.
struct Vst3Player {
    std::unique_ptr<ravelino::host::vst3::Vst3Plugin> plugin;
    std::unique_ptr<AudioThread> audio;
    ravelino::host::vst3::EventList events;
    Channels out = Channels(2, std::vector<float>(BLOCK));

    bool start();
    ~Vst3Player();
};

}  // namespace host_tests
