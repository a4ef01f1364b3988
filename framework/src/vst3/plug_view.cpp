/*
 * Embeds the editor in a host's X11 window and drives it from the host's run loop. attached()
 * opens the window and registers a handler for a timer and the X connection's descriptor; the
 * loop's calls pass through that handler to the view and on to the window. setFrame() must come
 * before attached(), because the run loop comes from the frame. Closing takes the registrations
 * back before the window is destroyed. Parameter edits go another way, through the GUI context to
 * the component.
 */
#include "vst3/plug_view.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "log.h"
#include "vst3/component.h"

namespace framework::vst3 {

using namespace Steinberg;

// After detach() the pointer is null, and this call and the two below return false instead of
// reaching a component that is gone.
bool Vst3GuiContext::begin_set_parameter(const params::Param& param) {
    return component_ != nullptr && component_->begin_set_parameter(param);
}

bool Vst3GuiContext::set_parameter_normalized(const params::Param& param, float normalized) {
    return component_ != nullptr && component_->set_parameter_normalized(param, normalized);
}

bool Vst3GuiContext::end_set_parameter(const params::Param& param) {
    return component_ != nullptr && component_->end_set_parameter(param);
}

// What the run loop holds: it forwards to the view until the view goes away.
class RunLoopHandler final : public Linux::ITimerHandler, public Linux::IEventHandler {
  public:
    explicit RunLoopHandler(PlugView* view) : view_(view) {}
    RunLoopHandler(const RunLoopHandler&) = delete;
    RunLoopHandler& operator=(const RunLoopHandler&) = delete;

    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
        if (obj == nullptr) return kInvalidArgument;
        void* found = nullptr;
        if (same_iid(iid, FUnknown_iid) || same_iid(iid, Linux::ITimerHandler_iid)) {
            // The two bases are separate parts of the object, so each interface needs its own
            // cast. FUnknown is answered with the timer base each time, as COM rules want one
            // identity per object.
            found = static_cast<Linux::ITimerHandler*>(this);
        } else if (same_iid(iid, Linux::IEventHandler_iid)) {
            found = static_cast<Linux::IEventHandler*>(this);
        }
        *obj = found;
        if (found == nullptr) return kNoInterface;
        addRef();
        return kResultOk;
    }
    uint32 PLUGIN_API addRef() override { return refs_.fetch_add(1) + 1; }
    uint32 PLUGIN_API release() override {
        const uint32 left = refs_.fetch_sub(1) - 1;
        if (left == 0) delete this;
        return left;
    }

    void PLUGIN_API onTimer() override {
        if (view_ != nullptr) view_->on_timer();
    }
    void PLUGIN_API onFDIsSet(Linux::FileDescriptor fd) override {
        if (view_ != nullptr) view_->on_fd_set(fd);
    }

    // A run loop may keep its reference after the view is gone; from here on its calls do nothing.
    void detach() { view_ = nullptr; }

  private:
    ~RunLoopHandler() = default;

    std::atomic<uint32> refs_{1};
    PlugView* view_;
};

PlugView::PlugView(Component& owner, Editor& editor, std::shared_ptr<EditorState> state,
                   std::shared_ptr<GuiContext> context)
    : owner_(owner),
      editor_(editor),
      state_(std::move(state)),
      context_(std::move(context)),
      handler_(new RunLoopHandler(this)) {
    owner_.addRef();
}

PlugView::~PlugView() {
    // The order matters: the window closes while the frame and run loop are still held, and the
    // handler forgets the view before its reference is dropped. The owner comes last, because that
    // release may destroy the component the view still uses.
    close_window();
    handler_->detach();
    handler_->release();
    if (frame_ != nullptr) frame_->release();
    owner_.view_closed(this);
    owner_.release();
}

tresult PLUGIN_API PlugView::queryInterface(const TUID iid, void** obj) {
    if (obj == nullptr) return kInvalidArgument;
    void* found = nullptr;
    if (same_iid(iid, FUnknown_iid) || same_iid(iid, IPlugView_iid)) {
        found = static_cast<IPlugView*>(this);
    } else if (same_iid(iid, IPlugViewContentScaleSupport_iid)) {
        found = static_cast<IPlugViewContentScaleSupport*>(this);
    }
    *obj = found;
    if (found == nullptr) return kNoInterface;
    addRef();
    return kResultOk;
}

