// Frames that redraw part of the window: a widget asking for its own area
// gets that area alone redrawn, and a program whose view key did not change
// keeps its built view.

#include <gtest/gtest.h>

#include <memory>
#include <optional>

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
    Lamp(const Color* colour, bool live) : colour_(colour), live_(live) {}
    LengthSize size() const override { return {Length::fixed(10.0f), Length::fixed(10.0f)}; }
    Node layout(Tree&, const Renderer&, const Limits&) override { return Node(Size{10.0f, 10.0f}); }
    void draw(Tree&, Renderer& r, const DrawStyle&, Layout layout, Cursor,
              const Rectangle&) override {
        r.fill_quad(Quad{layout.bounds()}, *colour_);
    }
    Status on_event(Tree&, const Event& e, Layout layout, Cursor, Renderer&, Clipboard&,
                    Shell<int>& shell, const Rectangle&) override {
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
        ++views;
        return Row<int>().push(Lamp(&colour, true)).push(Lamp(&colour, false));
    }
    Subscription<int> subscription() override {
        return Subscription<int>::frames([] { return 0; });
    }
    std::optional<std::uint64_t> view_key() override { return key; }
};

TEST(ToolkitPartialFrame, AnAreaAskedForIsAllAFrameRedraws) {
    LampApp app;
    Runtime<int> rt(app, {20, 10}, 2.0f);
    rt.draw();
    ASSERT_EQ(app.views, 1);
    const Color red = rt.renderer().pixel(25, 5);
    app.colour = Color::rgb8(0, 0, 255);

    ASSERT_NE(rt.frame(), nullptr);
    EXPECT_EQ(app.views, 1) << "an unchanged key keeps the built view";
    EXPECT_EQ(rt.drawn_areas(), (std::vector<PixelRect>{{0, 0, 20, 20}}))
        << "the live lamp in device pixels";
    EXPECT_EQ(rt.renderer().pixel(5, 5), app.colour);
    EXPECT_EQ(rt.renderer().pixel(25, 5), red) << "the other lamp keeps the last frame's pixels";

    app.key = 2;
    ASSERT_NE(rt.frame(), nullptr);
    EXPECT_EQ(app.views, 2) << "a new key builds the view again";
    EXPECT_EQ(rt.drawn_areas(), std::nullopt) << "and draws the whole frame";
    EXPECT_EQ(rt.renderer().pixel(25, 5), app.colour);

    app.key = std::nullopt;
    (void)rt.frame();
    (void)rt.frame();
    EXPECT_EQ(app.views, 4) << "without a key every update builds the view";
}

}  // namespace
}  // namespace toolkit_test
