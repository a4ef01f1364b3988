/*
 * Runs timers and descriptor callbacks on one thread around poll, and opens a plain X11 window
 * whose pixels can be copied into a cairo image. The run loop and the window meet only through the
 * caller, who can watch the window's descriptor in the loop and call pump from that callback.
 * Capturing asks the server for the size, reads the pixels under an error trap and converts them
 * one by one into a surface that the returned Screenshot owns. X requests that may fail while a
 * window changes go through the trap, whose state is static, so traps must not be nested.
 */
#include "host/x11_host_window.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo.h>
#include <poll.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <utility>

namespace ravelino::host {

namespace {

using Clock = std::chrono::steady_clock;

// Xlib reports errors through one process-wide handler whose default ends the process. A
// screenshot of a window that is off screen is such an error, so the calls that may fail
// run with a handler of ours in place for just that long, and errors of other connections
// (the plug-in's, which has its own handler) go on to the handler that was there before.
struct ErrorTrap {
    // The first sync delivers errors of earlier requests to the old handler, so that the trap does
    // not count them as its own.
    explicit ErrorTrap(Display* display) {
        XSync(display, False);
        trapped_display() = display;
        caught() = false;
        previous_ = XSetErrorHandler(on_error);
        previous_handler() = previous_;
    }
    ~ErrorTrap() {
        // X errors arrive late. Without this sync, one from a request made under the trap could
        // reach the restored handler, whose default ends the process.
        XSync(trapped_display(), False);
        XSetErrorHandler(previous_);
        trapped_display() = nullptr;
    }
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

    // Waits until the server has handled the requests sent so far, so the answer covers all of
    // them and not just the errors that have already arrived.
    [[nodiscard]] bool failed() const {
        XSync(trapped_display(), False);
        return caught();
    }

  private:
    static Display*& trapped_display() {
        static Display* display = nullptr;
        return display;
    }
    static bool& caught() {
        static bool flag = false;
        return flag;
    }
    static XErrorHandler& previous_handler() {
        static XErrorHandler handler = nullptr;
        return handler;
    }
    static int on_error(Display* display, XErrorEvent* event) {
        if (display == trapped_display()) {
            caught() = true;
            return 0;
        }
        return previous_handler() != nullptr ? previous_handler()(display, event) : 0;
    }