uint32 PLUGIN_API PlugView::addRef() {
    return refs_.fetch_add(1, std::memory_order_relaxed) + 1;
}

uint32 PLUGIN_API PlugView::release() {
    const uint32 left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) {
        try {
            delete this;
        } catch (...) {
        }
    }
    return left;
}

tresult PLUGIN_API PlugView::isPlatformTypeSupported(FIDString type) {
    return type != nullptr && std::strcmp(type, kPlatformTypeX11EmbedWindowID) == 0 ? kResultTrue
                                                                                    : kResultFalse;
}

tresult PLUGIN_API PlugView::attached(void* parent, FIDString type) {
    try {
        // A second attach while a window is open is refused, so the first window is not replaced.
        if (window_ || parent == nullptr || isPlatformTypeSupported(type) != kResultTrue)
            return kResultFalse;
        // The X11 window id travels in the pointer itself.
        const auto x11 = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(parent));
        window_ = editor_.open(WindowParent{x11}, context_, state_->scale_factor());
        if (!window_) return kResultFalse;
        // Without the frame's run loop the window would never draw a frame.
        if (!register_with_run_loop()) {
            log::warn("framework::vst3", "editor closed: the frame offers no Linux run loop");
            window_.reset();
            return kResultFalse;
        }
        state_->set_open(true);
        return kResultOk;
    } catch (...) {
        // Works from whichever step threw, since it tests the run loop and the window separately.
        close_window();
        return kInternalError;
    }
}

tresult PLUGIN_API PlugView::removed() {
    try {
        close_window();
        return kResultOk;
    } catch (...) {
        return kInternalError;
    }
}

PhysicalSize PlugView::size() const {
    // Before attached() there is no window to ask, so the size is worked out from the stored
    // state.
    return window_ ? window_->physical_size() : physical_size_of(*state_);
}

