// Frames that redraw part of the window: a widget asking for its own area
// gets that area alone redrawn, a program whose view key did not change
// keeps its built view, and a live element inside it follows values that
// move between updates by building and redrawing itself alone.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "elements/live.h"
#include "elements/row_column.h"
#include "render/renderer.h"
#include "runtime/runtime.h"

namespace toolkit_test {
namespace {

using namespace toolkit;

// A square filled with the colour it reads at draw time; a live one asks for
// a redraw of its bounds at every frame notification.
class Lamp final : public Widget<int> {
  public:
    // Keeps the address of the colour, not a copy, so a test can change the colour after the view
    // is built and the next draw picks it up. The colour must outlive the widget, which is why the
    // tests declare the app before the runtime.
    Lamp(const Color* colour, bool live) : colour_(colour), live_(live) {}
    LengthSize size() const override { return {Length::fixed(10.0f), Length::fixed(10.0f)}; }
    Node layout(Tree&, const Renderer&, const Limits&) override { return Node(Size{10.0f, 10.0f}); }
    void draw(Tree&, Renderer& r, const DrawStyle&, Layout layout, Cursor,
              const Rectangle&) override {
        // The colour is read at each draw, so pixels still showing the old colour prove that their
        // area was not painted again.
        r.fill_quad(Quad{layout.bounds(), {}, {}}, *colour_);
    }
    Status on_event(Tree&, const Event& e, Layout layout, Cursor, Renderer&, Clipboard&,
                    Shell<int>& shell, const Rectangle&) override {
        // The bounds are in logical units, while drawn_areas() reports device pixels: 10 x 10 here
        // is 20 x 20 there at scale 2.
        if (live_ && std::holds_alternative<window::RedrawRequested>(e))
            shell.request_redraw(layout.bounds());
        return Status::Ignored;
    }

  private:
    const Color* colour_;
    bool live_;
};

struct LampApp final : Program<int> {
    Color colour = Color::rgb8(255, 0, 0);
    std::optional<std::uint64_t> key = 1;
    int views = 0;
    Task<int> update(int) override { return Task<int>::none(); }
    Element<int> view() override {
        // This count is how the test tells a kept view from one built again.
        ++views;
        // Both lamps read the same colour. The live one covers x 0..10 and the still one 10..20,
        // which at scale 2 are device columns 0..20 and 20..40.
        return Row<int>().push(Lamp(&colour, true)).push(Lamp(&colour, false));
    }
    Subscription<int> subscription() override {
        // Gives a message at each frame, so an update takes place and the view key is consulted
        // although update() itself does nothing.
        return Subscription<int>::frames([] { return 0; });
    }
    std::optional<std::uint64_t> view_key() override { return key; }
};

TEST(ToolkitPartialFrame, AnAreaAskedForIsAllAFrameRedraws) {
    LampApp app;
    Runtime<int> rt(app, {20, 10}, 2.0f);
    // The first draw builds the view and paints both lamps red, the base for what the partial
    // frame leaves alone.
    rt.draw();
    ASSERT_EQ(app.views, 1);
    // Device pixel (25, 5) is logical (12.5, 2.5), inside the still lamp.
    const Color red = rt.renderer().pixel(25, 5);
    app.colour = Color::rgb8(0, 0, 255);

    ASSERT_NE(rt.frame(), nullptr);
    EXPECT_EQ(app.views, 1) << "an unchanged key keeps the built view";
    EXPECT_EQ(rt.drawn_areas(), (std::vector<PixelRect>{{0, 0, 20, 20}}))
        << "the live lamp in device pixels";
    EXPECT_EQ(rt.renderer().pixel(5, 5), app.colour);
    EXPECT_EQ(rt.renderer().pixel(25, 5), red) << "the other lamp keeps the last frame's pixels";

    // The colour is still blue from before; the key alone changes here, and that is enough for a
    // new view and a whole frame.
    app.key = 2;
    ASSERT_NE(rt.frame(), nullptr);
    EXPECT_EQ(app.views, 2) << "a new key builds the view again";
    EXPECT_EQ(rt.drawn_areas(), std::nullopt) << "and draws the whole frame";
    EXPECT_EQ(rt.renderer().pixel(25, 5), app.colour);

    // Two frames without a key take the count from 2 to 4, one build for each.
    app.key = std::nullopt;
    (void)rt.frame();
    (void)rt.frame();
    EXPECT_EQ(app.views, 4) << "without a key every update builds the view";
}

// A box of a given width and colour whose state counts how many were made.
class Swatch final : public Widget<int> {
  public:
    // Width and colour are copied, unlike the lamp's colour, so a swatch shows what was published
    // when it was built and has to be rebuilt to change. The counter belongs to the app and is
    // shared by each swatch built.
    Swatch(float width, Color colour, int* states_made)
        : width_(width), colour_(colour), states_made_(states_made) {}
    LengthSize size() const override { return {Length::fixed(width_), Length::fixed(10.0f)}; }
    Node layout(Tree&, const Renderer&, const Limits&) override {
        return Node(Size{width_, 10.0f});
    }
    void draw(Tree&, Renderer& r, const DrawStyle&, Layout layout, Cursor,
              const Rectangle&) override {
        r.fill_quad(Quad{layout.bounds(), {}, {}}, colour_);
    }
    // The tag is the same for each swatch, whatever its width and colour, so a rebuilt one can
    // take over the state already in the tree. Were it to differ, state() would run again and the
    // count would pass 1.
    Tag tag() const override { return Tag::of<Swatch>(); }
    std::unique_ptr<State> state() const override {
        // Allowed in a const method because it changes the int pointed to, not the pointer.
        ++*states_made_;
        return make_state<int>(0);
    }

