/*
 * Checks a row of segments bound to one parameter, from geometry through events to painted pixels.
 * The geometry tests call the box and hit functions directly, and the click and hover tests take
 * pointer positions from the same box function, so they follow the layout. Event tests push their
 * steps through one widget and one state tree and apply published values to the real parameter in
 * between, so a later step sees the result of an earlier one. Pixel tests skip events: they paint
 * a given state into a renderer at two scales and compare colours at logical points.
 */
#include "widgets/segmented.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "pixel_probe.h"
#include "render/renderer.h"
#include "widget/clipboard.h"
#include "widget/element.h"

namespace trellis {
namespace {

using framework::params::EnumVariant;
using framework::params::IntRange;
using toolkit::Point;
using toolkit::Rectangle;
using toolkit::Status;
namespace mouse = toolkit::mouse;

// The parameter is built with default index 0 and then moved to the wanted index, so a test can
// start from a value other than the default. Both strings of a variant are the same name.
EnumParam enum_param(const char* name, std::vector<const char*> names, std::int32_t index) {
    std::vector<EnumVariant> v;
    for (const char* n : names) v.push_back({n, n});
    EnumParam p(name, 0, std::move(v));
    p.set_index(index);
    return p;
}

std::vector<Segment> texts(std::vector<const char*> labels) {
    std::vector<Segment> s;
    for (const char* l : labels) s.push_back(Segment::text(l));
    return s;
}

// The width splits as 180 - 2 x 2 for the insets - 3 x 2 for the gaps = 170, and 170 / 4 = 42.5.
// Segment 1 then starts at 100 + 2 + 42.5 + 2 = 146.5.
TEST(SegmentedGeometry, SegmentsSitTwoPixelsInsideAndApart) {
    // "Filter Mode" at width 180: four segments 42.5 wide.
    const Rectangle b{100, 50, 180, segmented_height()};
    EXPECT_EQ(segment_box(4, b, 1), (Rectangle{146.5f, 52, 42.5f, 24}));
    struct Row {
        Point p;
        std::optional<std::size_t> hit;
    };
    // Boxes are half open: the left and top edges belong to a segment, the right and bottom edges
    // do not. Segment 1 covers x from 146.5 up to but not including 189, and the rows of y run
    // from 52 to just under 76. Points in a gap or in the outer inset hit nothing.
    const Row rows[] = {
        {{146.5f, 60}, 1},
        {{188.99f, 60}, 1},
        {{189.0f, 60}, std::nullopt},
        {{146.4f, 60}, std::nullopt},
        {{102.0f, 52}, 0},
        {{120.0f, 51.9f}, std::nullopt},
        {{120.0f, 75.9f}, 0},
        {{120.0f, 76.0f}, std::nullopt},
        {{277.9f, 60}, 3},
        {{278.0f, 60}, std::nullopt},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(segment_at(4, b, r.p), r.hit) << r.p.x << ", " << r.p.y;
    }
}

TEST(SegmentedGeometry, LayoutTakesItsWidthAndTheFixedHeight) {
    EnumParam mode = enum_param("Mode", {"LP", "HP", "BP", "Notch"}, 0);
    toolkit::Renderer r({10, 10}, 1.0f);
    toolkit::Tree tree;
    const toolkit::Limits limits({0, 0}, {400, 300});
    // A fixed width is taken as given and a fill width takes the 400 the limits allow. The height
    // stays 28 in both cases although the limits would allow 300.
    Segmented fixed =
        Segmented(mode, texts({"LP", "HP", "BP", "Notch"})).width(toolkit::Length::fixed(180));
    EXPECT_EQ(fixed.layout(tree, r, limits).size(), (toolkit::Size{180, 28}));
    Segmented fill = Segmented(mode, texts({"LP", "HP"})).width(toolkit::Length::fill());
    EXPECT_EQ(fill.layout(tree, r, limits).size(), (toolkit::Size{400, 28}));
    EXPECT_EQ(fill.size().height, toolkit::Length::fixed(28));
}

TEST(SegmentedValue, IndexOfTheCurrentValue) {
    // The index counts steps from the bottom of the range, not the plain value: octave 0 in -2..2
    // is index 2, and -2 is index 0. A bool maps to 0 or 1, and an enum with a single variant,
    // which has no range to divide, must still give 0.
    EnumParam bass = enum_param("Bass Level", {"p", "mf", "f"}, 2);
    IntParam octave("Octave", 0, IntRange::linear(-2, 2));
    BoolParam brake("Rotary Brake", false);
    EnumParam single = enum_param("One", {"only"}, 0);
    EXPECT_EQ(segment_value_index(&bass), 2u);
    EXPECT_EQ(segment_value_index(&octave), 2u);
    octave.set_value(-2);
    EXPECT_EQ(segment_value_index(&octave), 0u);
    EXPECT_EQ(segment_value_index(&brake), 0u);
    brake.set_value(true);
    EXPECT_EQ(segment_value_index(&brake), 1u);
    EXPECT_EQ(segment_value_index(&single), 0u);
}

// Events through the widget as the toolkit sends them, the box at (10, 10).
class SegmentedEvents : public ::testing::Test {
  protected:
    // The cursor is kept apart from the event because the widget receives both. An empty cursor is
    // passed on as unavailable, which lets a press or a move arrive with no pointer over the
    // window.
    struct Step {
        toolkit::Event event;
        std::optional<Point> cursor;
    };
    // The default y of 24 is the middle of the box, which runs from 10 to 38.
    static Step click(float x, float y = 24) {
        return {mouse::ButtonPressed{mouse::Button::Left}, Point{x, y}};
    }
    static Step hover(float x, float y = 24) { return {mouse::CursorMoved{{x, y}}, Point{x, y}}; }