namespace {

int32 rect_length(std::uint32_t length) {
    // A length above the int32 maximum would turn negative in the cast, so it is capped there.
    return static_cast<int32>(std::min<std::uint32_t>(length, 0x7fff'ffffu));
}

}  // namespace

tresult PLUGIN_API PlugView::getSize(ViewRect* rect) {
    if (rect == nullptr) return kInvalidArgument;
    const PhysicalSize current = size();
    *rect = ViewRect(0, 0, rect_length(current.width), rect_length(current.height));
    return kResultOk;
}

// The host has resized its window: the view follows, unless the size is below the smallest,
// which the host should have asked checkSizeConstraint about.
tresult PLUGIN_API PlugView::onSize(ViewRect* rect) {
    try {
        if (rect == nullptr) return kInvalidArgument;
        const int32 width = rect->getWidth();
        const int32 height = rect->getHeight();
        if (width <= 0 || height <= 0) return kResultFalse;
        const PhysicalSize wanted{static_cast<std::uint32_t>(width),
                                  static_cast<std::uint32_t>(height)};
        // A size the state turns down leaves the window as it is.
        if (!store_physical_size(*state_, wanted)) return kResultFalse;
        if (window_) window_->set_size(wanted);
        return kResultOk;
    } catch (...) {
        return kInternalError;
    }
}

// Sizes below the smallest are raised to it; the corner stays where the host put it.
tresult PLUGIN_API PlugView::checkSizeConstraint(ViewRect* rect) {
    if (rect == nullptr) return kInvalidArgument;
    // A rectangle with its edges swapped has a negative length, which counts as 0 here; cast
    // directly, it would become a huge size.
    const PhysicalSize wanted{static_cast<std::uint32_t>(std::max<int32>(rect->getWidth(), 0)),
                              static_cast<std::uint32_t>(std::max<int32>(rect->getHeight(), 0))};
    const PhysicalSize adjusted = adjusted_size(*state_, wanted);
    rect->right = rect->left + rect_length(adjusted.width);
    rect->bottom = rect->top + rect_length(adjusted.height);
    return kResultTrue;
}

tresult PLUGIN_API PlugView::setFrame(IPlugFrame* frame) {
    try {
        if (frame == frame_) return kResultOk;
        // The timer and fd live in the old frame's run loop; move them to the new one.
        unregister_from_run_loop();
        if (frame != nullptr) frame->addRef();
        if (frame_ != nullptr) frame_->release();
        frame_ = frame;
        // Unlike in attached(), a missing run loop does not close the window here. It stays open
        // but gets no timer calls until another frame is set.
        if (window_ && !register_with_run_loop()) {
            log::warn("framework::vst3", "the new frame offers no Linux run loop");
        }
        return kResultOk;
    } catch (...) {
        return kInternalError;
    }
}

tresult PLUGIN_API PlugView::setContentScaleFactor(ScaleFactor factor) {
    try {
        // The finite test comes first, so NaN and infinity never reach the stored state.
        if (!std::isfinite(factor) || !state_->set_scale_factor(factor)) return kResultFalse;
        if (window_) {
            window_->set_scale(factor);
            // The host is asked for the new size at the next frame, from its run loop, not
            // from inside its own call; it resizes its window and answers with onSize.
            resize_pending_ = true;
        }
        return kResultOk;
    } catch (...) {
        return kInternalError;
    }
}

void PlugView::on_timer() {
    try {
        if (!window_) return;
        if (resize_pending_ && frame_ != nullptr) {
            // Cleared before the call, because the host may call back into the view before
            // resizeView returns, and a scale change made there must be able to set the flag
            // again.
            resize_pending_ = false;
            ViewRect rect;
            getSize(&rect);
            frame_->resizeView(this, &rect);
        }
        // Tested again because the host may have called removed() from inside resizeView.
        if (window_) window_->tick();
    } catch (...) {
    }
}

void PlugView::on_fd_set(int fd) {
    try {
        if (window_ && fd_registered_ && fd == window_->connection_fd()) window_->on_fd();
    } catch (...) {
    }
}

// On success run_loop_ keeps the reference that queryInterface returned, until
// unregister_from_run_loop gives it back. The timer is required, the descriptor is not.
bool PlugView::register_with_run_loop() {
    if (frame_ == nullptr) return false;
    void* found = nullptr;
    if (frame_->queryInterface(Linux::IRunLoop_iid, &found) != kResultOk || found == nullptr)
        return false;
    auto* run_loop = static_cast<Linux::IRunLoop*>(found);
    if (run_loop->registerTimer(handler_, FRAME_PERIOD_MS) != kResultOk) {
        run_loop->release();
        return false;
    }
    run_loop_ = run_loop;
    const int fd = window_ ? window_->connection_fd() : -1;
    // If the loop refuses the descriptor, registration still succeeds and the window runs on the
    // timer alone; set_fd_watched tells it which case holds.
    fd_registered_ = fd >= 0 && run_loop_->registerEventHandler(handler_, fd) == kResultOk;
    if (window_) window_->set_fd_watched(fd_registered_);
    return true;
}

// Does nothing when not registered, so callers need not check. The registrations are taken back
// before the run loop is released, since that may be the last reference to it.
void PlugView::unregister_from_run_loop() {
    if (run_loop_ == nullptr) return;
    if (fd_registered_) run_loop_->unregisterEventHandler(handler_);
    run_loop_->unregisterTimer(handler_);
    fd_registered_ = false;
    if (window_) window_->set_fd_watched(false);
    run_loop_->release();
    run_loop_ = nullptr;
}

void PlugView::close_window() {
    // Must come before the window is destroyed: the watched descriptor belongs to the window's
    // connection, and the window is told that watching has ended.
    unregister_from_run_loop();
    resize_pending_ = false;
    // The state is marked closed only when a window was really open, so repeated calls, such as
    // removed() followed by the destructor, change nothing.
    if (window_) {
        window_.reset();
        state_->set_open(false);
    }
}

}  // namespace framework::vst3
