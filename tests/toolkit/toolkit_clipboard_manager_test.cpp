// The hand-over of our clipboard text to the desktop's clipboard manager when
// the clipboard connection goes, against a small manager that behaves like
// the desktop's: it asks for the targets with one MULTIPLE conversion, then
// takes the selection over and serves the saved text itself.
#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

// Toolkit headers before Xlib's, whose macros (None, Status) clash with them.
// clang-format off
#include "shell/x11_clipboard.h"
#include "toolkit_xvfb.h"
#include <X11/Xatom.h>
#include <X11/Xlib.h>
// clang-format on

#undef None
#undef Status

namespace toolkit {
namespace {

class TestClipboardManager {
  public:
    TestClipboardManager() {
        display_ = XOpenDisplay(nullptr);
        if (!display_) return;
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
        XSetSelectionOwner(display_, atom("CLIPBOARD_MANAGER"), window_, CurrentTime);
        XSync(display_, False);
        thread_ = std::thread([this] { run(); });
    }
    ~TestClipboardManager() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (display_) XCloseDisplay(display_);
    }
    [[nodiscard]] bool running() const { return display_ != nullptr; }

  private:
    Atom atom(const char* name) { return XInternAtom(display_, name, False); }

    void run() {
        while (!stop_) {
            while (XPending(display_) > 0) {
                XEvent e;
                XNextEvent(display_, &e);
                if (e.type == SelectionRequest) request(e.xselectionrequest);
                if (e.type == SelectionNotify) fetched(e.xselection);
            }
            pollfd fd{ConnectionNumber(display_), POLLIN, 0};
            poll(&fd, 1, 20);
        }
    }

    void request(const XSelectionRequestEvent& r) {
        if (r.selection == atom("CLIPBOARD_MANAGER") && r.target == atom("SAVE_TARGETS")) {
            saving_ = r;
            const Atom pairs[] = {atom("UTF8_STRING"), atom("SAVED_UTF8"), atom("IMAGE_PNG"),
                                  atom("SAVED_PNG")};
            XChangeProperty(display_, window_, atom("SAVE_PAIRS"), atom("ATOM_PAIR"), 32,
                            PropModeReplace, reinterpret_cast<const unsigned char*>(pairs), 4);
            XConvertSelection(display_, atom("CLIPBOARD"), atom("MULTIPLE"), atom("SAVE_PAIRS"),
                              window_, r.time);
            XFlush(display_);
            return;
        }
        XSelectionEvent reply{};
        reply.type = SelectionNotify;
        reply.requestor = r.requestor;
        reply.selection = r.selection;
        reply.target = r.target;
        reply.time = r.time;
        reply.property = 0;
        if (r.selection == atom("CLIPBOARD") && r.target == atom("UTF8_STRING")) {
            XChangeProperty(display_, r.requestor, r.property, r.target, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(saved_.data()),
                            static_cast<int>(saved_.size()));
            reply.property = r.property;
        }
        XSendEvent(display_, r.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
        XFlush(display_);
    }

    void fetched(const XSelectionEvent& e) {
        if (e.selection != atom("CLIPBOARD") || e.property == 0) return;
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* pairs = nullptr;
        XGetWindowProperty(display_, window_, e.property, 0, 64, True, AnyPropertyType, &type,
                           &format, &count, &after, &pairs);
        // The unsupported PNG target must come back as None.
        if (count == 4 && reinterpret_cast<Atom*>(pairs)[3] == 0) {
            unsigned char* text = nullptr;
            XGetWindowProperty(display_, window_, atom("SAVED_UTF8"), 0, 1 << 20, True,
                               AnyPropertyType, &type, &format, &count, &after, &text);
            saved_.assign(reinterpret_cast<const char*>(text), count);
            if (text) XFree(text);
        }
        if (pairs) XFree(pairs);
        XSetSelectionOwner(display_, atom("CLIPBOARD"), window_, CurrentTime);
        XSelectionEvent done{};
        done.type = SelectionNotify;
        done.requestor = saving_.requestor;
        done.selection = saving_.selection;
        done.target = saving_.target;
        done.time = saving_.time;
        done.property = saving_.property;
        XSendEvent(display_, saving_.requestor, False, 0, reinterpret_cast<XEvent*>(&done));
        XFlush(display_);
    }

    Display* display_ = nullptr;
    Window window_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    XSelectionRequestEvent saving_{};
    std::string saved_;
};

class ClipboardManagerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!toolkit_test::Xvfb::instance().available()) GTEST_SKIP() << "no Xvfb";
    }
};

TEST_F(ClipboardManagerTest, TextWeOwnOutlivesOurConnectionThroughTheManager) {
    const std::string sound = "ravelino-preset v1\nname = Orgel — ×2\n";
    {
        TestClipboardManager manager;
        ASSERT_TRUE(manager.running());
        SystemClipboard& clipboard = SystemClipboard::instance();
        ASSERT_FALSE(clipboard.write_text(sound).has_value());
        clipboard.close();  // as when the host unloads the plug-in
        // A fresh connection no longer owns the text; the manager serves it.
        const ClipboardRead r = clipboard.read_text();
        ASSERT_TRUE(r.ok()) << r.error->description();
        EXPECT_EQ(r.text, sound);
        clipboard.close();
    }
}

TEST_F(ClipboardManagerTest, WithoutAManagerClosingDoesNotHang) {
    SystemClipboard& clipboard = SystemClipboard::instance();
    ASSERT_FALSE(clipboard.write_text("gone with us").has_value());
    const auto start = std::chrono::steady_clock::now();
    clipboard.close();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    const ClipboardRead r = clipboard.read_text(std::chrono::milliseconds(500));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error->kind, ClipboardFailure::ContentNotAvailable);
    clipboard.close();
}

TEST_F(ClipboardManagerTest, ALostServerNeitherEndsTheProcessNorStopsTheNextCopy) {
    // The host's X server goes away under our connection (a test's private
    // server, a restarted session): Xlib's default answer is to end the process.
    const std::string shared = toolkit_test::Xvfb::instance().display();
    SystemClipboard& clipboard = SystemClipboard::instance();
    {
        auto doomed = toolkit_test::Xvfb::another();
        ASSERT_TRUE(doomed->available());
        ASSERT_FALSE(clipboard.write_text("on a server that dies").has_value());
        doomed->stop();
        setenv("DISPLAY", shared.c_str(), 1);
        // A read that starts before the loss is noticed ends with an error, not a hang.
        (void)clipboard.read_text(std::chrono::milliseconds(500));
    }
    // The next copy connects to the server there is now and owns its clipboard.
    ASSERT_FALSE(clipboard.write_text("copied again").has_value());
    Display* other = XOpenDisplay(shared.c_str());
    ASSERT_NE(other, nullptr);
    EXPECT_NE(XGetSelectionOwner(other, XInternAtom(other, "CLIPBOARD", False)), Window{0});
    XCloseDisplay(other);
    const ClipboardRead r = clipboard.read_text();
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.text, "copied again");
    clipboard.close();
}

}  // namespace
}  // namespace toolkit
