// The built-in elements driven through the runtime: events in, messages out,
// and what ends up on the image surface.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "elements/elements.h"
#include "runtime/runtime.h"

namespace toolkit_test {
namespace {

using namespace toolkit;
using M = std::string;

// Stands in for a real application: the test supplies view and update as closures, and the
// messages that arrive are kept in order for comparison. The closures capture the test's locals by
// reference, so those locals are declared before the runtime that calls them.
class App final : public Program<M> {
  public:
    // Must be set before a Runtime is built on the app, because the view is already wanted during
    // construction, and calling an empty std::function throws.
    std::function<Element<M>()> make_view;
    // May stay empty; update then answers with no task, which suits tests that look at the
    // messages alone.
    std::function<Task<M>(const M&)> on_update;
    std::vector<M> updates;
    Task<M> update(M m) override {
        // Recorded before on_update runs, so the list holds a message even when the test's closure
        // ignores it.
        updates.push_back(m);
        return on_update ? on_update(m) : Task<M>::none();
    }
    Element<M> view() override { return make_view(); }
};

Event move(float x, float y) {
    return mouse::CursorMoved{{x, y}};
}
Event press(mouse::Button b = mouse::Button::Left) {
    return mouse::ButtonPressed{b};
}
Event release(mouse::Button b = mouse::Button::Left) {
    return mouse::ButtonReleased{b};
}
// Fills both the key's character and the text it produces. The character is copied first because
// the next line moves the string away.
Event type(std::string text) {
    keyboard::KeyPressed k;
    k.key.character = text;
    k.text = std::move(text);
    return k;
}
// Leaves character and text empty, so a field can react to the key itself but has nothing to
// insert.
Event named(keyboard::Named n, keyboard::Modifiers mods = {}) {
    keyboard::KeyPressed k;
    k.key.named = n;
    k.modifiers = mods;
    return k;
}

// Queues the whole batch before processing it once. Later events in a batch still see the effect
// of earlier ones: typing "a" and "b" in one call is expected to give "a" and then "ab".
void feed(Runtime<M>& rt, std::initializer_list<Event> events) {
    for (const Event& e : events) rt.push_event(e);
    rt.process();
}

// With padding 0 the button is exactly its 40 x 20 content, so a test can tell from coordinates
// whether the pointer is on it. Passing nullopt as the message makes it disabled. The style
// closure notes the status it is asked for, and the vector behind seen must outlive the runtime
// that draws the button.
Element<M> fixed_button(std::optional<M> message, std::vector<button::Status>* seen = nullptr) {
    return Button<M>(Space<M>(Length::fixed(40), Length::fixed(20)))
        .padding(0)
        .on_press_maybe(std::move(message))
        .style([seen](button::Status s) {
            if (seen) seen->push_back(s);
            return button::primary(s);
        });
}

TEST(ToolkitButton, PublishesOnReleaseOverItself) {
    App app;
    std::vector<button::Status> statuses;
    app.make_view = [&] { return fixed_button("go", &statuses); };
    Runtime<M> rt(app, {100, 100}, 1.0f);
    feed(rt, {move(10, 10), press(), release()});
    EXPECT_EQ(app.updates, (std::vector<M>{"go"}));
    // Pressed, then dragged off before release: nothing.
    feed(rt, {move(10, 10), press(), move(80, 80), release()});
    // The count includes the first click, so 1 means the drag from (10, 10) to (80, 80) added
    // nothing.
    EXPECT_EQ(app.updates.size(), 1u);

    // Hovered while pressed draws the pressed look; off the button, active.
    feed(rt, {move(10, 10), press()});
    // Drops what earlier steps recorded. The exact comparison below then also shows that one draw
    // asks for the style once and that moving the pointer does not ask for it.
    statuses.clear();
    rt.draw();
    // The mouse button is still held here, but (80, 80) is off the 40 x 20 button, so the look
    // goes back to Active.
    feed(rt, {move(80, 80)});
    rt.draw();
    EXPECT_EQ(statuses,
              (std::vector<button::Status>{button::Status::Pressed, button::Status::Active}));
}

TEST(ToolkitButton, WithoutMessageIsDisabledAndIgnoresPresses) {
    App app;
    std::vector<button::Status> statuses;
    app.make_view = [&] { return fixed_button(std::nullopt, &statuses); };
    Runtime<M> rt(app, {100, 100}, 1.0f);
    feed(rt, {move(10, 10), press(), release()});
    rt.draw();
    EXPECT_TRUE(app.updates.empty());
    ASSERT_FALSE(statuses.empty());
    // The last entry is the look of the latest draw, with the pointer still over the button, so
    // Disabled wins over any hovered look.
    EXPECT_EQ(statuses.back(), button::Status::Disabled);
    const button::Style disabled = button::primary(button::Status::Disabled);
    const button::Style active = button::primary(button::Status::Active);
    EXPECT_FLOAT_EQ(disabled.text_color.a, active.text_color.a * 0.5f);
    EXPECT_FLOAT_EQ(active.border.radius.top_left, 2.0f);
}

TEST(ToolkitTextInput, FocusTaskRunsAfterTheNextViewThenTypingPublishes) {
    App app;
    std::string value;
    app.make_view = [&]() -> Element<M> {
        return TextInput<M>("Search…", value)
            .id(Id{"search"})
            .on_input([](std::string s) { return "input:" + s; })
            .on_submit("submit");
    };
    // The update half of a controlled field: the view passes value back in, so storing it here is
    // what lets "b" extend "a" to "ab". rfind with position 0 is a starts-with test, and substr(6)
    // drops the six characters of "input:".
    app.on_update = [&](const M& m) {
        if (m == "open") return focus_task<M>(Id{"search"});
        if (m.rfind("input:", 0) == 0) value = m.substr(6);
        return Task<M>::none();
    };
    Runtime<M> rt(app, {200, 40}, 1.0f);
    feed(rt, {type("x")});
    EXPECT_TRUE(app.updates.empty()) << "unfocused fields ignore keys";

    // The focus task is returned by update, so it has to find the field by its id in the view
    // built after this message.
    rt.dispatch({"open"});
    feed(rt, {type("a"), type("b")});
    // Backspace turns "ab" into "a", then the two-byte é is appended whole. Enter publishes the
    // submit message and leaves the value as it is.
    feed(rt, {named(keyboard::Named::Backspace), type("é"), named(keyboard::Named::Enter)});
    EXPECT_EQ(app.updates,
              (std::vector<M>{"open", "input:a", "input:ab", "input:a", "input:aé", "submit"}));
    EXPECT_EQ(value, "aé");
    // The helper takes a callable that runs an operation over the widget tree, so the focus is
    // read from the tree and not from anything the app stores.
    EXPECT_TRUE(is_focused_in([&](Operation& op) { rt.operate(op); }, Id{"search"}));

    // A press elsewhere takes the focus away.
    feed(rt, {move(100, 39.5f), press()});
    // This point is outside the 200 x 40 window and therefore certainly off the field; focus is
    // checked after this press.
    feed(rt, {move(1000, 1000), press()});
    EXPECT_FALSE(is_focused_in([&](Operation& op) { rt.operate(op); }, Id{"search"}));
}

TEST(ToolkitTextInput, CopyCutPasteThroughTheClipboard) {
    App app;
    std::string value = "hello world";
    // The message is the bare new text, so update can replace the whole value with it. Cutting
    // everything therefore arrives as an empty message.
    app.make_view = [&]() -> Element<M> {
        return TextInput<M>("", value).id(Id{"f"}).on_input([](std::string s) { return s; });
    };
    app.on_update = [&](const M& m) {
        value = m;
        return Task<M>::none();
    };
    Runtime<M> rt(app, {300, 40}, 1.0f);
    auto ctrl = keyboard::Modifiers(keyboard::Modifiers::CONTROL);
    // Sets the character but no text, as a shortcut is meant to trigger a command and not type a
    // letter.
    auto with_ctrl = [&](const char* c) {
        keyboard::KeyPressed k;
        k.key.character = c;
        k.modifiers = ctrl;
        return Event(k);
    };
    rt.dispatch({value});  // rebuilt; now focus by operation
    // Focuses the field directly through an operation, with no pointer event that would also place
    // the caret.
    auto op = focus(Id{"f"});
    rt.operate(*op);
    feed(rt, {with_ctrl("a"), with_ctrl("x")});
    EXPECT_EQ(value, "");
    // A missing clipboard text becomes an empty string, which fails the comparison instead of
    // being dereferenced.
    EXPECT_EQ(rt.clipboard().read().value_or(""), "hello world");
    // The first paste fills the empty field and leaves the caret behind the text, so the second
    // one appends to it.
    feed(rt, {with_ctrl("v"), with_ctrl("v")});
    EXPECT_EQ(value, "hello worldhello world");
}

// Positions are byte offsets into UTF-8. In "a×b" the × takes bytes 1 and 2 and b is byte 3, so
// backspace at 3 has to remove two bytes and leave the caret at 1. The selection {4, 1} covers
// bytes 1 to 3 whichever end comes first, so "abcdef" becomes "aef".
TEST(ToolkitTextEditing, EditsRespectCharacterBoundaries) {
    using namespace text_editing;
    using EditCursor = text_editing::Cursor;
    struct Case {
        const char* what;
        std::string value;
        EditCursor cursor;
        // An edit returns the new text and moves the cursor through the reference; the value it is
        // given is only viewed.
        std::string (*edit)(std::string_view, EditCursor&);
        std::string expected;
        std::size_t caret;
    };
    const Case cases[] = {
        {"backspace removes a whole multi-byte character", "a×b", {3, 3}, backspace, "ab", 1},
        {"delete removes the next character", "a×b", {1, 1}, delete_forward, "ab", 1},
        {"backspace at the start does nothing", "ab", {0, 0}, backspace, "ab", 0},
        {"a selection goes as a whole", "abcdef", {4, 1}, backspace, "aef", 1},
        {"a cursor past the end is clamped", "ab", {99, 99}, backspace, "a", 1},
    };
    for (const Case& c : cases) {
        // A copy, because the edit writes to the cursor and the table is const.
        EditCursor cur = c.cursor;
        EXPECT_EQ(c.edit(c.value, cur), c.expected) << c.what;
        EXPECT_EQ(cur.position, c.caret) << c.what;
        EXPECT_FALSE(cur.has_selection()) << c.what;
    }
    // Offset 2 is the second byte of ×. The cursor goes back to 1, so the Z lands before the × and
    // does not split it.
    EditCursor mid{2, 2};
    EXPECT_EQ(insert("a×b", mid, "Z"), "aZ×b") << "inside a character the cursor snaps back first";
    // Offset 5 is inside "two", which starts at 4; offset 1 is inside "one", which ends at 3.
    EXPECT_EQ(word_start("one two", 5), 4u);
    EXPECT_EQ(word_end("one two", 1), 3u);
}

TEST(ToolkitPickList, OpensAMenuOverlayAndPublishesThePick) {
    App app;
    const std::vector<std::string> options = {"Sine", "Triangle", "Square"};
    std::optional<std::string> selected = "Sine";
    app.make_view = [&]() -> Element<M> {
        return Column<M>()
            .push(PickList<M, std::string>(
                      options, selected, [](std::string s) { return "pick:" + s; },
                      [](const std::string& s) { return s; })
                      .width(Length::fixed(100))
                      .text_size(10)
                      .text_line_height(1.0f)
                      .padding(Padding::all(5)))  // 20 high; options 20 high each
            .push(Button<M>(Space<M>(Length::fixed(100), Length::fixed(100)))
                      .padding(0)
                      .on_press("under"));
    };
    app.on_update = [&](const M& m) {
        if (m.rfind("pick:", 0) == 0) selected = m.substr(5);
        return Task<M>::none();
    };
    Runtime<M> rt(app, {200, 200}, 1.0f);
    feed(rt, {move(50, 10), press(), release()});
    // Menu below: options at y 20..40, 40..60, 60..80. The button under it does
    // not get the press while the menu covers the pointer.
    feed(rt, {move(50, 50), press(), release()});
    // Comparing the whole list also proves that the click on the menu did not publish "under" as
    // well.
    EXPECT_EQ(app.updates, (std::vector<M>{"pick:Triangle"}));
    EXPECT_EQ(selected, "Triangle");
    // Closed again: the same spot reaches the button beneath.
    feed(rt, {move(50, 50), press(), release()});
    EXPECT_EQ(app.updates.back(), "under");
    // Open, then press outside the menu: it closes without picking.
    feed(rt, {move(50, 10), press(), release(), move(150, 190), press(), release(), move(50, 50),
              press(), release()});
    // Had the menu stayed open, the last click at y 50 would have been a pick of the option at
    // 40..60.
    EXPECT_EQ(app.updates.back(), "under");
}

// The low list ends at the window's bottom edge, with 0 px below and 180 above, so a menu 90 high
// ends at its top: 180 - 90 = 90. The high one has 170 px below and 10 above, so the menu starts
// at its bottom edge, 10 + 20 = 30. Left edge and width follow the list.
TEST(ToolkitPickList, MenuGoesAboveWhenThereIsMoreRoom) {
    const Rectangle low{10, 180, 100, 20};
    const Rectangle menu = pick_list::place_menu(low, 90, {200, 200});
    EXPECT_EQ(menu, (Rectangle{10, 90, 100, 90}));
    const Rectangle high{10, 10, 100, 20};
    EXPECT_EQ(pick_list::place_menu(high, 90, {200, 200}), (Rectangle{10, 30, 100, 90}));
}

TEST(ToolkitScrollable, WheelMovesTheContentUnderThePointer) {
    App app;
    app.make_view = [&]() -> Element<M> {
        Column<M> col;
        for (int i = 0; i < 10; ++i) {
            col.push(Button<M>(Space<M>(Length::fixed(50), Length::fixed(20)))
                         .padding(0)
                         .on_press("row" + std::to_string(i)));
        }
        return Column<M>().push(Scrollable<M>(std::move(col)).height(Length::fixed(60)));
    };
    Runtime<M> rt(app, {100, 100}, 1.0f);
    // Rows are 20 high, so y 30 falls on row1. The pointer stays there while the wheel turns, and
    // the row hit is (offset + 30) / 20: offset 60 gives row4, and the largest offset, 200 - 60 =
    // 140, gives row8.
    feed(rt, {move(10, 30), press(), release()});
    // One line is 60 px: three rows further down.
    feed(rt, {mouse::WheelScrolled{{mouse::ScrollDelta::Unit::Lines, 0, -1}}, press(), release()});
    // Far past the end: clamped to the last rows (content 200, viewport 60).
    feed(rt,
         {mouse::WheelScrolled{{mouse::ScrollDelta::Unit::Pixels, 0, -1000}}, press(), release()});
    // Rows scrolled out of the viewport cannot be pressed.
    feed(rt, {move(10, 70), press(), release()});
    EXPECT_EQ(app.updates, (std::vector<M>{"row1", "row4", "row8"}));
}

TEST(ToolkitScrollable, OperationsScrollByIdOnlyAsFarAsNeeded) {
    App app;
    app.make_view = [&]() -> Element<M> {
        Column<M> col;
        for (int i = 0; i < 10; ++i) {
            col.push(Button<M>(Space<M>(Length::fixed(50), Length::fixed(20)))
                         .padding(0)
                         .on_press("row" + std::to_string(i)));
        }
        return Column<M>().push(
            Scrollable<M>(std::move(col)).height(Length::fixed(60)).id(Id{"list"}));
    };
    Runtime<M> rt(app, {100, 100}, 1.0f);
    // Reads the scroll offset back through a click: at y 5 the row hit is (offset + 5) / 20
    // rounded down, so offset 100 gives row5 and the end offset 140 gives row7.
    const auto press_at_top = [&] {
        feed(rt, {move(10, 5), press(), release()});
        return app.updates.back();
    };
    rt.operate(*scroll_to(Id{"list"}, 100));
    EXPECT_EQ(press_at_top(), "row5");
    rt.operate(*scroll_to(Id{"other"}, 0));
    EXPECT_EQ(press_at_top(), "row5") << "another id leaves it alone";
    rt.operate(*scroll_to(Id{"list"}, 1e9f));
    EXPECT_EQ(press_at_top(), "row7") << "clamped to the end of the content";
    // Row 2 (40..60) lies above the view: it comes to the top.
    rt.operate(*scroll_into_view(Id{"list"}, 40, 60));
    EXPECT_EQ(press_at_top(), "row2");
    // Row 5 (100..120) lies below: it comes to the bottom, so row 3 is on top.
    rt.operate(*scroll_into_view(Id{"list"}, 100, 120));
    EXPECT_EQ(press_at_top(), "row3");
    // Already visible: nothing moves.
    rt.operate(*scroll_into_view(Id{"list"}, 80, 100));
    EXPECT_EQ(press_at_top(), "row3");
}

// The padding of 40 puts the 20 x 20 content at 40..60 both ways, and at scale 1 pixels equal
// layout units. The tooltip box then covers x 30..70 and y 64..84.
TEST(ToolkitTooltip, ShowsBelowItsContentWhileHovered) {
    App app;
    const Color box = Color::rgb8(0, 200, 0);
    app.make_view = [&]() -> Element<M> {
        return Container<M>(Tooltip<M>(Space<M>(Length::fixed(20), Length::fixed(20)),
                                       Space<M>(Length::fixed(30), Length::fixed(10)),
                                       tooltip::Position::Bottom)
                                .gap(4)
                                .style(container::Style{std::nullopt, Background(box), {}, {}}))
            .padding(40);
    };
    Runtime<M> rt(app, {100, 100}, 1.0f);
    rt.draw();
    // Tooltip box: 30 + 2×5 padding wide, centred under x 40..60, from y 64.
    EXPECT_NE(rt.renderer().pixel(50, 70), box);
    feed(rt, {move(50, 50)});
    rt.draw();
    EXPECT_EQ(rt.renderer().pixel(50, 70), box);
    // Just inside the box's top left corner, which pins down both its width and the centring.
    EXPECT_EQ(rt.renderer().pixel(31, 65), box);
    // Inside the 4 px gap between the content's bottom at 60 and the box.
    EXPECT_NE(rt.renderer().pixel(50, 62), box);
    feed(rt, {move(90, 90)});
    rt.draw();
    EXPECT_NE(rt.renderer().pixel(50, 70), box);
}

TEST(ToolkitMouseArea, ReportsMovesRelativeToItselfAndPresses) {
    App app;
    app.make_view = [&]() -> Element<M> {
        return Container<M>(MouseArea<M>(Space<M>(Length::fixed(50), Length::fixed(50)))
                                .on_move([](Point p) {
                                    return "at " + std::to_string(static_cast<int>(p.y));
                                })
                                .on_press("down")
                                .on_exit("left"))
            .padding(10);
    };
    Runtime<M> rt(app, {100, 100}, 1.0f);
    // The padding of 10 turns window y 35 into 25 inside the area. Leaving reports "left" once,
    // and the press at (90, 90) publishes nothing because the pointer is outside.
    feed(rt, {move(20, 35), press(), move(90, 90), press()});
    EXPECT_EQ(app.updates, (std::vector<M>{"at 25", "down", "left"}));
}

TEST(ToolkitResponsive, BuildsContentFromTheAvailableSize) {
    App app;
    std::vector<Size> asked;
    app.make_view = [&]() -> Element<M> {
        return Responsive<M>([&](Size s) -> Element<M> {
            asked.push_back(s);
            return Space<M>(Length::fixed(s.width / 2), Length::fixed(10));
        });
    };
    Runtime<M> rt(app, {300, 200}, 1.0f);
    // Constructing the runtime already lays the view out, and does so once.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], (Size{300, 200}));
    // The built content is the child of the responsive element: half of 300 is 150.
    EXPECT_EQ(Layout(rt.ui().layout()).child(0).bounds().width, 150);
    rt.resize({400, 100}, 1.0f);
    EXPECT_EQ(asked.back(), (Size{400, 100}));
}

// A canvas program that counts its work. The view makes a new one each time, so the counters live
// in the test and are reached by pointer, while State is handed in by the canvas element and
// outlasts rebuilds. builds must not be null; draws may be.
struct CountingCanvas {
    struct State {
        Cache cache;
        int presses = 0;
    };
    int* builds;
    int* draws = nullptr;
    // draws counts every call, but builds goes up only when the cache has to run the closure. The
    // geometry is made from (0, 0) and placed at the element's position on drawing, so the cached
    // shapes do not depend on where the canvas sits.
    void draw(State& s, Renderer& r, const Rectangle& b, Cursor) const {
        if (draws) ++*draws;
        r.draw_geometry(s.cache.draw(r, b.size(),
                                     [&](Frame& f) {
                                         ++*builds;
                                         f.fill_rectangle({0, 0}, f.size(), Color::WHITE);
                                     }),
                        b.position());
    }
    std::pair<Status, std::optional<M>> update(State& s, const Event& e, const Rectangle& b,
                                               Cursor c) const {
        if (std::holds_alternative<mouse::ButtonPressed>(e) && c.is_over(b)) {
            ++s.presses;
            // Without this the cache would keep serving the old geometry and builds would not grow
            // after a press.
            s.cache.clear();
            return {Status::Captured, "press " + std::to_string(s.presses)};
        }
        return {Status::Ignored, std::nullopt};
    }
    Interaction mouse_interaction(const State&, const Rectangle& b, Cursor c) const {
        return c.is_over(b) ? Interaction::Crosshair : Interaction::None;
    }
};

TEST(ToolkitCanvas, KeepsProgramStateAndCachedGeometry) {
    App app;
    int builds = 0;
    app.make_view = [&]() -> Element<M> {
        return Canvas<M, CountingCanvas>(CountingCanvas{&builds})
            .width(Length::fixed(20))
            .height(Length::fixed(20));
    };
    Runtime<M> rt(app, {50, 50}, 1.0f);
    rt.draw();
    rt.draw();
    EXPECT_EQ(builds, 1);
    EXPECT_EQ(rt.renderer().pixel(10, 10), Color::WHITE);
    // Two presses clear the cache twice before a single draw, so only one more build follows. The
    // messages count up to 2 although the view is rebuilt, which shows that State was kept.
    feed(rt, {move(5, 5), press(), press()});
    rt.draw();
    EXPECT_EQ(builds, 2);
    EXPECT_EQ(app.updates, (std::vector<M>{"press 1", "press 2"}));
    EXPECT_EQ(rt.interaction(), Interaction::Crosshair);
}

// The paddings 3.5 and 2.25 at scale 1.75 come to 6.125 and 3.9375 device pixels, so the cached
// image starts between pixels. The sampled pixel (10, 12) lies within the 35-pixel canvas, and
// still does at scale 1.
TEST(ToolkitCached, ReusesItsImageUntilKeyOrInnerRedrawChanges) {
    App app;
    int builds = 0;
    int draws = 0;
    std::uint64_t key = 1;
    app.make_view = [&]() -> Element<M> {
        return Container<M>(
                   Cached<M>(key, Canvas<M, CountingCanvas>(CountingCanvas{&builds, &draws})
                                      .width(Length::fixed(20))
                                      .height(Length::fixed(20))))
            .padding(Padding{3.5f, 0, 0, 2.25f});
    };
    Runtime<M> rt(app, {60, 60}, 1.75f);
    rt.draw();
    const Color drawn = rt.renderer().pixel(10, 12);
    EXPECT_EQ(drawn, Color::WHITE);
    rt.draw();
    rt.draw();
    EXPECT_EQ(draws, 1) << "later frames blit the cached image";
    EXPECT_EQ(rt.renderer().pixel(10, 12), drawn);

    // A press makes the canvas ask for a redraw: the layer draws its content again.
    feed(rt, {move(5, 8), press()});
    rt.draw();
    rt.draw();
    // The press also publishes a message and so rebuilds the view with key 1 unchanged. The extra
    // draw therefore comes from the canvas, and the second frame reuses the new image.
    EXPECT_EQ(draws, 2);
    // A rebuild with the same key keeps the image; a new key redraws.
    rt.dispatch({"same"});
    rt.draw();
    EXPECT_EQ(draws, 2);
    key = 2;
    rt.dispatch({"rebuild"});
    rt.draw();
    EXPECT_EQ(draws, 3);
    // A new size (window scale) redraws as well.
    rt.resize({60, 60}, 1.0f);
    rt.draw();
    // The key is still 2 and the logical size still 60 x 60; the scale alone changed.
    EXPECT_EQ(draws, 4);
    EXPECT_EQ(rt.renderer().pixel(10, 12), Color::WHITE);
}

TEST(ToolkitHeadless, SnapshotWritesAPngOfTheScaledFrame) {
    App app;
    app.make_view = [] { return Element<M>(Text<M>("Ravelino")); };
    const auto path = std::filesystem::temp_directory_path() / "toolkit_snapshot_test.png";
    ASSERT_TRUE(snapshot(app, {900, 580}, 1.75f, path.string()));
    // The PNG header holds the size in device pixels.
    std::ifstream in(path, std::ios::binary);
    // Zeroed, so a file that is too short gives sizes of 0 and fails the checks. 24 bytes reach
    // just to the end of the height: an 8-byte signature, the first chunk's length and type, then
    // width at 16 and height at 20.
    unsigned char header[24] = {};
    in.read(reinterpret_cast<char*>(header), sizeof header);
    // PNG stores its integers with the highest byte first, so they are put together by hand,
    // independent of the machine's byte order.
    const auto be32 = [&](int at) {
        return (header[at] << 24) | (header[at + 1] << 16) | (header[at + 2] << 8) | header[at + 3];
    };
    // 900 x 1.75 = 1575 and 580 x 1.75 = 1015, both whole, so rounding plays no part.
    EXPECT_EQ(be32(16), 1575);
    EXPECT_EQ(be32(20), 1015);
    std::filesystem::remove(path);
}

}  // namespace
}  // namespace toolkit_test
