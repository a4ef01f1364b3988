/*
 * Opens the organ's editor inside a host window and presents it to the framework as one of its own
 * editor windows. Calls arriving from the framework, such as size, scale, tick and file-descriptor
 * events, go through OrganEditorWindow to the wrapped window; parameter edits go the other way,
 * through FrameworkGui to the host's context. open_editor_window() ties the two together and hands
 * the wrapper over only once the inner window exists.
 */
#include "plugin/editor_bridge.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "editor/editor_window.h"
#include "log.h"

namespace ravelino {

namespace {

// The editor's edit path onto the framework's: one gesture per edit, in order.
class FrameworkGui final : public GuiContext {
  public:
    explicit FrameworkGui(std::shared_ptr<framework::GuiContext> context)
        : context_(std::move(context)) {}

    void begin_set_parameter(framework::params::Param& param) override {
        context_->begin_set_parameter(param);
    }
    void set_parameter_normalized(framework::params::Param& param, float normalized) override {
        context_->set_parameter_normalized(param, normalized);
    }
    void end_set_parameter(framework::params::Param& param) override {
        context_->end_set_parameter(param);
    }
    [[nodiscard]] HostKind host_kind() const override {
        // A cast by number: both HostKind enums must give the same host the same value, so a
        // change to one has to be made in the other.
        return static_cast<HostKind>(context_->host_kind());
    }

  private:
    std::shared_ptr<framework::GuiContext> context_;
};

// Built in two steps: the constructor stores the context and state, then open() creates the
// window. The calls that forward to window_ do not test it, so they are valid only after open()
// has returned true.
class OrganEditorWindow final : public framework::EditorWindow {
  public:
    OrganEditorWindow(std::shared_ptr<framework::GuiContext> context,
                      std::shared_ptr<framework::EditorState> state)
        : gui_(std::move(context)), state_(std::move(state)) {}

    bool open(unsigned long parent, EditorHandles handles,
              std::shared_ptr<std::atomic<bool>> redraw_flag, std::string& error) {
        window_ = ravelino::EditorWindow::open(parent, std::move(handles), gui_, state_,
                                               std::move(redraw_flag), &error);
        return window_ != nullptr;
    }

    [[nodiscard]] framework::PhysicalSize physical_size() const override {
        // Answered from the shared editor state and not from the window, so it needs no open
        // window.
        return framework::physical_size_of(*state_);
    }
    void set_scale(float scale) override { window_->set_scale(scale); }
    void set_size(framework::PhysicalSize size) override {
        // The framework's sizes are unsigned, the window's are int. Clamping first turns
        // 4294967295 into 2147483647, where a bare cast would give -1.
        window_->set_physical_size(
            static_cast<int>(std::min<std::uint32_t>(size.width, INT32_MAX)),
            static_cast<int>(std::min<std::uint32_t>(size.height, INT32_MAX)));
    }
    void tick() override { window_->tick(); }
    [[nodiscard]] int connection_fd() const override { return window_->fd(); }
    void on_fd() override { window_->on_fd_ready(); }
    void set_fd_watched(bool watched) override { window_->set_fd_watched(watched); }

  private:
    FrameworkGui gui_;  // outlives the window, which edits through it
    std::shared_ptr<framework::EditorState> state_;
    // Declared last and so destroyed first, while gui_ and state_ are still alive. Null until
    // open() succeeds.
    std::unique_ptr<ravelino::EditorWindow> window_;
};

}  // namespace

std::unique_ptr<framework::EditorWindow> open_editor_window(
    const framework::WindowParent& parent, std::shared_ptr<framework::GuiContext> context,
    float scale, EditorHandles handles, std::shared_ptr<framework::EditorState> state,
    std::shared_ptr<std::atomic<bool>> redraw_flag) {
    // Both are dereferenced later, the state on the very next line, so a null one ends the attempt
    // here.
    if (!context || !state) return nullptr;
    // Set before the window is created, because the window is opened with this same state.
    state->set_scale_factor(scale);
    auto window = std::make_unique<OrganEditorWindow>(std::move(context), state);
    std::string error;
    if (!window->open(static_cast<unsigned long>(parent.x11_window), std::move(handles),
                      std::move(redraw_flag), error)) {
        framework::log::warn("ravelino::editor", "the editor window could not be opened: " + error);
        // Leaving here destroys the wrapper, so no caller receives one whose window_ is null.
        return nullptr;
    }
    return window;
}

}  // namespace ravelino
