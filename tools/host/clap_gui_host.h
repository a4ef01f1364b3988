// The host's side of a CLAP plug-in's editor: clap.timer-support and clap.posix-fd-support,
// whose registrations land on the host's RunLoop and call the plug-in back there, and the
// clap.gui sequence that embeds the editor in a host window (create with the "x11" API,
// scale, size, set_parent, show), resizes it as a host does (can_resize, adjust_size, the
// host window, set_size) and takes it down again (destroy).
#pragma once

#include <clap/ext/gui.h>
#include <clap/ext/timer-support.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "clap/gui.h"  // the posix-fd-support records, where the headers lack them
#include "host/x11_host_window.h"

namespace ravelino::host {

class HostedPlugin;

// One hosted plug-in's timers and fds. Each HostedPlugin owns one and answers the two
// extension ids with its records. Without a run loop attached, registrations are refused,
// as a host without a main loop would have to.
class ClapHostServices {
  public:
    explicit ClapHostServices(HostedPlugin& owner);
    ~ClapHostServices();
    ClapHostServices(const ClapHostServices&) = delete;
    ClapHostServices& operator=(const ClapHostServices&) = delete;

    [[nodiscard]] static const clap_host_timer_support_t* timer_support();
    [[nodiscard]] static const clap_host_posix_fd_support_t* fd_support();

    // The loop that runs the plug-in's timers and fds from now on, and the parameter
    // flushes it asks for while inactive. Detaching (nullptr) drops whatever the plug-in
    // left registered on the old one.
    void attach(RunLoop* loop);
    // clap.params' request_flush, from any thread: wakes the loop, which flushes on its
    // next pass (a host's loop sleeps until something is due; it does not poll for this).
    void request_flush();
    // After a deactivation: a flush asked for while the plug-in was active, which its
    // blocks could not carry, is done on the loop's next pass.
    void resume_flush();
    // clap_host's request_callback, from any thread: the loop calls the plug-in's
    // on_main_thread on its next pass. take_callback_request() answers whether a call was
    // asked for since the last one, and forgets it.
    void request_callback();
    bool take_callback_request() { return callback_requested_.exchange(false); }
    [[nodiscard]] std::size_t timer_count() const { return timers_.size(); }
    [[nodiscard]] std::size_t fd_count() const { return fds_.size(); }
    // The periods the plug-in asked for, by its timer id.
    [[nodiscard]] std::map<clap_id, std::uint32_t> timer_periods() const;

    bool register_timer(std::uint32_t period_ms, clap_id* timer_id);
    bool unregister_timer(clap_id timer_id);
    bool register_fd(int fd, clap_posix_fd_flags_t flags);
    bool modify_fd(int fd, clap_posix_fd_flags_t flags);
    bool unregister_fd(int fd);

  private:
    struct Registered {
        RunLoop::Id loop_id = 0;
        std::uint32_t value = 0;  // the timer's period, or the fd's flags
    };
    void on_timer(clap_id timer_id) const;
    void on_fd(int fd) const;
    void flush_if_requested();

    HostedPlugin& owner_;
    RunLoop* loop_ = nullptr;
    RunLoop::Id flush_watch_ = 0;
    int flush_wake_fd_ = -1;  // an eventfd, readable while a flush or a callback waits
    std::atomic<bool> flush_requested_{false};
    std::atomic<bool> callback_requested_{false};
    std::map<clap_id, Registered> timers_;
    std::map<int, Registered> fds_;
    const clap_plugin_timer_support_t* timer_ext_ = nullptr;  // the plug-in's, while attached
    const clap_plugin_posix_fd_support_t* fd_ext_ = nullptr;
};

// An open editor of a hosted plug-in, embedded in a host window. Main thread only; the
// plug-in, the loop and the window outlive it.
class ClapEditor {
  public:
    // Creates the plug-in's GUI at `scale`, sizes `parent` to it and embeds it there,
    // with its timers and fds on `loop`. nullptr with `error` filled at the first refusal
    // (whatever was created is destroyed again).
    static std::unique_ptr<ClapEditor> open(HostedPlugin& plugin, RunLoop& loop,
                                            X11HostWindow& parent, double scale,
                                            std::string& error);
    ~ClapEditor() { close(); }
    ClapEditor(const ClapEditor&) = delete;
    ClapEditor& operator=(const ClapEditor&) = delete;

    // Resizes as a host does when the user drags its window's edge: the plug-in adjusts
    // the wanted size (physical pixels), the host window takes it and the plug-in is told.
    // False when the plug-in cannot resize or refuses the size it adjusted.
    bool resize(std::uint32_t width, std::uint32_t height);
    // The host's scale changes while the editor is open (its window moved to another
    // screen): the plug-in is told and the host window takes the size it then reports.
    // False when the plug-in refuses the scale.
    bool set_scale(double scale);

    // Destroys the plug-in's GUI; false when the plug-in left timers or fds registered
    // (they are dropped). Later calls do nothing and answer true.
    bool close();

    // The size the plug-in reported, in physical pixels.
    [[nodiscard]] std::uint32_t width() const { return width_; }
    [[nodiscard]] std::uint32_t height() const { return height_; }

  private:
    ClapEditor(HostedPlugin& plugin, const clap_plugin_gui_t* gui, X11HostWindow& parent)
        : plugin_(plugin), gui_(gui), parent_(parent) {}

    HostedPlugin& plugin_;
    const clap_plugin_gui_t* gui_;
    X11HostWindow& parent_;
    bool open_ = true;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
};

}  // namespace ravelino::host