    XErrorHandler previous_ = nullptr;
};

// A channel of a TrueColor pixel scaled to 8 bits.
std::uint8_t channel(unsigned long pixel, unsigned long mask) {
    // An empty mask has no lowest set bit: the shift would be the full width of the type, which is
    // undefined.
    if (mask == 0) return 0;
    const int shift = std::countr_zero(mask);
    const unsigned long max = mask >> shift;
    const unsigned long value = (pixel & mask) >> shift;
    // Adding half of max rounds to nearest. With a 5-bit mask, max is 31 and a value of 16 gives
    // (4080 + 15) / 31 = 132, while 31 gives 255.
    return static_cast<std::uint8_t>((value * 255 + max / 2) / max);
}

}  // namespace

RunLoop::Id RunLoop::add_timer(std::chrono::milliseconds period, Callback callback) {
    // A period of zero would leave the timer due at all times, and run_for would spin without ever
    // sleeping in poll.
    period = std::max(period, std::chrono::milliseconds(1));
    const Id id = next_id_++;
    timers_.push_back(
        {id, period, Clock::now() + period, std::make_shared<Callback>(std::move(callback))});
    return id;
}

bool RunLoop::remove_timer(Id id) {
    return std::erase_if(timers_, [id](const Timer& t) { return t.id == id; }) > 0;
}

RunLoop::Id RunLoop::add_fd(int fd, Callback callback) {
    // Timers and descriptors draw from the same counter, so an id given for one kind never matches
    // an entry of the other.
    const Id id = next_id_++;
    fds_.push_back({id, fd, std::make_shared<Callback>(std::move(callback))});
    return id;
}

bool RunLoop::remove_fd(Id id) {
    return std::erase_if(fds_, [id](const Watch& w) { return w.id == id; }) > 0;
}

void RunLoop::run_due_timers() {
    // By id, afresh each time: a callback may have removed or added timers.
    std::vector<Id> ids;
    for (const Timer& t : timers_) ids.push_back(t.id);
    // Timers added by a callback are not in this list and wait for the next pass. Removed ones are
    // no longer found and are skipped.
    for (Id id : ids) {
        const auto it = std::find_if(timers_.begin(), timers_.end(),
                                     [id](const Timer& t) { return t.id == id; });
        const auto now = Clock::now();
        if (it == timers_.end() || it->due > now) continue;
        // A loop that fell behind skips the missed periods rather than bursting.
        it->due += it->period;
        // With a period of 10 ms and a due time of 100, running at 105 gives 110, which keeps the
        // rhythm. Running at 135 also gives 110 first, which is already past, so the next run is
        // at 145.
        if (it->due <= now) it->due = now + it->period;
        // The copy keeps the callback alive if it removes its own timer. The iterator may be
        // invalid once the callback has run, so the due time is moved on before the call.
        const std::shared_ptr<Callback> callback = it->callback;
        const auto start = Clock::now();
        (*callback)();
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        ++timer_times_.count;
        timer_times_.total_ms += ms;
        timer_times_.max_ms = std::max(timer_times_.max_ms, ms);
    }
}

// The deadline is checked once per round, so a slow callback can overrun it, and a duration of
// zero returns without polling.
void RunLoop::run_for(std::chrono::milliseconds duration) {
    const auto deadline = Clock::now() + duration;
    std::vector<pollfd> polled;
    std::vector<Id> polled_ids;
    while (true) {
        const auto now = Clock::now();
        if (now >= deadline) break;
        auto wake = deadline;
        for (const Timer& t : timers_) wake = std::min(wake, t.due);
        // Rounded up because poll counts whole milliseconds: 0.4 ms left would become 0, and the
        // loop would spin until the timer was due.
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(
            std::max(wake - now, Clock::duration::zero()));

        // Rebuilt each round, since callbacks may add or remove watches. Both vectors share their
        // indices, which leads from a poll result back to its watch.
        polled.clear();
        polled_ids.clear();
        for (const Watch& w : fds_) {
            polled.push_back({w.fd, POLLIN, 0});
            polled_ids.push_back(w.id);
        }
        const int ready = poll(polled.data(), polled.size(), static_cast<int>(wait.count()));
        // A signal that interrupts poll is no failure: ready is negative, so the descriptors are
        // skipped and the timers still run.
        if (ready < 0 && errno != EINTR) break;
        for (std::size_t i = 0; ready > 0 && i < polled.size(); ++i) {
            if ((polled[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
            const Id id = polled_ids[i];
            // Searched by id because an earlier callback in this round may have removed this watch
            // or moved the others.
            const auto it =
                std::find_if(fds_.begin(), fds_.end(), [id](const Watch& w) { return w.id == id; });
            if (it == fds_.end()) continue;
            const std::shared_ptr<Callback> callback = it->callback;
            (*callback)();
        }
        run_due_timers();
    }
}

Screenshot::Screenshot(cairo_surface_t* surface) : surface_(surface) {}

Screenshot::~Screenshot() {
    if (surface_ != nullptr) cairo_surface_destroy(surface_);
}

Screenshot::Screenshot(Screenshot&& other) noexcept
    : surface_(std::exchange(other.surface_, nullptr)) {}

Screenshot& Screenshot::operator=(Screenshot&& other) noexcept {
    // Moving onto itself would destroy the surface and then keep the dangling pointer.
    if (this != &other) {
        if (surface_ != nullptr) cairo_surface_destroy(surface_);
        surface_ = std::exchange(other.surface_, nullptr);
    }
    return *this;
}

int Screenshot::width() const {
    return cairo_image_surface_get_width(surface_);
}

int Screenshot::height() const {
    return cairo_image_surface_get_height(surface_);
}

// Coordinates outside the image give a default Rgb. Rows are stride bytes apart, which may be more
// than four times the width.
Rgb Screenshot::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width() || y >= height()) return {};
    const unsigned char* row =
        cairo_image_surface_get_data(surface_) + y * cairo_image_surface_get_stride(surface_);
    std::uint32_t word = 0;
    std::memcpy(&word, row + 4 * x, 4);
    // Each pixel is one native-endian word with red in bits 16 to 23, so 0xFF102030 gives 16, 32
    // and 48. The casts drop the higher bits.
    return {static_cast<std::uint8_t>(word >> 16), static_cast<std::uint8_t>(word >> 8),
            static_cast<std::uint8_t>(word)};
}

bool Screenshot::write_png(const std::string& path, std::string& error) const {
    const cairo_status_t status = cairo_surface_write_to_png(surface_, path.c_str());
    if (status == CAIRO_STATUS_SUCCESS) return true;
    error = "cannot write " + path + ": " + cairo_status_to_string(status);
    return false;
}

std::unique_ptr<X11HostWindow> X11HostWindow::open(const char* display_name, std::uint32_t width,
                                                   std::uint32_t height, const std::string& title,
                                                   std::string& error) {
    if (width == 0 || height == 0) {
        error = "a window needs a size";
        return nullptr;
    }
    Display* display = XOpenDisplay(display_name);
    if (display == nullptr) {
        // With no name given, Xlib takes the display from the environment, and the message shows
        // that one.
        const char* name = display_name != nullptr ? display_name : XDisplayName(nullptr);
        error = std::string("cannot open the X display \"") + (name ? name : "") + "\"";
        return nullptr;
    }
    std::unique_ptr<X11HostWindow> window(new X11HostWindow());
    // From here the window object owns the connection, and its destructor closes it.
    window->display_ = display;
    const int screen = DefaultScreen(display);
    XSetWindowAttributes attributes{};
    attributes.background_pixel = BlackPixel(display, screen);
    attributes.event_mask = StructureNotifyMask | ExposureMask;
    window->window_ =
        XCreateWindow(display, RootWindow(display, screen), 0, 0, width, height, 0, CopyFromParent,
                      InputOutput, CopyFromParent, CWBackPixel | CWEventMask, &attributes);
    XStoreName(display, window->window_, title.c_str());
    XMapRaised(display, window->window_);
    // After this the server knows the window, so its id can be used from another connection.
    XSync(display, False);
    return window;
}

X11HostWindow::~X11HostWindow() {
    if (display_ == nullptr) return;
    if (window_ != 0) XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
}

int X11HostWindow::fd() const {
    return ConnectionNumber(display_);
}

void X11HostWindow::resize(std::uint32_t width, std::uint32_t height) {
    if (width == 0 || height == 0) return;
    XResizeWindow(display_, window_, width, height);
    XSync(display_, False);
}

// Asks the server rather than remembering the last request; a failed query gives 0 by 0, which
// capture treats as an error.
std::pair<std::uint32_t, std::uint32_t> X11HostWindow::size() const {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display_, window_, &attributes) == 0) return {0, 0};
    return {static_cast<std::uint32_t>(attributes.width),
            static_cast<std::uint32_t>(attributes.height)};
}

