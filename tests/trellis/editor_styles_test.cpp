/*
 * Calls the style functions for buttons, wells, fields and swatches and checks the returned values
 * directly, without rendering anything. A background is optional and may be a solid colour or a
 * gradient, so small helpers reduce it to something easy to compare. gradient_of pulls out the
 * gradient, and look_of boils a button style down to text colour, raised, pushed and solid fill,
 * which lets one table cover many statuses. Colours are mostly compared exactly, so a changed
 * constant in a style shows up here.
 */
#include "shell/editor_styles.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "pixel_probe.h"

namespace trellis {
namespace {

using toolkit::Color;
using toolkit::LinearGradient;
using trellis_test::near_colour;
using Status = toolkit::button::Status;

// The background's gradient; an empty one for a solid or missing background.
LinearGradient gradient_of(const std::optional<toolkit::Background>& b) {
    // A missing or solid background does not fail here, so a test that needs a real gradient has
    // to check the stop count or the stops itself.
    if (!b) return {};
    const auto* g = std::get_if<LinearGradient>(&*b);
    return g ? *g : LinearGradient{};
}

bool same_gradient(const LinearGradient& a, const LinearGradient& b) {
    if (a.angle != b.angle || a.count != b.count) return false;
    // Compares just the stops in use; slots beyond count may hold anything. Offsets and colours
    // must match exactly, without tolerance.
    for (std::size_t i = 0; i < a.count; ++i) {
        if (a.stops[i].offset != b.stops[i].offset || a.stops[i].color != b.stops[i].color)
            return false;
    }
    return true;
}

bool has_shadow(const toolkit::Shadow& s) {
    // A fully transparent shadow counts as none, whatever its blur or offset.
    return s.color.a > 0.0f;
}

TEST(EditorStyles, ASwatchThatIsOffNeverGlows) {
    // The second argument means off. Even a transparent swatch colour is tried, so the rule does
    // not depend on the colour passed in.
    for (const Color c : {ACCENT, Color::rgb8(34, 201, 220), Color::WHITE, Color::TRANSPARENT}) {
        const ContainerStyle on = swatch_style(c, false);
        const ContainerStyle off = swatch_style(c, true);
        EXPECT_EQ(on.shadow.color, c.with_alpha(0.35f));
        EXPECT_EQ(on.shadow.blur_radius, 4.0f);
        EXPECT_FALSE(has_shadow(off.shadow));
        // The off background is the same for all four colours. std::get throws if it is a
        // gradient, which fails the test.
        EXPECT_EQ(std::get<Color>(*off.background), WELL_RAISED);
        EXPECT_EQ(off.border.radius, toolkit::Radius::all(4.0f));
    }
}

TEST(EditorStyles, TheSearchFieldIsOutlinedInTheAccentOnlyWhileFocused) {
    using TS = toolkit::text_input::Status;
    const struct {
        TS status;
        Color border;
    } rows[] = {{TS::Focused, ACCENT.with_alpha(0.5f)},
                {TS::Hovered, PLOT_WELL},
                {TS::Active, PLOT_WELL},
                {TS::Disabled, PLOT_WELL}};
    // Hovering alone must not light the outline, and the text colours and the border width stay
    // the same in all four states.
    for (const auto& row : rows) {
        const auto s = search_field_style(row.status);
        EXPECT_EQ(s.border.color, row.border) << static_cast<int>(row.status);
        EXPECT_EQ(s.border.width, 1.0f);
        EXPECT_EQ(s.value, TEXT);
        EXPECT_EQ(s.placeholder, TEXT_MUTED);
    }
}

TEST(EditorStyles, WellsDarkenTheirTopEdgeTowardsBlack) {
    const LinearGradient g = gradient_of(well_style().background);
    // Ends the test if there is no gradient, so the stops read below exist and the later
    // comparison with g cannot succeed on two empty gradients.
    ASSERT_EQ(g.count, 2);
    EXPECT_EQ(g.angle, toolkit::PI);
    // Halfway to black, (10, 11, 13) becomes (5, 5.5, 6.5). The tolerance of 0.6 of a level
    // accepts the halves rounded either way.
    EXPECT_TRUE(near_colour(g.stops[0].color, Color::rgb8(5, 5, 6), 0.6f / 255.0f));
    // The shade is confined to the top 12% of the well; below that the plain fill colour holds.
    EXPECT_EQ(g.stops[1].offset, 0.12f);
    EXPECT_EQ(g.stops[1].color, Color::rgb8(10, 11, 13));
    EXPECT_EQ(well_style().border.color, PLOT_WELL);
    EXPECT_TRUE(same_gradient(
        gradient_of(search_field_style(toolkit::text_input::Status::Active).background), g));
    // The tab strip is the same inset well the tempo-sync button sits in.
    const ContainerStyle strip = tab_strip_style();
    const ContainerStyle inset = inset_well_style();
    EXPECT_TRUE(same_gradient(gradient_of(strip.background), gradient_of(inset.background)));
    EXPECT_EQ(strip.text_color, TEXT_SECONDARY);
    EXPECT_EQ(strip.border.radius, toolkit::Radius::all(8.0f));
}

TEST(EditorStyles, ASelectedTagChipUnderThePointerLightensBothStops) {
    const LinearGradient g = gradient_of(tag_chip_style(true, Status::Hovered).background);
    ASSERT_EQ(g.count, 2);
    // A selected chip runs from PANEL_BOTTOM to PANEL_TOP, which makes it look pushed in. Hovering
    // moves both ends 8% towards white, so that direction is kept.
    EXPECT_EQ(g.stops[0].color, colour_lerp(PANEL_BOTTOM, Color::WHITE, 0.08f));
    EXPECT_EQ(g.stops[1].color, colour_lerp(PANEL_TOP, Color::WHITE, 0.08f));
    EXPECT_EQ(tag_chip_style(true, Status::Hovered).text_color, TEXT);
    // Pressing an unselected chip pushes it in without lighting its text.
    const ButtonStyle pressed = tag_chip_style(false, Status::Pressed);
    // Pressing shows the same starting colour as a selected chip, but without the lightening, and
    // drops the shadow that an idle chip has.
    EXPECT_EQ(gradient_of(pressed.background).stops[0].color, PANEL_BOTTOM);
    EXPECT_EQ(pressed.text_color, TEXT_SECONDARY);
    EXPECT_FALSE(has_shadow(pressed.shadow));
    EXPECT_TRUE(has_shadow(tag_chip_style(false, Status::Active).shadow));
}

// How a button style looks for one status: text colour, raised (shadow),
// pushed in (gradient starting at PANEL_BOTTOM), or its solid background.
struct Look {
    Color text;
    bool raised = false;
    bool pushed = false;
    // Empty both for a gradient and for no background at all, so the table cannot tell those two
    // apart by this field.
    std::optional<Color> fill;
};

Look look_of(const ButtonStyle& s) {
    Look l{s.text_color, has_shadow(s.shadow), false, std::nullopt};
    if (s.background) {
        if (const auto* c = std::get_if<Color>(&*s.background)) {
            l.fill = *c;
        } else {
            // Exact equality with PANEL_BOTTOM is required, so a gradient whose first stop has
            // been lightened would not count as pushed. std::get relies on a background that is
            // not a Color being a LinearGradient.
            l.pushed = std::get<LinearGradient>(*s.background).stops[0].color == PANEL_BOTTOM;
        }
    }
    return l;
}

TEST(EditorStyles, ButtonLooksByStatus) {
    const Color HOVER_WASH = Color::WHITE.with_alpha(0.035f);
    const Color FOOT = Color::rgb8(21, 23, 26);
    // The empty braces at the end of a row stand for no solid fill. Raised and pushed never occur
    // together in these rows: a selected tab loses its shadow while it is pressed.
    const struct {
        std::string name;
        ButtonStyle style;
        Look look;
    } rows[] = {
        {"tab active", tab_button_style(true, Status::Active), {TEXT, true, false, {}}},
        {"tab active hovered", tab_button_style(true, Status::Hovered), {TEXT, true, false, {}}},
        {"tab active pressed", tab_button_style(true, Status::Pressed), {TEXT, false, true, {}}},
        {"tab idle", tab_button_style(false, Status::Active), {TEXT_SECONDARY, false, false, {}}},
        {"tab hovered", tab_button_style(false, Status::Hovered), {TEXT, false, false, HOVER_WASH}},
        {"tab pressed", tab_button_style(false, Status::Pressed), {TEXT, false, true, {}}},
        {"ghost idle", ghost_button_style(Status::Active), {TEXT_SECONDARY, false, false, FOOT}},
        {"ghost hovered", ghost_button_style(Status::Hovered), {TEXT, false, false, WELL}},
        {"ghost pressed", ghost_button_style(Status::Pressed), {TEXT, false, false, WELL}},
        {"icon idle", icon_button_style(Status::Active), {TEXT_SECONDARY, false, false, {}}},
        {"icon pressed", icon_button_style(Status::Pressed), {TEXT, false, false, WELL}},
        {"count selected", count_chip_style(true, Status::Active), {TEXT, true, false, {}}},
        {"count hovered",
         count_chip_style(false, Status::Hovered),
         {TEXT, false, false, HOVER_WASH}},
        {"count idle",
         count_chip_style(false, Status::Active),
         {TEXT_SECONDARY, false, false, Color::BLACK.with_alpha(0.18f)}},
        {"row hovered",
         list_row_style(false, Status::Hovered),
         {TEXT, false, false, Color::WHITE.with_alpha(0.03f)}},
        {"row idle", list_row_style(false, Status::Active), {TEXT, false, false, {}}},
    };
    // The row name is added to each failure, since all rows share the same four checks.
    for (const auto& row : rows) {
        const Look got = look_of(row.style);
        EXPECT_EQ(got.text, row.look.text) << row.name;
        EXPECT_EQ(got.raised, row.look.raised) << row.name;
        EXPECT_EQ(got.pushed, row.look.pushed) << row.name;
        EXPECT_EQ(got.fill, row.look.fill) << row.name;
    }
}

TEST(EditorStyles, OutlineButtonsShowTheirEdgeOnlyUnderThePointer) {
    // Only the alpha is checked, because the colour of an invisible border does not matter.
    EXPECT_EQ(outline_button_style(Status::Active).border.color.a, 0.0f);
    EXPECT_EQ(outline_button_style(Status::Hovered).border.color, Color::WHITE.with_alpha(0.25f));
    EXPECT_EQ(outline_button_style(Status::Pressed).border.color, Color::WHITE.with_alpha(0.25f));
    // The edge is the whole hover effect: no background may appear behind the label.
    EXPECT_FALSE(outline_button_style(Status::Hovered).background.has_value());
    // A selected list row runs from a stronger to a fainter accent, left to right.
    const LinearGradient g = gradient_of(list_row_style(true, Status::Active).background);
    // A quarter turn points the gradient to the right, whereas the wells use PI to run downwards.
    EXPECT_EQ(g.angle, toolkit::PI / 2.0f);
    EXPECT_EQ(g.stops[0].color, ACCENT.with_alpha(0.14f));
    EXPECT_EQ(g.stops[1].color, ACCENT.with_alpha(0.03f));
}

}  // namespace
}  // namespace trellis
