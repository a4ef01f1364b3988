// The VST3 editor bridge: createView("editor"), the IPlugView embedded by X11 window id on
// the frame's Linux run loop, content scaling, and the GUI context's gestures reaching the
// host's component handler.
#include <gtest/gtest.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/gui/iplugviewcontentscalesupport.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "../../../tools/host/vst3_host.h"
#include "framework/gui/gui_fake_plugin.h"
#include "framework/vst3/vst3_fake_plugin.h"
#include "params/param_map.h"
#include "vst3/plug_view.h"
#include "vst3/wrapper.h"

namespace gui_fake {
namespace {

namespace sb = Steinberg;
namespace sv = Steinberg::Vst;
namespace linux_ui = Steinberg::Linux;
using framework::GuiContext;
using framework::HostKind;
using ravelino::host::vst3::ComponentHandler;
using ravelino::host::vst3::HostApplication;

// A host frame that may offer a Linux run loop, recording registrations and resizes. The run
// loop keeps a reference to each handler while it is registered, as hosts do.
class FakeFrame final : public sb::IPlugFrame, public linux_ui::IRunLoop {
  public:
    // Passing false gives a frame that is valid as an IPlugFrame but denies having a run loop.
    explicit FakeFrame(bool offer_run_loop = true) : offer_run_loop_(offer_run_loop) {}
    // Tests keep frames on the stack, so the view must have unregistered everything before the
    // frame goes out of scope.
    ~FakeFrame() {
        EXPECT_TRUE(timers.empty()) << "a timer is still registered";
        EXPECT_TRUE(handlers.empty()) << "an fd handler is still registered";
    }

    sb::tresult PLUGIN_API queryInterface(const sb::TUID iid, void** obj) override {
        // FUnknown is reached through both bases, so a direct cast to it would be ambiguous; the
        // IPlugFrame side is the one fixed answer for it.
        if (sb::FUnknownPrivate::iidEqual(iid, sb::FUnknown_iid) ||
            sb::FUnknownPrivate::iidEqual(iid, sb::IPlugFrame_iid)) {
            *obj = static_cast<sb::IPlugFrame*>(this);
        } else if (offer_run_loop_ && sb::FUnknownPrivate::iidEqual(iid, linux_ui::IRunLoop_iid)) {
            *obj = static_cast<linux_ui::IRunLoop*>(this);
        } else {
            *obj = nullptr;
            return sb::kNoInterface;
        }
        // Reached only on success, so a refused query leaves nothing to release.
        ++refs_;
        return sb::kResultOk;
    }
    sb::uint32 PLUGIN_API addRef() override { return ++refs_; }
    // Only counts: nothing is deleted at zero, because the test owns the frame.
    sb::uint32 PLUGIN_API release() override { return --refs_; }
    // The count starts at 1 for the frame itself, so 0 here means that each reference taken by the
    // view was given back.
    [[nodiscard]] int extra_refs() const { return static_cast<int>(refs_) - 1; }

    // Records the request and agrees to it, without calling the view's onSize() in return.
    sb::tresult PLUGIN_API resizeView(sb::IPlugView*, sb::ViewRect* rect) override {
        resizes.push_back(*rect);
        return sb::kResultTrue;
    }

    sb::tresult PLUGIN_API registerEventHandler(linux_ui::IEventHandler* handler,
                                                linux_ui::FileDescriptor fd) override {
        handler->addRef();
        handlers.push_back({handler, fd});
        return sb::kResultOk;
    }
    sb::tresult PLUGIN_API unregisterEventHandler(linux_ui::IEventHandler* handler) override {
        for (auto it = handlers.begin(); it != handlers.end(); ++it) {
            if (it->first == handler) {
                // Erased before the release, which may destroy the handler. The erase invalidates
                // the iterator, so the loop must be left at once. One call removes one
                // registration.
                handlers.erase(it);
                handler->release();
                return sb::kResultOk;
            }
        }
        return sb::kInvalidArgument;
    }
    sb::tresult PLUGIN_API registerTimer(linux_ui::ITimerHandler* handler,
                                         linux_ui::TimerInterval ms) override {
        handler->addRef();
        timers.push_back({handler, ms});
        return sb::kResultOk;
    }
    sb::tresult PLUGIN_API unregisterTimer(linux_ui::ITimerHandler* handler) override {
        for (auto it = timers.begin(); it != timers.end(); ++it) {
            if (it->first == handler) {
                timers.erase(it);
                handler->release();
                return sb::kResultOk;
            }
        }
        return sb::kInvalidArgument;
    }

