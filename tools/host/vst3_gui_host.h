// The host's side of a VST3 plug-in's editor: a plug frame that offers Linux::IRunLoop on
// the host's RunLoop (timers and event handlers, each held by a reference while
// registered) and resizes the host window when the view asks, and the IPlugView sequence
// that embeds the editor by X11 window id (createView, setFrame, content scale, getSize,
// attached), resizes it as a host does (canResize, checkSizeConstraint, the host window,
// onSize) and takes it down again (removed, setFrame(nullptr), release).
#pragma once

#include <pluginterfaces/gui/iplugview.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/vst3_host.h"
#include "host/x11_host_window.h"

namespace ravelino::host::vst3 {

namespace linux_ui = Steinberg::Linux;

// Lives on the host's side (a member of the editor); its reference count only lets the
// view add and drop references as the ABI allows. Whatever a view leaves registered is
// taken off the loop and released when the frame goes.
class Vst3Frame final : public sb::IPlugFrame, public linux_ui::IRunLoop {
  public:
    Vst3Frame(RunLoop& loop, X11HostWindow& window) : loop_(loop), window_(window) {}
    ~Vst3Frame();
    Vst3Frame(const Vst3Frame&) = delete;
    Vst3Frame& operator=(const Vst3Frame&) = delete;

    sb::tresult PLUGIN_API queryInterface(const sb::TUID iid, void** obj) override;
    sb::uint32 PLUGIN_API addRef() override { return ++refs_; }
    sb::uint32 PLUGIN_API release() override { return --refs_; }

    // IPlugFrame: the host window takes the new size and the view is told it.
    sb::tresult PLUGIN_API resizeView(sb::IPlugView* view, sb::ViewRect* new_size) override;

    // Linux::IRunLoop.
    sb::tresult PLUGIN_API registerEventHandler(linux_ui::IEventHandler* handler,
                                                linux_ui::FileDescriptor fd) override;
    sb::tresult PLUGIN_API unregisterEventHandler(linux_ui::IEventHandler* handler) override;
    sb::tresult PLUGIN_API registerTimer(linux_ui::ITimerHandler* handler,
                                         linux_ui::TimerInterval milliseconds) override;
    sb::tresult PLUGIN_API unregisterTimer(linux_ui::ITimerHandler* handler) override;

    [[nodiscard]] std::size_t timer_count() const { return timers_.size(); }
    [[nodiscard]] std::size_t handler_count() const { return handlers_.size(); }
    [[nodiscard]] std::vector<linux_ui::TimerInterval> timer_periods() const;
    // References the view still holds beyond the host's own.
    [[nodiscard]] int extra_refs() const { return static_cast<int>(refs_.load()) - 1; }

  private:
    struct Timer {
        linux_ui::ITimerHandler* handler;
        linux_ui::TimerInterval period;
        RunLoop::Id loop_id;
    };
    struct Handler {
        linux_ui::IEventHandler* handler;
        linux_ui::FileDescriptor fd;
        RunLoop::Id loop_id;
    };

    RunLoop& loop_;
    X11HostWindow& window_;
    std::atomic<sb::uint32> refs_{1};
    std::vector<Timer> timers_;
    std::vector<Handler> handlers_;
};

// An open editor view of a VST3 plug-in, embedded in a host window. Main thread only; the
// plug-in, the loop and the window outlive it.
class Vst3Editor {
  public:
    // Creates the controller's "editor" view at `scale`, sizes `parent` to it and attaches
    // it there. nullptr with `error` filled at the first refusal (the view is released).
    static std::unique_ptr<Vst3Editor> open(Vst3Plugin& plugin, RunLoop& loop,
                                            X11HostWindow& parent, double scale,
                                            std::string& error);
    ~Vst3Editor() { close(); }
    Vst3Editor(const Vst3Editor&) = delete;
    Vst3Editor& operator=(const Vst3Editor&) = delete;

    // Resizes as a host does when the user drags its window's edge: the view constrains
    // the wanted size (physical pixels), the host window takes it and the view is told.
    // False when the view cannot resize or refuses the size it constrained.
    bool resize(std::uint32_t width, std::uint32_t height);
    // The host's content scale changes while the view is attached (its window moved to
    // another screen); the view asks the frame for its new size itself. False when the view
    // refuses the scale.
    bool set_scale(double scale);

    // Removes and releases the view; false when it left timers, handlers or references to
    // the frame behind. Later calls do nothing and answer true.
    bool close();

    [[nodiscard]] std::uint32_t width() const { return width_; }
    [[nodiscard]] std::uint32_t height() const { return height_; }
    [[nodiscard]] const Vst3Frame& frame() const { return frame_; }

  private:
    Vst3Editor(RunLoop& loop, X11HostWindow& parent) : frame_(loop, parent), parent_(parent) {}

    Vst3Frame frame_;
    X11HostWindow& parent_;
    sb::IPlugView* view_ = nullptr;
    bool attached_ = false;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
};

}  // namespace ravelino::host::vst3
