/*
 * Checks the shell's view helpers by running them in a real runtime and reading back bounds,
 * messages and pixels. Each layout test fills in a Harness, hands it to a Runtime and walks down
 * from the built element; the harness adds a fixed padding of 10, which is why positions start at
 * 10. The UI scale is set only while the view is being built, so helpers must take their scaled
 * sizes at that moment and not during layout. The last test stands apart and checks the colour and
 * polarity of modulation sources.
 */
#include "shell/view_helpers.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "pixel_probe.h"
#include "runtime/runtime.h"
#include "source_colours.h"

namespace trellis {
namespace {

using toolkit::Element;
using toolkit::Rectangle;
using trellis_test::near_colour;

// Lays out and draws whatever element it is given, at a window scale of
// choice, and keeps the messages it receives.
class Harness final : public toolkit::Program<int> {
  public:
    // Must be set before the Runtime is made, as ui_scale must: the tests read the layout straight
    // after construction, and calling an empty std::function throws.
    std::function<Element<int>()> build;
    float ui_scale = 1.0f;
    std::vector<int> received;
    // Only records the message. The view does not depend on it, so a press never changes what is
    // laid out or which chip is selected.
    toolkit::Task<int> update(int m) override {
        received.push_back(m);
        return {};
    }
    Element<int> view() override {
        // Has to outlive the build() call below, because the helpers read the scale there. It ends
        // on return, before the element is laid out. The padding of 10 is a plain number and stays
        // the same at every scale.
        const UiScale::Scope scope(ui_scale);
        return toolkit::Container<int>(build()).padding(10.0f);
    }
};

// The node of the element the harness wraps (its container's only child).
Rectangle built_bounds(toolkit::Runtime<int>& rt) {
    return toolkit::Layout(rt.ui().layout()).child(0).bounds();
}

// The same node as in built_bounds, kept as a Layout so that a test can walk down to its children.
toolkit::Layout built(toolkit::Runtime<int>& rt) {
    return toolkit::Layout(rt.ui().layout()).child(0);
}

// An empty element of known size, so that differences in position come from the helper under test.
Element<int> box(float w, float h) {
    return toolkit::Space<int>(toolkit::Length::fixed(w), toolkit::Length::fixed(h));
}

// Uses the chip's index as the message, so an entry in received names the chip that was pressed.
std::function<int(std::size_t)> index_message() {
    return [](std::size_t i) { return static_cast<int>(i); };
}

TEST(ChipRow, WithoutItemsIsTheStripsPaddingOnly) {
    Harness h;
    h.build = [] { return chip_row<int>({}, 0, index_message()); };
    toolkit::Runtime<int> rt(h, {300, 200}, 1.0f);
    // Padding of 2 on each side and no content make 4 x 4, placed at the harness's 10, 10.
    EXPECT_EQ(built_bounds(rt), (Rectangle{10, 10, 4, 4}));
}

TEST(ChipRow, ChipsShareTheWidthAndPressingOnePublishesItsIndex) {
    Harness h;
    h.build = [] {
        return chip_row<int>({"Organ", "FX"}, 1, index_message())
            .width(toolkit::Length::fixed(120.0f));
    };
    toolkit::Runtime<int> rt(h, {300, 200}, 1.0f);
    const toolkit::Layout row = built(rt).child(0);
    EXPECT_EQ(built_bounds(rt), (Rectangle{10, 10, 120, 28}));
    // 120 less the padding 2 + 2 and the spacing 2, halved.
    EXPECT_EQ(row.child(0).bounds(), (Rectangle{12, 12, 57, 24}));
    // The second chip starts after the first and the spacing: 12 + 57 + 2 = 71.
    EXPECT_EQ(row.child(1).bounds(), (Rectangle{71, 12, 57, 24}));
    for (const auto& [x, expected] : {std::pair{30.0f, 0}, std::pair{100.0f, 1}}) {
        // A button event carries no position, so the move before it decides which chip is hit: x
        // 30 falls in 12 to 69, x 100 in 71 to 128.
        rt.push_event(toolkit::mouse::CursorMoved{{x, 20.0f}});
        rt.push_event(toolkit::mouse::ButtonPressed{toolkit::mouse::Button::Left});
        rt.push_event(toolkit::mouse::ButtonReleased{toolkit::mouse::Button::Left});
        rt.process();
        // Stops the test here if nothing arrived, since back() on an empty vector is undefined.
        ASSERT_FALSE(h.received.empty());
        EXPECT_EQ(h.received.back(), expected);
    }
    // One message per click, and the chip that is already selected publishes as well.
    EXPECT_EQ(h.received.size(), 2u);
    // The selected chip is raised (its top stop is PANEL_TOP); the other
    // shows the strip's dark well; the pointer now rests on chip 1.
    rt.push_event(toolkit::mouse::CursorLeft{});
    // The leave event is handled before drawing, so chip 1 is painted in its resting look and not
    // its hovered one.
    rt.process();
    rt.draw();
    const toolkit::Renderer& r = rt.renderer();
    // Row 13 is just inside the chip's top edge at 12, where the gradient has barely moved from
    // its first stop; the tolerance covers that step.
    EXPECT_TRUE(near_colour(r.pixel(100, 13), PANEL_TOP, 3.0f / 255.0f));
    // Inside the unselected chip 0. The well turns flat at 0.15 of the strip's height, 10 + 28 x
    // 0.15 = 14.2, so row 30 is well within the flat colour.
    EXPECT_TRUE(near_colour(r.pixel(20, 30), Color::rgb8(14, 15, 17), 3.0f / 255.0f));
}

TEST(TitledPanel, LeavesOutWhatIsNotGivenAndPadsItsBodyByTheScale) {
    for (const float scale : {1.0f, 1.75f}) {
        Harness h;
        h.ui_scale = scale;
        h.build = [] {
            return titled_panel<int>(std::nullopt, box(30, 10), std::nullopt, box(100, 50));
        };
        // The runtime's own scale stays 1 while ui_scale varies, so a change in the bounds comes
        // from the helpers' metrics alone.
        toolkit::Runtime<int> rt(h, {400, 300}, 1.0f);
        const toolkit::Layout column = built(rt).child(0);
        const toolkit::Layout strip = column.child(0);
        // The strip: 21 high, then the 1-pixel rule.
        EXPECT_EQ(strip.child(0).bounds().height, 21.0f);
        EXPECT_EQ(strip.child(1).bounds().height, 1.0f);
        // Without a title the strip's row opens with the trailing element,
        // then the filling space: two children.
        const toolkit::Layout title_row = strip.child(0).child(0);
        // Fatal on failure, because the children are indexed next.
        ASSERT_EQ(title_row.child_count(), 2u);
        EXPECT_EQ(title_row.child(0).bounds().width, 30.0f);
        // The harness's 10 plus the strip's own 10, unchanged at scale 1.75.
        EXPECT_EQ(title_row.child(0).bounds().x, 20.0f);  // 10 inside the strip
        // The body's padding does follow the scale: 8 x 1.75 = 14. The body is then 50 + 28 = 78
        // high, against 66 at scale 1.
        const float pad = scale == 1.0f ? 8.0f : 14.0f;
        const toolkit::Layout body = column.child(1);
        EXPECT_EQ(body.child(0).bounds().y - body.bounds().y, pad) << scale;
        EXPECT_EQ(body.bounds().height, 50.0f + 2.0f * pad) << scale;
    }
}

TEST(ViewHelpers, SpreadRowPushesItsElementsToTheEdgesAndBetween) {
    Harness h;
    h.build = [] {
        std::vector<Element<int>> items;
        for (int k = 0; k < 4; ++k) items.push_back(box(20, 10));
        return toolkit::Container<int>(spread_row<int>(std::move(items)))
            .width(toolkit::Length::fixed(200.0f));
    };
    toolkit::Runtime<int> rt(h, {300, 200}, 1.0f);
    const toolkit::Layout row = built(rt).child(0);
    // Four elements with a filling space between each pair, so the elements are the even children.
    // Each space takes 120 / 3 = 40, which puts the elements 20 + 40 = 60 apart, and the last ends
    // at 210, the container's right edge.
    ASSERT_EQ(row.child_count(), 7u);
    // 200 - 4 x 20 = 120 spread over three gaps.
    for (const auto& [child, x] : {std::pair{0u, 10.0f}, std::pair{2u, 70.0f},
                                   std::pair{4u, 130.0f}, std::pair{6u, 190.0f}}) {
        EXPECT_EQ(row.child(child).bounds().x, x) << child;
    }
}

TEST(ViewHelpers, HeaderCellsAndCaptionsKeepTheirSizes) {
    for (const float scale : {1.0f, 1.75f}) {
        Harness h;
        h.ui_scale = scale;
        h.build = [] {
            return toolkit::Column<int>()
                .push(header_cell<int>(box(50, 10)).width(toolkit::Length::fixed(400.0f)))
                .push(labelled_control<int>("Level", box(80, 20)))
                .push(portion<int>(box(10, 10), 1));
        };
        toolkit::Runtime<int> rt(h, {500, 300}, 1.0f);
        const toolkit::Layout column = built(rt);
        const toolkit::Layout cell = column.child(0);
        // The cell's height of 38 and its inset of 4 hold at both scales. The box sits (38 - 10) /
        // 2 = 14 from the top.
        EXPECT_EQ(cell.bounds().size(), (toolkit::Size{400, 38}));
        EXPECT_EQ(cell.child(0).bounds().x - cell.bounds().x, 4.0f);
        EXPECT_EQ(cell.child(0).bounds().y - cell.bounds().y, 14.0f);  // centred
        // Caption text, rule and control, ui_px_8 apart.
        const toolkit::Layout labelled = column.child(1);
        const toolkit::Layout caption = labelled.child(0);
        const float gap = scale == 1.0f ? 8.0f : 14.0f;
        EXPECT_EQ(caption.child(1).bounds().height, 1.0f);
        // The same gap is used twice: from the text to the rule, and from the caption's end to the
        // control.
        EXPECT_EQ(caption.child(1).bounds().y - caption.child(0).bounds().bottom(), gap);
        EXPECT_EQ(labelled.child(1).bounds().y - caption.bounds().bottom(), gap);
    }
}

// A caption with names at the right end of its line (a plot's curve names):
// they share the caption's line, above the rule, and end at the right edge.
TEST(ViewHelpers, ACaptionCarriesItsTrailingElementAtTheRightEnd) {
    for (const float scale : {1.0f, 1.75f}) {
        Harness h;
        h.ui_scale = scale;
        h.build = [] {
            return toolkit::Column<int>()
                .push(section_caption<int>("Filter rows", box(60, 8)))
                .width(toolkit::Length::fixed(240.0f));
        };
        toolkit::Runtime<int> rt(h, {300, 100}, 1.0f);
        const toolkit::Layout caption = built(rt).child(0);
        const toolkit::Layout line = caption.child(0);
        const toolkit::Rectangle text = line.child(0).bounds();
        // Child 1 is the space between, which pushes the names to the far end. The caption spans x
        // 10 to 250, so the 60-wide names begin at 190.
        const toolkit::Rectangle names = line.child(2).bounds();
        EXPECT_EQ(names.right(), caption.bounds().right()) << scale;
        EXPECT_EQ(caption.bounds().width, 240.0f) << scale;
        // The two may differ in height, so their centres are compared and not their tops.
        EXPECT_EQ(names.center().y, text.center().y) << scale;
        EXPECT_GT(names.x, text.right()) << scale;
        EXPECT_NEAR(caption.child(1).bounds().y - line.bounds().bottom(),
                    scale == 1.0f ? 8.0f : 14.0f, 1e-4f);
    }
}

TEST(SourceColours, OneColourPerSourceAndPolarityByFlip) {
    EXPECT_EQ(source_colour(tessel::ModSource::Env1), ACCENT);
    EXPECT_EQ(source_colour(tessel::ModSource::PedalLatch), Color::rgb8(63, 168, 134));
    // Numbers cast to the enum still yield a colour, the same ACCENT that Env1 has.
    EXPECT_EQ(source_colour(static_cast<tessel::ModSource>(13)), ACCENT);
    EXPECT_EQ(source_colour(static_cast<tessel::ModSource>(200)), ACCENT);
    // The flip inverts the source's own polarity, so both is true when exactly one of the two
    // holds: Lfo1 swings both ways by itself and stops doing so when flipped, while ModWheel does
    // so only when flipped.
    const struct {
        tessel::ModSource source;
        bool flip;
        bool both;
    } rows[] = {
        {tessel::ModSource::Lfo1, false, true},      {tessel::ModSource::Lfo1, true, false},
        {tessel::ModSource::ModWheel, false, false}, {tessel::ModSource::ModWheel, true, true},
        {tessel::ModSource::Random, false, true},    {tessel::ModSource::Env1, false, false},
        {tessel::ModSource::PitchBend, true, false}, {tessel::ModSource::KeyTrack, false, true}};
    for (const auto& row : rows) {
        EXPECT_EQ(swings_both_ways(row.source, row.flip), row.both)
            << static_cast<int>(row.source) << " flip " << row.flip;
    }
}

}  // namespace
}  // namespace trellis
