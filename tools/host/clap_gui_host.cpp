/*
 * Runs a hosted CLAP plug-in's editor on the host's loop. The plug-in's calls enter through plain
 * C functions, which find the ClapHostServices behind host_data; that object ties each timer or fd
 * to a loop registration, whose callback leads back into the plug-in. Flush and callback requests
 * set an atomic flag and then write to an eventfd that wakes the loop. ClapEditor::open attaches
 * the loop before it creates the GUI, since registrations are refused without one, and close
 * destroys the GUI before it detaches.
 */
#include "host/clap_gui_host.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>

#include "host/plugin_host.h"

namespace ravelino::host {

namespace {

// Relies on host_data holding a HostedPlugin pointer; the functions below test host for null
// before they come here.
ClapHostServices& services_of(const clap_host_t* host) {
    return static_cast<HostedPlugin*>(host->host_data)->gui_services();
}

// The loop watches for reading (errors and hang-ups come with it); a plug-in that needs
// to know when it may write is refused.
bool watchable(clap_posix_fd_flags_t flags) {
    return (flags & CLAP_POSIX_FD_READ) != 0 && (flags & CLAP_POSIX_FD_WRITE) == 0;
}

// The records' functions. The plug-in calls them on the main thread; nothing may throw
// back across the ABI.
bool timer_register(const clap_host_t* host, std::uint32_t period_ms, clap_id* timer_id) {
    try {
        return host != nullptr && services_of(host).register_timer(period_ms, timer_id);
    } catch (...) {
        return false;
    }
}
bool timer_unregister(const clap_host_t* host, clap_id timer_id) {
    try {
        return host != nullptr && services_of(host).unregister_timer(timer_id);
    } catch (...) {
        return false;
    }
}
bool fd_register(const clap_host_t* host, int fd, clap_posix_fd_flags_t flags) {
    try {
        return host != nullptr && services_of(host).register_fd(fd, flags);
    } catch (...) {
        return false;
    }
}
bool fd_modify(const clap_host_t* host, int fd, clap_posix_fd_flags_t flags) {
    try {
        return host != nullptr && services_of(host).modify_fd(fd, flags);
    } catch (...) {
        return false;
    }
}
bool fd_unregister(const clap_host_t* host, int fd) {
    try {
        return host != nullptr && services_of(host).unregister_fd(fd);
    } catch (...) {
        return false;
    }
}

// The records carry no state of one plug-in, as each function receives its host, so all hosted
// plug-ins share them and their addresses stay valid for the whole run.
constexpr clap_host_timer_support_t TIMER_SUPPORT = {timer_register, timer_unregister};
constexpr clap_host_posix_fd_support_t FD_SUPPORT = {fd_register, fd_modify, fd_unregister};

}  // namespace

// If eventfd fails, the fd is -1 and each use tests for that: requests then set their flags but
// wake nothing. Non-blocking mode keeps a read of an empty counter from stalling the loop.
ClapHostServices::ClapHostServices(HostedPlugin& owner)
    : owner_(owner), flush_wake_fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

// Detaching comes first: the loop's callbacks capture this, and the loop must stop watching the
// eventfd before it is closed.
ClapHostServices::~ClapHostServices() {
    attach(nullptr);
    if (flush_wake_fd_ >= 0) close(flush_wake_fd_);
}

const clap_host_timer_support_t* ClapHostServices::timer_support() {
    return &TIMER_SUPPORT;
}

const clap_host_posix_fd_support_t* ClapHostServices::fd_support() {
    return &FD_SUPPORT;
}

void ClapHostServices::attach(RunLoop* loop) {
    // Attaching the loop already in use must change nothing; going on would drop the plug-in's
    // live timers and fds.
    if (loop == loop_) return;
    if (loop_ != nullptr) {
        // The loop ids live in the two maps, so the old loop's registrations are removed before
        // the maps are cleared.
        for (const auto& [id, timer] : timers_) loop_->remove_timer(timer.loop_id);
        for (const auto& [fd, watch] : fds_) loop_->remove_fd(watch.loop_id);
        loop_->remove_fd(flush_watch_);
        flush_watch_ = 0;
    }
    timers_.clear();
    fds_.clear();
    loop_ = loop;
    // Looked up once, as hosts do, not on every call.
    timer_ext_ = nullptr;
    fd_ext_ = nullptr;
    if (loop_ != nullptr) {
        // Stays null when the plug-in lacks the extension; on_timer and on_fd test for that.
        timer_ext_ = static_cast<const clap_plugin_timer_support_t*>(
            owner_.extension(CLAP_EXT_TIMER_SUPPORT));
        fd_ext_ = static_cast<const clap_plugin_posix_fd_support_t*>(
            owner_.extension(CLAP_EXT_POSIX_FD_SUPPORT));
    }
    if (loop_ != nullptr && flush_wake_fd_ >= 0) {
        flush_watch_ = loop_->add_fd(flush_wake_fd_, [this] {
            std::uint64_t count = 0;
            (void)!read(flush_wake_fd_, &count, sizeof count);
            flush_if_requested();
            owner_.run_main_thread_callback();
        });
    }
}

void ClapHostServices::request_flush() {
    // The flag is set before the write, as the loop may run at once and would otherwise find
    // nothing requested.
    flush_requested_.store(true);
    const std::uint64_t one = 1;
    // A write that fails because the counter is full loses nothing: the fd is readable then
    // anyway.
    if (flush_wake_fd_ >= 0) (void)!write(flush_wake_fd_, &one, sizeof one);
}

void ClapHostServices::request_callback() {
    // The flag outlasts the wake-up: it stays set until take_callback_request() clears it, even
    // when no loop is attached.
    callback_requested_.store(true);
    const std::uint64_t one = 1;
    if (flush_wake_fd_ >= 0) (void)!write(flush_wake_fd_, &one, sizeof one);
}

void ClapHostServices::resume_flush() {
    // A wake-up during activity has already emptied the eventfd but left the flag set, so a new
    // write is needed to bring the loop back to it.
    if (flush_requested_.load()) request_flush();
}

// While the plug-in is active its edits travel with the next block instead, on the audio
// thread; the host calls flush on the main thread only while it is not.
void ClapHostServices::flush_if_requested() {
    // Asking active() first leaves the request pending while the plug-in is active. The exchange
    // clears it before the flush, so a request made during the flush is kept for a later pass.
    if (owner_.active() || !flush_requested_.exchange(false)) return;
    owner_.flush({});
}

std::map<clap_id, std::uint32_t> ClapHostServices::timer_periods() const {
    std::map<clap_id, std::uint32_t> periods;
    // These are the periods in effect: a timer asked for at 0 ms shows as 1.
    for (const auto& [id, timer] : timers_) periods[id] = timer.value;
    return periods;
}

bool ClapHostServices::register_timer(std::uint32_t period_ms, clap_id* timer_id) {
    if (loop_ == nullptr || timer_id == nullptr) return false;
    // Ids are ours to choose; the smallest one not in use keeps them short.
    clap_id id = 0;
    while (timers_.contains(id)) ++id;
    // Periods under 1 ms would spin the loop; the host may adjust short periods.
    const std::uint32_t period = std::max<std::uint32_t>(period_ms, 1);
    // The callback carries the id chosen here, not the loop's, because that is the one the plug-in
    // knows its timer by.
    const RunLoop::Id loop_id =
        loop_->add_timer(std::chrono::milliseconds(period), [this, id] { on_timer(id); });
    timers_[id] = {loop_id, period};
    *timer_id = id;
    return true;
}

bool ClapHostServices::unregister_timer(clap_id timer_id) {
    const auto it = timers_.find(timer_id);
    if (it == timers_.end()) return false;
    if (loop_ != nullptr) loop_->remove_timer(it->second.loop_id);
    timers_.erase(it);
    return true;
}

bool ClapHostServices::register_fd(int fd, clap_posix_fd_flags_t flags) {
    // Fds are the map's keys, so a second registration of the same fd is refused; its flags change
    // through modify_fd.
    if (loop_ == nullptr || fd < 0 || fds_.contains(fd) || !watchable(flags)) return false;
    fds_[fd] = {loop_->add_fd(fd, [this, fd] { on_fd(fd); }), flags};
    return true;
}

bool ClapHostServices::modify_fd(int fd, clap_posix_fd_flags_t flags) {
    const auto it = fds_.find(fd);
    if (it == fds_.end() || !watchable(flags)) return false;
    // The loop's watch can stay as it is, since flags that pass watchable() ask for reading and
    // never for writing.
    it->second.value = flags;
    return true;
}

bool ClapHostServices::unregister_fd(int fd) {
    const auto it = fds_.find(fd);
    if (it == fds_.end()) return false;
    if (loop_ != nullptr) loop_->remove_fd(it->second.loop_id);
    fds_.erase(it);
    return true;
}

void ClapHostServices::on_timer(clap_id timer_id) const {
    if (timer_ext_ != nullptr && timer_ext_->on_timer != nullptr)
        timer_ext_->on_timer(owner_.plugin(), timer_id);
}

void ClapHostServices::on_fd(int fd) const {
    if (fd_ext_ != nullptr && fd_ext_->on_fd != nullptr)
        fd_ext_->on_fd(owner_.plugin(), fd, CLAP_POSIX_FD_READ);
}

std::unique_ptr<ClapEditor> ClapEditor::open(HostedPlugin& plugin, RunLoop& loop,
                                             X11HostWindow& parent, double scale,
                                             std::string& error) {
    const clap_plugin_t* p = plugin.plugin();
    const auto* gui = static_cast<const clap_plugin_gui_t*>(plugin.extension(CLAP_EXT_GUI));
    if (gui == nullptr) {
        error = "the plug-in offers no clap.gui";
        return nullptr;
    }
    if (!gui->is_api_supported(p, CLAP_WINDOW_API_X11, false)) {
        error = "the plug-in's editor cannot embed in an X11 window";
        return nullptr;
    }
    plugin.gui_services().attach(&loop);
    if (!gui->create(p, CLAP_WINDOW_API_X11, false)) {
        // No ClapEditor exists yet whose destructor would detach the loop, so it is undone by
        // hand.
        plugin.gui_services().attach(nullptr);
        error = "the plug-in refused to create its editor";
        return nullptr;
    }
    // From here on the destructor takes the editor down again.
    std::unique_ptr<ClapEditor> editor(new ClapEditor(plugin, gui, parent));
    // A plug-in may decline the host's scale and pick its own; that is no failure.
    gui->set_scale(p, scale);
    // Asked after set_scale, as the scale can change the size. A zero in either dimension, such as
    // 800 by 0, counts as a failure.
    if (!gui->get_size(p, &editor->width_, &editor->height_) || editor->width_ == 0 ||
        editor->height_ == 0) {
        error = "the plug-in's editor reported no size";
        return nullptr;
    }
    parent.resize(editor->width_, editor->height_);
    clap_window_t window{};
    window.api = CLAP_WINDOW_API_X11;
    window.x11 = parent.id();
    if (!gui->set_parent(p, &window)) {
        error = "the plug-in's editor could not be embedded in the host window";
        return nullptr;
    }
    if (!gui->show(p)) {
        error = "the plug-in's editor refused to show";
        return nullptr;
    }
    return editor;
}

bool ClapEditor::resize(std::uint32_t width, std::uint32_t height) {
    const clap_plugin_t* p = plugin_.plugin();
    // adjust_size writes the size it settles on back into width and height, so if 803 by 600 comes
    // back as 800 by 600, the window and the plug-in both get the latter.
    if (!open_ || !gui_->can_resize(p) || !gui_->adjust_size(p, &width, &height)) return false;
    parent_.resize(width, height);
    // The size is read back either way to refresh width_ and height_; the window is resized a
    // second time only after a refusal, to undo the size it took above.
    const bool taken = gui_->set_size(p, width, height);
    // Whatever the plug-in answered, the host window keeps the size the plug-in reports.
    if (gui_->get_size(p, &width_, &height_) && !taken) parent_.resize(width_, height_);
    return taken;
}

bool ClapEditor::set_scale(double scale) {
    const clap_plugin_t* p = plugin_.plugin();
    if (!open_ || !gui_->set_scale(p, scale)) return false;
    // If the plug-in cannot report a size, the window keeps the one it has and the scale change
    // still counts as done.
    if (gui_->get_size(p, &width_, &height_)) parent_.resize(width_, height_);
    return true;
}

bool ClapEditor::close() {
    if (!open_) return true;
    open_ = false;
    gui_->destroy(plugin_.plugin());
    ClapHostServices& services = plugin_.gui_services();
    // Counted after destroy, which gives the plug-in its chance to unregister, and before the
    // detach, which empties both maps.
    const bool clean = services.timer_count() == 0 && services.fd_count() == 0;
    services.attach(nullptr);
    return clean;
}

}  // namespace ravelino::host
