// Layout of rows, columns and containers against hand-computed rectangles.

#include <gtest/gtest.h>

#include "elements/container.h"
#include "elements/row_column.h"
#include "elements/text.h"
#include "toolkit_probe.h"

namespace toolkit_test {
namespace {

using M = std::string;

Element<M> space(Length w, Length h) {
    return Space<M>(w, h);
}

Rectangle child_rect(const Node& root, std::size_t i) {
    return Layout(root).child(i).bounds();
}

Node lay_out(Element<M>& root, Size bounds) {
    static Renderer renderer({100, 100}, 1.0f);
    Tree tree = make_tree(root.widget());
    return root.widget().layout(tree, renderer, Limits({0, 0}, bounds));
}

TEST(ToolkitLayout, RowSharesLeftoverSpaceByFillPortion) {
    Element<M> row = Row<M>()
                         .push(space(Length::fixed(40), Length::fixed(10)))
                         .push(space(Length::fill_portion(1), Length::fixed(10)))
                         .push(space(Length::fill_portion(3), Length::fixed(10)))
                         .spacing(10)
                         .padding(Padding{1, 2, 3, 4});
    const Node n = lay_out(row, {300, 100});
    // 300 - 4 - 2 padding - 20 spacing - 40 fixed = 234 shared 1:3.
    EXPECT_EQ(n.size(), (Size{300, 14}));
    EXPECT_EQ(child_rect(n, 0), (Rectangle{4, 1, 40, 10}));
    EXPECT_EQ(child_rect(n, 1), (Rectangle{54, 1, 58.5f, 10}));
    EXPECT_EQ(child_rect(n, 2), (Rectangle{122.5f, 1, 175.5f, 10}));
}

TEST(ToolkitLayout, ShrinkRowHoldingFillChildFills) {
    // The row is Shrink by default; the filling child turns it into a filling row.
    Element<M> row = Row<M>()
                         .push(space(Length::fixed(20), Length::fixed(5)))
                         .push(space(Length::fill(), Length::fixed(5)));
    EXPECT_TRUE(row.widget().size().width.is_fill());
    const Node n = lay_out(row, {200, 50});
    EXPECT_EQ(n.size().width, 200);
    EXPECT_EQ(child_rect(n, 1).width, 180);

    // Without a filling child the row keeps to its content.
    Element<M> tight = Row<M>()
                           .push(space(Length::fixed(20), Length::fixed(5)))
                           .push(space(Length::fixed(30), Length::fixed(5)));
    EXPECT_EQ(lay_out(tight, {200, 50}).size(), (Size{50, 5}));
}

TEST(ToolkitLayout, ColumnAlignsItemsOnCrossAxis) {
    struct Case {
        Alignment align;
        float x;
    };
    for (const Case c :
         {Case{Alignment::Start, 0}, Case{Alignment::Center, 45}, Case{Alignment::End, 90}}) {
        Element<M> col = Column<M>()
                             .push(space(Length::fixed(10), Length::fixed(10)))
                             .push(space(Length::fixed(100), Length::fixed(20)))
                             .spacing(5)
                             .align_items(c.align);
        const Node n = lay_out(col, {400, 400});
        EXPECT_EQ(n.size(), (Size{100, 35}));
        EXPECT_EQ(child_rect(n, 0), (Rectangle{c.x, 0, 10, 10})) << static_cast<int>(c.align);
        EXPECT_EQ(child_rect(n, 1).y, 15);
    }
}

TEST(ToolkitLayout, FixedLengthsAreClampedIntoLimits) {
    Element<M> big = space(Length::fixed(500), Length::fixed(500));
    EXPECT_EQ(lay_out(big, {120, 80}).size(), (Size{120, 80}));
    Element<M> fill = space(Length::fill(), Length::fill());
    EXPECT_EQ(lay_out(fill, {120, 80}).size(), (Size{120, 80}));
    // Unbounded limits: a filling element falls back to its content (none here).
    Element<M> unbounded = space(Length::fill(), Length::fixed(3));
    EXPECT_EQ(lay_out(unbounded, {INFINITE, INFINITE}).size(), (Size{0, 3}));
}

TEST(ToolkitLayout, ContainerPadsAndAlignsContent) {
    Element<M> c = Container<M>(space(Length::fixed(20), Length::fixed(10)))
                       .width(Length::fixed(100))
                       .height(Length::fixed(50))
                       .padding(Padding{2, 4, 6, 8})
                       .center_x()
                       .align_y(Alignment::End);
    const Node n = lay_out(c, {300, 300});
    EXPECT_EQ(n.size(), (Size{100, 50}));
    // Inner box: x 8..96 (88 wide), y 2..44 (42 high).
    EXPECT_EQ(child_rect(n, 0), (Rectangle{8 + 34, 2 + 32, 20, 10}));

    // A shrinking container is its content plus padding.
    Element<M> shrink = Container<M>(space(Length::fixed(20), Length::fixed(10))).padding(5);
    EXPECT_EQ(lay_out(shrink, {300, 300}).size(), (Size{30, 20}));
}

TEST(ToolkitLayout, FillChildInShrinkColumnTakesSiblingsWidth) {
    // A column that shrinks horizontally while one child fills its width: the
    // filling child spans the widest sibling. The column is forced Shrink here.
    Element<M> col = Column<M>()
                         .push(space(Length::fixed(70), Length::fixed(10)))
                         .push(space(Length::fill(), Length::fixed(10)))
                         .width(Length::shrink());
    const Node n = lay_out(col, {300, 300});
    EXPECT_EQ(n.size().width, 70);
    EXPECT_EQ(child_rect(n, 1).width, 70);
}

TEST(ToolkitLayout, HeaderRowSpreadsAroundAFillingSpacer) {
    // A window header: name, a 400-wide cell, a spacer, 120-wide tabs and a
    // 112 x 32 display, centred in a 44-high row with side padding 9.
    Element<M> row = Row<M>()
                         .push(Text<M>("Ravelino").size(16))
                         .push(space(Length::fixed(400), Length::fixed(32)))
                         .push(space(Length::fill(), Length::shrink()))
                         .push(space(Length::fixed(120), Length::fixed(28)))
                         .push(space(Length::fixed(112), Length::fixed(32)))
                         .height(Length::fixed(44))
                         .padding(Padding{0, 9, 0, 9})
                         .spacing(12)
                         .align_items(Alignment::Center);
    const Node n = lay_out(row, {900, 580});
    const float t = TextEngine::shared()->measure({"Ravelino", DEFAULT_FONT, 16}).width;
    EXPECT_EQ(n.size(), (Size{900, 44}));
    EXPECT_FLOAT_EQ(child_rect(n, 0).x, 9);
    EXPECT_FLOAT_EQ(child_rect(n, 0).y, (44 - 16 * 1.3f) / 2);
    EXPECT_FLOAT_EQ(child_rect(n, 1).x, 9 + t + 12);
    EXPECT_FLOAT_EQ(child_rect(n, 2).width, 900 - 18 - 48 - 632 - t);
    EXPECT_EQ(child_rect(n, 3), (Rectangle{647, 8, 120, 28}));
    EXPECT_EQ(child_rect(n, 4), (Rectangle{779, 6, 112, 32}));
}

TEST(ToolkitLayout, TextMeasuresWithinLimits) {
    Element<M> t = Text<M>("Ravel").size(16);
    const Node n = lay_out(t, {300, 300});
    EXPECT_GT(n.size().width, 20);
    EXPECT_FLOAT_EQ(n.size().height, 16 * 1.3f);
    // Too long for the width: the words wrap onto more lines.
    Element<M> wrapped = Text<M>("A much longer line of text").size(16);
    const Node w = lay_out(wrapped, {120, 300});
    EXPECT_LE(w.size().width, 120);
    EXPECT_GE(w.size().height, 2 * 16 * 1.3f - 0.01f);
    Element<M> single = Text<M>("A much longer line of text").size(16).wrapping(false);
    EXPECT_FLOAT_EQ(lay_out(single, {120, 300}).size().height, 16 * 1.3f);
}

}  // namespace
}  // namespace toolkit_test
