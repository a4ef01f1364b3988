// The CLAP editor bridge: clap.gui over the "x11" API, the host's timer and fd support, and
// the GUI context's gestures reaching the host as output events.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <thread>
#include <tuple>

#include "clap/wrapper.h"
#include "framework/clap/clap_fixture.h"
#include "framework/gui/gui_clap_host.h"
#include "framework/gui/gui_fake_plugin.h"
#include "params/param_map.h"

namespace gui_fake {
namespace {

using framework::GuiContext;
using framework::HostKind;
using GuiEntry = framework::clap::Entry<GuiPlugin>;

// Both ids come from clap_param_id, so the tests can match events by parameter without hard-coding
// the numeric id a name maps to.
const clap_id GAIN_ID = framework::params::clap_param_id("gain");
const clap_id OCTAVE_ID = framework::params::clap_param_id("octave");

// Gives each test its own host and a fresh, initialised plug-in instance. Tests drive the instance
// through the C function tables and then compare what the host and the fake window's log recorded.
class ClapGui : public ::testing::Test {
  protected:
    void SetUp() override { create_instance(); }
    void TearDown() override { destroy_instance(); }

    // An ASSERT here returns from this helper alone, but since SetUp calls it, gtest then skips
    // the test body. TearDown still runs, which is why destroy_instance accepts a null plugin.
    void create_instance() {
        plugin = GuiEntry::FACTORY.create_plugin(&GuiEntry::FACTORY, host.host(),
                                                 "org.example.windowed");
        ASSERT_NE(plugin, nullptr);
        ASSERT_TRUE(plugin->init(plugin));
        // Extensions may be asked for only after init, so this query has to stay below it.
        gui = static_cast<const clap_plugin_gui_t*>(plugin->get_extension(plugin, CLAP_EXT_GUI));
        ASSERT_NE(gui, nullptr);
    }
    // Clearing the pointer lets a test destroy the instance itself without TearDown destroying it
    // a second time.
    void destroy_instance() {
        if (plugin != nullptr) plugin->destroy(plugin);
        plugin = nullptr;
    }
    // The static_cast holds only because `plugin` was made by GuiEntry, whose wrapper type is
    // named here. The reference dies with the instance, so don't use it after destroy_instance.
    GuiPlugin& fake() {
        return static_cast<framework::clap::Wrapper<GuiPlugin>*>(
                   framework::clap::Instance::from(plugin))
            ->plugin();
    }
    WindowLog& log() { return *fake().log; }
    // Null when no context is alive. A caller that keeps the result also keeps the context alive,
    // possibly past the closing of the window.
    std::shared_ptr<GuiContext> context() { return log().context.lock(); }

    // Returns the plug-in's answer instead of asserting, so the same helper serves both openings
    // and refusals. A null `api` is passed through as it is.
    bool set_parent(std::uint64_t x11, const char* api = CLAP_WINDOW_API_X11) {
        clap_window_t window{};
        window.api = api;
        window.x11 = x11;
        return gui->set_parent(plugin, &window);
    }
    // The order matters: set_parent before create is refused. The window opens in set_parent, so a
    // scale set between the two calls is the one it opens with; tests that need this make the
    // calls themselves.
    void open_window(std::uint64_t x11 = 0x2a00005) {
        ASSERT_TRUE(gui->create(plugin, CLAP_WINDOW_API_X11, false));
        ASSERT_TRUE(set_parent(x11));
    }
    // Block sizes from 1 to 4096 are announced; process_block's default of 64 frames and the 16
    // used by the threaded test both fall inside that range.
    void start_processing() {
        ASSERT_TRUE(plugin->activate(plugin, 48000.0, 1, 4096));
        ASSERT_TRUE(plugin->start_processing(plugin));
    }
    // Expects success, so a test of a refused get_size must call the extension directly. The zeros
    // make a failed call come back as 0x0.
    std::pair<std::uint32_t, std::uint32_t> size() {
        std::uint32_t width = 0, height = 0;
        EXPECT_TRUE(gui->get_size(plugin, &width, &height));
        return {width, height};
    }
    // Plays the host's part and fires the registered timer once. The count is checked first
    // because begin() on an empty map must not be dereferenced.
    void timer() {
        const auto* ext = static_cast<const clap_plugin_timer_support_t*>(
            plugin->get_extension(plugin, CLAP_EXT_TIMER_SUPPORT));
        ASSERT_EQ(host.timers.size(), 1u);
        ext->on_timer(plugin, host.timers.begin()->first);
    }

