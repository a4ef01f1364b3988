/*
 * Turns window-relative logical coordinates and keysym names into XTest requests on a display
 * connection of its own. The calls that send an event return early when the constructor left no
 * display, and otherwise end in sync_and_settle(), so the server has handled the request before
 * the host's loop runs. Clicks, drags and taps are sequences of those single steps.
 */
#include "host/x_input.h"

#include <gtest/gtest.h>

// After gtest: Xlib's macros (None, Status, Bool) would clash with its names.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <cmath>

namespace host_tests {

// A scale that is NaN, infinite, zero or negative falls back to 1.0, so the coordinate arithmetic
// stays finite.
XInput::XInput(ravelino::host::RunLoop& loop, unsigned long window, double scale)
    : loop_(loop), window_(window), scale_(std::isfinite(scale) && scale > 0.0 ? scale : 1.0) {
    display_ = XOpenDisplay(nullptr);
    if (display_ == nullptr) {
        error_ = "no X display for the input helper";
        return;
    }
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display_, &event_base, &error_base, &major, &minor)) {
        error_ = "the X server has no XTest extension";
        // ok() looks at this pointer alone, and the destructor closes whatever it still holds, so
        // it has to be null after the early close.
        XCloseDisplay(display_);
        display_ = nullptr;
    }
}

XInput::~XInput() {
    if (display_ != nullptr) XCloseDisplay(display_);
}

void XInput::sync_and_settle() {
    XSync(display_, False);
    settle();
}

void XInput::settle(std::chrono::milliseconds duration) {
    loop_.run_for(duration);
}

void XInput::move_to(double x, double y) {
    if (!ok()) return;
    int root_x = 0, root_y = 0;
    Window child = 0;
    // Absolute XTest motion takes root coordinates, so the window's current position is asked for
    // on each move. At scale 1.5, x = 120 becomes 180 before the window's offset is added.
    XTranslateCoordinates(display_, window_, DefaultRootWindow(display_),
                          static_cast<int>(std::lround(x * scale_)),
                          static_cast<int>(std::lround(y * scale_)), &root_x, &root_y, &child);
    XTestFakeMotionEvent(display_, DefaultScreen(display_), root_x, root_y, CurrentTime);
    fraction_x_ = fraction_y_ = 0.0;
    sync_and_settle();
}

void XInput::move_by(double dx, double dy) {
    if (!ok()) return;
    // Whole pixels now, the rest carried into the next move, so steps add up exactly.
    const double px = dx * scale_ + fraction_x_;
    const double py = dy * scale_ + fraction_y_;
    // Truncation goes toward zero, so the remainder keeps its sign in both directions. A drag of
    // 10 in 8 steps at scale 1 asks for 1.25 each time and sends 1, 1, 1, 2, 1, 1, 1, 2.
    const double whole_x = std::trunc(px);
    const double whole_y = std::trunc(py);
    fraction_x_ = px - whole_x;
    fraction_y_ = py - whole_y;
    if (whole_x == 0.0 && whole_y == 0.0) return;
    XTestFakeRelativeMotionEvent(display_, static_cast<int>(whole_x), static_cast<int>(whole_y),
                                 CurrentTime);
    sync_and_settle();
}

void XInput::press(unsigned button) {
    if (!ok()) return;
    XTestFakeButtonEvent(display_, button, True, CurrentTime);
    sync_and_settle();
}

void XInput::release(unsigned button) {
    if (!ok()) return;
    XTestFakeButtonEvent(display_, button, False, CurrentTime);
    sync_and_settle();
}

void XInput::click(double x, double y, unsigned button) {
    move_to(x, y);
    press(button);
    release(button);
}

void XInput::drag(double x, double y, double dx, double dy, int steps, unsigned button) {
    if (steps < 1) steps = 1;
    move_to(x, y);
    press(button);
    for (int i = 0; i < steps; ++i) move_by(dx / steps, dy / steps);
    release(button);
}

void XInput::key(const std::string& keysym, bool down) {
    if (!ok()) return;
    const KeySym sym = XStringToKeysym(keysym.c_str());
    // Keycode 0 is never a real key, so it stands for both an unknown name and a keysym missing
    // from the keyboard map. The keycode carries no shift level: "A" and "a" press the same key
    // unless Shift is held.
    const KeyCode code = sym != NoSymbol ? XKeysymToKeycode(display_, sym) : 0;
    if (code == 0) {
        ADD_FAILURE() << "no key on this server for the keysym \"" << keysym << '"';
        return;
    }
    XTestFakeKeyEvent(display_, code, down ? True : False, CurrentTime);
    sync_and_settle();
}

void XInput::key_down(const std::string& keysym) {
    key(keysym, true);
}

void XInput::key_up(const std::string& keysym) {
    key(keysym, false);
}

void XInput::tap(const std::string& keysym) {
    key(keysym, true);
    key(keysym, false);
}

}  // namespace host_tests
