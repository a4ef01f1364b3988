// The runtime loop: reconciliation by position and tag, event delivery to
// every widget, capture status reaching subscriptions, message mapping,
// tasks after the next view, and the double-click rule.

#include <gtest/gtest.h>

#include <thread>

#include "elements/container.h"
#include "elements/row_column.h"
#include "elements/text.h"
#include "runtime/runtime.h"
#include "shell/cursor_services.h"
#include "toolkit_probe.h"

namespace toolkit_test {
namespace {

using M = std::string;
// An empty tag: Probe<OtherKind> is a different type from Probe<>, which is enough for the runtime
// to treat it as another kind and refuse it the old state.
struct OtherKind {};

// An application whose view is chosen by the test.
class ScriptedApp final : public Program<M> {
  public:
    // Must be set before a Runtime is built on the app, because the constructor already asks for
    // the first view and calling an empty std::function throws std::bad_function_call.
    std::function<Element<M>()> make_view;
    std::vector<M> updates;
    std::vector<std::pair<std::string, Status>> filtered;
    Task<M> update(M m) override {
        updates.push_back(m);
        return Task<M>::none();
    }
    Element<M> view() override { return make_view(); }
    Subscription<M> subscription() override {
        // Returning nullopt records the press without turning it into a message, so `updates`
        // holds just what widgets and dispatch sent. The lambda keeps `this`, so the app is
        // declared before the runtime and outlives it.
        return Subscription<M>::listen_with([this](const Event& e, Status s) -> std::optional<M> {
            if (std::holds_alternative<mouse::ButtonPressed>(e)) filtered.emplace_back("press", s);
            return std::nullopt;
        });
    }
};

// Carries no position: what it hits depends on the last move_to before it.
Event press() {
    return mouse::ButtonPressed{mouse::Button::Left};
}
Event move_to(float x, float y) {
    return mouse::CursorMoved{{x, y}};
}

TEST(ToolkitRuntime, StateSurvivesRebuildByPositionAndTag) {
    ProbeLog log;
    ScriptedApp app;
    int layout_version = 0;
    app.make_view = [&]() -> Element<M> {
        // Version 0: a, b. Version 1: b', a' (same kinds, so the states stay by
        // position). Version 2: the first child becomes another kind.
        Row<M> row;
        if (layout_version < 2) {
            row.push(Probe<>(log, layout_version == 0 ? "a" : "b2"));
        } else {
            row.push(Probe<OtherKind>(log, "other"));
        }
        row.push(Probe<>(log, layout_version == 0 ? "b" : "a2"));
        return row;
    };
    Runtime<M> rt(app, {100, 50}, 1.0f);
    EXPECT_EQ(log.drops, 0);

    // A press over the first child: its state still names the widget that made it.
    rt.push_event(move_to(2, 2));
    rt.push_event(press());
    // Changed while the press is still queued. process() delivers the press to the tree already
    // built, so "a" answers with "a/a", and the view made afterwards is the first to use version
    // 1.
    layout_version = 1;
    rt.process();
    ASSERT_EQ(app.updates.size(), 1u);
    EXPECT_EQ(app.updates[0], "a/a");
    EXPECT_EQ(log.drops, 0);

    // Rebuilt with new widgets of the same kinds: the states were kept.
    rt.push_event(press());
    // Same order as before: the press meets the version 1 tree, where the new widget "b2" sits on
    // the state made by "a", hence "b2/a". The rebuild that follows brings in the other kind.
    layout_version = 2;
    rt.process();
    EXPECT_EQ(app.updates.back(), "b2/a");

    // The first child changed kind: its old state is dropped (drop hook ran),
    // the second keeps its own.
    EXPECT_EQ(log.drops, 1);
    // x = 12 lies over the second child, where x = 2 was over the first. Its widget is now "a2"
    // while its state still dates from "b", hence "a2/b".
    rt.push_event(move_to(12, 2));
    rt.push_event(press());
    rt.process();
    EXPECT_EQ(app.updates.back(), "a2/b");
}

TEST(ToolkitRuntime, RemovedChildrenDropTheirState) {
    ProbeLog log;
    ScriptedApp app;
    int count = 3;
    app.make_view = [&]() -> Element<M> {
        Row<M> row;
        // GCC 12 falsely warns of overlap in an inlined std::string concatenation.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
        for (int i = 0; i < count; ++i) row.push(Probe<>(log, "p" + std::to_string(i)));
#pragma GCC diagnostic pop
        return row;
    };
    Runtime<M> rt(app, {100, 50}, 1.0f);
    count = 1;
    // The text of the message does not matter; dispatching it makes the runtime ask for a new
    // view. Going from three children to one removes positions 1 and 2, so two states are dropped
    // and that of "p0" stays.
    rt.dispatch({"shrink"});
    EXPECT_EQ(log.drops, 2);
}

TEST(ToolkitRuntime, EveryWidgetSeesEveryEventAndCaptureReachesSubscriptions) {
    ProbeLog log;
    ScriptedApp app;
    app.make_view = [&]() -> Element<M> {
        return Row<M>()
            .push(Probe<>(log, "left"))
            .push(Probe<>(log, "right"))
            .push(Probe<>(log, "far"));
    };
    Runtime<M> rt(app, {100, 50}, 1.0f);
    // Over "left": it captures, yet its siblings still see the press.
    rt.push_event(move_to(3, 3));
    rt.push_event(press());
    // Nowhere near any widget: nobody captures, everybody sees it.
    rt.push_event(move_to(90, 40));
    rt.push_event(press());
    // One call handles the four queued events in order, so each press is judged by the move queued
    // just before it: (3, 3) for the first, (90, 40) for the second.
    rt.process();
    // Move, press, move, press: four events times three widgets, in child order within each event.
    const std::vector<std::string> expected = {"left", "right", "far", "left", "right", "far",
                                               "left", "right", "far", "left", "right", "far"};
    EXPECT_EQ(log.seen, expected);
    // The subscription also hears the moves but records presses alone, so two entries are
    // expected, in the order they were pushed.
    ASSERT_EQ(app.filtered.size(), 2u);
    EXPECT_EQ(app.filtered[0].second, Status::Captured);
    EXPECT_EQ(app.filtered[1].second, Status::Ignored);
    // "right" and "far" saw the first press too, yet the widget under the pointer is the one that
    // sent a message.
    EXPECT_EQ(app.updates, (std::vector<M>{"left/left"}));
}

// A frame notification walks only what may hear it: a container of deaf
// widgets (one that says so, a text that has no on_event) is passed over
// whole, while input still reaches every widget.
TEST(ToolkitRuntime, FrameNotificationsPassOverDeafSubtreesAndInputDoesNot) {
    ProbeLog log;
    ScriptedApp app;
    // The identity maps change no message. They are here because a mapped element must pass on its
    // child's answer about hearing: the deaf child stays deaf and the other is still heard.
    app.make_view = [&]() -> Element<M> {
        return Row<M>()
            .push(Probe<>(log, "heard"))
            .push(Container<M>(
                Column<M>()
                    .push(Probe<>(log, "deaf").deaf())
                    .push(Text<M>("text"))
                    .push(Element<M>(Probe<>(log, "mapped").deaf()).map([](M m) { return m; }))))
            .push(Element<M>(Probe<>(log, "mapped heard")).map([](M m) { return m; }));
    };
    Runtime<M> rt(app, {100, 50}, 1.0f);
    // No frame gate is set in this test, so the notification goes out at once.
    rt.frame();
    EXPECT_EQ(log.seen, (std::vector<std::string>{"heard", "mapped heard"}));
    log.seen.clear();
    // Pushed through the same queue as input, yet treated like a frame: the deaf subtree is
    // skipped again.
    rt.push_event(window::LiveValuesMoved{});
    rt.process();
    EXPECT_EQ(log.seen, (std::vector<std::string>{"heard", "mapped heard"}));
    log.seen.clear();
    rt.push_event(press());
    rt.process();
    // Four names, not five: the Text sits in the same column but writes nothing to the log.
    EXPECT_EQ(log.seen, (std::vector<std::string>{"heard", "deaf", "mapped", "mapped heard"}));

    EXPECT_FALSE(Element<M>(Text<M>("text")).hears_notifications());
    // A container's answer comes from its children: a text and a space make a deaf row, while a
    // single hearing probe, as in the next check, is enough to make the row hear.
    EXPECT_FALSE(
        Element<M>(Row<M>().push(Text<M>("a")).push(Space<M>::with_width(Length::fixed(1.0f))))
            .hears_notifications());
    EXPECT_TRUE(
        Element<M>(Row<M>().push(Text<M>("a")).push(Probe<>(log, "p"))).hears_notifications());
}

TEST(ToolkitRuntime, MapConvertsChildMessages) {
    ProbeLog log;
    ScriptedApp app;
    app.make_view = [&]() -> Element<M> {
        Element<M> child = Probe<>(log, "inner");
        return std::move(child).map([](M m) { return "outer(" + m + ")"; });
    };
    Runtime<M> rt(app, {100, 50}, 1.0f);
    rt.push_event(move_to(1, 1));
    rt.push_event(press());
    rt.process();
    EXPECT_EQ(app.updates, (std::vector<M>{"outer(inner/inner)"}));
}

TEST(ToolkitRuntime, FrameNotificationsFollowTheGate) {
    struct TickApp final : Program<int> {
        int ticks = 0;
        Task<int> update(int) override {
            ++ticks;
            return Task<int>::none();
        }
        Element<int> view() override { return Row<int>(); }
        Subscription<int> subscription() override {
            return Subscription<int>::frames([] { return 1; });
        }
    } app;
    Runtime<int> rt(app, {10, 10}, 1.0f);
    bool raised = false;
    // std::exchange returns the flag and clears it in one step, so raising it once lets one frame
    // through. Of the two frames below, the first finds true and ticks, the second finds false,
    // and the count stays at 1.
    rt.set_frame_gate([&] { return std::exchange(raised, false); });
    rt.frame();
    EXPECT_EQ(app.ticks, 0);
    raised = true;
    rt.frame();
    rt.frame();
    EXPECT_EQ(app.ticks, 1);
}

TEST(ToolkitRuntime, BatchedAndMappedTasksFeedMessagesBackInOrder) {
    struct ChainApp final : Program<M> {
        std::vector<M> updates;
        int views = 0;
        Task<M> update(M m) override {
            updates.push_back(m);
            // Ends the chain: the messages that come back start with "mapped ", so they bring no
            // further tasks. Without this test every message would create two more.
            if (m != "go") return Task<M>::none();
            std::vector<Task<M>> tasks;
            tasks.push_back(Task<M>::done("a"));
            tasks.push_back(Task<M>::done("b"));
            // Mapping the batch applies the function to the result of each task in it, and the
            // order of the tasks is kept.
            return Task<M>::batch(std::move(tasks)).map([](M x) { return "mapped " + x; });
        }
        Element<M> view() override {
            ++views;
            return Row<M>();
        }
    } app;
    Runtime<M> rt(app, {10, 10}, 1.0f);
    // Taken after construction, which has already built a view that must not count towards the two
    // below.
    const int views_before = app.views;
    rt.dispatch({"go"});
    EXPECT_EQ(app.updates, (std::vector<M>{"go", "mapped a", "mapped b"}));
    // One view follows "go" and one follows "mapped a" and "mapped b" together. A view after every
    // single message would make three.
    EXPECT_EQ(app.views - views_before, 2) << "a view after each round of messages";
}

TEST(ToolkitRuntime, BackgroundWorkComesBackAsAMessage) {
    struct WorkApp final : Program<M> {
        std::vector<M> updates;
        std::thread::id worker;
        Task<M> update(M m) override {
            updates.push_back(m);
            if (m == "start") {
                return Task<M>::perform([this] {
                    // Written before the work returns its message, so the id is in place once
                    // "done" has reached update().
                    worker = std::this_thread::get_id();
                    return M("done");
                });
            }
            return Task<M>::none();
        }
        Element<M> view() override { return Row<M>(); }
    } app;
    Runtime<M> rt(app, {10, 10}, 1.0f);
    rt.dispatch({"start"});
    // Waits for the second message for up to 200 passes of 5 ms, about a second at least. If it
    // never comes, the loop still ends and the comparison below reports the short list.
    for (int i = 0; i < 200 && app.updates.size() < 2; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        rt.process();
    }
    EXPECT_EQ(app.updates, (std::vector<M>{"start", "done"}));
    EXPECT_NE(app.worker, std::this_thread::get_id());
}

TEST(ToolkitCursorServices, HeadlessRunsCanInstallARecorder) {
    // Without a window nothing can be read, so drags run free.
    EXPECT_FALSE(cursor_services().location().has_value());
    RecordingCursorServices recorder;
    recorder.position = GlobalPoint{100, 200};
    set_cursor_services(&recorder);
    // Fetched after the recorder is installed, so the calls below go to the recorder.
    CursorServices& cursor = cursor_services();
    cursor.hide();
    cursor.warp({100, 200});
    cursor.show();
    cursor.show();
    EXPECT_EQ(recorder.hides, 1);
    EXPECT_EQ(recorder.shows, 1) << "a show without a hide is not counted";
    EXPECT_EQ(recorder.warps, 1);
    // The recorder is a local registered by address, so it has to be taken out before the test
    // returns; otherwise later users of cursor_services() would reach a dead object.
    set_cursor_services(nullptr);
    EXPECT_FALSE(cursor_services().location().has_value());
}

TEST(ToolkitKeyboard, EvdevScanCodesNameUsPositions) {
    using keyboard::Code;
    // The positions the computer keyboard plays, by their Linux scan codes.
    const std::pair<unsigned, Code> cases[] = {
        {30, Code::KeyA},        {32, Code::KeyD},          {18, Code::KeyE},
        {33, Code::KeyF},        {34, Code::KeyG},          {35, Code::KeyH},
        {36, Code::KeyJ},        {37, Code::KeyK},          {38, Code::KeyL},
        {24, Code::KeyO},        {25, Code::KeyP},          {31, Code::KeyS},
        {20, Code::KeyT},        {22, Code::KeyU},          {17, Code::KeyW},
        {45, Code::KeyX},        {21, Code::KeyY},          {44, Code::KeyZ},
        {40, Code::Quote},       {39, Code::Semicolon},     {28, Code::Enter},
        {1, Code::Escape},       {103, Code::ArrowUp},      {108, Code::ArrowDown},
        {0, Code::Unidentified}, {999, Code::Unidentified},
    };
    // The codes name places on a US keyboard, not the letters typed: scan code 21 is KeyY even on
    // a German layout, where that key types Z. Codes without an entry, such as 0 and 999, give
    // Unidentified.
    for (const auto& [scan, code] : cases) EXPECT_EQ(keyboard::code_from_evdev(scan), code) << scan;
}

TEST(ToolkitClick, DoubleClickNeedsSameButtonWithin300msAnd6px) {
    using mouse::Button;
    using mouse::Click;
    // A made-up time instead of now() makes the gaps exact, so 299 ms and 300 ms can be told apart
    // however slowly the test runs.
    const auto t0 = Click::Clock::time_point{} + std::chrono::seconds(10);
    const Click first({10, 10}, Button::Left, std::nullopt, t0);
    struct Case {
        const char* what;
        Point at;
        Button button;
        int ms;
        Click::Kind kind;
    };
    // Both limits are exclusive. From (10, 10) to (13, 14) is 3 across and 4 down, a distance of
    // 5, so it counts; (16, 10) is exactly 6 away and does not, just as exactly 300 ms is too
    // late.
    const Case cases[] = {
        {"quick and close", {13, 14}, Button::Left, 299, Click::Kind::Double},
        {"too late", {10, 10}, Button::Left, 300, Click::Kind::Single},
        {"too far", {16, 10}, Button::Left, 100, Click::Kind::Single},
        {"other button", {10, 10}, Button::Right, 100, Click::Kind::Single},
    };
    for (const Case& c : cases) {
        // Every case follows the same `first`, so no case builds on the result of another.
        const Click second(c.at, c.button, first, t0 + std::chrono::milliseconds(c.ms));
        EXPECT_EQ(second.kind(), c.kind) << c.what;
    }
    const Click second({10, 10}, Button::Left, first, t0 + std::chrono::milliseconds(100));
    // The gap is measured from the click before, not from the start of the series: 200 - 100 = 100
    // ms after `second`, which was itself a double, so this one becomes a triple.
    const Click third({10, 10}, Button::Left, second, t0 + std::chrono::milliseconds(200));
    EXPECT_EQ(third.kind(), Click::Kind::Triple);
}

}  // namespace
}  // namespace toolkit_test
