#pragma once
// Our X connections. Xlib's default error handlers end the process; a
// plug-in must not take its host down because a window vanished, so errors
// on our own connections are ignored (others go to the previous handlers)
// and a lost connection marks the display dead instead of exiting.

#include <string_view>

using Display = struct _XDisplay;

namespace toolkit::x11 {

// Opens a connection to the default display; null when there is none.
[[nodiscard]] Display* open_display();
void close_display(Display* display);
// Hands the process's X error handling back to the handler found when our first
// connection opened, unless another was installed since. Called when the library
// is unloaded, so a host that goes on never calls into unloaded code; the next
// open_display installs ours again.
void release_error_handler();
// False once the connection was lost.
[[nodiscard]] bool is_alive(Display* display);
// Whether the server refused a request of ours numbered `serial` or later (the errors
// are ignored, not lost: call after a sync to learn whether a request was taken).
[[nodiscard]] bool refused_since(Display* display, unsigned long serial);

// The desktop's scale factor from its X resources ("Xft.dpi" over 96);
// 1 when the resources do not say.
[[nodiscard]] float system_scale(Display* display);
[[nodiscard]] float scale_from_resources(std::string_view resources);

}  // namespace toolkit::x11
