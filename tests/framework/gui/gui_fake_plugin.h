// A plug-in whose editor opens fake windows, for driving both wrappers' editor bridges
// in-process: every window call lands in a shared WindowLog the tests read.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "editor.h"
#include "editor_state.h"
#include "gui_context.h"
#include "params/float_param.h"
#include "params/int_param.h"
#include "params/params.h"
#include "plugin.h"

namespace gui_fake {

struct GuiParams : framework::params::Params {
    GuiParams();
    framework::params::FloatParam gain;  // "gain", 0..2, skewed
    framework::params::IntParam octave;  // "octave", -2..2
    framework::params::ParamMap param_map() override;
};

// Shared by the plug-in, its editors and their windows, so a window's destructor can still count
// itself and the tests can read the result after the window is gone.
struct WindowLog {
    // What the tests set up.
    int fd = 42;
    bool refuse_open = false;
    // What happened.
    int opened = 0;
    // Raised in ~FakeWindow, so it counts a window however its owner lets go of it.
    int closed = 0;
    int ticks = 0;
    int fd_events = 0;
    bool fd_watched = false;  // as the wrapper last told the window
    std::uint64_t parent = 0;
    float open_scale = 0.0f;
    std::vector<float> scales;
    std::vector<framework::PhysicalSize> sizes;
    std::vector<bool> visibility;
    // Weak, so that the log does not prolong the context's life; lock() gives null once the last
    // owner, such as the window, is gone.
    std::weak_ptr<framework::GuiContext> context;

    // Ten opens and ten destroyed windows give 0; one window still held gives 1.
    [[nodiscard]] int live() const { return opened - closed; }
};

class FakeWindow final : public framework::EditorWindow {
  public:
    FakeWindow(std::shared_ptr<WindowLog> log, std::shared_ptr<framework::EditorState> state,
               std::shared_ptr<framework::GuiContext> context)
        : log_(std::move(log)), state_(std::move(state)), context_(std::move(context)) {}
    ~FakeWindow() override { ++log_->closed; }

    // Worked out from the shared state. set_size() below only records its argument, so this answer
    // changes when the caller updates the state, not when the window is told a size.
    [[nodiscard]] framework::PhysicalSize physical_size() const override {
        return framework::physical_size_of(*state_);
    }
    void set_scale(float scale) override { log_->scales.push_back(scale); }
    void set_size(framework::PhysicalSize size) override { log_->sizes.push_back(size); }
    void tick() override { ++log_->ticks; }
    // Just a number to register and compare: no descriptor is opened or read here, and tests
    // deliver events by calling the registered handler.
    [[nodiscard]] int connection_fd() const override { return log_->fd; }
    void on_fd() override { ++log_->fd_events; }
    void set_fd_watched(bool watched) override { log_->fd_watched = watched; }
    void set_visible(bool visible) override { log_->visibility.push_back(visible); }

  private:
    std::shared_ptr<WindowLog> log_;
    std::shared_ptr<framework::EditorState> state_;
    std::shared_ptr<framework::GuiContext> context_;  // held as the real editor holds it
};

class GuiEditor final : public framework::Editor {
  public:
    GuiEditor(std::shared_ptr<WindowLog> log, std::shared_ptr<framework::EditorState> state)
        : log_(std::move(log)), state_(std::move(state)) {}

    void param_values_changed() override { ++changes; }
    [[nodiscard]] bool can_open() const override { return true; }
    [[nodiscard]] std::shared_ptr<framework::EditorState> state() const override { return state_; }
    std::unique_ptr<framework::EditorWindow> open(const framework::WindowParent& parent,
                                                  std::shared_ptr<framework::GuiContext> context,
                                                  float scale) override;

    int changes = 0;

  private:
    std::shared_ptr<WindowLog> log_;
    std::shared_ptr<framework::EditorState> state_;
};

// Has no base class: it is passed as a template argument (make_factory<GuiPlugin>,
// Wrapper<GuiPlugin>), so the names and signatures of its members are the contract with the
// wrappers.
class GuiPlugin {
  public:
    static const framework::PluginInfo& info();

    GuiPlugin();
    // The same object as params_, so a change made through the wrapper shows in the concrete gain
    // and octave the tests read.
    std::shared_ptr<framework::params::Params> params() const { return params_; }
    std::unique_ptr<framework::Editor> editor();
    bool initialize(float) { return true; }
    void reset() {}
    framework::ProcessStatus process(framework::AudioBuffer&, framework::ProcessContext&) {
        return framework::ProcessStatus::Continue;
    }

    std::shared_ptr<GuiParams> params_;
    // The size at scale 1; a content scale of 1.75 makes it 1575 by 1015 pixels.
    std::shared_ptr<framework::EditorState> state = framework::default_editor_state(900.0f, 580.0f);
    std::shared_ptr<WindowLog> log = std::make_shared<WindowLog>();
    // Null until editor() runs, and replaced by each later call.
    GuiEditor* editor_handle = nullptr;  // owned by the wrapper
};

}  // namespace gui_fake