  private:
    float width_;
    Color colour_;
    int* states_made_;
};

struct LiveApp final : Program<int> {
    Color lamp = Color::rgb8(255, 0, 0);
    // A plain int suffices here, as the test itself changes it between frames on one thread.
    int published = 0;  // what another thread would publish: 0, 1 (new colour), 2 (wider)
    int views = 0;
    int states_made = 0;
    float still_rim = 0.0f;  // what the swatch is told it draws the same at its edges
    // Where the swatch is told its values change its pixels.
    std::function<Rectangle(const Rectangle&, float)> changes_inside;
    Task<int> update(int) override { return Task<int>::none(); }
    Element<int> view() override {
        ++views;
        // Live takes two callables: the first gives the value watched for a change, the second
        // builds the content. Both capture this, so the app has to outlive the view.
        return Row<int>()
            .push(Live<int>([this] { return static_cast<std::uint64_t>(published); },
                            [this] {
                                // Going from 0 to 1 changes the colour alone, green to blue at
                                // width 10; going from 1 to 2 changes the width alone, 10 to 20.
                                // Each step so tests one kind of change.
                                return Element<int>(Swatch(published == 2 ? 20.0f : 10.0f,
                                                           published == 0 ? Color::rgb8(0, 255, 0)
                                                                          : Color::rgb8(0, 0, 255),
                                                           &states_made));
                            })
                      .still_rim(still_rim)
                      .changes_inside(changes_inside))
            .push(Lamp(&lamp, false));
    }
    Subscription<int> subscription() override {
        return Subscription<int>::frames([] { return 0; });
    }
    // A constant key keeps the program's view, so a change in the swatch can come from the live
    // element alone.
    std::optional<std::uint64_t> view_key() override { return 1; }
};

TEST(ToolkitPartialFrame, ALiveElementBuildsAndRedrawsItselfAloneWhenItsValuesMove) {
    LiveApp app;
    Runtime<int> rt(app, {40, 10}, 2.0f);
    rt.draw();
    // The lamp in this view is not live and the published value is still 0, so no one asks for a
    // redraw and frame() gives null.
    EXPECT_EQ(rt.frame(), nullptr) << "nothing moved, nothing drawn";

    app.published = 1;
    ASSERT_NE(rt.frame(), nullptr);
    EXPECT_EQ(app.views, 1) << "the program's view is kept";
    // The size stayed 10 x 10, so the neighbour does not move and the swatch's own box is enough:
    // 20 x 20 device pixels at scale 2.
    EXPECT_EQ(rt.drawn_areas(), (std::vector<PixelRect>{{0, 0, 20, 20}}));
    EXPECT_EQ(rt.renderer().pixel(5, 5), Color::rgb8(0, 0, 255));
    EXPECT_EQ(rt.renderer().pixel(25, 5), app.lamp);
    EXPECT_EQ(app.states_made, 1) << "the content's state outlives its rebuild";

    app.published = 2;  // a new size moves its neighbours: the whole window
    ASSERT_NE(rt.frame(), nullptr);
    EXPECT_EQ(rt.drawn_areas(), std::nullopt);
    // The lamp moved from logical x 10 to 20, so it now starts at device column 40 and covers
    // column 45.
    EXPECT_EQ(rt.renderer().pixel(45, 5), app.lamp);
    EXPECT_EQ(app.views, 1);
}

TEST(ToolkitPartialFrame, ALiveElementWithAStillRimRedrawsItsInsideAlone) {
    LiveApp app;
    // Set before the first draw, because view() passes it on and the constant key keeps view()
    // from running again.
    app.still_rim = 2.0f;
    Runtime<int> rt(app, {40, 10}, 2.0f);
    rt.draw();
    app.published = 1;
    ASSERT_NE(rt.frame(), nullptr);
    // A rim of 2 on each side of the 10 x 10 box leaves logical 2..8, which at scale 2 is device
    // 4..16, 12 pixels each way.
    EXPECT_EQ(rt.drawn_areas(), (std::vector<PixelRect>{{4, 4, 12, 12}}));
    EXPECT_EQ(rt.renderer().pixel(10, 10), Color::rgb8(0, 0, 255));
    // The rebuilt swatch is blue all over, so green here shows that drawing was held to the inner
    // area.
    EXPECT_EQ(rt.renderer().pixel(1, 1), Color::rgb8(0, 255, 0)) << "the rim is left as it was";
}

TEST(ToolkitPartialFrame, ALiveElementToldWhereItsValuesChangeItRedrawsThereAlone) {
    LiveApp app;
    float told_scale = 0.0f;
    // Captures told_scale by reference to record what the live element passes in; the variable is
    // declared before the runtime and so outlives it.
    app.changes_inside = [&](const Rectangle& b, float scale) {
        told_scale = scale;
        // The swatch lies at the origin, so this is (1, 3, 2.5, 4), and scale 2 turns it into
        // device (2, 6, 5, 8).
        return Rectangle{b.x + 1.0f, b.y + 3.0f, 2.5f, 4.0f};
    };
    Runtime<int> rt(app, {40, 10}, 2.0f);
    rt.draw();
    app.published = 1;
    ASSERT_NE(rt.frame(), nullptr);
    EXPECT_EQ(told_scale, 2.0f);
    EXPECT_EQ(rt.drawn_areas(), (std::vector<PixelRect>{{2, 6, 5, 8}}));
    // Column 4 lies in 2..7 and row 10 in 6..14, so this pixel is inside the area given; (10, 2)
    // below is outside it on both axes.
    EXPECT_EQ(rt.renderer().pixel(4, 10), Color::rgb8(0, 0, 255));
    EXPECT_EQ(rt.renderer().pixel(10, 2), Color::rgb8(0, 255, 0)) << "outside: as it was";
}

// A live square that opens a small overlay at a press and closes it at the
// next, and shows the cursor shape it is given while the pointer is over it.
struct BeaconState {
    // Held in the widget tree, where on_event() flips it and overlay() reads it.
    bool open = false;
};

class BeaconOverlay final : public Overlay<int> {
  public:
    Node layout(const Renderer&, Size) override {
        // Covers x 12..16, y 0..4, over the lamp and clear of the beacon's 0..10. A redraw of the
        // beacon's bounds alone would neither show it nor wipe it away.
        return std::move(Node(Size{4, 4}).move_to({12, 0}));
    }
    void draw(Renderer& r, const DrawStyle&, Layout layout, Cursor) override {
        r.fill_quad(Quad{layout.bounds(), {}, {}}, Color::WHITE);
    }
};

class Beacon final : public Widget<int> {
  public:
    // Keeps the address, so a test can change the shape between frames without a new view. The
    // shape must outlive the widget.
    explicit Beacon(const Interaction* shape) : shape_(shape) {}
    LengthSize size() const override { return {Length::fixed(10.0f), Length::fixed(10.0f)}; }
    Node layout(Tree&, const Renderer&, const Limits&) override { return Node(Size{10.0f, 10.0f}); }
    void draw(Tree&, Renderer& r, const DrawStyle&, Layout layout, Cursor,
              const Rectangle&) override {
        r.fill_quad(Quad{layout.bounds(), {}, {}}, Color::rgb8(0, 255, 0));
    }
    Tag tag() const override { return Tag::of<BeaconState>(); }
    std::unique_ptr<State> state() const override { return make_state<BeaconState>(); }
    Status on_event(Tree& tree, const Event& e, Layout layout, Cursor, Renderer&, Clipboard&,
                    Shell<int>& shell, const Rectangle&) override {
        // The pointer's place is not checked: a press anywhere toggles the overlay, and the test
        // presses at (15, 5), off the beacon.
        if (std::holds_alternative<mouse::ButtonPressed>(e)) {
            tree.state_as<BeaconState>().open = !tree.state_as<BeaconState>().open;
            // Asks without an area, for the whole window, because the overlay lies outside this
            // widget's bounds.
            shell.request_redraw();
        }
        if (std::holds_alternative<window::RedrawRequested>(e))
            shell.request_redraw(layout.bounds());
        return Status::Ignored;
    }
    Interaction mouse_interaction(const Tree&, Layout layout, Cursor cursor, const Rectangle&,
                                  const Renderer&) const override {
        // The shape is read when asked for, so a change under a resting pointer shows once the
        // runtime asks again.
        return cursor.is_over(layout.bounds()) ? *shape_ : Interaction::None;
    }
    std::unique_ptr<Overlay<int>> overlay(Tree& tree, Layout, const Renderer&, Vector) override {
        // Null means no overlay; the state is looked at on each call, so a toggle needs no new
        // view.
        if (!tree.state_as<BeaconState>().open) return nullptr;
        return std::make_unique<BeaconOverlay>();
    }

