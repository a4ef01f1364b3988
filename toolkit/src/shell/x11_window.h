#pragma once
// The window shell on X11: a child window inside the host's window (or a
// top-level window when no parent is given), fed to a WindowHandler. The
// host drives it: `tick()` from its 15 ms timer, `on_fd_ready()` when the X
// connection's descriptor (`fd()`) is readable. A host that watches the
// descriptor (`set_fd_watched`) spares each tick the socket reads: the tick
// then handles the events already read and reads the socket itself only now
// and then, or after a call of ours read replies from it. Mouse, wheel, keys (physical
// codes, detectable auto-repeat), modifiers (also read from pointer events),
// focus and size reach the handler as toolkit events; frames are presented
// from the handler's renderer; the cursor follows the handler's shape. A size
// change, asked for here or made by the parent to the window, gives the
// handler the new logical size (new surface, layout and frame).

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "runtime/window_handler.h"
#include "shell/cursor_services.h"
#include "shell/frame_damage.h"
#include "shell/x11_shm.h"

using Display = struct _XDisplay;
union _XEvent;
struct _XImage;

namespace toolkit {

struct WindowOptions {
    unsigned long parent = 0;  // the host's X11 window id; 0 opens a top-level window
    Size logical{900.0f, 580.0f};
    float scale = 1.0f;
    std::string title = "";  // top-level windows only
    // Pixels go through shared memory when the server can take it; off, or on a server
    // that cannot, they travel through the socket.
    bool shared_memory = true;
};

class X11Window final : public CursorServices {
  public:
    // Null, with the reason in `error`, when no display can be reached.
    static std::unique_ptr<X11Window> open(const WindowOptions& options, WindowHandler& handler,
                                           std::string* error = nullptr);
    ~X11Window() override;
    X11Window(const X11Window&) = delete;
    X11Window& operator=(const X11Window&) = delete;

    [[nodiscard]] int fd() const;
    [[nodiscard]] unsigned long window_id() const { return window_; }
    [[nodiscard]] Display* display() const { return display_; }

    // Reads and converts pending X events (call when fd() is readable).
    void on_fd_ready();
    // One frame: pending events, the handler's frame, presenting, the cursor shape.
    void tick();
    // Whether the host calls on_fd_ready() when fd() is readable (false: every tick reads).
    void set_fd_watched(bool watched) { fd_watched_ = watched; }

    void set_logical_size(Size logical);
    // The host's size in physical pixels, kept exactly; the logical size follows from it.
    void set_physical_size(int width, int height);
    void set_scale(float scale);
    [[nodiscard]] Size logical_size() const { return logical_; }
    [[nodiscard]] int width_px() const { return width_px_; }
    [[nodiscard]] int height_px() const { return height_px_; }
    [[nodiscard]] float scale() const { return scale_; }

    // Pointer lock services (XQueryPointer, XFixes hide/show, XWarpPointer).
    std::optional<GlobalPoint> location() override;
    void hide() override;
    void show() override;
    void warp(GlobalPoint to) override;
    int hidden_count() const override { return hidden_; }

  private:
    X11Window(Display* display, WindowHandler& handler, const WindowOptions& options);
    // Converts queued events; `read`: reads the socket for more first.
    void pump(bool read);
    void handle(const ::_XEvent& event);
    void push_modifiers(unsigned state);
    void present(const Renderer& renderer);
    void release_image();
    // Sends the boxes through shared memory; false when that cannot be done.
    bool put_shared(const unsigned char* pixels, int stride, int width, int height,
                    const std::vector<PixelRect>& boxes);
    void apply_cursor(mouse::Interaction interaction);
    void resize_window();

    Display* display_;
    WindowHandler& handler_;
    unsigned long window_ = 0;
    void* gc_ = nullptr;
    float scale_;
    Size logical_;      // never more than 16384 device pixels a side at the scale
    int width_px_ = 1;  // the window's size on the server, as last asked or reported
    int height_px_ = 1;
    int hidden_ = 0;
    std::optional<mouse::Interaction> cursor_shape_;
    unsigned long cursor_ = 0;
    unsigned long blank_cursor_ = 0;
    std::optional<std::pair<int, int>> pending_warp_;  // window position a warp will report
    keyboard::Modifiers modifiers_;
    std::set<unsigned> keys_down_;
    bool exposed_ = false;
    FrameDamage damage_;  // what the window already shows
    bool fd_watched_ = false;
    int ticks_since_read_ = 0;
    unsigned long seen_processed_ = 0;   // the last request known processed after our last read
    unsigned long flushed_request_ = 0;  // the next request number at our last flush
    _XImage* image_ = nullptr;           // the header presenting the renderer's surface
    bool shared_memory_ = true;          // still worth trying
    std::unique_ptr<x11::ShmUpload> shm_;
};

}  // namespace toolkit