    // Raw pointers, kept valid by the reference taken on registration. Tests call through them to
    // play the part of the run loop.
    std::vector<std::pair<linux_ui::IEventHandler*, linux_ui::FileDescriptor>> handlers;
    std::vector<std::pair<linux_ui::ITimerHandler*, linux_ui::TimerInterval>> timers;
    std::vector<sb::ViewRect> resizes;

  private:
    bool offer_run_loop_;
    sb::uint32 refs_ = 1;
};

// The pointer's value is itself the X11 window id and is not to be dereferenced: an id of 5
// travels as address 5.
void* x11_parent(std::uintptr_t id) {
    return reinterpret_cast<void*>(id);
}

// Holds one plug-in object through two interfaces. The controller is queried from the component,
// so each pointer carries its own reference and both have to be released.
class Vst3View : public ::testing::Test {
  protected:
    void SetUp() override {
        factory = framework::vst3::make_factory<GuiPlugin>();
        ASSERT_NE(factory, nullptr);
        void* object = nullptr;
        ASSERT_EQ(factory->createInstance(
                      reinterpret_cast<const char*>(GuiPlugin::info().vst3_class_id.data()),
                      sv::IComponent_iid, &object),
                  sb::kResultOk);
        component = static_cast<sv::IComponent*>(object);
        ASSERT_EQ(component->initialize(&host), sb::kResultOk);
        void* found = nullptr;
        ASSERT_EQ(component->queryInterface(sv::IEditController_iid, &found), sb::kResultOk);
        controller = static_cast<sv::IEditController*>(found);
        controller->setComponentHandler(&handler);
    }
    void TearDown() override {
        // The null checks matter because gtest runs TearDown() even after a failed ASSERT in
        // SetUp(). The plug-in is terminated while both references are still held, and released
        // after that.
        if (component != nullptr) component->terminate();
        if (controller != nullptr) controller->release();
        if (component != nullptr) component->release();
        if (factory != nullptr) factory->release();
        // The handler is a member of the fixture, so a reference still held here would point at a
        // destroyed object once the fixture is gone.
        EXPECT_EQ(handler.extra_refs(), 0);
    }

    // Goes from the interface to the facet, then to the component and the concrete wrapper. No
    // step is checked at run time; the casts hold because SetUp() made the component with
    // GuiPlugin's own factory.
    GuiPlugin& fake() {
        auto& wrapper = *static_cast<framework::vst3::Component*>(
            static_cast<framework::vst3::ComponentFacet*>(component));
        return static_cast<framework::vst3::Wrapper<GuiPlugin>&>(wrapper).plugin();
    }
    // The log belongs to the plug-in, so the reference is good only until the component is
    // released.
    WindowLog& log() { return *fake().log; }

    sb::IPlugView* create_view() { return controller->createView(sv::ViewType::kEditor); }
    static sb::ViewRect size_of(sb::IPlugView* view) {
        sb::ViewRect rect;
        // EXPECT rather than ASSERT, since gtest's fatal assertions return without a value and
        // cannot be used in a function that returns one.
        EXPECT_EQ(view->getSize(&rect), sb::kResultOk);
        return rect;
    }

