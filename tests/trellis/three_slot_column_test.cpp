/*
 * Checks a column that stacks a row, a square and another row, both as plain arithmetic through
 * three_slot_side and as a laid-out widget. The Probe children have no content size, so the bounds
 * come from the column's limits and their own lengths, and each one publishes its id to show which
 * children an event reached. Layout and events work on a widget together with its state tree; some
 * tests make the two disagree on purpose, and diff brings them back in step.
 */
#include "widgets/three_slot_column.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "elements/text.h"
#include "render/renderer.h"
#include "widget/clipboard.h"
#include "widget/element.h"

namespace trellis {
namespace {

using toolkit::Length;
using toolkit::Limits;
using toolkit::Rectangle;
using toolkit::Size;
using Interaction = toolkit::mouse::Interaction;

constexpr float INF = std::numeric_limits<float>::infinity();
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// A child that reports every event it sees (capturing it) and asks for a
// fixed cursor shape; its height is fixed and its width fills.
class Probe final : public toolkit::Widget<int> {
  public:
    Probe(int id, Length height, Interaction shape) : id_(id), height_(height), shape_(shape) {}
    toolkit::LengthSize size() const override { return {Length::fill(), height_}; }
    // The content size passed to resolve is zero, so only the limits and the two lengths shape the
    // node.
    toolkit::Node layout(toolkit::Tree&, const toolkit::Renderer&, const Limits& l) override {
        return toolkit::Node(
            l.width(Length::fill()).height(height_).resolve(Length::fill(), height_, {0.0f, 0.0f}));
    }
    void draw(toolkit::Tree&, toolkit::Renderer&, const toolkit::DrawStyle&, toolkit::Layout,
              toolkit::Cursor, const Rectangle&) override {}
    toolkit::Status on_event(toolkit::Tree&, const toolkit::Event&, toolkit::Layout,
                             toolkit::Cursor, toolkit::Renderer&, toolkit::Clipboard&,
                             toolkit::Shell<int>& shell, const Rectangle&) override {
        // Captured is returned every time, so a column that stopped at the first capture would
        // leave the later ids unpublished.
        shell.publish(id_);
        return toolkit::Status::Captured;
    }
    Interaction mouse_interaction(const toolkit::Tree&, toolkit::Layout, toolkit::Cursor,
                                  const Rectangle&, const toolkit::Renderer&) const override {
        // Ignores where the cursor is, which leaves the choice between shapes wholly to the
        // column.
        return shape_;
    }