  private:
    const Interaction* shape_;
};

struct BeaconApp final : Program<int> {
    Color lamp = Color::rgb8(255, 0, 0);
    Interaction shape = Interaction::Pointer;
    Task<int> update(int) override { return Task<int>::none(); }
    Element<int> view() override {
        return Row<int>().push(Beacon(&shape)).push(Lamp(&lamp, false));
    }
    Subscription<int> subscription() override {
        return Subscription<int>::frames([] { return 0; });
    }
    std::optional<std::uint64_t> view_key() override { return 1; }
};

TEST(ToolkitPartialFrame, OverlaysAndTheCursorShapeStayRightThroughPartialFrames) {
    BeaconApp app;
    // At scale 1 logical units and device pixels are the same, so the areas below are plain widget
    // bounds.
    Runtime<int> rt(app, {20, 10}, 1.0f);
    rt.draw();
    const std::optional<std::vector<PixelRect>> beacon = std::vector<PixelRect>{{0, 0, 10, 10}};
    // Runs one frame and returns what it redrew; no value stands for the whole window.
    const auto frame = [&rt] {
        (void)rt.frame();
        return rt.drawn_areas();
    };
    EXPECT_EQ(frame(), beacon);

    rt.push_event(mouse::CursorMoved{{5, 5}});
    EXPECT_EQ(frame(), beacon);
    EXPECT_EQ(rt.interaction(), Interaction::Pointer) << "after the pointer moved";
    // No event goes with this change, so the next frame itself has to bring the shape up to date.
    app.shape = Interaction::Grab;
    EXPECT_EQ(frame(), beacon);
    EXPECT_EQ(rt.interaction(), Interaction::Grab) << "redrawn under the pointer";
    rt.push_event(mouse::CursorMoved{{15, 5}});
    EXPECT_EQ(frame(), beacon);
    EXPECT_EQ(rt.interaction(), Interaction::None) << "the pointer left it";

    rt.push_event(mouse::ButtonPressed{mouse::Button::Left});
    EXPECT_EQ(frame(), std::nullopt) << "the overlay opens";
    // The beacon asks for its own bounds alone in these frames, yet the overlay makes each of them
    // whole.
    for (int tick = 0; tick < 3; ++tick)
        EXPECT_EQ(frame(), std::nullopt) << "with an overlay up every frame is whole " << tick;
    EXPECT_EQ(rt.renderer().pixel(13, 1), Color::WHITE);

    rt.push_event(mouse::ButtonPressed{mouse::Button::Left});
    // This frame has to be whole although the overlay is going, since its white pixels over the
    // lamp must be painted away.
    EXPECT_EQ(frame(), std::nullopt) << "the overlay closes";
    EXPECT_EQ(frame(), beacon) << "and frames are partial again";
    EXPECT_EQ(rt.renderer().pixel(13, 1), app.lamp);
}

}  // namespace
}  // namespace toolkit_test