    struct Outcome {
        EditList edits;
        std::vector<Status> statuses;
        int redraws = 0;
    };
    // Runs the steps; each published Set is applied before the next step.
    Outcome run(Segmented widget, float width, const std::vector<Step>& steps) {
        // One tree serves all steps of a run, so the hovered segment is remembered from step to
        // step. A new run starts with nothing hovered.
        toolkit::Tree tree = toolkit::make_tree(widget);
        toolkit::Renderer r({400, 100}, 1.0f);
        // The node is placed by hand instead of through layout(), so the width given by the test
        // is the width the segments divide. Its position must agree with the box in centre_of.
        toolkit::Node node(toolkit::Size{width, segmented_height()});
        node.move_to({10, 10});
        toolkit::MemoryClipboard clipboard;
        Outcome o;
        for (const Step& s : steps) {
            // A fresh list and shell for each step keep a redraw request or an edit from being
            // counted again in the next one.
            std::vector<ParamEdit> published;
            toolkit::Shell<ParamEdit> shell(published);
            const toolkit::Cursor cursor =
                s.cursor ? toolkit::Cursor::available(*s.cursor) : toolkit::Cursor::unavailable();
            o.statuses.push_back(widget.on_event(tree, s.event, toolkit::Layout(node), cursor, r,
                                                 clipboard, shell, {0, 0, 400, 100}));
            if (shell.redraw_requested()) ++o.redraws;
            for (const ParamEdit& e : published) {
                // Begin and End carry no value to apply; they are recorded with the Set in the
                // order published.
                if (e.kind == ParamEdit::Kind::Set) e.param->set_normalized(e.value);
                o.edits.push_back(e);
            }
        }
        return o;
    }
};

// Segment i of n in a box of width w starting at x = 10: its centre.
float centre_of(std::size_t i, std::size_t n, float w) {
    // For three segments in width 150 the middle one is centred at 10 + 75 = 85.
    return segment_box(n, {10, 10, w, 28}, i).center().x;
}

TEST_F(SegmentedEvents, ClicksPublishOneGestureWithASetOnlyForANewValue) {
    EnumParam bass = enum_param("Bass Level", {"p", "mf", "f"}, 2);
    IntParam octave("Octave", 0, IntRange::linear(-2, 2));
    IntParam voices("Chorus Voices", 1, IntRange::linear(1, 4));
    BoolParam brake("Rotary Brake", false);
    using E = ParamEdit;
    struct Row {
        const char* name;
        Segmented widget;
        float width;
        std::vector<Step> steps;
        EditList expected;
        std::vector<Status> statuses;
    };
    const std::size_t n5 = 5;
    // The rows share their parameters and must run in this order. The first click moves bass from
    // "f" to "mf", which is why the later click on "mf" hits the selected segment and publishes
    // nothing. The widgets are all built before any row runs, so this also requires the click to
    // be judged against the parameter's current value. Set values are normalised: index 1 of 0..2
    // is 0.5, index 3 of 0..4 is 0.75, index 2 of 0..3 is 2/3. In the last row, y 11.5 and 36.5
    // fall just outside the segments' 12..36.
    Row rows[] = {
        {"Bass Level f -> mf",
         Segmented(bass, texts({"p", "mf", "f"})),
         150,
         {click(centre_of(1, 3, 150))},
         {E::begin(bass), E::set(bass, 0.5f), E::end(bass)},
         {Status::Captured}},
        {"Octave 0 -> +1",
         Segmented(octave, texts({"\u22122", "\u22121", "0", "+1", "+2"})),
         300,
         {click(centre_of(3, n5, 300))},
         {E::begin(octave), E::set(octave, 0.75f), E::end(octave)},
         {Status::Captured}},
        {"Chorus Voices 1 -> 3",
         Segmented(voices, texts({"1", "2", "3", "4"})),
         96,
         {click(centre_of(2, 4, 96))},
         {E::begin(voices), E::set(voices, 2.0f / 3.0f), E::end(voices)},
         {Status::Captured}},
        {"Rotary Brake on, then off",
         Segmented(brake, texts({"Run", "Brake"})),
         110,
         {click(centre_of(1, 2, 110)), click(centre_of(0, 2, 110))},
         {E::begin(brake), E::set(brake, 1.0f), E::end(brake), E::begin(brake), E::set(brake, 0.0f),
          E::end(brake)},
         {Status::Captured, Status::Captured}},
        {"the selected segment: nothing, still captured",
         Segmented(bass, texts({"p", "mf", "f"})),
         150,
         {click(centre_of(1, 3, 150))},
         {},
         {Status::Captured}},
        {"gaps, edges, other buttons and releases are not taken",
         Segmented(bass, texts({"p", "mf", "f"})),
         150,
         {click(segment_box(3, {10, 10, 150, 28}, 1).x - 1.0f),
          click(40, 11.5f),
          click(40, 36.5f),
          {mouse::ButtonPressed{mouse::Button::Right}, Point{40, 24}},
          {mouse::ButtonReleased{mouse::Button::Left}, Point{40, 24}},
          {mouse::ButtonPressed{mouse::Button::Left}, std::nullopt}},
         {},
         {Status::Ignored, Status::Ignored, Status::Ignored, Status::Ignored, Status::Ignored,
          Status::Ignored}},
    };
    for (Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Outcome o = run(std::move(row.widget), row.width, row.steps);
        EXPECT_EQ(o.edits, row.expected);
        EXPECT_EQ(o.statuses, row.statuses);
        // An edit's own kind field has to agree with the parameter it points to, whether that is
        // an enum, an int or a bool.
        for (const ParamEdit& e : o.edits) EXPECT_EQ(e.param_kind, e.param->kind());
    }
}

TEST_F(SegmentedEvents, HoverRedrawsOnlyWhenTheSegmentChanges) {
    EnumParam bass = enum_param("Bass Level", {"p", "mf", "f"}, 0);
    const float a = centre_of(0, 3, 150);
    const float b = centre_of(1, 3, 150);
    struct Row {
        const char* name;
        std::vector<Step> steps;
        int redraws;
    };
    // Entering, leaving and changing segment each cost one redraw. The point 10.5 is inside the
    // box but in the 2-pixel inset before segment 0, which starts at 12, so going there and back
    // gives three changes. The moves by 3 stay within segment 0's 12..59.3.
    const Row rows[] = {
        {"into a segment", {hover(a)}, 1},
        {"within one segment", {hover(a), hover(a + 3), hover(a - 3)}, 1},
        {"from one segment into another", {hover(a), hover(b)}, 2},
        {"out to a gap and back", {hover(a), hover(10.5f), hover(a)}, 3},
        {"the pointer goes away", {hover(a), {mouse::CursorMoved{{0, 0}}, std::nullopt}}, 2},
        {"leaving the window", {hover(a), {mouse::CursorLeft{}, std::nullopt}}, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Outcome o = run(Segmented(bass, texts({"p", "mf", "f"})), 150, row.steps);
        EXPECT_EQ(o.redraws, row.redraws);
        EXPECT_TRUE(o.edits.empty());
        // Hovering is never captured, even when it causes a redraw.
        for (Status s : o.statuses) EXPECT_EQ(s, Status::Ignored);
    }
}

TEST(SegmentedCursor, PointingHandOverASegmentOnly) {
    EnumParam bass = enum_param("Bass Level", {"p", "mf", "f"}, 0);
    Segmented w(bass, texts({"p", "mf", "f"}));
    toolkit::Tree tree = toolkit::make_tree(w);
    // This node stays at the origin, so x 1 lies in the left inset and x 20 in segment 0.
    toolkit::Node node(toolkit::Size{150, 28});
    const toolkit::Renderer r({200, 50}, 1.0f);
    auto shape = [&](std::optional<Point> p) {
        return w.mouse_interaction(
            tree, toolkit::Layout(node),
            p ? toolkit::Cursor::available(*p) : toolkit::Cursor::unavailable(), {0, 0, 200, 50},
            r);
    };
    EXPECT_EQ(shape(Point{20, 14}), mouse::Interaction::Pointer);
    EXPECT_EQ(shape(Point{1, 14}), mouse::Interaction::None);
    EXPECT_EQ(shape(std::nullopt), mouse::Interaction::None);
}

class SegmentedPixels : public ::testing::TestWithParam<float> {
  protected:
    // Converts a logical point to the device pixel that contains it: x 14 at scale 1.75 is 24.5,
    // so pixel 24.
    Color at(const toolkit::Renderer& r, Point p) const {
        const float s = GetParam();
        return r.pixel(static_cast<int>(std::floor(p.x * s)),
                       static_cast<int>(std::floor(p.y * s)));
    }
};

TEST_P(SegmentedPixels, SelectedSegmentIsRaisedAndHoveredOneLit) {
    EnumParam bass = enum_param("Bass Level", {"p", "mf", "f"}, 1);
    const Segmented w(bass, texts({"p", "mf", "f"}));
    toolkit::Renderer r({200, 60}, GetParam());
    const Rectangle bounds{10, 10, 150, 28};
    // The hover is set directly in the state. With segment 1 selected and 2 hovered, one picture
    // shows the plain, raised and lit looks side by side.
    SegmentedState state;
    state.hovered = 2;
    r.begin_frame(Color::BLACK);
    draw_segmented(r.painter(), state, w, bounds);
    r.end_frame();
    // Left edge of each segment at mid height, clear of the labels.
    auto probe = [&](std::size_t i) {
        const Rectangle s = segment_box(3, bounds, i);
        return at(r, {s.x + 4.0f, s.center().y});
    };
    const Color well = Color::rgb8(14, 15, 17);
    EXPECT_TRUE(trellis_test::near_colour(probe(0), well));
    // Halfway between the two panel colours, because the probe sits at mid height of the raised
    // face's gradient.
    EXPECT_TRUE(trellis_test::near_colour(probe(1), colour_lerp(PANEL_TOP, PANEL_BOTTOM, 0.5f),
                                          4.0f / 255));
    EXPECT_TRUE(trellis_test::near_colour(
        probe(2), trellis_test::over(Color::WHITE.with_alpha(0.035f), well)));
}

TEST_P(SegmentedPixels, GlyphIsDrawnInTheSelectionColourWhenSelected) {
    EnumParam shape = enum_param("Shape", {"Sine", "Triangle"}, 0);
    // Over x from 0 to 1 the second curve rises from -1 to 1 at 0.5 and falls back to -1, the same
    // height range as the sine.
    const Segmented w =
        Segmented(shape,
                  {Segment::glyph([](float x) { return std::sin(2.0f * toolkit::PI * x); }),
                   Segment::glyph([](float x) { return 1.0f - 4.0f * std::fabs(x - 0.5f); })})
            .colour(ACCENT);
    toolkit::Renderer r({120, 60}, GetParam());
    const Rectangle bounds{10, 10, 84, 28};
    r.begin_frame(Color::BLACK);
    draw_segmented(r.painter(), SegmentedState{}, w, bounds);
    r.end_frame();
    // Counts sample points, not pixels. Steps of half a logical pixel visit each device pixel four
    // times at scale 1, and at 1.75 they advance 0.875 of a pixel, so none is skipped. The wide
    // tolerance lets in partly blended pixels of a thin curve.
    auto count = [&](std::size_t i, Color c) {
        const Rectangle s = segment_box(2, bounds, i);
        int n = 0;
        for (float y = s.y; y < s.y + s.height; y += 0.5f)
            for (float x = s.x; x < s.x + s.width; x += 0.5f)
                if (trellis_test::near_colour(at(r, {x, y}), c, 30.0f / 255)) ++n;
        return n;
    };
    EXPECT_GT(count(0, ACCENT), 10);
    // No accent at all may appear in the unselected segment; its curve has to be found in the
    // secondary text colour instead.
    EXPECT_EQ(count(1, ACCENT), 0);
    EXPECT_GT(count(1, TEXT_SECONDARY), 10);
}

// At 1.75 segment edges can fall inside a device pixel, which whole-number scales would not
// exercise.
INSTANTIATE_TEST_SUITE_P(Scales, SegmentedPixels, ::testing::Values(1.0f, 1.75f));

}  // namespace
}  // namespace trellis