    // Must outlive the instance, which was given a pointer into it: TearDown destroys the instance
    // before the fixture's members go.
    GuiHost host;
    const clap_plugin_t* plugin = nullptr;
    const clap_plugin_gui_t* gui = nullptr;
};

TEST_F(ClapGui, OfferedWithTimerAndFdSupportOnlyWhenTheEditorCanOpen) {
    for (const char* id : {CLAP_EXT_GUI, CLAP_EXT_TIMER_SUPPORT, CLAP_EXT_POSIX_FD_SUPPORT}) {
        EXPECT_NE(plugin->get_extension(plugin, id), nullptr) << id;
    }
    // The wrapper tests' plug-in has an editor handle that cannot open windows.
    fake::TestHost plain_host;
    // Made by a different entry on its own host. The fixture does not know this instance, so the
    // test destroys it at the end, while plain_host is still in scope.
    const clap_plugin_t* blind = fake::FakeEntry::FACTORY.create_plugin(
        &fake::FakeEntry::FACTORY, plain_host.host(), "org.example.fake");
    ASSERT_NE(blind, nullptr);
    ASSERT_TRUE(blind->init(blind));
    for (const char* id : {CLAP_EXT_GUI, CLAP_EXT_TIMER_SUPPORT, CLAP_EXT_POSIX_FD_SUPPORT}) {
        EXPECT_EQ(blind->get_extension(blind, id), nullptr) << id;
    }
    blind->destroy(blind);
}

TEST_F(ClapGui, OnlyEmbeddedX11IsSupported) {
    struct Case {
        const char* api;
        bool floating;
        bool supported;
    };
    // is_api_supported and create must agree on each row. Only X11 with floating false passes; X11
    // as a floating window fails like the foreign, empty and null names.
    for (const Case& c :
         {Case{CLAP_WINDOW_API_X11, false, true}, Case{CLAP_WINDOW_API_X11, true, false},
          Case{CLAP_WINDOW_API_WAYLAND, false, false}, Case{CLAP_WINDOW_API_COCOA, false, false},
          Case{CLAP_WINDOW_API_WIN32, false, false}, Case{"", false, false},
          Case{nullptr, false, false}, Case{nullptr, true, false}}) {
        // Building a std::string from a null pointer is undefined, so the null rows get a
        // printable name.
        const std::string name = c.api ? c.api : "(null)";
        EXPECT_EQ(gui->is_api_supported(plugin, c.api, c.floating), c.supported)
            << name << " floating " << c.floating;
        EXPECT_EQ(gui->create(plugin, c.api, c.floating), c.supported)
            << name << " floating " << c.floating;
        // Called after refused creates too. Without it, a successful row would leave the GUI
        // created and later creates would be refused for that reason instead of for their API.
        gui->destroy(plugin);
    }
    // Both start at the opposite of the expected answer, so a call that returns true without
    // writing its outputs fails the checks.
    const char* api = nullptr;
    bool floating = true;
    ASSERT_TRUE(gui->get_preferred_api(plugin, &api, &floating));
    EXPECT_STREQ(api, CLAP_WINDOW_API_X11);
    EXPECT_FALSE(floating);

    ASSERT_TRUE(gui->create(plugin, CLAP_WINDOW_API_X11, false));
    EXPECT_FALSE(gui->create(plugin, CLAP_WINDOW_API_X11, false)) << "created twice";
    clap_window_t window{};
    window.api = CLAP_WINDOW_API_X11;
    // A transient parent belongs to floating windows, so an embedded editor refuses it even with
    // the right API.
    EXPECT_FALSE(gui->set_transient(plugin, &window));
}

TEST_F(ClapGui, SizeIsTheLogicalSizeAtTheHostScale) {
    std::uint32_t width = 0, height = 0;
    EXPECT_FALSE(gui->get_size(plugin, &width, &height)) << "asked before create";
    ASSERT_TRUE(gui->create(plugin, CLAP_WINDOW_API_X11, false));
    // With no set_scale yet the scale is 1, giving the design size. At 1.75 it becomes 900 * 1.75
    // = 1575 by 580 * 1.75 = 1015.
    EXPECT_EQ(size(), std::make_pair(900u, 580u));
    ASSERT_TRUE(gui->set_scale(plugin, 1.75));
    EXPECT_EQ(size(), std::make_pair(1575u, 1015u));
    EXPECT_EQ(fake().state->scale_factor(), 1.75f);

    // Factors a window cannot take, or above 4, leave the scale and the size alone.
    for (double bad : {0.0, -1.0, 4.000001, 30.0, 1e300, std::nan(""),
                       std::numeric_limits<double>::infinity()}) {
        EXPECT_FALSE(gui->set_scale(plugin, bad)) << bad;
    }
    EXPECT_EQ(fake().state->scale_factor(), 1.75f);
    EXPECT_EQ(size(), std::make_pair(1575u, 1015u));
    // Both ends of the table are deliberate: 4.0 is the largest factor taken, and the last row
    // returns to 1.75, the scale the window is expected to open with below.
    for (const auto& [taken, width, height] :
         {std::tuple{4.0, 3600u, 2320u}, std::tuple{0.5, 450u, 290u},
          std::tuple{1.75, 1575u, 1015u}}) {
        EXPECT_TRUE(gui->set_scale(plugin, taken)) << taken;
        EXPECT_EQ(size(), std::make_pair(width, height)) << taken;
    }

    // The window opens at the host's scale; later factors reach it.
    ASSERT_TRUE(set_parent(99));
    EXPECT_EQ(log().open_scale, 1.75f);
    ASSERT_TRUE(gui->set_scale(plugin, 1.0));
    // Holds just the factor set after the opening; those taken earlier reached the window as its
    // opening scale.
    EXPECT_EQ(log().scales, std::vector<float>{1.0f});
    EXPECT_EQ(size(), std::make_pair(900u, 580u));
}

// The host may make the window any size down to the design size at its scale and up to
// what the pixel buffer holds; the size reaches an open window, and the state keeps it for
// the next opening.
TEST_F(ClapGui, ResizesFreelyDownToTheDesignSizeAtTheHostScale) {
    // adjust_size reads and overwrites these, so the loop below sets them again for each case.
    std::uint32_t width = 1000, height = 1000;
    EXPECT_FALSE(gui->adjust_size(plugin, &width, &height)) << "asked before create";
    EXPECT_FALSE(gui->set_size(plugin, 1000, 1000)) << "asked before create";
    ASSERT_TRUE(gui->create(plugin, CLAP_WINDOW_API_X11, false));
    EXPECT_TRUE(gui->can_resize(plugin));
    clap_gui_resize_hints_t hints{};
    ASSERT_TRUE(gui->get_resize_hints(plugin, &hints));
    EXPECT_TRUE(hints.can_resize_horizontally);
    EXPECT_TRUE(hints.can_resize_vertically);
    EXPECT_FALSE(hints.preserve_aspect_ratio);
    // Null output pointers are refused, not written through.
    EXPECT_FALSE(gui->get_resize_hints(plugin, nullptr));
    EXPECT_FALSE(gui->adjust_size(plugin, nullptr, &height));
    ASSERT_TRUE(gui->set_scale(plugin, 1.75));

    struct Case {
        std::uint32_t width, height;  // asked
        std::uint32_t fit_w, fit_h;   // adjust_size's answer
        bool taken;                   // set_size's answer
    };
    // At 1.75 each side is clamped on its own to at least 1575 or 1015 and at most 16384, so
    // 2000x100 becomes 2000x1015. set_size does not clamp: it takes exactly the sizes adjust_size
    // leaves unchanged, and 1574x1015 fails by one pixel. The last row is a size that is taken,
    // because the checks after the loop read it back.
    for (const Case& c :
         {Case{2000, 1200, 2000, 1200, true}, Case{1575, 1015, 1575, 1015, true},
          Case{2000, 100, 2000, 1015, false}, Case{100, 2000, 1575, 2000, false},
          Case{1574, 1015, 1575, 1015, false}, Case{0, 0, 1575, 1015, false},
          Case{16384, 16384, 16384, 16384, true}, Case{16385, 2000, 16384, 2000, false},
          Case{UINT32_MAX, UINT32_MAX, 16384, 16384, false},
          Case{UINT32_MAX, 0, 16384, 1015, false}, Case{1600, 1100, 1600, 1100, true}}) {
        width = c.width;
        height = c.height;
        ASSERT_TRUE(gui->adjust_size(plugin, &width, &height));
        EXPECT_EQ(std::make_pair(width, height), std::make_pair(c.fit_w, c.fit_h))
            << c.width << "x" << c.height;
        EXPECT_EQ(gui->set_size(plugin, c.width, c.height), c.taken) << c.width << "x" << c.height;
    }
    // The last size taken stands, in logical pixels in the state.
    EXPECT_EQ(size(), std::make_pair(1600u, 1100u));
    // The state keeps the fraction, 1600 / 1.75 = 914.2857..., and that lets get_size return
    // exactly 1600. Rounding to 914 would give back 1599.5.
    EXPECT_DOUBLE_EQ(fake().state->width(), 1600.0 / 1.75);
    EXPECT_DOUBLE_EQ(fake().state->height(), 1100.0 / 1.75);
    EXPECT_TRUE(log().sizes.empty()) << "no window yet";

    ASSERT_TRUE(set_parent(7));
    ASSERT_TRUE(gui->set_size(plugin, 1800, 1300));
    // Sizes taken before the opening are not replayed to the window as resizes; this is the first
    // one it hears of.
    EXPECT_EQ(log().sizes, (std::vector<framework::PhysicalSize>{{1800, 1300}}));
    EXPECT_EQ(size(), std::make_pair(1800u, 1300u));

    // Closed and opened again at another scale: the same logical size.
    gui->destroy(plugin);
    // The size lives in the instance's state and not in the window, so it survives gui->destroy.
    ASSERT_TRUE(gui->create(plugin, CLAP_WINDOW_API_X11, false));
    ASSERT_TRUE(gui->set_scale(plugin, 1.0));
    EXPECT_EQ(size(), std::make_pair(1029u, 743u));  // 1800 / 1.75, 1300 / 1.75, rounded
}

TEST_F(ClapGui, WindowRunsOnTheHostTimerAndFd) {
    open_window(0x2a00005);
    EXPECT_EQ(log().opened, 1);
    EXPECT_EQ(log().parent, 0x2a00005u);
    EXPECT_TRUE(fake().state->is_open());
    ASSERT_EQ(host.timers.size(), 1u);
    EXPECT_EQ(host.timers.begin()->second, 15u);
    ASSERT_EQ(host.fds.size(), 1u);
    EXPECT_EQ(host.fds.begin()->first, 42);
    EXPECT_EQ(host.fds.begin()->second, static_cast<clap_posix_fd_flags_t>(CLAP_POSIX_FD_READ));
    EXPECT_TRUE(log().fd_watched) << "ticks need not read a socket the host watches";

    const auto* timers = static_cast<const clap_plugin_timer_support_t*>(
        plugin->get_extension(plugin, CLAP_EXT_TIMER_SUPPORT));
    const auto* fds = static_cast<const clap_plugin_posix_fd_support_t*>(
        plugin->get_extension(plugin, CLAP_EXT_POSIX_FD_SUPPORT));
    // Copied because gui->destroy unregisters the timer and empties the map, while the id is
    // needed again afterwards.
    const clap_id id = host.timers.begin()->first;
    timers->on_timer(plugin, id);
    timers->on_timer(plugin, id + 100);  // someone else's timer
    EXPECT_EQ(log().ticks, 1);
    fds->on_fd(plugin, 42, CLAP_POSIX_FD_READ);
    // A descriptor the window did not register is ignored, so the count stays at one, as it does
    // for the foreign timer above.
    fds->on_fd(plugin, 43, CLAP_POSIX_FD_READ);
    EXPECT_EQ(log().fd_events, 1);

    // Hidden, the window draws nothing; the fd is still served.
    ASSERT_TRUE(gui->hide(plugin));
    timers->on_timer(plugin, id);
    fds->on_fd(plugin, 42, CLAP_POSIX_FD_READ);
    EXPECT_EQ(log().ticks, 1);
    EXPECT_EQ(log().fd_events, 2);
    ASSERT_TRUE(gui->show(plugin));
    timers->on_timer(plugin, id);
    EXPECT_EQ(log().ticks, 2);
    EXPECT_EQ(log().visibility, (std::vector<bool>{false, true}));

    gui->destroy(plugin);
    EXPECT_EQ(log().closed, 1);
    EXPECT_TRUE(host.timers.empty());
    EXPECT_TRUE(host.fds.empty());
    EXPECT_FALSE(fake().state->is_open());
    // A host may deliver a timer event late. The instance is still alive, so the call is legal,
    // but there is no window left to tick.
    timers->on_timer(plugin, id);
    EXPECT_EQ(log().ticks, 2) << "ticked after destroy";
}

// This host never answers request_callback. A load that moves values redraws the open
// editor, and neither the load nor the editor's frames tell the host anything: by the
// frames it holds its own copy of the values again, and a rescan would read as an edit.
TEST_F(ClapGui, AStateLoadReachesTheEditorButNotAHostThatNeverCallsBack) {
    open_window();
    const auto* state =
        static_cast<const clap_plugin_state_t*>(plugin->get_extension(plugin, CLAP_EXT_STATE));
    // Saved while octave is still 0, so that after it moves to 2 the load has a value to change
    // back.
    fake::MemoryOut out;
    ASSERT_TRUE(state->save(plugin, &out.stream));
    fake().params_->octave.set_plain(2.0);
    // Read after set_plain, so the difference checked below is due to the load alone: one
    // notification.
    const int changes = fake().editor_handle->changes;
    fake::MemoryIn in(out.bytes);
    ASSERT_TRUE(state->load(plugin, &in.stream));
    EXPECT_EQ(fake().params_->octave.value(), 0);
    EXPECT_EQ(fake().editor_handle->changes, changes + 1);
    // Three frames give the editor the chance to pass something on to the host; the counters below
    // must stay at zero.
    for (int i = 0; i < 3; ++i) timer();
    EXPECT_EQ(host.rescans, 0);
    EXPECT_EQ(host.flush_requests, 0);
}

TEST_F(ClapGui, HostsWithoutFdSupportOrWithoutTimerSupport) {
    // No fd support, or a window without a connection: ticks alone drive it.
    host.offer_fd = false;
    // The host reads its offer flags on each get_extension call. Clearing one after init works
    // here because the bridge's behaviour follows the flag as it stands when the window opens.
    open_window();
    EXPECT_TRUE(host.fds.empty());
    EXPECT_FALSE(log().fd_watched) << "unwatched, each tick reads the socket";
    timer();
    EXPECT_EQ(log().ticks, 1);
    gui->destroy(plugin);

    host.offer_fd = true;
    // The log belongs to the instance and outlasts the closed window, so this setting applies to
    // the next opening.
    log().fd = -1;
    open_window();
    // Counts registrations over the host's whole life, so zero covers both openings so far.
    EXPECT_EQ(host.fds_registered, 0);
    gui->destroy(plugin);

    // Without the host's timer the window could never draw: refused at create.
    host.offer_timer = false;
    EXPECT_FALSE(gui->create(plugin, CLAP_WINDOW_API_X11, false));
    // A host that refuses the timer gets no window either.
    host.offer_timer = true;
    host.refuse_timer = true;
    // The timer extension is on offer again, so create succeeds; the refusal shows up when
    // set_parent needs the timer registered.
    ASSERT_TRUE(gui->create(plugin, CLAP_WINDOW_API_X11, false));
    // Compared before and after, so a window opened during the failed attempt must have been
    // closed again.
    const int live = log().live();
    EXPECT_FALSE(set_parent(5));
    EXPECT_EQ(log().live(), live);
    EXPECT_FALSE(fake().state->is_open());
}

TEST_F(ClapGui, SetParentRefusals) {
    EXPECT_FALSE(set_parent(5)) << "before create";
    ASSERT_TRUE(gui->create(plugin, CLAP_WINDOW_API_X11, false));
    EXPECT_FALSE(gui->set_parent(plugin, nullptr));
    EXPECT_FALSE(set_parent(5, CLAP_WINDOW_API_WIN32));
    EXPECT_FALSE(set_parent(5, nullptr));
    // A failed opening must leave no timer behind and must not use up the create: the same
    // set_parent succeeds once the refusal is lifted.
    log().refuse_open = true;
    EXPECT_FALSE(set_parent(5)) << "the editor could not open";
    EXPECT_TRUE(host.timers.empty());
    log().refuse_open = false;
    EXPECT_TRUE(set_parent(5));
    EXPECT_FALSE(set_parent(6)) << "a second parent";
    // Neither the refused opening nor the second parent counts as an opened window.
    EXPECT_EQ(log().opened, 1);
}

TEST_F(ClapGui, OpenAndCloseTenTimesWhileAudioRuns) {
    start_processing();
    GuiParams& params = *fake().params_;
    std::size_t sent = 0;
    // Each round opens, ticks once, sends one gesture and closes between two blocks. A gesture is
    // a begin, one value and an end, so ten rounds send 10 * 3 = 30 events.
    for (int i = 0; i < 10; ++i) {
        open_window(static_cast<std::uint64_t>(100 + i));
        timer();
        std::shared_ptr<GuiContext> ctx = context();
        ctx->begin_set_parameter(params.gain);
        ctx->set_parameter_normalized(params.gain, 0.1f * static_cast<float>(i));
        ctx->end_set_parameter(params.gain);
        // Dropped before the window closes, so the test itself does not keep the context alive.
        ctx.reset();
        OutputEvents out;
        process_block(plugin, out);
        sent += out.events.size();
        gui->destroy(plugin);
        // Runs a block with the window gone. `sent` was added up before it, so anything pushed
        // here is not counted.
        process_block(plugin, out);
    }
    EXPECT_EQ(sent, 30u);
    EXPECT_EQ(log().opened, 10);
    EXPECT_EQ(log().live(), 0);
    EXPECT_EQ(log().ticks, 10);
    EXPECT_EQ(host.timers_registered, 10);
    EXPECT_TRUE(host.timers.empty());
    EXPECT_TRUE(host.fds.empty());
}

TEST_F(ClapGui, GesturesFromTheMainThreadWhileTheAudioThreadRuns) {
    open_window();
    start_processing();
    GuiParams& params = *fake().params_;
    std::shared_ptr<GuiContext> ctx = context();
    std::atomic<bool> done{false};
    std::vector<OutEvent> received;
    // `received` is written by this thread and read by the main thread only after join, so it
    // needs no lock.
    std::thread audio([&] {
        OutputEvents out;
        while (!done.load()) process_block(plugin, out, 16);
        // Picks up what was queued between the loop's last block and the moment it saw `done`.
        // Without it the final gestures could be lost.
        process_block(plugin, out, 16);
        received = std::move(out.events);
    });
    constexpr int GESTURES = 2000;
    // begin is refused while the queue lacks room, so the main thread yields and tries again until
    // the audio thread has drained some of it. A gesture that was never begun would break the
    // counts below.
    for (int g = 0; g < GESTURES; ++g) {
        while (!ctx->begin_set_parameter(params.gain)) std::this_thread::yield();
        for (int step = 1; step <= 3; ++step) {
            ctx->set_parameter_normalized(params.gain, static_cast<float>(step) / 4.0f);
        }
        ctx->end_set_parameter(params.gain);
    }
    // Set after the last end, so once the audio thread sees it, the final block finds the whole
    // last gesture queued.
    done.store(true);
    audio.join();

    // Every gesture arrives whole and in order.
    int begins = 0, ends = 0;
    // Tracks whether a gesture is in progress: a begin inside another gesture or an end without a
    // begin fails at the event where it happens. Values are not counted, since a full queue may
    // drop intermediate ones.
    bool open = false;
    for (const OutEvent& e : received) {
        if (e.type == CLAP_EVENT_PARAM_GESTURE_BEGIN) {
            EXPECT_FALSE(open);
            open = true;
            ++begins;
        } else if (e.type == CLAP_EVENT_PARAM_GESTURE_END) {
            EXPECT_TRUE(open);
            open = false;
            ++ends;
        }
    }
    EXPECT_EQ(begins, GESTURES);
    EXPECT_EQ(ends, GESTURES);
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(received.back().type, CLAP_EVENT_PARAM_GESTURE_END);
}

TEST_F(ClapGui, DestroyingTheInstanceClosesTheWindowAndDetachesTheContext) {
    open_window();
    std::shared_ptr<GuiContext> kept = context();
    ASSERT_NE(kept, nullptr);
    // The log and the parameters are held by shared pointers because they are read after the
    // instance is gone; `params` would dangle without params_alive.
    const std::shared_ptr<WindowLog> window_log = fake().log;
    GuiParams& params = *fake().params_;
    std::shared_ptr<GuiParams> params_alive = fake().params_;
    // The window is still open and gui->destroy was not called, so destroying the instance has to
    // close it and unregister the timer and the fd.
    destroy_instance();
    EXPECT_EQ(window_log->live(), 0);
    EXPECT_TRUE(host.timers.empty());
    EXPECT_TRUE(host.fds.empty());
    // A context the editor kept edits nothing once the instance is gone.
    EXPECT_FALSE(kept->begin_set_parameter(params.gain));
    EXPECT_FALSE(kept->set_parameter_normalized(params.gain, 0.25f));
    EXPECT_FALSE(kept->end_set_parameter(params.gain));
}

TEST_F(ClapGui, GestureReachesTheHostInTheNextProcess) {
    open_window();
    std::shared_ptr<GuiContext> ctx = context();
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(ctx->host_kind(), HostKind::Clap);
    start_processing();
    GuiParams& params = *fake().params_;
    const int changes = fake().editor_handle->changes;

    ASSERT_TRUE(ctx->begin_set_parameter(params.gain));
    // Two values in one gesture are both expected in the block, in order; they are not merged
    // while the queue has room.
    ASSERT_TRUE(ctx->set_parameter_normalized(params.gain, 0.75f));
    ASSERT_TRUE(ctx->set_parameter_normalized(params.gain, 0.25f));
    ASSERT_TRUE(ctx->end_set_parameter(params.gain));
    // An integer parameter goes to the host as its plain value.
    ASSERT_TRUE(ctx->begin_set_parameter(params.octave));
    ASSERT_TRUE(ctx->set_parameter_normalized(params.octave, 1.0f));
    ASSERT_TRUE(ctx->end_set_parameter(params.octave));
    // Stored at once, and the editor hears of it.
    EXPECT_FLOAT_EQ(params.gain.normalized(), 0.25f);
    EXPECT_EQ(params.octave.value(), 2);
    EXPECT_GT(fake().editor_handle->changes, changes);
    EXPECT_EQ(host.flush_requests, 0) << "the next block carries them";

    OutputEvents out;
    ASSERT_EQ(process_block(plugin, out), CLAP_PROCESS_CONTINUE);
    // Begin and end carry 0.0 because OutputEvents fills in a value for PARAM_VALUE alone.
    // Octave's normalized 1.0 appears as its plain maximum, 2.
    const std::vector<OutEvent> expected = {
        {CLAP_EVENT_PARAM_GESTURE_BEGIN, GAIN_ID, 0.0},
        {CLAP_EVENT_PARAM_VALUE, GAIN_ID, 0.75},
        {CLAP_EVENT_PARAM_VALUE, GAIN_ID, 0.25},
        {CLAP_EVENT_PARAM_GESTURE_END, GAIN_ID, 0.0},
        {CLAP_EVENT_PARAM_GESTURE_BEGIN, OCTAVE_ID, 0.0},
        {CLAP_EVENT_PARAM_VALUE, OCTAVE_ID, 2.0},
        {CLAP_EVENT_PARAM_GESTURE_END, OCTAVE_ID, 0.0},
    };
    // Fatal on a mismatch, since the loop indexes both lists by the expected length.
    ASSERT_EQ(out.events.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(out.events[i].type, expected[i].type) << i;
        EXPECT_EQ(out.events[i].param_id, expected[i].param_id) << i;
        EXPECT_FLOAT_EQ(static_cast<float>(out.events[i].value),
                        static_cast<float>(expected[i].value))
            << i;
    }
    OutputEvents next;
    process_block(plugin, next);
    EXPECT_TRUE(next.events.empty()) << "sent twice";
}

TEST_F(ClapGui, GestureReachesTheHostThroughFlushWhenNotProcessing) {
    open_window();
    std::shared_ptr<GuiContext> ctx = context();
    GuiParams& params = *fake().params_;
    ASSERT_TRUE(ctx->begin_set_parameter(params.gain));
    ASSERT_TRUE(ctx->set_parameter_normalized(params.gain, 0.5f));
    ASSERT_TRUE(ctx->end_set_parameter(params.gain));
    // Without start_processing no block will carry the events, so the instance has to ask for a
    // flush. How many times it asks is left open.
    EXPECT_GE(host.flush_requests, 1);

    const auto* ext =
        static_cast<const clap_plugin_params_t*>(plugin->get_extension(plugin, CLAP_EXT_PARAMS));
    OutputEvents out;
    fake::EventList none;
    ext->flush(plugin, none.input(), out.list());
    ASSERT_EQ(out.events.size(), 3u);
    EXPECT_EQ(out.events[0].type, CLAP_EVENT_PARAM_GESTURE_BEGIN);
    EXPECT_EQ(out.events[1].type, CLAP_EVENT_PARAM_VALUE);
    EXPECT_FLOAT_EQ(static_cast<float>(out.events[1].value), 0.5f);
    EXPECT_EQ(out.events[2].type, CLAP_EVENT_PARAM_GESTURE_END);
}

TEST_F(ClapGui, EventsTheHostCannotTakeWaitForTheNextBlock) {
    open_window();
    start_processing();
    std::shared_ptr<GuiContext> ctx = context();
    GuiParams& params = *fake().params_;
    ctx->begin_set_parameter(params.gain);
    ctx->set_parameter_normalized(params.gain, 0.5f);
    ctx->end_set_parameter(params.gain);

    // Takes two events and refuses the third, so the begin and the value go out and the end has to
    // stay queued instead of being dropped.
    OutputEvents tight(2);
    process_block(plugin, tight);
    EXPECT_EQ(tight.events.size(), 2u);
    OutputEvents rest;
    process_block(plugin, rest);
    ASSERT_EQ(rest.events.size(), 1u);
    EXPECT_EQ(rest.events[0].type, CLAP_EVENT_PARAM_GESTURE_END);
}

TEST_F(ClapGui, AFullQueueKeepsGesturesWholeAndTheLatestValue) {
    open_window();
    start_processing();
    std::shared_ptr<GuiContext> ctx = context();
    GuiParams& params = *fake().params_;
    // A host that stops calling process while the user keeps dragging.
    ctx->begin_set_parameter(params.gain);
    // Twice the queue's capacity, and the loop includes `moves` itself, so it cannot all fit. The
    // last step sets moves / moves = 1.0, the value that must survive.
    const int moves = static_cast<int>(framework::clap::Instance::EDIT_CAPACITY) * 2;
    for (int i = 0; i <= moves; ++i) {
        ctx->set_parameter_normalized(params.gain, static_cast<float>(i) / moves);
    }
    // Succeeds on a full queue because room for the end is held back from the moment the gesture
    // begins.
    EXPECT_TRUE(ctx->end_set_parameter(params.gain));
    EXPECT_FALSE(ctx->begin_set_parameter(params.octave)) << "no room left for its end";
    EXPECT_FALSE(ctx->end_set_parameter(params.octave)) << "an end without its begin";

    OutputEvents out;
    process_block(plugin, out);
    int begins = 0, ends = 0;
    for (const OutEvent& e : out.events) {
        begins += e.type == CLAP_EVENT_PARAM_GESTURE_BEGIN;
        ends += e.type == CLAP_EVENT_PARAM_GESTURE_END;
        EXPECT_EQ(e.param_id, GAIN_ID);
    }
    EXPECT_EQ(begins, 1);
    EXPECT_EQ(ends, 1);
    ASSERT_FALSE(out.events.empty());
    // The value that found no room is sent after the queued events, hence behind the gesture's
    // end.
    EXPECT_EQ(out.events.back().type, CLAP_EVENT_PARAM_VALUE);
    EXPECT_DOUBLE_EQ(out.events.back().value, 1.0) << "the latest value reaches the host";
    EXPECT_FLOAT_EQ(params.gain.normalized(), 1.0f);
}

TEST_F(ClapGui, ParametersOfAnotherTreeAreRefused) {
    open_window();
    std::shared_ptr<GuiContext> ctx = context();
    // The same parameter type outside the instance's own tree, so having a gain parameter is not
    // enough to be accepted.
    GuiParams stranger;
    EXPECT_FALSE(ctx->begin_set_parameter(stranger.gain));
    EXPECT_FALSE(ctx->set_parameter_normalized(stranger.gain, 0.9f));
    EXPECT_FALSE(ctx->end_set_parameter(stranger.gain));
    EXPECT_FLOAT_EQ(stranger.gain.normalized(), stranger.gain.default_normalized());
    start_processing();
    OutputEvents out;
    process_block(plugin, out);
    // The refused calls must not have queued anything either, not even a lone begin or end.
    EXPECT_TRUE(out.events.empty());
}

}  // namespace
}  // namespace gui_fake
