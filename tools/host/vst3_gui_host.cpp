/*
 * Embeds a VST3 editor view in an X11 host window and runs the view's timers and descriptor
 * callbacks on the host's loop. Vst3Editor drives the view from outside, while the view calls back
 * into Vst3Frame to register handlers or ask for a new size; both act on the same host window. A
 * registration pairs a loop entry with a reference on the plug-in's handler, and the two are given
 * up together. The view gets its frame before it is attached, and is removed before it loses the
 * frame and is released.
 */
#include "host/vst3_gui_host.h"

#include <pluginterfaces/gui/iplugviewcontentscalesupport.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <utility>

namespace ravelino::host::vst3 {

namespace {

bool same_iid(const sb::TUID a, const sb::TUID b) {
    return sb::FUnknownPrivate::iidEqual(a, b);
}

// A handler called from the loop is held for the length of the call: it may unregister
// itself, dropping the frame's reference, while it runs.
template <class Handler, class Call>
void call_held(Handler* handler, Call call) {
    handler->addRef();
    call(handler);
    handler->release();
}

// A reversed rectangle has a negative length; a plain cast would turn -6 into 4294967290, so it
// becomes 0 and callers treat it as empty.
std::uint32_t rect_length(sb::int32 length) {
    return length > 0 ? static_cast<std::uint32_t>(length) : 0;
}

}  // namespace

// The loop's callbacks hold bare handler pointers, so each entry leaves the loop before its
// reference is dropped.
Vst3Frame::~Vst3Frame() {
    for (const Timer& timer : timers_) {
        loop_.remove_timer(timer.loop_id);
        timer.handler->release();
    }
    for (const Handler& handler : handlers_) {
        loop_.remove_fd(handler.loop_id);
        handler.handler->release();
    }
}

sb::tresult PLUGIN_API Vst3Frame::queryInterface(const sb::TUID iid, void** obj) {
    if (obj == nullptr) return sb::kInvalidArgument;
    // Both base interfaces derive from FUnknown, so the cast must pick one path; going through
    // IPlugFrame gives the same identity pointer each time.
    if (same_iid(iid, sb::FUnknown_iid) || same_iid(iid, sb::IPlugFrame_iid)) {
        *obj = static_cast<sb::IPlugFrame*>(this);
    } else if (same_iid(iid, linux_ui::IRunLoop_iid)) {
        *obj = static_cast<linux_ui::IRunLoop*>(this);
    } else {
        *obj = nullptr;
        return sb::kNoInterface;
    }
    // The caller owes a release() for this reference; until then extra_refs() counts it.
    addRef();
    return sb::kResultOk;
}

sb::tresult PLUGIN_API Vst3Frame::resizeView(sb::IPlugView* view, sb::ViewRect* new_size) {
    if (view == nullptr || new_size == nullptr) return sb::kInvalidArgument;
    const std::uint32_t width = rect_length(new_size->getWidth());
    const std::uint32_t height = rect_length(new_size->getHeight());
    // An empty size is refused before the window or the view is touched.
    if (width == 0 || height == 0) return sb::kInvalidArgument;
    window_.resize(width, height);
    view->onSize(new_size);
    return sb::kResultTrue;
}

sb::tresult PLUGIN_API Vst3Frame::registerEventHandler(linux_ui::IEventHandler* handler,
                                                       linux_ui::FileDescriptor fd) {
    if (handler == nullptr || fd < 0) return sb::kInvalidArgument;
    // This reference belongs to the handlers_ entry and keeps the pointer captured below valid.
    // Registering one handler for two descriptors makes two entries with a reference each.
    handler->addRef();
    const RunLoop::Id id = loop_.add_fd(fd, [handler, fd] {
        call_held(handler, [fd](linux_ui::IEventHandler* h) { h->onFDIsSet(fd); });
    });
    handlers_.push_back({handler, fd, id});
    return sb::kResultOk;
}

// Takes every registration of the handler off the loop.
sb::tresult PLUGIN_API Vst3Frame::unregisterEventHandler(linux_ui::IEventHandler* handler) {
    bool found = false;
    std::erase_if(handlers_, [&](const Handler& entry) {
        if (entry.handler != handler) return false;
        // The loop entry goes first, so no callback remains for a handler that the release may
        // destroy.
        loop_.remove_fd(entry.loop_id);
        entry.handler->release();
        found = true;
        return true;
    });
    return found ? sb::kResultOk : sb::kInvalidArgument;
}

sb::tresult PLUGIN_API Vst3Frame::registerTimer(linux_ui::ITimerHandler* handler,
                                                linux_ui::TimerInterval milliseconds) {
    if (handler == nullptr) return sb::kInvalidArgument;
    // Periods under 1 ms would spin the loop; the host may lengthen short periods.
    const auto period = std::chrono::milliseconds(static_cast<std::int64_t>(
        std::clamp<linux_ui::TimerInterval>(milliseconds, 1, 24ull * 3600 * 1000)));
    handler->addRef();
    const RunLoop::Id id = loop_.add_timer(period, [handler] {
        call_held(handler, [](linux_ui::ITimerHandler* h) { h->onTimer(); });
    });
    // Keeps the period as requested, not as clamped, so timer_periods() lists a request for 0 as
    // 0.
    timers_.push_back({handler, milliseconds, id});
    return sb::kResultOk;
}

// Removes all timers of this handler, whatever their periods; an unknown handler gets
// kInvalidArgument.
sb::tresult PLUGIN_API Vst3Frame::unregisterTimer(linux_ui::ITimerHandler* handler) {
    bool found = false;
    std::erase_if(timers_, [&](const Timer& entry) {
        if (entry.handler != handler) return false;
        loop_.remove_timer(entry.loop_id);
        entry.handler->release();
        found = true;
        return true;
    });
    return found ? sb::kResultOk : sb::kInvalidArgument;
}

std::vector<linux_ui::TimerInterval> Vst3Frame::timer_periods() const {
    std::vector<linux_ui::TimerInterval> periods;
    for (const Timer& timer : timers_) periods.push_back(timer.period);
    return periods;
}

std::unique_ptr<Vst3Editor> Vst3Editor::open(Vst3Plugin& plugin, RunLoop& loop,
                                             X11HostWindow& parent, double scale,
                                             std::string& error) {
    // From here on, an early return destroys the editor, whose close() detaches the frame and
    // releases the view, so the error paths need no cleanup.
    std::unique_ptr<Vst3Editor> editor(new Vst3Editor(loop, parent));
    editor->view_ = plugin.controller()->createView(sv::ViewType::kEditor);
    if (editor->view_ == nullptr) {
        error = "the controller offers no editor view";
        return nullptr;
    }
    sb::IPlugView* view = editor->view_;
    if (view->isPlatformTypeSupported(sb::kPlatformTypeX11EmbedWindowID) != sb::kResultTrue) {
        error = "the editor view cannot embed in an X11 window";
        return nullptr;
    }
    // Set before attached() so that the view can already reach the run loop and the frame while it
    // is being attached.
    if (view->setFrame(&editor->frame_) != sb::kResultOk) {
        error = "the editor view refused the host frame";
        return nullptr;
    }
    // A view without content scaling draws at its own size; that is no failure.
    void* found = nullptr;
    // The scale is set before getSize() is asked, so the view can report its size at that scale. A
    // successful query hands over a reference, released below.
    if (view->queryInterface(sb::IPlugViewContentScaleSupport_iid, &found) == sb::kResultOk &&
        found != nullptr) {
        auto* scaling = static_cast<sb::IPlugViewContentScaleSupport*>(found);
        scaling->setContentScaleFactor(
            static_cast<sb::IPlugViewContentScaleSupport::ScaleFactor>(scale));
        scaling->release();
    }
    sb::ViewRect rect;
    if (view->getSize(&rect) != sb::kResultOk || rect.getWidth() <= 0 || rect.getHeight() <= 0) {
        error = "the editor view reported no size";
        return nullptr;
    }
    editor->width_ = rect_length(rect.getWidth());
    editor->height_ = rect_length(rect.getHeight());
    // The window has its final size before the view is embedded in it.
    parent.resize(editor->width_, editor->height_);
    // The X11 window id travels in the pointer itself.
    void* parent_id = reinterpret_cast<void*>(static_cast<std::uintptr_t>(parent.id()));
    if (view->attached(parent_id, sb::kPlatformTypeX11EmbedWindowID) != sb::kResultOk) {
        error = "the editor view could not be attached to the host window";
        return nullptr;
    }
    // Set only after success, so close() calls removed() only on a view that was attached.
    editor->attached_ = true;
    return editor;
}

bool Vst3Editor::resize(std::uint32_t width, std::uint32_t height) {
    if (view_ == nullptr || !attached_ || view_->canResize() != sb::kResultTrue) return false;
    // Lengths beyond the signed range are capped: 0x80000000 would otherwise turn negative.
    const auto length = [](std::uint32_t l) {
        return static_cast<sb::int32>(std::min<std::uint32_t>(l, 0x7fff'ffffu));
    };
    sb::ViewRect rect(0, 0, length(width), length(height));
    // The view may rewrite the rectangle in place, so the window and onSize() get the constrained
    // size, not the one requested.
    if (view_->checkSizeConstraint(&rect) != sb::kResultTrue) return false;
    parent_.resize(rect_length(rect.getWidth()), rect_length(rect.getHeight()));
    const bool taken = view_->onSize(&rect) == sb::kResultOk;
    sb::ViewRect now;
    // The view's own report decides the stored size. If it refused onSize(), the window, already
    // changed, goes back to that size.
    if (view_->getSize(&now) == sb::kResultOk) {
        width_ = rect_length(now.getWidth());
        height_ = rect_length(now.getHeight());
        if (!taken) parent_.resize(width_, height_);
    }
    return taken;
}

bool Vst3Editor::set_scale(double scale) {
    if (view_ == nullptr || !attached_) return false;
    void* found = nullptr;
    if (view_->queryInterface(sb::IPlugViewContentScaleSupport_iid, &found) != sb::kResultOk ||
        found == nullptr) {
        return false;
    }
    auto* scaling = static_cast<sb::IPlugViewContentScaleSupport*>(found);
    // The answer is kept until the queried reference has been released. Neither the window nor the
    // stored size changes here.
    const bool taken =
        scaling->setContentScaleFactor(
            static_cast<sb::IPlugViewContentScaleSupport::ScaleFactor>(scale)) == sb::kResultOk;
    scaling->release();
    return taken;
}

bool Vst3Editor::close() {
    if (view_ == nullptr) return true;
    if (attached_) view_->removed();
    attached_ = false;
    view_->setFrame(nullptr);
    // view_ is cleared before release() runs, so a nested or later close() finds nothing to do.
    std::exchange(view_, nullptr)->release();
    // Counted after the release, so whatever the view gives back while being destroyed is not held
    // against it. Remaining registrations stay with frame_ until its destructor.
    return frame_.timer_count() == 0 && frame_.handler_count() == 0 && frame_.extra_refs() == 0;
}

}  // namespace ravelino::host::vst3
