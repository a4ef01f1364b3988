// The X11 window shell and clipboard under a private Xvfb: events from the
// server reach the runtime, frames reach the window, pointer lock hides with
// nesting and filters its own warps, and the clipboard talks to other
// programs and survives the window.

#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <cstdio>
#include <thread>

// Toolkit headers before Xlib's, whose macros (None, Status) clash with them.
// clang-format off
#include "elements/elements.h"
#include "runtime/runtime.h"
#include "shell/app_window.h"
#include "shell/x11_clipboard.h"
#include "shell/x11_display.h"
#include "shell/x11_window.h"
#include "toolkit_xvfb.h"
#include <X11/Xutil.h>
#include <X11/keysym.h>
// clang-format on

#undef None
#undef Status

namespace toolkit_test {
namespace {

using namespace toolkit;
using M = std::string;

class App final : public Program<M> {
  public:
    std::vector<M> updates;
    std::vector<Event> events;
    Task<M> update(M m) override {
        updates.push_back(std::move(m));
        return Task<M>::none();
    }
    Element<M> view() override {
        return Button<M>(Space<M>(Length::fixed(50), Length::fixed(30)))
            .padding(0)
            .on_press("pressed");
    }
    Subscription<M> subscription() override {
        return Subscription<M>::listen_with([this](const Event& e, Status) -> std::optional<M> {
            events.push_back(e);
            return std::nullopt;
        });
    }
};

std::string run(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[256];
        std::size_t n = 0;
        while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
        pclose(p);
    }
    return out;
}

class ToolkitX11 : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!Xvfb::instance().available()) GTEST_SKIP() << "no Xvfb";
    }
};

// Sends a synthetic event to the window from another connection.
class Sender {
  public:
    explicit Sender(unsigned long window) : display_(XOpenDisplay(nullptr)), window_(window) {}
    ~Sender() {
        if (display_) XCloseDisplay(display_);
    }
    void button(bool press, unsigned button, int x, int y) {
        XEvent e{};
        e.xbutton.type = press ? ButtonPress : ButtonRelease;
        e.xbutton.window = window_;
        e.xbutton.button = button;
        e.xbutton.x = x;
        e.xbutton.y = y;
        e.xbutton.same_screen = True;
        send(e, press ? ButtonPressMask : ButtonReleaseMask);
    }
    void key(bool press, KeySym sym, unsigned state = 0, Time time = CurrentTime) {
        XEvent e{};
        e.xkey.time = time;
        e.xkey.type = press ? KeyPress : KeyRelease;
        e.xkey.window = window_;
        e.xkey.display = display_;
        e.xkey.keycode = XKeysymToKeycode(display_, sym);
        e.xkey.state = state;
        e.xkey.same_screen = True;
        send(e, press ? KeyPressMask : KeyReleaseMask);
    }

  private:
    void send(XEvent& e, long mask) {
        XSendEvent(display_, window_, False, mask, &e);
        XSync(display_, False);
    }
    Display* display_;
    unsigned long window_;
};

void settle(X11Window& w) {
    for (int i = 0; i < 10; ++i) {
        XSync(w.display(), False);
        w.tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

TEST_F(ToolkitX11, WindowTurnsServerEventsIntoToolkitEvents) {
    App app;
    Runtime<M> rt(app, {200, 100}, 1.0f);
    auto window = X11Window::open({0, {200, 100}, 1.0f, "test"}, rt);
    ASSERT_TRUE(window);
    EXPECT_GE(window->fd(), 0);
    settle(*window);
    Sender send(window->window_id());
    send.button(true, 1, 20, 10);
    send.button(false, 1, 20, 10);
    send.button(true, 4, 20, 10);  // wheel up
    send.key(true, XK_a, ShiftMask);
    send.key(true, XK_a, ShiftMask);  // held: the server repeats without a release
    send.key(false, XK_a, ShiftMask);
    send.key(true, XK_Return);
    // A server without detectable auto-repeat: release and press at the same time.
    send.key(false, XK_Return, 0, 5000);
    send.key(true, XK_Return, 0, 5000);
    send.key(false, XK_Return, 0, 5100);
    settle(*window);
    EXPECT_EQ(app.updates, (std::vector<M>{"pressed"}));

    std::vector<keyboard::KeyPressed> keys;
    bool wheel = false;
    bool shift_seen = false;
    for (const Event& e : app.events) {
        if (const auto* k = std::get_if<keyboard::KeyPressed>(&e)) keys.push_back(*k);
        if (const auto* w = std::get_if<mouse::WheelScrolled>(&e)) wheel = w->delta.y == 1.0f;
        if (const auto* m = std::get_if<keyboard::ModifiersChanged>(&e))
            shift_seen = shift_seen || m->modifiers.shift();
    }
    EXPECT_TRUE(wheel);
    EXPECT_TRUE(shift_seen) << "modifiers come from the events' state";
    ASSERT_EQ(keys.size(), 4u);
    EXPECT_EQ(keys[0].physical, keyboard::Code::KeyA);
    EXPECT_EQ(keys[0].text, "A");
    EXPECT_FALSE(keys[0].repeat);
    EXPECT_TRUE(keys[1].repeat);
    EXPECT_EQ(keys[2].key.named, keyboard::Named::Enter);
    EXPECT_FALSE(keys[2].repeat);
    EXPECT_TRUE(keys[3].repeat);
    int enter_releases = 0;
    for (const Event& e : app.events) {
        if (const auto* r = std::get_if<keyboard::KeyReleased>(&e)) {
            enter_releases += r->key.named == keyboard::Named::Enter;
        }
    }
    EXPECT_EQ(enter_releases, 1) << "the repeat's paired release is dropped";
}

// Whether `fd` becomes readable within a generous deadline.
bool readable_soon(int fd) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 5000) == 1;
}

