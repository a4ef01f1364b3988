/*
 * Shows the plug-in's editor inside an X11 window supplied by the host, and gives the host the
 * function tables that drive it. Those functions find the instance's Gui and forward to it: create
 * checks what the host offers, set_parent opens the window and registers its frame timer and
 * connection descriptor, and the host's calls then return through on_timer and on_fd. Size and
 * scale live in the shared EditorState, so both can be set before a window exists. Edits travel
 * the other way, from the window through ClapGuiContext to the Instance.
 */
#include "clap/gui.h"

#include <cstring>

#include "clap/instance.h"
#include "log.h"

namespace framework::clap {

// After detach the instance pointer is null, so this and the two edit calls below report false
// instead of reaching a destroyed Instance.
bool ClapGuiContext::begin_set_parameter(const params::Param& param) {
    return instance_ != nullptr && instance_->editor_begin(param);
}

bool ClapGuiContext::set_parameter_normalized(const params::Param& param, float normalized) {
    return instance_ != nullptr && instance_->editor_set(param, normalized);
}

bool ClapGuiContext::end_set_parameter(const params::Param& param) {
    return instance_ != nullptr && instance_->editor_end(param);
}

// The editor is held by reference and has to outlive this object; the state and the context are
// shared.
Gui::Gui(const clap_host_t* host, Editor& editor, std::shared_ptr<EditorState> state,
         std::shared_ptr<GuiContext> context)
    : host_(host), editor_(editor), state_(std::move(state)), context_(std::move(context)) {}

Gui::~Gui() {
    destroy();
}

// A null api or a floating request is refused before the string is compared. create applies the
// same test.
bool Gui::is_api_supported(const char* api, bool is_floating) {
    return !is_floating && api != nullptr && std::strcmp(api, CLAP_WINDOW_API_X11) == 0;
}

bool Gui::get_preferred_api(const char** api, bool* is_floating) {
    if (api != nullptr) *api = CLAP_WINDOW_API_X11;
    if (is_floating != nullptr) *is_floating = false;
    return true;
}

// Opens no window yet: it only checks the request and looks up the host's extensions. A second
// create fails until destroy has run.
bool Gui::create(const char* api, bool is_floating) {
    if (created_ || !is_api_supported(api, is_floating)) return false;
    const auto host_ext = [this](const char* id) -> const void* {
        if (host_ == nullptr || host_->get_extension == nullptr) return nullptr;
        return host_->get_extension(host_, id);
    };
    host_timer_ = static_cast<const clap_host_timer_support_t*>(host_ext(CLAP_EXT_TIMER_SUPPORT));
    // Optional, unlike the timer: set_parent leaves the descriptor unregistered when the host
    // lacks this.
    host_fd_ =
        static_cast<const clap_host_posix_fd_support_t*>(host_ext(CLAP_EXT_POSIX_FD_SUPPORT));
    // Without the host's timer the window would never draw a frame.
    if (host_timer_ == nullptr || host_timer_->register_timer == nullptr ||
        host_timer_->unregister_timer == nullptr) {
        log::warn("framework::clap", "editor refused: the host offers no clap.timer-support");
        return false;
    }
    created_ = true;
    // Starts each session as visible, so a hide from before the last destroy does not carry over.
    visible_ = true;
    return true;
}

// Harmless to repeat, as close_window acts only on what is still held. Afterwards create can
// succeed again.
void Gui::destroy() {
    close_window();
    created_ = false;
}

// Works without create, because the factor is kept in the state and set_parent passes it to the
// window it opens.
bool Gui::set_scale(double scale) {
    // Checked before narrowing: a huge double has no float.
    if (!(scale > 0.0 && scale <= static_cast<double>(MAX_SCALE_FACTOR))) return false;
    const auto factor = static_cast<float>(scale);
    // The state decides first; a factor it refuses never reaches the open window.
    if (!state_->set_scale_factor(factor)) return false;
    if (window_) window_->set_scale(factor);
    return true;
}

// An open window reports its own size; before that the size is worked out from the stored state.
PhysicalSize Gui::size() const {
    return window_ ? window_->physical_size() : physical_size_of(*state_);
}

bool Gui::get_size(std::uint32_t* width, std::uint32_t* height) const {
    if (!created_ || width == nullptr || height == nullptr) return false;
    const PhysicalSize current = size();
    *width = current.width;
    *height = current.height;
    return true;
}

// Either direction on its own and no aspect ratio: the content takes the scale that fits
// the smaller of the two ratios and the layout fills the rest.
bool Gui::get_resize_hints(clap_gui_resize_hints_t* hints) {
    if (hints == nullptr) return false;
    *hints = clap_gui_resize_hints_t{};
    hints->can_resize_horizontally = true;
    hints->can_resize_vertically = true;
    hints->preserve_aspect_ratio = false;
    return true;
}

// Width and height are both input and output: the host's proposal is replaced by the size the
// state allows. Nothing is stored; that is left to set_size.
bool Gui::adjust_size(std::uint32_t* width, std::uint32_t* height) const {
    if (!created_ || width == nullptr || height == nullptr) return false;
    const PhysicalSize adjusted = adjusted_size(*state_, {*width, *height});
    *width = adjusted.width;
    *height = adjusted.height;
    return true;
}

bool Gui::set_size(std::uint32_t width, std::uint32_t height) {
    // The size is stored even with no window open. If the state refuses it, the window keeps its
    // present size.
    if (!created_ || !store_physical_size(*state_, {width, height})) return false;
    if (window_) window_->set_size({width, height});
    return true;
}

// Needs a successful create, which guarantees a usable host_timer_, and no window open yet.
// Members change only once both the window and its timer exist, so a failure leaves the Gui as it
// was and the host may try again.
bool Gui::set_parent(const clap_window_t* window) {
    if (!created_ || window_ || window == nullptr || window->api == nullptr ||
        std::strcmp(window->api, CLAP_WINDOW_API_X11) != 0) {
        return false;
    }
    // Held in a local until the timer is registered: if the host refuses it, returning destroys
    // the window and the state is never marked open.
    std::unique_ptr<EditorWindow> opened = editor_.open(
        WindowParent{static_cast<std::uint64_t>(window->x11)}, context_, state_->scale_factor());
    if (!opened) return false;
    clap_id timer = CLAP_INVALID_ID;
    if (!host_timer_->register_timer(host_, FRAME_PERIOD_MS, &timer)) {
        log::warn("framework::clap", "editor closed: the host refused the frame timer");
        return false;
    }
    window_ = std::move(opened);
    timer_ = timer;
    state_->set_open(true);
    // A missing or refused descriptor is no failure, since the timer still ticks the window. fd_
    // is set only on success, which is how close_window knows there is something to unregister.
    const int fd = window_->connection_fd();
    if (fd >= 0 && host_fd_ != nullptr && host_fd_->register_fd != nullptr &&
        host_fd_->register_fd(host_, fd, CLAP_POSIX_FD_READ)) {
        fd_ = fd;
        window_->set_fd_watched(true);
    }
    // Applies a hide that came between create and set_parent.
    if (!visible_) window_->set_visible(false);
    return true;
}

// Before the window opens this only records the wish, which set_parent reads later; hide works the
// same way.
bool Gui::show() {
    if (!created_) return false;
    visible_ = true;
    if (window_) window_->set_visible(true);
    return true;
}

bool Gui::hide() {
    if (!created_) return false;
    visible_ = false;
    if (window_) window_->set_visible(false);
    return true;
}

void Gui::on_timer(clap_id timer_id) {
    // A hidden window draws nothing; it catches up on the first tick once shown.
    if (window_ && visible_ && timer_ && *timer_ == timer_id) window_->tick();
}

void Gui::on_fd(int fd, clap_posix_fd_flags_t) {
    // The check on fd_ keeps a negative descriptor from matching the -1 that means none is
    // registered.
    if (window_ && fd_ >= 0 && fd == fd_) window_->on_fd();
}

// Gives the timer and the descriptor back while the window still exists, so the host is not left
// watching the connection of a destroyed window. Each part is cleared once handled, which lets
// destroy and the destructor both come here.
void Gui::close_window() {
    if (timer_) {
        // host_timer_ needs no null check: timer_ is set only after register_timer was called
        // through it.
        host_timer_->unregister_timer(host_, *timer_);
        timer_.reset();
    }
    if (fd_ >= 0) {
        // A non-negative fd_ likewise proves host_fd_ is not null, but unregister_fd was not
        // checked at registration.
        if (host_fd_->unregister_fd != nullptr) host_fd_->unregister_fd(host_, fd_);
        fd_ = -1;
    }
    if (window_) {
        window_.reset();
        state_->set_open(false);
    }
}

namespace {

// The records' functions; each finds the instance's Gui and catches everything.
Gui* gui_of(const clap_plugin_t* plugin) {
    // Null also when the plug-in's editor cannot open windows, so callers test the result before
    // using it.
    return plugin != nullptr ? Instance::from(plugin)->gui() : nullptr;
}

// This function and the next need no instance: they reach static members that only compare strings
// or fill in the caller's values, so there is nothing to catch.
bool gui_is_api_supported(const clap_plugin_t*, const char* api, bool is_floating) {
    return Gui::is_api_supported(api, is_floating);
}
bool gui_get_preferred_api(const clap_plugin_t*, const char** api, bool* is_floating) {
    return Gui::get_preferred_api(api, is_floating);
}
bool gui_create(const clap_plugin_t* plugin, const char* api, bool is_floating) {
    try {
        Gui* gui = gui_of(plugin);
        return gui != nullptr && gui->create(api, is_floating);
    } catch (...) {
        return false;
    }
}
// With no result to return, an exception is simply swallowed here, as in the timer and descriptor
// callbacks below.
void gui_destroy(const clap_plugin_t* plugin) {
    try {
        if (Gui* gui = gui_of(plugin)) gui->destroy();
    } catch (...) {
    }
}
bool gui_set_scale(const clap_plugin_t* plugin, double scale) {
    try {
        Gui* gui = gui_of(plugin);
        return gui != nullptr && gui->set_scale(scale);
    } catch (...) {
        return false;
    }
}
bool gui_get_size(const clap_plugin_t* plugin, std::uint32_t* width, std::uint32_t* height) {
    try {
        Gui* gui = gui_of(plugin);
        return gui != nullptr && gui->get_size(width, height);
    } catch (...) {
        return false;
    }
}
// Agrees with get_resize_hints, which allows both directions.
bool gui_can_resize(const clap_plugin_t*) {
    return true;
}
bool gui_get_resize_hints(const clap_plugin_t*, clap_gui_resize_hints_t* hints) {
    return Gui::get_resize_hints(hints);
}
bool gui_adjust_size(const clap_plugin_t* plugin, std::uint32_t* width, std::uint32_t* height) {
    try {
        Gui* gui = gui_of(plugin);
        return gui != nullptr && gui->adjust_size(width, height);
    } catch (...) {
        return false;
    }
}
bool gui_set_size(const clap_plugin_t* plugin, std::uint32_t width, std::uint32_t height) {
    try {
        Gui* gui = gui_of(plugin);
        return gui != nullptr && gui->set_size(width, height);
    } catch (...) {
        return false;
    }
}
bool gui_set_parent(const clap_plugin_t* plugin, const clap_window_t* window) {
    try {
        Gui* gui = gui_of(plugin);
        return gui != nullptr && gui->set_parent(window);
    } catch (...) {
        return false;
    }
}
// Floating windows are not offered.
bool gui_set_transient(const clap_plugin_t*, const clap_window_t*) {
    return false;
}
// An embedded window has no title bar of its own, so the suggestion is ignored.
void gui_suggest_title(const clap_plugin_t*, const char*) {}
bool gui_show(const clap_plugin_t* plugin) {
    try {
        Gui* gui = gui_of(plugin);
        return gui != nullptr && gui->show();
    } catch (...) {
        return false;
    }
}
bool gui_hide(const clap_plugin_t* plugin) {
    try {
        Gui* gui = gui_of(plugin);
        return gui != nullptr && gui->hide();
    } catch (...) {
        return false;
    }
}

// Filled by position, so the entries must stay in the order in which clap_plugin_gui_t declares
// its members.
constexpr clap_plugin_gui_t GUI = {
    gui_is_api_supported,
    gui_get_preferred_api,
    gui_create,
    gui_destroy,
    gui_set_scale,
    gui_get_size,
    gui_can_resize,
    gui_get_resize_hints,
    gui_adjust_size,
    gui_set_size,
    gui_set_parent,
    gui_set_transient,
    gui_suggest_title,
    gui_show,
    gui_hide,
};

void timer_on_timer(const clap_plugin_t* plugin, clap_id timer_id) {
    try {
        if (Gui* gui = gui_of(plugin)) gui->on_timer(timer_id);
    } catch (...) {
    }
}
constexpr clap_plugin_timer_support_t TIMER_SUPPORT = {timer_on_timer};

void fd_on_fd(const clap_plugin_t* plugin, int fd, clap_posix_fd_flags_t flags) {
    try {
        if (Gui* gui = gui_of(plugin)) gui->on_fd(fd, flags);
    } catch (...) {
    }
}
constexpr clap_plugin_posix_fd_support_t POSIX_FD_SUPPORT = {fd_on_fd};

}  // namespace

// The id must not be null, as strcmp reads it at once; Instance::get_extension checks that first.
// The records are constants with static storage, so the returned pointers do not depend on any one
// instance.
const void* find_gui_extension(const char* id) {
    if (std::strcmp(id, CLAP_EXT_GUI) == 0) return &GUI;
    if (std::strcmp(id, CLAP_EXT_TIMER_SUPPORT) == 0) return &TIMER_SUPPORT;
    if (std::strcmp(id, CLAP_EXT_POSIX_FD_SUPPORT) == 0) return &POSIX_FD_SUPPORT;
    return nullptr;
}

}  // namespace framework::clap
