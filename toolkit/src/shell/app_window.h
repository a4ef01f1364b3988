#pragma once
// An application in a window: the runtime and the X11 window that feeds it,
// opened together and closed window first. The host glue keeps one while
// the editor is open and forwards its timer (`tick`) and the X connection's
// readiness (`on_fd_ready`).

#include <functional>
#include <memory>
#include <string>

#include "runtime/runtime.h"
#include "shell/x11_clipboard.h"
#include "shell/x11_window.h"

namespace toolkit {

template <typename Message>
class AppWindow {
  public:
    // Null, with the reason in `error`, when no window can be opened. The
    // frame gate tells whether this frame's notification goes to the
    // subscriptions (for instance, whether the audio side raised its flag).
    static std::unique_ptr<AppWindow> open(Program<Message>& program, const WindowOptions& options,
                                           std::function<bool()> frame_gate = {},
                                           std::string* error = nullptr) {
        std::unique_ptr<AppWindow> app(new AppWindow(program, options));
        app->runtime_.set_frame_gate(std::move(frame_gate));
        app->window_ = X11Window::open(options, app->runtime_, error);
        if (!app->window_) return nullptr;
        return app;
    }
    ~AppWindow() { window_.reset(); }
    AppWindow(const AppWindow&) = delete;
    AppWindow& operator=(const AppWindow&) = delete;

    [[nodiscard]] int fd() const { return window_->fd(); }
    void on_fd_ready() { window_->on_fd_ready(); }
    void tick() { window_->tick(); }
    void set_fd_watched(bool watched) { window_->set_fd_watched(watched); }
    void set_scale(float scale) { window_->set_scale(scale); }
    void set_logical_size(Size size) { window_->set_logical_size(size); }
    void set_physical_size(int width, int height) { window_->set_physical_size(width, height); }
    [[nodiscard]] Runtime<Message>& runtime() { return runtime_; }
    [[nodiscard]] X11Window& window() { return *window_; }

  private:
    AppWindow(Program<Message>& program, const WindowOptions& options)
        : runtime_(program, options.logical, options.scale,
                   std::make_shared<SystemClipboardAdapter>()) {}

    Runtime<Message> runtime_;
    std::unique_ptr<X11Window> window_;
};

}  // namespace toolkit