// The window's pixel as another connection reads it back (0xRRGGBB), or -1.
long pixel_seen_by(Display* other, unsigned long window, int x, int y) {
    XImage* image = XGetImage(other, window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return -1;
    const long pixel = static_cast<long>(XGetPixel(image, 0, 0) & 0xFFFFFF);
    XDestroyImage(image);
    return pixel;
}

// Another client waits (with a deadline) until the window shows `rgb` at (x, y): the
// window's frames must reach the server without anyone syncing its connection.
bool shows_soon(Display* other, unsigned long window, int x, int y, long rgb) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        if (pixel_seen_by(other, window, x, y) == rgb) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// A host that watches the connection calls on_fd_ready() when the socket is readable, and
// the ticks then leave the socket alone. Nothing may be lost that way: events Xlib read in
// with a reply (the socket is quiet again), events a host never reported, an expose (the
// window must be drawn whole again), and a frame that changed (it reaches the server
// without a sync from us).
TEST_F(ToolkitX11, AWatchedConnectionLosesNoEventExposeOrFrame) {
    // Frames through shared memory, and through the socket as on a server without it.
    for (const bool shared : {true, false}) {
        SCOPED_TRACE(shared ? "shared memory" : "socket");
        App app;
        Runtime<M> rt(app, {200, 100}, 1.0f);
        rt.set_background(Color::rgb8(10, 120, 200));
        WindowOptions options{0, {200, 100}, 1.0f, "watched"};
        options.shared_memory = shared;
        auto window = X11Window::open(options, rt);
        ASSERT_TRUE(window);
        settle(*window);
        window->set_fd_watched(true);
        Display* other = XOpenDisplay(nullptr);
        ASSERT_NE(other, nullptr);
        const unsigned long id = window->window_id();
        EXPECT_TRUE(shows_soon(other, id, 150, 80, 0x0A78C8));

        // Events that came in with a reply wait in Xlib's queue; the next tick delivers them.
        Sender send(id);
        send.button(true, 1, 20, 10);
        send.button(false, 1, 20, 10);
        ASSERT_TRUE(readable_soon(window->fd()));
        ASSERT_TRUE(window->location());  // a round trip: reads the events with its reply
        window->tick();
        EXPECT_EQ(app.updates, (std::vector<M>{"pressed"}));

        // A host that never reports the readable socket delays events by a few ticks at most.
        send.button(true, 1, 20, 10);
        send.button(false, 1, 20, 10);
        ASSERT_TRUE(readable_soon(window->fd()));
        for (int i = 0; i < 8 && app.updates.size() < 2; ++i) window->tick();
        EXPECT_EQ(app.updates, (std::vector<M>{"pressed", "pressed"}));

        // Another client clears the window: the expose brings the whole frame back.
        XClearArea(other, id, 0, 0, 0, 0, True);
        XSync(other, False);
        EXPECT_EQ(pixel_seen_by(other, id, 150, 80), 0);
        ASSERT_TRUE(readable_soon(window->fd()));
        window->on_fd_ready();
        window->tick();
        EXPECT_TRUE(shows_soon(other, id, 150, 80, 0x0A78C8)) << "the window stayed cleared";

        // Changed frames travel at the end of their tick, one after another: enough whole
        // frames that shared memory starts over several times.
        for (int i = 0; i < 40; ++i) {
            const auto red = static_cast<std::uint8_t>(100 + i);
            rt.set_background(Color::rgb8(red, 20, 30));
            window->tick();
            const long rgb = (static_cast<long>(red) << 16) | 0x141E;
            ASSERT_TRUE(shows_soon(other, id, 120, 20, rgb)) << "frame " << i << " held back";
        }
        XCloseDisplay(other);
    }
}

// Errors on our own connections are swallowed, not forgotten: a request's refusal can be
// asked for after a sync.
TEST_F(ToolkitX11, RefusedRequestsOfOurConnectionsAreKnown) {
    Display* display = x11::open_display();
    ASSERT_NE(display, nullptr);
    const unsigned long before = NextRequest(display);
    EXPECT_FALSE(x11::refused_since(display, before));
    XWindowAttributes attributes{};
    const unsigned long refused = NextRequest(display);
    XGetWindowAttributes(display, 0x7FFFFFF, &attributes);  // no such window
    XSync(display, False);
    EXPECT_TRUE(x11::refused_since(display, before));
    EXPECT_TRUE(x11::refused_since(display, refused));
    const unsigned long after = NextRequest(display);
    XSync(display, False);
    EXPECT_FALSE(x11::refused_since(display, after));
    x11::close_display(display);
}

TEST_F(ToolkitX11, OpensInsideAParentAndRefusesAMissingOne) {
    App app;
    Runtime<M> rt(app, {100, 50}, 1.0f);
    Display* host = XOpenDisplay(nullptr);
    ASSERT_NE(host, nullptr);
    const Window parent =
        XCreateSimpleWindow(host, DefaultRootWindow(host), 0, 0, 400, 300, 0, 0, 0);
    XSync(host, False);
    auto child = X11Window::open({parent, {100, 50}, 1.0f}, rt);
    ASSERT_TRUE(child);
    Window root = 0, found_parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    XQueryTree(child->display(), child->window_id(), &root, &found_parent, &children, &count);
    if (children) XFree(children);
    EXPECT_EQ(found_parent, parent);
    child.reset();

    std::string error;
    XDestroyWindow(host, parent);
    XSync(host, False);
    EXPECT_FALSE(X11Window::open({parent, {100, 50}, 1.0f}, rt, &error));
    EXPECT_NE(error.find("does not exist"), std::string::npos);
    XCloseDisplay(host);
}

TEST_F(ToolkitX11, FramesArePresentedAtTheScale) {
    App app;
    Runtime<M> rt(app, {100, 50}, 1.0f);
    const Color background = Color::rgb8(10, 120, 200);
    rt.set_background(background);
    auto window = X11Window::open({0, {100, 50}, 1.75f}, rt);
    ASSERT_TRUE(window);
    settle(*window);
    EXPECT_EQ(rt.renderer().width_px(), 175);
    XWindowAttributes attributes;
    XGetWindowAttributes(window->display(), window->window_id(), &attributes);
    EXPECT_EQ(attributes.width, 175);
    EXPECT_EQ(attributes.height, 88);
    rt.set_background(background);
    window->tick();
    XSync(window->display(), False);
    XImage* image =
        XGetImage(window->display(), window->window_id(), 150, 80, 1, 1, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    const unsigned long pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    EXPECT_EQ(pixel & 0xFFFFFF, 0x0A78C8u);

    // A second frame that changes: the window shows the new pixels.
    rt.set_background(Color::rgb8(200, 20, 30));
    window->tick();
    XSync(window->display(), False);
    image = XGetImage(window->display(), window->window_id(), 120, 20, 1, 1, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(XGetPixel(image, 0, 0) & 0xFFFFFF, 0xC8141Eu);
    XDestroyImage(image);
}

// A size asked for in physical pixels is kept exactly (the logical size follows at the
// scale), and a size the parent gives the window is followed; each reaches the program as
// one Resized with the logical size, the renderer gets the new surface and the server window
// the new size.
TEST_F(ToolkitX11, FollowsSizesAskedForAndSizesTheParentGives) {
    App app;
    Runtime<M> rt(app, {100, 50}, 1.5f);
    auto window = X11Window::open({0, {100, 50}, 1.5f}, rt);
    ASSERT_TRUE(window);
    settle(*window);
    const auto resized = [&] {
        std::vector<Size> sizes;
        for (const Event& e : app.events)
            if (const auto* r = std::get_if<window::Resized>(&e)) sizes.push_back(r->size);
        app.events.clear();
        return sizes;
    };
    const auto server_size = [&] {
        XWindowAttributes attributes{};
        XGetWindowAttributes(window->display(), window->window_id(), &attributes);
        return std::make_pair(attributes.width, attributes.height);
    };
    resized();

    window->set_physical_size(301, 202);
    settle(*window);
    EXPECT_EQ(resized(), (std::vector<Size>{{301.0f / 1.5f, 202.0f / 1.5f}}))
        << "once: the server's confirmation is no second resize";
    EXPECT_EQ(server_size(), std::make_pair(301, 202));
    EXPECT_EQ(window->width_px(), 301);
    EXPECT_GE(rt.renderer().width_px(), 301);
    EXPECT_LE(rt.renderer().width_px(), 302);

    Display* parent = XOpenDisplay(nullptr);
    ASSERT_NE(parent, nullptr);
    XResizeWindow(parent, window->window_id(), 240, 120);
    XSync(parent, False);
    XCloseDisplay(parent);
    settle(*window);
    EXPECT_EQ(resized(), (std::vector<Size>{{160.0f, 80.0f}}));
    EXPECT_EQ(rt.renderer().width_px(), 240);
    EXPECT_EQ(rt.renderer().height_px(), 120);
    EXPECT_EQ(window->logical_size(), (Size{160.0f, 80.0f}));
}

TEST_F(ToolkitX11, PointerLockHidesWithNestingAndFiltersItsWarps) {
    App app;
    Runtime<M> rt(app, {200, 100}, 1.0f);
    auto window = X11Window::open({0, {200, 100}, 1.0f}, rt);
    ASSERT_TRUE(window);
    settle(*window);
    EXPECT_EQ(&cursor_services(), window.get()) << "the open window serves the editor thread";

    CursorServices& cursor = cursor_services();
    cursor.hide();
    cursor.hide();
    cursor.show();
    EXPECT_EQ(cursor.hidden_count(), 1);
    cursor.show();
    cursor.show();
    EXPECT_EQ(cursor.hidden_count(), 0) << "shows never outnumber hides";

    // The window sits at the root's origin: bring the pointer in, then warp within it.
    cursor.warp({5, 5});
    settle(*window);
    app.events.clear();
    cursor.warp({30, 20});
    settle(*window);
    const auto at = cursor.location();
    ASSERT_TRUE(at.has_value());
    EXPECT_EQ(at->x, 30);
    EXPECT_EQ(at->y, 20);
    for (const Event& e : app.events) {
        if (const auto* m = std::get_if<mouse::CursorMoved>(&e)) {
            EXPECT_FALSE(m->position.x == 30 && m->position.y == 20)
                << "the warp's own motion reached the widgets";
        }
    }
    window.reset();
    EXPECT_NE(&cursor_services(), static_cast<CursorServices*>(nullptr));
    EXPECT_FALSE(cursor_services().location().has_value())
        << "no window, no position: drags run free";
}

TEST_F(ToolkitX11, ClipboardRoundTripsWithOtherProgramsAndOutlivesTheWindow) {
    SystemClipboard& clipboard = SystemClipboard::instance();
    const std::string sound = "ravelino-preset v1\nslider1 = 0.5\nname = Orgel — ×2 …\n";
    {
        App app;
        Runtime<M> rt(app, {100, 50}, 1.0f);
        auto window = X11Window::open({0, {100, 50}, 1.0f}, rt);
        ASSERT_TRUE(window);
        ASSERT_FALSE(clipboard.write_text(sound).has_value());
    }
    // The window is gone; another program still reads the text byte for byte.
    EXPECT_EQ(run("timeout 5 xclip -selection clipboard -o 2>/dev/null"), sound);
    const ClipboardRead own = clipboard.read_text();
    ASSERT_TRUE(own.ok());
    EXPECT_EQ(own.text, sound);

    // Text another program owns.
    run("printf 'pasted from elsewhere' | timeout 5 xclip -selection clipboard -i -quiet "
        ">/dev/null 2>&1 &");
    ClipboardRead other;
    for (int i = 0; i < 50; ++i) {
        other = clipboard.read_text();
        if (other.ok() && other.text == "pasted from elsewhere") break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(other.ok()) << other.error->description();
    EXPECT_EQ(other.text, "pasted from elsewhere");
}

TEST_F(ToolkitX11, ReadingFromAnOwnerThatNeverAnswersTimesOut) {
    Display* silent = XOpenDisplay(nullptr);
    ASSERT_NE(silent, nullptr);
    const Window w = XCreateSimpleWindow(silent, DefaultRootWindow(silent), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(silent, XInternAtom(silent, "CLIPBOARD", False), w, CurrentTime);
    XSync(silent, False);
    const auto start = std::chrono::steady_clock::now();
    const ClipboardRead r = SystemClipboard::instance().read_text(std::chrono::milliseconds(300));
    const auto took = std::chrono::steady_clock::now() - start;
    XCloseDisplay(silent);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error->kind, ClipboardFailure::ClipboardOccupied);
    EXPECT_LT(took, std::chrono::seconds(3));
    // Now nobody owns it (the owner's connection closed).
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const ClipboardRead empty =
        SystemClipboard::instance().read_text(std::chrono::milliseconds(500));
    ASSERT_FALSE(empty.ok());
    EXPECT_EQ(empty.error->kind, ClipboardFailure::ContentNotAvailable);
}

TEST_F(ToolkitX11, AppWindowTicksThroughTheFrameGateAndReopens) {
    struct TickApp final : Program<M> {
        int ticks = 0;
        Task<M> update(M) override {
            ++ticks;
            return Task<M>::none();
        }
        Element<M> view() override { return Text<M>("Ravelino"); }
        Subscription<M> subscription() override {
            return Subscription<M>::frames([] { return M("tick"); });
        }
    };
    for (int round = 0; round < 10; ++round) {
        TickApp app;
        bool raised = false;
        auto window = AppWindow<M>::open(app, {0, {300, 100}, 1.0f},
                                         [&] { return std::exchange(raised, false); });
        ASSERT_TRUE(window);
        window->tick();
        window->tick();
        EXPECT_EQ(app.ticks, 0);
        raised = true;
        window->tick();
        window->tick();
        EXPECT_EQ(app.ticks, 1) << "one tick per raised flag";
        window->set_scale(1.75f);
        window->tick();
        EXPECT_EQ(window->runtime().renderer().width_px(), 525);
    }
}

namespace {
int host_error_handler(Display*, XErrorEvent*) {
    return 0;
}
}  // namespace

TEST_F(ToolkitX11, ReleasingHandsErrorHandlingBackToTheHost) {
    // Setting a handler answers the one in place: a way to look at it.
    auto peek = [] {
        const XErrorHandler current = XSetErrorHandler(host_error_handler);
        XSetErrorHandler(current);
        return current;
    };
    x11::close_display(x11::open_display());
    const XErrorHandler ours = peek();
    ASSERT_NE(ours, host_error_handler);

    x11::release_error_handler();
    EXPECT_NE(peek(), ours) << "the handler found before ours is back";

    // A handler the host put in after ours is the host's: releasing leaves it.
    x11::close_display(x11::open_display());
    EXPECT_EQ(peek(), ours) << "opening again puts ours back";
    XSetErrorHandler(host_error_handler);
    x11::release_error_handler();
    EXPECT_EQ(peek(), host_error_handler);
    XSetErrorHandler(ours);
}

TEST(ToolkitX11Scale, DesktopScaleComesFromXftDpi) {
    struct Case {
        const char* resources;
        float scale;
    };
    const Case cases[] = {
        {"Xft.dpi:\t96\n", 1.0f},    {"Xcursor.size:\t24\nXft.dpi:\t168\n", 1.75f},
        {"Xft.dpi: 144", 1.5f},      {"", 1.0f},
        {"Xft.dpi:\tlarge\n", 1.0f}, {"Xft.dpi:\t-5\n", 1.0f},
        {"MyXft.dpi:\t192\n", 1.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(x11::scale_from_resources(c.resources), c.scale) << c.resources;
}

TEST(ToolkitClipboard, FailureKindsHaveTheirOwnTexts) {
    struct Case {
        ClipboardFailure kind;
        const char* text;
    };
    const Case cases[] = {
        {ClipboardFailure::ContentNotAvailable,
         "The clipboard contents were not available in the requested format or the clipboard is "
         "empty."},
        {ClipboardFailure::ClipboardNotSupported,
         "The selected clipboard is not supported with the current system configuration."},
        {ClipboardFailure::ClipboardOccupied,
         "The native clipboard is not accessible due to being held by another party."},
        {ClipboardFailure::ConversionFailure,
         "The image or the text that was about the be transferred to/from the clipboard could not "
         "be converted to the "
         "appropriate format."},
        {ClipboardFailure::Unknown,
         "Unknown error while interacting with the clipboard: broken pipe"},
    };
    for (const Case& c : cases)
        EXPECT_EQ((ClipboardError{c.kind, "broken pipe"}.description()), c.text);
}

}  // namespace
}  // namespace toolkit_test