    HostApplication host;
    ComponentHandler handler;
    sb::IPluginFactory* factory = nullptr;
    sv::IComponent* component = nullptr;
    sv::IEditController* controller = nullptr;
};

// Compares extents and ignores position: a rectangle from (10, 20) to (2010, 1220) matches 2000 by
// 1200.
bool same_size(const sb::ViewRect& rect, int width, int height) {
    return rect.getWidth() == width && rect.getHeight() == height;
}

TEST_F(Vst3View, OneEditorViewAtATimeAndOnlyWhenTheEditorCanOpen) {
    EXPECT_EQ(controller->createView("other"), nullptr);
    EXPECT_EQ(controller->createView(nullptr), nullptr);
    sb::IPlugView* view = create_view();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(create_view(), nullptr) << "a second view while the first lives";
    // Releasing the view must clear the wrapper's record of it, or the next createView() would be
    // refused too.
    view->release();
    sb::IPlugView* again = create_view();
    ASSERT_NE(again, nullptr);
    again->release();

    // The wrapper tests' plug-in has an editor handle that cannot open windows.
    sb::IPluginFactory* blind_factory = framework::vst3::make_factory<vst3_fake::FakePlugin>();
    void* object = nullptr;
    ASSERT_EQ(blind_factory->createInstance(
                  reinterpret_cast<const char*>(vst3_fake::FakePlugin::info().vst3_class_id.data()),
                  sv::IEditController_iid, &object),
              sb::kResultOk);
    auto* blind = static_cast<sv::IEditController*>(object);
    EXPECT_EQ(blind->createView(sv::ViewType::kEditor), nullptr);
    blind->release();
    blind_factory->release();
}

TEST_F(Vst3View, OnlyTheX11EmbedPlatformIsSupported) {
    sb::IPlugView* view = create_view();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->isPlatformTypeSupported(sb::kPlatformTypeX11EmbedWindowID), sb::kResultTrue);
    for (sb::FIDString type : {sb::kPlatformTypeHWND, sb::kPlatformTypeNSView,
                               sb::kPlatformTypeHIView, sb::kPlatformTypeUIView, ""}) {
        EXPECT_EQ(view->isPlatformTypeSupported(type), sb::kResultFalse) << type;
        // attached() has to check the type itself instead of relying on the host to have asked
        // first. The opened count of 0 below shows that it refuses before the editor's open() is
        // reached.
        EXPECT_EQ(view->attached(x11_parent(5), type), sb::kResultFalse) << type;
    }
    EXPECT_EQ(view->isPlatformTypeSupported(nullptr), sb::kResultFalse);
    EXPECT_EQ(view->canResize(), sb::kResultTrue);
    EXPECT_EQ(log().opened, 0);
    view->release();
}

TEST_F(Vst3View, AttachSizeAndRemoveOnTheFrameRunLoop) {
    FakeFrame frame;
    sb::IPlugView* view = create_view();
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->setFrame(&frame), sb::kResultOk);
    EXPECT_TRUE(same_size(size_of(view), 900, 580)) << "size before attach";

    ASSERT_EQ(view->attached(x11_parent(0x3c00007), sb::kPlatformTypeX11EmbedWindowID),
              sb::kResultOk);
    EXPECT_EQ(log().opened, 1);
    EXPECT_EQ(log().parent, 0x3c00007u);
    EXPECT_EQ(log().open_scale, 1.0f);
    EXPECT_TRUE(fake().state->is_open());
    EXPECT_EQ(view->attached(x11_parent(8), sb::kPlatformTypeX11EmbedWindowID), sb::kResultFalse)
        << "attached twice";

    // Still one of each after the refused second attach, which must not register anything again.
    ASSERT_EQ(frame.timers.size(), 1u);
    EXPECT_EQ(frame.timers[0].second, 15u);
    ASSERT_EQ(frame.handlers.size(), 1u);
    // 42 is the default of WindowLog::fd, so the number registered came from the window's
    // connection_fd().
    EXPECT_EQ(frame.handlers[0].second, 42);
    EXPECT_TRUE(log().fd_watched) << "ticks need not read a socket the run loop watches";
    frame.timers[0].first->onTimer();
    frame.timers[0].first->onTimer();
    frame.handlers[0].first->onFDIsSet(42);
    // 41 is not the window's descriptor, so this event is ignored and fd_events stays at 1.
    frame.handlers[0].first->onFDIsSet(41);
    EXPECT_EQ(log().ticks, 2);
    EXPECT_EQ(log().fd_events, 1);

    // Content scale: the window follows and the host is asked for the new size.
    void* found = nullptr;
    ASSERT_EQ(view->queryInterface(sb::IPlugViewContentScaleSupport_iid, &found), sb::kResultOk);
    auto* scaling = static_cast<sb::IPlugViewContentScaleSupport*>(found);
    ASSERT_EQ(scaling->setContentScaleFactor(1.75f), sb::kResultOk);
    // None of these may reach the window or replace the current scale: scales holds 1.75 alone
    // afterwards, and the size still reflects it.
    for (float bad :
         {0.0f, -2.0f, 4.0001f, 30.0f, std::nanf(""), std::numeric_limits<float>::infinity()}) {
        EXPECT_EQ(scaling->setContentScaleFactor(bad), sb::kResultFalse) << bad;
    }
    scaling->release();
    EXPECT_EQ(log().scales, std::vector<float>{1.75f});
    // 900 * 1.75 = 1575 and 580 * 1.75 = 1015, both exact, so rounding plays no part.
    EXPECT_TRUE(same_size(size_of(view), 1575, 1015));
    // The host is asked for the new size from its run loop, not from inside its call.
    EXPECT_TRUE(frame.resizes.empty());
    // Two timer calls but one request: the pending resize is sent once and then cleared.
    frame.timers[0].first->onTimer();
    frame.timers[0].first->onTimer();
    ASSERT_EQ(frame.resizes.size(), 1u);
    EXPECT_TRUE(same_size(frame.resizes[0], 1575, 1015));

