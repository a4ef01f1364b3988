#include "shell/x11_display.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <mutex>
#include <string>
#include <vector>

namespace toolkit::x11 {
namespace {

struct Registry {
    std::mutex mutex;
    std::vector<Display*> ours;
    std::vector<Display*> dead;
    std::vector<std::pair<Display*, unsigned long>> last_error;  // the latest refused serial
    XErrorHandler previous = nullptr;
    XIOErrorHandler previous_io = nullptr;
    bool installed = false;     // the error handler
    bool installed_io = false;  // the lost-connection handler

    // The library is being unloaded (or the process ends): nothing of ours may stay
    // behind in Xlib's error handling.
    ~Registry() { release_error_handler(); }
};

// Built when the library loads, before any function-local static, so it outlives
// every connection those hold (the process-wide clipboard's closes during static
// destruction, after the window code's statics are gone).
Registry the_registry;

Registry& registry() {
    return the_registry;
}

bool contains(const std::vector<Display*>& v, Display* d) {
    return std::find(v.begin(), v.end(), d) != v.end();
}

int on_error(Display* display, XErrorEvent* event) {
    Registry& r = registry();
    XErrorHandler previous = nullptr;
    {
        std::lock_guard lock(r.mutex);
        if (contains(r.ours, display)) {
            const auto it = std::find_if(r.last_error.begin(), r.last_error.end(),
                                         [display](const auto& e) { return e.first == display; });
            if (it != r.last_error.end()) {
                it->second = event->serial;
            } else {
                r.last_error.emplace_back(display, event->serial);
            }
            return 0;
        }
        previous = r.previous;
    }
    return previous ? previous(display, event) : 0;
}

// Xlib's default answer to a lost connection ends the process. A lost
// connection of ours (the X server went away under a plug-in) must not take
// the host with it: returning lets Xlib call the display's exit handler below,
// which marks it dead, and carry on.
int on_io_error(Display* display) {
    Registry& r = registry();
    XIOErrorHandler previous = nullptr;
    {
        std::lock_guard lock(r.mutex);
        if (contains(r.ours, display)) return 0;
        previous = r.previous_io;
    }
    return previous ? previous(display) : 0;
}

void on_io_exit(Display* display, void*) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    if (!contains(r.dead, display)) r.dead.push_back(display);
}

}  // namespace

void release_error_handler() {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    // Each only while ours is the one in force: another library that chained
    // onto it keeps its own.
    if (r.installed) {
        const XErrorHandler current = XSetErrorHandler(r.previous);
        if (current == on_error) {
            r.installed = false;
        } else {
            XSetErrorHandler(current);
        }
    }
    if (r.installed_io) {
        const XIOErrorHandler current = XSetIOErrorHandler(r.previous_io);
        if (current == on_io_error) {
            r.installed_io = false;
        } else {
            XSetIOErrorHandler(current);
        }
    }
}

Display* open_display() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return nullptr;
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    if (!r.installed) {
        r.previous = XSetErrorHandler(on_error);
        r.installed = true;
    }
    if (!r.installed_io) {
        r.previous_io = XSetIOErrorHandler(on_io_error);
        r.installed_io = true;
    }
    r.ours.push_back(display);
    XSetIOErrorExitHandler(display, on_io_exit, nullptr);
    return display;
}

void close_display(Display* display) {
    if (!display) return;
    Registry& r = registry();
    bool alive = true;
    {
        std::lock_guard lock(r.mutex);
        alive = !contains(r.dead, display);
    }
    if (alive) {
        XCloseDisplay(display);
    } else {
        // Closing a connection whose server went away can block for ever inside
        // Xlib, so it is left open: kept here, a known and small cost per lost
        // server, rather than dropped as if it had been freed.
        static auto* lost = new std::vector<Display*>();
        std::lock_guard lock(r.mutex);
        lost->push_back(display);
    }
    std::lock_guard lock(r.mutex);
    std::erase(r.ours, display);
    std::erase(r.dead, display);
    std::erase_if(r.last_error, [display](const auto& e) { return e.first == display; });
}

float scale_from_resources(std::string_view resources) {
    constexpr std::string_view KEY = "Xft.dpi:";
    std::size_t at = 0;
    while ((at = resources.find(KEY, at)) != std::string_view::npos) {
        // Only a key at the start of a line counts.
        if (at == 0 || resources[at - 1] == '\n') break;
        at += KEY.size();
    }
    if (at == std::string_view::npos) return 1.0f;
    std::string_view value = resources.substr(at + KEY.size(), 32);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
        value.remove_prefix(1);
    // from_chars: the resource is written with a point whatever the locale says.
    float dpi = 0.0f;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), dpi);
    if (ec != std::errc{} || end == value.data() || !std::isfinite(dpi) || dpi <= 0.0f) return 1.0f;
    return dpi / 96.0f;
}

float system_scale(Display* display) {
    if (!is_alive(display)) return 1.0f;
    const char* resources = XResourceManagerString(display);
    return resources ? scale_from_resources(resources) : 1.0f;
}

bool refused_since(Display* display, unsigned long serial) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    for (const auto& [d, last] : r.last_error) {
        if (d == display) return last >= serial;
    }
    return false;
}

bool is_alive(Display* display) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    return display && !contains(r.dead, display);
}

}  // namespace toolkit::x11
