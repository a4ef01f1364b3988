// The host's side of an embedded editor on X11: a top-level window the plug-in's editor
// becomes a child of, the main-thread run loop that drives timers and readable file
// descriptors (the plug-in's and the window's own), and screenshots of the window read back
// from the server into Cairo image surfaces, saved as PNG.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using Display = struct _XDisplay;
using cairo_surface_t = struct _cairo_surface;

namespace ravelino::host {

// The host's main loop, on the thread that runs it: periodic timers and callbacks for
// readable file descriptors. Callbacks may add or remove entries, their own included.
class RunLoop {
  public:
    using Callback = std::function<void()>;
    using Id = std::uint32_t;

    // A timer first due one period from now; ids are never 0.
    Id add_timer(std::chrono::milliseconds period, Callback callback);
    bool remove_timer(Id id);
    // Calls `callback` whenever `fd` is readable.
    Id add_fd(int fd, Callback callback);
    bool remove_fd(Id id);

    [[nodiscard]] std::size_t timer_count() const { return timers_.size(); }
    [[nodiscard]] std::size_t fd_count() const { return fds_.size(); }

    // Dispatches for `duration`, sleeping in poll() until the next timer is due.
    void run_for(std::chrono::milliseconds duration);

    // How long the timer callbacks took since the loop began or was last reset: an
    // editor's frames run there, so this is its tick as the host sees it.
    struct CallbackTimes {
        std::size_t count = 0;
        double total_ms = 0.0;
        double max_ms = 0.0;
        [[nodiscard]] double mean_ms() const { return count ? total_ms / count : 0.0; }
    };
    [[nodiscard]] const CallbackTimes& timer_times() const { return timer_times_; }
    void reset_times() { timer_times_ = {}; }

  private:
    struct Timer {
        Id id;
        std::chrono::milliseconds period;
        std::chrono::steady_clock::time_point due;
        std::shared_ptr<Callback> callback;  // kept alive while it runs
    };
    struct Watch {
        Id id;
        int fd;
        std::shared_ptr<Callback> callback;
    };
    void run_due_timers();

    std::vector<Timer> timers_;
    std::vector<Watch> fds_;
    Id next_id_ = 1;
    CallbackTimes timer_times_;
};

struct Rgb {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    // The mean of the three channels, 0..1.
    [[nodiscard]] float brightness() const { return (r + g + b) / (3.0f * 255.0f); }
};

// A picture of a window: a Cairo RGB24 image surface.
class Screenshot {
  public:
    explicit Screenshot(cairo_surface_t* surface);  // takes over the reference
    ~Screenshot();
    Screenshot(Screenshot&& other) noexcept;
    Screenshot& operator=(Screenshot&& other) noexcept;
    Screenshot(const Screenshot&) = delete;
    Screenshot& operator=(const Screenshot&) = delete;

    [[nodiscard]] int width() const;
    [[nodiscard]] int height() const;
    // Black outside the picture.
    [[nodiscard]] Rgb pixel(int x, int y) const;
    [[nodiscard]] cairo_surface_t* surface() const { return surface_; }
    bool write_png(const std::string& path, std::string& error) const;

  private:
    cairo_surface_t* surface_ = nullptr;
};

// A top-level window with a connection of its own. Main thread only.
class X11HostWindow {
  public:
    // Connects to `display_name` (nullptr: $DISPLAY) and maps a window of this size at the
    // screen's top-left corner. nullptr with `error` filled when that fails.
    static std::unique_ptr<X11HostWindow> open(const char* display_name, std::uint32_t width,
                                               std::uint32_t height, const std::string& title,
                                               std::string& error);
    ~X11HostWindow();
    X11HostWindow(const X11HostWindow&) = delete;
    X11HostWindow& operator=(const X11HostWindow&) = delete;

    // The window id a plug-in embeds into.
    [[nodiscard]] unsigned long id() const { return window_; }
    [[nodiscard]] int fd() const;
    [[nodiscard]] Display* display() const { return display_; }

    // Asks for a new size and waits until the server has it.
    void resize(std::uint32_t width, std::uint32_t height);
    // The window's size and its children's sizes as the server knows them now.
    [[nodiscard]] std::pair<std::uint32_t, std::uint32_t> size() const;
    [[nodiscard]] std::vector<std::pair<std::uint32_t, std::uint32_t>> child_sizes() const;

    // Reads and drops every queued event (the window draws nothing of its own).
    void pump();
    // The window's pixels, the children's included; nullopt with `error` when the server
    // refuses (a window off screen or not mapped).
    [[nodiscard]] std::optional<Screenshot> capture(std::string& error) const;

  private:
    X11HostWindow() = default;

    Display* display_ = nullptr;
    unsigned long window_ = 0;
};

}  // namespace ravelino::host
