#include "shell/x11_window.h"

#include <X11/XKBlib.h>
#include <X11/Xcursor/Xcursor.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/extensions/Xfixes.h>
#include <X11/keysym.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/numeric.h"
#include "render/renderer.h"
#include "shell/x11_display.h"
#include "shell/x11_input.h"

// Xlib's macros collide with ordinary names.
namespace {
constexpr unsigned long X_NONE = None;
}
#undef None
#undef Status

namespace toolkit {
namespace {

using keyboard::Named;
using mouse::Interaction;

const char* cursor_name(Interaction i) {
    switch (i) {
        case Interaction::Pointer:
            return "pointer";
        case Interaction::Grab:
            return "grab";
        case Interaction::Text:
            return "text";
        case Interaction::Crosshair:
            return "crosshair";
        case Interaction::Grabbing:
            return "grabbing";
        case Interaction::ResizingHorizontally:
            return "ew-resize";
        case Interaction::ResizingVertically:
            return "ns-resize";
        case Interaction::NotAllowed:
            return "not-allowed";
        default:
            return "default";
    }
}

unsigned font_cursor(Interaction i) {
    switch (i) {
        case Interaction::Pointer:
            return XC_hand2;
        case Interaction::Grab:
            return XC_hand1;
        case Interaction::Text:
            return XC_xterm;
        case Interaction::Crosshair:
            return XC_crosshair;
        case Interaction::Grabbing:
            return XC_fleur;
        case Interaction::ResizingHorizontally:
            return XC_sb_h_double_arrow;
        case Interaction::ResizingVertically:
            return XC_sb_v_double_arrow;
        case Interaction::NotAllowed:
            return XC_X_cursor;
        default:
            return XC_left_ptr;
    }
}

// How many ticks a window whose socket the host watches goes without reading it.
constexpr int TICKS_BETWEEN_READS = 8;

int pixels(float logical, float scale) {
    const float v = std::ceil(logical * scale);
    return v >= 1.0f && std::isfinite(v) ? static_cast<int>(std::fmin(v, static_cast<float>(MAX_SURFACE_SIDE))) : 1;
}

}  // namespace

std::unique_ptr<X11Window> X11Window::open(const WindowOptions& options, WindowHandler& handler,
                                           std::string* error) {
    Display* display = x11::open_display();
    if (!display) {
        if (error) *error = "no X display could be opened";
        return nullptr;
    }
    XWindowAttributes parent{};
    if (options.parent != 0 && XGetWindowAttributes(display, options.parent, &parent) == 0) {
        if (error)
            *error = "the parent window " + std::to_string(options.parent) + " does not exist";
        x11::close_display(display);
        return nullptr;
    }
    return std::unique_ptr<X11Window>(new X11Window(display, handler, options));
}

X11Window::X11Window(Display* display, WindowHandler& handler, const WindowOptions& options)
    : display_(display),
      handler_(handler),
      scale_(std::isfinite(options.scale) && options.scale > 0.0f ? options.scale : 1.0f),
      logical_(fit_logical(options.logical, scale_)),
      width_px_(pixels(logical_.width, scale_)),
      height_px_(pixels(logical_.height, scale_)),
      shared_memory_(options.shared_memory) {
    const int screen = DefaultScreen(display_);
    const Window parent = options.parent != 0 ? options.parent : RootWindow(display_, screen);
    XSetWindowAttributes attributes{};
    attributes.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                            KeyPressMask | KeyReleaseMask | EnterWindowMask | LeaveWindowMask |
                            FocusChangeMask | StructureNotifyMask;
    attributes.background_pixel = BlackPixel(display_, screen);
    window_ = XCreateWindow(display_, parent, 0, 0, static_cast<unsigned>(width_px_),
                            static_cast<unsigned>(height_px_), 0, CopyFromParent, InputOutput,
                            CopyFromParent, CWEventMask | CWBackPixel, &attributes);
    if (options.parent == 0 && !options.title.empty())
        XStoreName(display_, window_, options.title.c_str());
    gc_ = XCreateGC(display_, window_, 0, nullptr);
    Bool supported = False;
    XkbSetDetectableAutoRepeat(display_, True, &supported);

    // An invisible cursor for the hidden shape.
    const char empty[1] = {0};
    const Pixmap blank = XCreateBitmapFromData(display_, window_, empty, 1, 1);
    XColor black{};
    blank_cursor_ = XCreatePixmapCursor(display_, blank, blank, &black, &black, 0, 0);
    XFreePixmap(display_, blank);

    XMapWindow(display_, window_);
    XFlush(display_);
    handler_.resize(logical_, scale_);
    set_cursor_services(this);
}

X11Window::~X11Window() {
    if (&cursor_services() == this) set_cursor_services(nullptr);
    release_image();
    shm_.reset();  // detaches while the connection is still open
    if (x11::is_alive(display_)) {
        if (hidden_ > 0) XFixesShowCursor(display_, window_);
        if (cursor_ != 0) XFreeCursor(display_, cursor_);
        if (blank_cursor_ != 0) XFreeCursor(display_, blank_cursor_);
        if (gc_) XFreeGC(display_, static_cast<GC>(gc_));
        XDestroyWindow(display_, window_);
        XFlush(display_);
    }
    x11::close_display(display_);
}

int X11Window::fd() const {
    return ConnectionNumber(display_);
}

void X11Window::on_fd_ready() {
    if (!x11::is_alive(display_)) return;
    // Widgets handling this window's input reach its cursor services.
    set_cursor_services(this);
    pump(true);
}

void X11Window::pump(bool read) {
    // XPending reads the socket (and flushes); QueuedAlready only counts what Xlib
    // has already read, without a system call.
    const auto pending = [this, read] {
        return read ? XPending(display_) : XEventsQueued(display_, QueuedAlready);
    };
    while (pending() > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        // Without detectable auto-repeat the server sends a release and a press
        // with the same time for each repeat; drop the release so the press
        // reads as a repeat.
        if (event.type == KeyRelease && pending() > 0) {
            XEvent next;
            XPeekEvent(display_, &next);
            if (next.type == KeyPress && next.xkey.keycode == event.xkey.keycode &&
                next.xkey.time == event.xkey.time) {
                continue;
            }
        }
        handle(event);
    }
    if (read) {
        ticks_since_read_ = 0;
        seen_processed_ = LastKnownRequestProcessed(display_);
    }
}

void X11Window::push_modifiers(unsigned state) {
    const keyboard::Modifiers m = x11::modifiers_from_state(state);
    if (m == modifiers_) return;
    modifiers_ = m;
    handler_.push_event(keyboard::ModifiersChanged{m});
}

void X11Window::handle(const ::_XEvent& event) {
    const auto at = [this](int x, int y) {
        return Point{static_cast<float>(x) / scale_, static_cast<float>(y) / scale_};
    };
    switch (event.type) {
        case MotionNotify: {
            const XMotionEvent& e = event.xmotion;
            if (pending_warp_ && pending_warp_->first == e.x && pending_warp_->second == e.y) {
                pending_warp_.reset();  // our own warp, not the user's movement
                return;
            }
            push_modifiers(e.state);
            handler_.push_event(mouse::CursorMoved{at(e.x, e.y)});
            break;
        }
        case ButtonPress:
        case ButtonRelease: {
            const XButtonEvent& e = event.xbutton;
            push_modifiers(e.state);
            handler_.push_event(mouse::CursorMoved{at(e.x, e.y)});
            const bool press = event.type == ButtonPress;
            if (e.button >= 4 && e.button <= 7) {
                if (!press) break;
                const float y = e.button == 4 ? 1.0f : e.button == 5 ? -1.0f : 0.0f;
                const float x = e.button == 6 ? 1.0f : e.button == 7 ? -1.0f : 0.0f;
                handler_.push_event(mouse::WheelScrolled{{mouse::ScrollDelta::Unit::Lines, x, y}});
                break;
            }
            if (press) {
                // A plug-in window must ask for the keyboard; hosts do not pass it on.
                XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
                handler_.push_event(mouse::ButtonPressed{x11::button_from_x(e.button)});
            } else {
                handler_.push_event(mouse::ButtonReleased{x11::button_from_x(e.button)});
            }
            break;
        }
        case KeyPress:
        case KeyRelease: {
            XKeyEvent e = event.xkey;
            char buffer[32];
            KeySym keysym = 0;
            XLookupString(&e, buffer, sizeof buffer, &keysym, nullptr);
            const bool press = event.type == KeyPress;
            unsigned state = e.state;
            if (const std::uint8_t bit = x11::modifier_of(keysym)) {
                // The event's state is from before the key; include the change now.
                std::uint8_t bits = x11::modifiers_from_state(state).bits();
                bits = press ? static_cast<std::uint8_t>(bits | bit)
                             : static_cast<std::uint8_t>(bits & ~bit);
                state = x11::state_from_modifiers(bits);
            }
            push_modifiers(state);
            keyboard::Key key;
            key.named = x11::named_from_keysym(keysym);
            const std::string text = x11::text_from_keysym(keysym);
            if (key.named == Named::None) key.character = text;
            const keyboard::Code code =
                keyboard::code_from_evdev(e.keycode >= 8 ? e.keycode - 8 : 0);
            if (press) {
                keyboard::KeyPressed k;
                k.key = key;
                k.physical = code;
                k.modifiers = modifiers_;
                k.text =
                    key.named == Named::None || key.named == Named::Space ? text : std::string();
                k.repeat = !keys_down_.insert(e.keycode).second;
                handler_.push_event(std::move(k));
            } else {
                keys_down_.erase(e.keycode);
                handler_.push_event(keyboard::KeyReleased{key, code, modifiers_});
            }
            break;
        }
        case EnterNotify: {
            const XCrossingEvent& e = event.xcrossing;
            push_modifiers(e.state);
            handler_.push_event(mouse::CursorEntered{});
            // A warp into the window reports its position here too; that is not the user's
            // movement.
            const bool warped =
                pending_warp_ && pending_warp_->first == e.x && pending_warp_->second == e.y;
            if (!warped) handler_.push_event(mouse::CursorMoved{at(e.x, e.y)});
            break;
        }
        case LeaveNotify:
            handler_.push_event(mouse::CursorLeft{});
            break;
        case FocusIn:
            handler_.push_event(window::Focused{});
            break;
        case FocusOut:
            keys_down_.clear();
            handler_.push_event(window::Unfocused{});
            break;
        case ConfigureNotify: {
            // Our own resizes come back here with the size already taken; a size the
            // parent gave the window is followed.
            const XConfigureEvent& e = event.xconfigure;
            if (e.window == window_ && (e.width != width_px_ || e.height != height_px_)) {
                width_px_ = e.width;
                height_px_ = e.height;
                logical_ = fit_logical(
                    {static_cast<float>(e.width) / scale_, static_cast<float>(e.height) / scale_},
                    scale_);
                handler_.resize(logical_, scale_);
            }
            break;
        }
        case Expose:
            exposed_ = true;
            damage_.invalidate();  // the server lost the pixels: send them all
            break;
        default:
            break;
    }
}

void X11Window::tick() {
    if (!x11::is_alive(display_)) return;
    set_cursor_services(this);
    // With the host watching the socket, events arrive through on_fd_ready(); the tick
    // reads only when no one watches, when a call of ours read replies (events may have
    // come in with them and wait in Xlib's buffers, leaving the socket quiet), and every
    // few ticks so a host that misses a wake-up delays events rather than loses them.
    const bool read = !fd_watched_ || ++ticks_since_read_ >= TICKS_BETWEEN_READS ||
                      LastKnownRequestProcessed(display_) != seen_processed_;
    pump(read);
    if (const Renderer* frame = handler_.frame()) {
        present(*frame);
    } else if (exposed_) {
        present(handler_.renderer());
    }
    exposed_ = false;
    apply_cursor(handler_.interaction());
    // Xlib's flush also reads the socket; a tick that asked the server for nothing
    // skips it.
    if (NextRequest(display_) != flushed_request_) {
        XFlush(display_);
        flushed_request_ = NextRequest(display_);
    }
}

void X11Window::present(const Renderer& renderer) {
    const int screen = DefaultScreen(display_);
    Visual* visual = DefaultVisual(display_, screen);
    const int depth = DefaultDepth(display_, screen);
    // The image surface's pixels are 0xAARRGGBB words, as a 24/32-bit TrueColor visual expects.
    if ((depth != 24 && depth != 32) || visual->red_mask != 0xFF0000) return;
    cairo_surface_t* surface = renderer.surface();
    cairo_surface_flush(surface);
    unsigned char* pixels = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    // Only the pixels that changed since the last frame travel to the server;
    // a frame that drew a few areas is looked at in those areas alone.
    std::vector<PixelRect> changed;
    const auto drawn = handler_.drawn_areas();
    if (drawn) {
        for (const PixelRect& area : *drawn)
            damage_.update(pixels, renderer.width_px(), renderer.height_px(), stride, area,
                           changed);
    } else {
        damage_.update(pixels, renderer.width_px(), renderer.height_px(), stride, std::nullopt,
                       changed);
    }
    if (changed.empty()) return;
    if (put_shared(pixels, stride, renderer.width_px(), renderer.height_px(), changed)) return;
    // One image header for the surface while it stays the same.
    if (image_ &&
        (image_->data != reinterpret_cast<char*>(pixels) || image_->width != renderer.width_px() ||
         image_->height != renderer.height_px() || image_->bytes_per_line != stride)) {
        release_image();
    }
    if (!image_) {
        image_ = XCreateImage(display_, visual, static_cast<unsigned>(depth), ZPixmap, 0,
                              reinterpret_cast<char*>(pixels),
                              static_cast<unsigned>(renderer.width_px()),
                              static_cast<unsigned>(renderer.height_px()), 32, stride);
        if (!image_) return;
    }
    for (const PixelRect& c : changed) {
        XPutImage(display_, window_, static_cast<GC>(gc_), image_, c.x, c.y, c.x, c.y,
                  static_cast<unsigned>(c.width), static_cast<unsigned>(c.height));
    }
}

bool X11Window::put_shared(const unsigned char* pixels, int stride, int width, int height,
                           const std::vector<PixelRect>& boxes) {
    if (!shared_memory_) return false;
    // Room for a whole frame and then some, so the small boxes of many ticks go in before
    // the ring starts over and waits on the server.
    const std::size_t frame =
        static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    if (!shm_ || shm_->capacity() < frame) {
        shm_.reset();
        shm_ = x11::ShmUpload::open(display_, frame + (std::size_t{1} << 20));
        if (!shm_) {
            shared_memory_ = false;  // this server cannot; the socket it is
            return false;
        }
    }
    for (const PixelRect& box : boxes) {
        // A box the segment cannot hold goes through the socket with the rest.
        if (!shm_->put(window_, static_cast<GC>(gc_), pixels, stride, box)) return false;
    }
    return true;
}

void X11Window::release_image() {
    if (!image_) return;
    image_->data = nullptr;  // the surface owns the pixels
    XDestroyImage(image_);
    image_ = nullptr;
}

void X11Window::apply_cursor(Interaction interaction) {
    if (interaction == Interaction::None) interaction = Interaction::Idle;
    if (cursor_shape_ == interaction) return;
    cursor_shape_ = interaction;
    if (interaction == Interaction::Hidden) {
        XDefineCursor(display_, window_, blank_cursor_);
        return;
    }
    const unsigned long previous = cursor_;
    cursor_ = XcursorLibraryLoadCursor(display_, cursor_name(interaction));
    if (cursor_ == 0) cursor_ = XCreateFontCursor(display_, font_cursor(interaction));
    XDefineCursor(display_, window_, cursor_);
    if (previous != 0) XFreeCursor(display_, previous);
}

void X11Window::resize_window() {
    handler_.resize(logical_, scale_);
    if (!x11::is_alive(display_)) return;
    XResizeWindow(display_, window_, static_cast<unsigned>(width_px_),
                  static_cast<unsigned>(height_px_));
    XFlush(display_);
}

void X11Window::set_logical_size(Size logical) {
    logical_ = fit_logical(logical, scale_);
    width_px_ = pixels(logical_.width, scale_);
    height_px_ = pixels(logical_.height, scale_);
    resize_window();
}

void X11Window::set_physical_size(int width, int height) {
    width = std::clamp(width, 1, MAX_SURFACE_SIDE);
    height = std::clamp(height, 1, MAX_SURFACE_SIDE);
    if (width == width_px_ && height == height_px_) return;
    width_px_ = width;
    height_px_ = height;
    logical_ = {static_cast<float>(width) / scale_, static_cast<float>(height) / scale_};
    resize_window();
}

void X11Window::set_scale(float scale) {
    scale_ = std::isfinite(scale) && scale > 0.0f ? scale : 1.0f;
    logical_ = fit_logical(logical_, scale_);
    width_px_ = pixels(logical_.width, scale_);
    height_px_ = pixels(logical_.height, scale_);
    resize_window();
}

std::optional<GlobalPoint> X11Window::location() {
    Window root = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    if (!x11::is_alive(display_) ||
        !XQueryPointer(display_, window_, &root, &child, &rx, &ry, &wx, &wy, &mask)) {
        return std::nullopt;
    }
    return GlobalPoint{static_cast<double>(rx), static_cast<double>(ry)};
}

void X11Window::hide() {
    if (hidden_++ == 0 && x11::is_alive(display_)) {
        XFixesHideCursor(display_, window_);
        XFlush(display_);
    }
}

void X11Window::show() {
    if (hidden_ == 0) return;
    if (--hidden_ == 0 && x11::is_alive(display_)) {
        XFixesShowCursor(display_, window_);
        XFlush(display_);
    }
}

void X11Window::warp(GlobalPoint to) {
    if (!x11::is_alive(display_)) return;
    const Window root = DefaultRootWindow(display_);
    const int x = saturating_round(to.x);
    const int y = saturating_round(to.y);
    int wx = 0, wy = 0;
    Window child = 0;
    XTranslateCoordinates(display_, root, window_, x, y, &wx, &wy, &child);
    pending_warp_ = std::make_pair(wx, wy);
    XWarpPointer(display_, X_NONE, root, 0, 0, 0, 0, x, y);
    XFlush(display_);
}

}  // namespace toolkit