    // Resizing down to the design size at the content scale and up to what the pixel buffer
    // holds: other rectangles are brought within in checkSizeConstraint and refused in
    // onSize; the window follows the others.
    struct Case {
        int width, height;  // asked
        int fit_w, fit_h;   // checkSizeConstraint's answer
        bool taken;         // onSize's answer
    };
    // Each axis is fitted separately, with no aspect ratio kept: 2000 by 300 becomes 2000 by 1015.
    // 1574 and 16385 lie one pixel outside the limits. INT32_MAX - 20 is the largest extent that
    // can still be added to the top offset of 20 below without overflowing.
    for (const Case& c : {Case{2000, 1200, 2000, 1200, true}, Case{2000, 300, 2000, 1015, false},
                          Case{800, 600, 1575, 1015, false}, Case{1574, 1015, 1575, 1015, false},
                          Case{-5, 0, 1575, 1015, false}, Case{16384, 16384, 16384, 16384, true},
                          Case{16385, 2000, 16384, 2000, false},
                          Case{INT32_MAX - 20, INT32_MAX - 20, 16384, 16384, false},
                          Case{1600, 1100, 1600, 1100, true}}) {
        // The offset shows that fitting moves only the right and bottom edges: 800 by 600 asked at
        // (10, 20) comes back with right 1585 and bottom 1035.
        sb::ViewRect wanted(10, 20, 10 + c.width, 20 + c.height);
        EXPECT_EQ(view->checkSizeConstraint(&wanted), sb::kResultTrue);
        EXPECT_EQ(wanted.left, 10);
        EXPECT_EQ(wanted.top, 20);
        EXPECT_TRUE(same_size(wanted, c.fit_w, c.fit_h)) << c.width << "x" << c.height;
        // onSize() gets the rectangle as first asked, not the fitted one, so it accepts exactly
        // the cases where fitting changed nothing.
        sb::ViewRect asked(0, 0, c.width, c.height);
        EXPECT_EQ(view->onSize(&asked), c.taken ? sb::kResultOk : sb::kResultFalse)
            << c.width << "x" << c.height;
    }
    // The three accepted cases, in order; a refused rectangle must not reach the window even in
    // corrected form.
    EXPECT_EQ(log().sizes,
              (std::vector<framework::PhysicalSize>{{2000, 1200}, {16384, 16384}, {1600, 1100}}));
    EXPECT_TRUE(same_size(size_of(view), 1600, 1100));
    // The state keeps the size with the scale divided out: 1600 / 1.75 is about 914.29.
    EXPECT_DOUBLE_EQ(fake().state->width(), 1600.0 / 1.75);
    EXPECT_DOUBLE_EQ(fake().state->height(), 1100.0 / 1.75);
    EXPECT_EQ(view->getSize(nullptr), sb::kInvalidArgument);
    EXPECT_EQ(view->onSize(nullptr), sb::kInvalidArgument);
    EXPECT_EQ(view->checkSizeConstraint(nullptr), sb::kInvalidArgument);

    // Called while the frame is still set, because the timer and fd handler have to be
    // unregistered from that frame's run loop.
    ASSERT_EQ(view->removed(), sb::kResultOk);
    EXPECT_EQ(log().live(), 0);
    EXPECT_FALSE(fake().state->is_open());
    EXPECT_TRUE(frame.timers.empty());
    EXPECT_TRUE(frame.handlers.empty());
    view->setFrame(nullptr);
    view->release();
    EXPECT_EQ(frame.extra_refs(), 0);

    sb::IPlugView* again = create_view();
    ASSERT_NE(again, nullptr);
    // Needs the scale as well as the state to outlast the view: at scale 1 the stored size would
    // read about 914 by 629.
    EXPECT_TRUE(same_size(size_of(again), 1600, 1100)) << "a new view has the last size";
    again->release();
}

TEST_F(Vst3View, AttachWithoutARunLoopIsRefused) {
    // The first pass has no frame at all, the second a frame without a run loop; both must be
    // refused alike.
    for (bool with_frame : {false, true}) {
        FakeFrame frame(false);
        sb::IPlugView* view = create_view();
        ASSERT_NE(view, nullptr);
        if (with_frame) view->setFrame(&frame);
        EXPECT_EQ(view->attached(x11_parent(5), sb::kPlatformTypeX11EmbedWindowID),
                  sb::kResultFalse)
            << with_frame;
        // Checks live() and not opened, so a window that was opened and then dropped on failure is
        // also acceptable.
        EXPECT_EQ(log().live(), 0);
        EXPECT_FALSE(fake().state->is_open());
        view->release();
        EXPECT_EQ(frame.extra_refs(), 0);
    }
}