  private:
    int id_;
    Length height_;
    Interaction shape_;
};

// Ids run 0, 1, 2 from top to bottom, and only the centre can ask for a cursor shape other than
// None.
ThreeSlotColumn<int> column(float row_height, float spacing, float cap,
                            Interaction centre_shape = Interaction::None) {
    return ThreeSlotColumn<int>(Probe(0, Length::fixed(row_height), Interaction::None),
                                Probe(1, Length::fill(), centre_shape),
                                Probe(2, Length::fixed(row_height), Interaction::None), spacing,
                                cap);
}

// The side is the least of the width, the cap and the height left after both rows and both gaps,
// never below 0. With rows of 24 and gaps of 6 that height is the total less 60: 200 leaves 140. A
// NaN cap means no cap, but when width and height are both infinite the side is 240 even then.
TEST(ThreeSlotColumn, CentreIsTheLargestSquareUpToTheCap) {
    struct Row {
        const char* name;
        float width;
        float height;
        float cap;
        float side;         // centre square and the rows' width
        float node_height;  // rows 24 tall, spacing 6
    };
    const Row rows[] = {
        {"wide and tall: the cap", 300, 400, 240, 240, 300},
        {"height decides", 300, 200, 240, 140, 200},
        {"width decides", 120, 400, 240, 120, 180},
        {"no room for the square: rows keep their height", 300, 40, 240, 0, 60},
        {"unbounded both ways: 240", INF, INF, 240, 240, 300},
        {"unbounded both ways, no cap", INF, INF, NaN, 240, 300},
        {"unbounded width: the height left", INF, 200, 240, 140, 200},
        {"unbounded height: the width", 180, INF, 240, 180, 240},
        {"no cap", 300, 400, NaN, 300, 360},
    };
    // The small surface does not limit the layout; the Limits passed to layout() do.
    toolkit::Renderer r({10, 10}, 1.0f);
    for (const Row& row : rows) {
        EXPECT_EQ(three_slot_side(row.width, row.height, 24, 24, 6, row.cap), row.side) << row.name;
        ThreeSlotColumn<int> c = column(24, 6, row.cap);
        toolkit::Tree tree = toolkit::make_tree<int>(c);
        const toolkit::Node node = c.layout(tree, r, Limits({0, 0}, {row.width, row.height}));
        // The node is 60 taller than the square, even when that exceeds the limit: a height of 40
        // still gives 60.
        EXPECT_EQ(node.size(), (Size{row.side, row.node_height})) << row.name;
        ASSERT_EQ(node.children.size(), 3u) << row.name;
        EXPECT_EQ(node.children[0].bounds, (Rectangle{0, 0, row.side, 24})) << row.name;
        EXPECT_EQ(node.children[1].bounds, (Rectangle{0, 30, row.side, row.side})) << row.name;
        // Both gaps stay when the square shrinks to nothing: with side 0 the last row starts at 36
        // and ends at 60.
        EXPECT_EQ(node.children[2].bounds, (Rectangle{0, 30 + row.side + 6, row.side, 24}))
            << row.name;
    }
}

TEST(ThreeSlotColumn, AskedForShrinkWidthAndFillHeight) {
    const toolkit::LengthSize size = column(24, 6, 240).size();
    EXPECT_EQ(size.width, Length::shrink());
    EXPECT_EQ(size.height, Length::fill());
}

TEST(ThreeSlotColumn, ANodeWithoutThreeChildrenIsEmptyUntilTheNextReconcile) {
    toolkit::Renderer r({10, 10}, 1.0f);
    ThreeSlotColumn<int> c = column(24, 6, 240);
    toolkit::Tree tree = toolkit::make_tree<int>(c);
    // The tree now holds state for two children while the widget has three. Layout answers with an
    // empty, childless node instead of reaching for the missing state.
    tree.children.pop_back();
    const toolkit::Node empty = c.layout(tree, r, Limits({0, 0}, {300, 400}));
    EXPECT_EQ(empty.size(), (Size{0, 0}));
    EXPECT_TRUE(empty.children.empty());

    // diff adds the missing child state, after which the same limits give the full 240 x 300
    // again.
    c.diff(tree);
    EXPECT_EQ(tree.children.size(), 3u);
    EXPECT_EQ(c.layout(tree, r, Limits({0, 0}, {300, 400})).size(), (Size{240, 300}));

    // Extra nodes go.
    tree.children.push_back(toolkit::make_tree<int>(Probe(9, Length::fill(), Interaction::None)));
    c.diff(tree);
    EXPECT_EQ(tree.children.size(), 3u);
}

TEST(ThreeSlotColumn, EveryChildSeesEveryEventAndTheWidestCursorWins) {
    toolkit::Renderer r({10, 10}, 1.0f);
    toolkit::MemoryClipboard clipboard;
    ThreeSlotColumn<int> c = column(24, 6, 240, Interaction::Crosshair);
    toolkit::Tree tree = toolkit::make_tree<int>(c);
    const toolkit::Node node = c.layout(tree, r, Limits({0, 0}, {300, 400}));
    const auto cursor = toolkit::mouse::Cursor::available({120, 150});  // on the centre

    std::vector<int> seen;
    toolkit::Shell<int> shell(seen);
    const toolkit::Event press = toolkit::mouse::ButtonPressed{toolkit::mouse::Button::Left};
    // The cursor lies in the centre, which spans y 30 to 270, yet the rows above and below get the
    // press too. One capturing child is enough for the column to report Captured.
    EXPECT_EQ(c.on_event(tree, press, toolkit::Layout(node), cursor, r, clipboard, shell,
                         {0, 0, 300, 400}),
              toolkit::Status::Captured);
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(c.mouse_interaction(tree, toolkit::Layout(node), cursor, {0, 0, 300, 400}, r),
              Interaction::Crosshair);

    // With the tree short of children only the ones present are visited.
    tree.children.pop_back();
    seen.clear();
    // The node still has three children and the tree only two, so the walk has to end at the
    // shorter of them.
    c.on_event(tree, press, toolkit::Layout(node), cursor, r, clipboard, shell, {0, 0, 300, 400});
    EXPECT_EQ(seen, (std::vector<int>{0, 1}));
}

}  // namespace
}  // namespace trellis
