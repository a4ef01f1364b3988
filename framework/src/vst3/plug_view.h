// The editor window under VST3: an IPlugView embedded through kPlatformTypeX11EmbedWindowID,
// driven by the frame's Linux::IRunLoop (a 15 ms timer and the X connection's file
// descriptor), with content scaling; and the GUI context that turns the window's edits into
// beginEdit / performEdit / endEdit on the host's component handler.
#pragma once

#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/gui/iplugviewcontentscalesupport.h>

#include <atomic>
#include <memory>

#include "editor.h"
#include "gui_context.h"
#include "vst3/sdk.h"

namespace framework::vst3 {

class Component;

// The frame timer's period.
inline constexpr Steinberg::Linux::TimerInterval FRAME_PERIOD_MS = 15;

// Edits go through the component, which stores the value and tells the host. Detached when
// the component goes away.
class Vst3GuiContext final : public GuiContext {
  public:
    explicit Vst3GuiContext(Component& component) : component_(&component) {}

    [[nodiscard]] HostKind host_kind() const override { return HostKind::Vst3; }
    bool begin_set_parameter(const params::Param& param) override;
    bool set_parameter_normalized(const params::Param& param, float normalized) override;
    bool end_set_parameter(const params::Param& param) override;

    void detach() { component_ = nullptr; }

  private:
    Component* component_;
};

class RunLoopHandler;

// One editor view. Main thread only. It holds a reference to its component, so the editor
// handle outlives it; the window opens on attached() and closes on removed(). Its size is
// the editor's logical size at the content scale factor. The run loop is handed a
// small handler object rather than the view, so the references a run loop keeps never keep
// a released view alive. The host may resize the view freely down to the state's smallest
// size.
class PlugView final : public Steinberg::IPlugView, public Steinberg::IPlugViewContentScaleSupport {
  public:
    PlugView(Component& owner, Editor& editor, std::shared_ptr<EditorState> state,
             std::shared_ptr<GuiContext> context);
    PlugView(const PlugView&) = delete;
    PlugView& operator=(const PlugView&) = delete;

    // FUnknown, for every interface at once.
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

    // IPlugView.
    Steinberg::tresult PLUGIN_API isPlatformTypeSupported(Steinberg::FIDString type) override;
    Steinberg::tresult PLUGIN_API attached(void* parent, Steinberg::FIDString type) override;
    Steinberg::tresult PLUGIN_API removed() override;
    // Keys and the wheel reach the X window directly.
    Steinberg::tresult PLUGIN_API onWheel(float) override { return Steinberg::kResultFalse; }
    Steinberg::tresult PLUGIN_API onKeyDown(Steinberg::char16, Steinberg::int16,
                                            Steinberg::int16) override {
        return Steinberg::kResultFalse;
    }
    Steinberg::tresult PLUGIN_API onKeyUp(Steinberg::char16, Steinberg::int16,
                                          Steinberg::int16) override {
        return Steinberg::kResultFalse;
    }
    Steinberg::tresult PLUGIN_API getSize(Steinberg::ViewRect* size) override;
    Steinberg::tresult PLUGIN_API onSize(Steinberg::ViewRect* size) override;
    Steinberg::tresult PLUGIN_API onFocus(Steinberg::TBool) override {
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API setFrame(Steinberg::IPlugFrame* frame) override;
    Steinberg::tresult PLUGIN_API canResize() override { return Steinberg::kResultTrue; }
    Steinberg::tresult PLUGIN_API checkSizeConstraint(Steinberg::ViewRect* rect) override;

    // IPlugViewContentScaleSupport.
    Steinberg::tresult PLUGIN_API setContentScaleFactor(ScaleFactor factor) override;

    // From the frame's run loop: the frame timer and a readable fd.
    void on_timer();
    void on_fd_set(int fd);

    [[nodiscard]] bool is_open() const { return window_ != nullptr; }

  private:
    ~PlugView();
    [[nodiscard]] PhysicalSize size() const;
    // Hands the timer and the fd to the frame's run loop, or takes them back.
    bool register_with_run_loop();
    void unregister_from_run_loop();
    void close_window();

    std::atomic<Steinberg::uint32> refs_{1};
    Component& owner_;
    Editor& editor_;
    std::shared_ptr<EditorState> state_;
    std::shared_ptr<GuiContext> context_;
    Steinberg::IPlugFrame* frame_ = nullptr;
    Steinberg::Linux::IRunLoop* run_loop_ = nullptr;  // held while registered
    RunLoopHandler* handler_;                         // one reference, ours
    bool fd_registered_ = false;
    // The content scale changed and the host has not been asked for the new size yet.
    bool resize_pending_ = false;
    std::unique_ptr<EditorWindow> window_;
};

}  // namespace framework::vst3
