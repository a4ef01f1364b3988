/*
 * Builds an editor window in dependency order and takes it down in reverse. The editor object
 * comes first, because the app window is opened on a reference to it, and the shared state is
 * marked open only once both exist.
 */
#include "editor/editor_window.h"

#if RAVELINO_EDITOR

#include <utility>

#include "shell/shell_frame.h"

namespace ravelino {

std::unique_ptr<EditorWindow> EditorWindow::open(unsigned long parent, EditorHandles handles,
                                                 GuiContext& context,
                                                 std::shared_ptr<framework::EditorState> state,
                                                 std::shared_ptr<std::atomic<bool>> redraw_flag,
                                                 std::string* error) {
    if (!state || !redraw_flag) {
        if (error) *error = "the editor needs its window state and redraw flag";
        return nullptr;
    }
    std::unique_ptr<EditorWindow> w(new EditorWindow(state));
    EditorContext editor_context;
    editor_context.gui = &context;
    editor_context.state = state;
    // app_ is still null while shell_new runs, so the geometry is looked up at each call. The raw
    // pointer survives returning w, as moving a unique_ptr leaves the object where it is.
    editor_context.window = [raw = w.get()]() -> std::optional<WindowGeometry> {
        if (!raw->app_) return std::nullopt;
        const toolkit::X11Window& x = raw->app_->window();
        return WindowGeometry{x.logical_size(), x.scale()};
    };
    w->gui_ = shell_new(std::move(handles), std::move(editor_context));

    toolkit::WindowOptions options;
    options.parent = parent;
    options.logical = {static_cast<float>(state->width()), static_cast<float>(state->height())};
    options.scale = state->scale_factor();
    w->app_ = toolkit::AppWindow<ShellMessage>::open(
        *w->gui_, options,
        [flag = std::move(redraw_flag)] {
            // Reads and clears in one step, so a request arriving between a separate load and
            // store cannot be lost.
            return flag->exchange(false, std::memory_order_relaxed);
        },
        error);
    if (!w->app_) return nullptr;
    w->app_->runtime().set_background(trellis::SHELL_BACKGROUND);
    state->set_open(true);
    return w;
}

// Also runs when open() gives up after construction, with app_ still null, and leaves the state
// closed.
EditorWindow::~EditorWindow() {
    app_.reset();
    gui_.reset();
    if (state_) state_->set_open(false);
}

void EditorWindow::set_scale(float scale) {
    if (state_->set_scale_factor(scale)) app_->set_scale(scale);
}

}  // namespace ravelino

#endif  // RAVELINO_EDITOR
