// Real pointer and key input for an open editor under test: XTest events sent from a
// connection of this helper's own, exactly as a person's mouse and keyboard reach the
// server, at coordinates relative to a window in logical pixels. After each event the
// host's run loop is pumped long enough for the editor to read the event from its X
// connection and handle it on its next frame, so what the host reads afterwards (parameter
// values, gestures, notes) already includes it.
//
//     XInput input(loop, editor_window_id, 1.0);
//     ASSERT_TRUE(input.ok()) << input.error();
//     input.click(120.0, 22.0);                 // a tab in the header
//     input.drag(300.0, 200.0, 0.0, 40.0);      // press, move down 40 in steps, release
//     input.key_down("Shift_L"); ... input.key_up("Shift_L");
//
// Keys go to the window that has the keyboard focus; the editor takes it when it is
// clicked, so click into it before typing.
#pragma once

#include <chrono>
#include <string>

#include "host/x11_host_window.h"

using Display = struct _XDisplay;

namespace host_tests {

class XInput {
  public:
    // The pause after each event: a little more than two of the editor's 15 ms frames.
    static constexpr std::chrono::milliseconds SETTLE{40};

    // Connects to $DISPLAY. `window` is the window the coordinates are relative to (the
    // host window the editor fills, or the editor's own), `scale` its physical pixels per
    // logical pixel.
    XInput(ravelino::host::RunLoop& loop, unsigned long window, double scale = 1.0);
    ~XInput();
    XInput(const XInput&) = delete;
    XInput& operator=(const XInput&) = delete;

    // False when the display cannot be opened or lacks the XTest extension.
    [[nodiscard]] bool ok() const { return display_ != nullptr; }
    [[nodiscard]] const std::string& error() const { return error_; }

    // Puts the pointer at (x, y) in the window.
    void move_to(double x, double y);
    // Moves the pointer by (dx, dy) from wherever it is now. Drags use this: an editor that
    // holds the pointer in place during a drag puts it back after each movement.
    void move_by(double dx, double dy);
    // Button 1 is the left button, 3 the right; 4 and 5 turn the wheel up and down.
    void press(unsigned button = 1);
    void release(unsigned button = 1);
    void click(double x, double y, unsigned button = 1);
    // Press at (x, y), move by (dx, dy) in `steps` equal movements, release.
    void drag(double x, double y, double dx, double dy, int steps = 8, unsigned button = 1);
    // Keys by their X keysym names ("a", "Shift_L", "Control_L", "Return", "F1").
    void key_down(const std::string& keysym);
    void key_up(const std::string& keysym);
    void tap(const std::string& keysym);

    // Pumps the host's run loop for this long (more than SETTLE when a test waits for
    // something slower, such as audio blocks).
    void settle(std::chrono::milliseconds duration = SETTLE);

  private:
    void key(const std::string& keysym, bool down);
    // Sends what is queued and waits until the server has handled it, then pumps.
    void sync_and_settle();

    ravelino::host::RunLoop& loop_;
    unsigned long window_;
    double scale_;
    Display* display_ = nullptr;
    std::string error_;
    double fraction_x_ = 0.0;  // sub-pixel remainders of relative moves
    double fraction_y_ = 0.0;
};

}  // namespace host_tests