std::vector<std::pair<std::uint32_t, std::uint32_t>> X11HostWindow::child_sizes() const {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> sizes;
    ErrorTrap trap(display_);
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display_, window_, &root, &parent, &children, &count) == 0) return sizes;
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attributes{};
        // A child may go away between the two requests; it is then left out.
        if (XGetWindowAttributes(display_, children[i], &attributes) != 0) {
            sizes.emplace_back(static_cast<std::uint32_t>(attributes.width),
                               static_cast<std::uint32_t>(attributes.height));
        }
    }
    if (children != nullptr) XFree(children);
    return sizes;
}

// Events are discarded, but they must be drained: calls that wait for a reply can move events into
// Xlib's own queue, where the descriptor no longer signals them.
void X11HostWindow::pump() {
    while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
    }
}

std::optional<Screenshot> X11HostWindow::capture(std::string& error) const {
    const auto [width, height] = size();
    if (width == 0 || height == 0) {
        error = "the window has no size";
        return std::nullopt;
    }
    XImage* image = nullptr;
    {
        // The window may shrink or be unmapped after its size was read, and XGetImage then raises
        // an error. The inner scope puts the old handler back before the conversion starts.
        ErrorTrap trap(display_);
        image = XGetImage(display_, window_, 0, 0, width, height, AllPlanes, ZPixmap);
        if (trap.failed() && image != nullptr) {
            XDestroyImage(image);
            image = nullptr;
        }
    }
    if (image == nullptr) {
        error = "the server could not read the window's pixels (is it mapped and on screen?)";
        return std::nullopt;
    }
    cairo_surface_t* surface = cairo_image_surface_create(
        CAIRO_FORMAT_RGB24, static_cast<int>(width), static_cast<int>(height));
    // On failure cairo returns an error surface, not null, so the status has to be checked.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        XDestroyImage(image);
        error = "cannot make an image of the window's size";
        return std::nullopt;
    }
    // Cairo requires a flush before its pixels are touched directly and mark_dirty afterwards, or
    // it may work from stale contents.
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (std::uint32_t y = 0; y < height; ++y) {
        auto* row =
            reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (std::uint32_t x = 0; x < width; ++x) {
            // XGetPixel hides the image's byte order and depth, and the masks then tell where each
            // colour lies.
            const unsigned long p = XGetPixel(image, static_cast<int>(x), static_cast<int>(y));
            row[x] = (std::uint32_t{0xFF} << 24) |
                     (std::uint32_t{channel(p, image->red_mask)} << 16) |
                     (std::uint32_t{channel(p, image->green_mask)} << 8) |
                     std::uint32_t{channel(p, image->blue_mask)};
        }
    }
    cairo_surface_mark_dirty(surface);
    XDestroyImage(image);
    return Screenshot(surface);
}

}  // namespace ravelino::host
