// An open editor window: the editor, and the runtime and X11 child window
// that drive it. The plug-in's editor handle keeps one while the host shows
// the editor and forwards the host's 15 ms timer (tick) and the X
// connection's readiness (on_fd_ready); closing is destroying it. The
// instance's EditorState gives the size and scale and is marked open while
// the window exists.
#pragma once

#include "editor/editor_build.h"
#if RAVELINO_EDITOR

#include <atomic>
#include <memory>
#include <string>

#include "editor/ravelino_gui.h"
#include "shell/app_window.h"

namespace ravelino {

class EditorWindow {
  public:
    // Null, with the reason in `error`, when no window can be opened (no
    // display, or a parent that does not exist); the state stays closed.
    static std::unique_ptr<EditorWindow> open(unsigned long parent, EditorHandles handles,
                                              GuiContext& context,
                                              std::shared_ptr<framework::EditorState> state,
                                              std::shared_ptr<std::atomic<bool>> redraw_flag,
                                              std::string* error = nullptr);
    ~EditorWindow();
    EditorWindow(const EditorWindow&) = delete;
    EditorWindow& operator=(const EditorWindow&) = delete;

    [[nodiscard]] int fd() const { return app_->fd(); }
    void on_fd_ready() { app_->on_fd_ready(); }
    void tick() { app_->tick(); }
    // The host calls on_fd_ready() when fd() is readable: ticks need not read it.
    void set_fd_watched(bool watched) { app_->set_fd_watched(watched); }
    // The host's scale for logical pixels; kept in the state for the next opening.
    void set_scale(float scale);
    // The host's size for the window in physical pixels; the content relays out to it.
    void set_physical_size(int width, int height) { app_->set_physical_size(width, height); }

    [[nodiscard]] RavelinoGui& gui() { return *gui_; }
    [[nodiscard]] toolkit::Renderer& renderer() { return app_->runtime().renderer(); }
    [[nodiscard]] unsigned long window_id() { return app_->window().window_id(); }

  private:
    explicit EditorWindow(std::shared_ptr<framework::EditorState> state)
        : state_(std::move(state)) {}

    std::shared_ptr<framework::EditorState> state_;
    std::unique_ptr<RavelinoGui> gui_;
    std::unique_ptr<toolkit::AppWindow<ShellMessage>> app_;  // closed before the editor goes
};

}  // namespace ravelino

#endif  // RAVELINO_EDITOR