TEST_F(Vst3View, AFrameSetWhileOpenTakesOverTheTimerAndFd) {
    FakeFrame first, second;
    sb::IPlugView* view = create_view();
    view->setFrame(&first);
    ASSERT_EQ(view->attached(x11_parent(5), sb::kPlatformTypeX11EmbedWindowID), sb::kResultOk);
    // The window stays open while its registrations move from one run loop to the other. The flag
    // must end up true, whatever the window was told in between.
    view->setFrame(&second);
    EXPECT_TRUE(log().fd_watched);
    EXPECT_TRUE(first.timers.empty());
    EXPECT_TRUE(first.handlers.empty());
    ASSERT_EQ(second.timers.size(), 1u);
    EXPECT_EQ(second.handlers.size(), 1u);
    second.timers[0].first->onTimer();
    EXPECT_EQ(log().ticks, 1);
    // A host that releases the view without removed() still gets everything back.
    view->release();
    EXPECT_EQ(log().live(), 0);
    EXPECT_TRUE(second.timers.empty());
    EXPECT_EQ(first.extra_refs(), 0);
    EXPECT_EQ(second.extra_refs(), 0);
}

// One frame serves ten views, so a reference or registration left behind by any of them would show
// in the final counts.
TEST_F(Vst3View, OpenAndCloseTenTimes) {
    FakeFrame frame;
    for (int i = 0; i < 10; ++i) {
        sb::IPlugView* view = create_view();
        ASSERT_NE(view, nullptr) << i;
        view->setFrame(&frame);
        ASSERT_EQ(view->attached(x11_parent(100 + i), sb::kPlatformTypeX11EmbedWindowID),
                  sb::kResultOk);
        // at() throws if attaching registered no timer. A timer left over from an earlier view
        // would sit at index 0 and be called instead of the new one, upsetting the tick count.
        frame.timers.at(0).first->onTimer();
        view->removed();
        view->setFrame(nullptr);
        view->release();
    }
    EXPECT_EQ(log().opened, 10);
    EXPECT_EQ(log().live(), 0);
    EXPECT_EQ(log().ticks, 10);
    EXPECT_EQ(frame.extra_refs(), 0);
}

TEST_F(Vst3View, GestureReachesTheComponentHandler) {
    FakeFrame frame;
    sb::IPlugView* view = create_view();
    view->setFrame(&frame);
    ASSERT_EQ(view->attached(x11_parent(5), sb::kPlatformTypeX11EmbedWindowID), sb::kResultOk);
    // The log's pointer is weak, so this works only while the open window holds the context. From
    // here ctx keeps it alive too, until the test body ends.
    std::shared_ptr<GuiContext> ctx = log().context.lock();
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(ctx->host_kind(), HostKind::Vst3);

    GuiParams& params = *fake().params_;
    ASSERT_TRUE(ctx->begin_set_parameter(params.octave));
    ASSERT_TRUE(ctx->set_parameter_normalized(params.octave, 0.75f));
    ASSERT_TRUE(ctx->end_set_parameter(params.octave));
    // Octave runs linearly from -2 to 2, so 0.75 gives -2 + 0.75 * 4 = 1.
    EXPECT_EQ(params.octave.value(), 1);
    const sv::ParamID id = framework::params::vst3_param_id("octave");
    // No timer has been fired, so all three calls must have reached the handler directly, in the
    // order made.
    ASSERT_EQ(handler.edits.size(), 3u);
    EXPECT_EQ(handler.edits[0].kind, 'b');
    EXPECT_EQ(handler.edits[1].kind, 'p');
    EXPECT_EQ(handler.edits[2].kind, 'e');
    for (const auto& edit : handler.edits) EXPECT_EQ(edit.id, id);
    EXPECT_DOUBLE_EQ(handler.edits[1].value, 0.75);

    // The same type and names as the plug-in's own parameters but a different object: the context
    // must recognise parameters by identity, and a refused call must tell the host nothing.
    GuiParams stranger;
    EXPECT_FALSE(ctx->begin_set_parameter(stranger.gain));
    EXPECT_EQ(handler.edits.size(), 3u);

    view->removed();
    view->setFrame(nullptr);
    view->release();
}

}  // namespace
}  // namespace gui_fake
