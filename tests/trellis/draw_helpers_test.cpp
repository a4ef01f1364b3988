/*
 * Draws with the helpers into images held in memory and reads the pixels back, then checks the
 * helpers that return plain values, such as text widths, icon strings and gradient styles. A
 * Canvas runs its drawing lambda while it is being built, so the pixels are final as soon as the
 * object exists. Exact comparison with the background shows that a spot was left unpainted, while
 * checks for ink usually allow a tolerance or a lower bound, because edges are antialiased. The
 * strip test sets up its own renderers, since it needs a larger image and other scales.
 */
#include "draw_helpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "pixel_probe.h"
#include "render/renderer.h"

namespace trellis {
namespace {

using trellis_test::near_colour;
using trellis_test::over;

const Color BG = Color::BLACK;
const Color RED = Color::rgb8(255, 0, 0);

// A 100 x 60 image at scale 1, black, drawn into by `draw`.
class Canvas {
  public:
    // The callback runs once, between begin_frame and end_frame, and is not kept, so a lambda may
    // capture locals of the test by reference.
    explicit Canvas(const std::function<void(Painter&)>& draw, Color background = BG)
        : r_({100.0f, 60.0f}, 1.0f) {
        r_.begin_frame(background);
        draw(r_.painter());
        r_.end_frame();
    }
    [[nodiscard]] Color at(int x, int y) const { return r_.pixel(x, y); }
    // Counts against BG and not against the background passed in, so the number means something
    // only for a canvas left on its default background. Faint antialiased pixels count too, as the
    // comparison is exact.
    [[nodiscard]] int painted_pixels() const {
        int n = 0;
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 100; ++x)
                if (at(x, y) != BG) ++n;
        return n;
    }

  private:
    toolkit::Renderer r_;
};

TEST(DrawHelpers, RectanglesAndOnePixelLinesLandOnTheirPixels) {
    const Canvas c([](Painter& p) {
        // Covers columns 10 to 29 and rows 10 to 19. The far edges are exclusive, which is why
        // column 30 must still be background.
        fill_rect(p, {10, 10, 20, 10}, RED);
        // A line one pixel thick centred on 30.5 runs from 30.0 to 31.0. Centred on a whole number
        // it would be split over two rows, and the exact background checks beside it would fail.
        hline(p, TEXT, 40, 30.5f, 20);   // covers row 30 exactly
        vline(p, ACCENT, 80.5f, 5, 10);  // covers column 80 exactly
    });
    EXPECT_TRUE(near_colour(c.at(10, 10), RED));
    EXPECT_TRUE(near_colour(c.at(29, 19), RED));
    EXPECT_EQ(c.at(30, 10), BG);
    EXPECT_EQ(c.at(9, 10), BG);
    EXPECT_TRUE(near_colour(c.at(45, 30), TEXT));
    EXPECT_EQ(c.at(45, 29), BG);
    EXPECT_EQ(c.at(45, 31), BG);
    EXPECT_TRUE(near_colour(c.at(80, 8), ACCENT));
    EXPECT_EQ(c.at(79, 8), BG);
    EXPECT_EQ(c.at(81, 8), BG);
}

TEST(DrawHelpers, RoundedShapesLeaveTheirCornersOpen) {
    const Canvas c([](Painter& p) {
        fill_rounded(p, {10, 10, 30, 30}, RED, 8);
        fill_circle(p, TEXT, 70, 30, 10);
    });
    // The corner arc is centred on (18, 18) with radius 8. The nearest point of this pixel, (11,
    // 11), is about 9.9 away, so not even antialiasing may touch it.
    EXPECT_EQ(c.at(10, 10), BG);
    EXPECT_TRUE(near_colour(c.at(25, 25), RED));
    // Halfway down the left edge the outline is straight again, so the outermost column is fully
    // covered.
    EXPECT_TRUE(near_colour(c.at(10, 25), RED));
    EXPECT_TRUE(near_colour(c.at(70, 30), TEXT));
    EXPECT_EQ(c.at(61, 21), BG);  // the circle's bounding-box corner
}

TEST(DrawHelpers, PlotWellHasItsFillShadeAndHighlight) {
    const Canvas c([](Painter& p) { plot_background(p, {10, 10, 60, 30}); });
    const Color fill = Color::rgb8(10, 11, 13);
    EXPECT_TRUE(near_colour(c.at(40, 30), fill));
    // The top rows inside the border are darkened by the shade.
    const Color shaded = c.at(40, 11);
    // The margin of two levels keeps rounding from passing as shade: with a fill of 10, the shaded
    // red must be below 8.
    EXPECT_LT(shaded.r, fill.r - 2.0f / 255.0f);
    // The highlight row just below the well, inset 4 from each side.
    const Color highlight = over(Color::WHITE.with_alpha(0.07f), BG);
    // The well ends at y = 40, so row 40 is the first one outside it. White at 7% over black gives
    // about 18 of 255 in each channel.
    EXPECT_TRUE(near_colour(c.at(40, 40), highlight));
    // With the inset of 4 the highlight starts at x = 14, so x = 12 lies under the well but beside
    // the highlight.
    EXPECT_EQ(c.at(12, 40), BG);
}

TEST(DrawHelpers, DegenerateBoxesStillDrawSafely) {
    // A 6-high well still gets its shade; a narrow one a highlight of width 0.
    const Canvas c([](Painter& p) {
        // An inset of 4 from both sides would leave a width of 6 - 8 = -2, which has to end up as
        // nothing drawn.
        plot_background(p, {10, 10, 6, 6});
        gradient_box(p, {40, 10, 10, 10}, 20, 1.0f);  // radius beyond half the width
    });
    EXPECT_EQ(c.at(13, 16), BG);  // no highlight under the 6-wide well
    EXPECT_EQ(c.at(45, 20), BG);  // the gradient box's highlight has width 0
    EXPECT_NE(c.at(13, 13), BG);
}

TEST(DrawHelpers, RaisedAndPushedFacesRunTheirGradientOppositeWays) {
    const Color top = Color::rgb8(200, 200, 200);
    const Color bottom = Color::rgb8(20, 20, 20);
    // The shadow check needs a light background, because a dark shadow would not show on black.
    const Color paper = Color::WHITE;
    const Canvas c(
        [&](Painter& p) {
            raised_box(p, {10, 10, 20, 40}, top, bottom, 0, 1.0f);
            gradient_box_alt(p, {60, 10, 20, 40}, top, bottom, 0, 1.0f);
        },
        paper);
    // Both boxes span rows 10 to 49, so rows 15 and 45 sample them near either end. The colours
    // are greys, so the red channel alone gives the brightness.
    EXPECT_GT(c.at(20, 15).r, c.at(20, 45).r);  // raised: light at the top
    EXPECT_LT(c.at(70, 15).r, c.at(70, 45).r);  // pushed in: dark at the top
    EXPECT_LT(c.at(20, 50).r, 0.9f);            // the raised face casts a shadow below
    EXPECT_EQ(c.at(70, 50), paper);             // the pushed face casts none
}

TEST(DrawHelpers, EmptyPolylineDrawsNothing) {
    const Canvas c([](Painter& p) { stroke_points(p, {}, RED, 3); });
    EXPECT_EQ(c.painted_pixels(), 0);
}

// Strips must give the pixels of one stroke: no seam at their edges, no
// segment lost near them, nothing drawn twice. Cairo's scan converter may
// round a few pixels of a row differently once the path is cut.
TEST(DrawHelpers, StrokeInStripsDrawsWhatOneStrokeDraws) {
    // The cases vary what can expose a cut: a fractional scale, a shifted origin, and a
    // translucent colour. Painting twice at alpha 0.85 would raise the blue of 220 from about 187
    // to 215 on black, 28 levels off and beyond the limit of 16 below.
    struct Case {
        float scale;
        float origin_x;
        float width;
        Color colour;
    };
    const Case cases[] = {{1.0f, 0.0f, 1.8f, ACCENT},
                          {1.75f, 0.0f, 1.8f, ACCENT},
                          {1.0f, 0.3f, 1.2f, Color::rgb8(34, 201, 220).with_alpha(0.85f)},
                          {1.75f, 3.7f, 1.0f, LINE}};
    // Dense, steep and sharp turns, as a comb response: a point every 2 px.
    std::vector<Point> zigzag;
    // The 151 points run from x = 5 to 305 and stay within y = 10 to 110, so the path fits the 320
    // x 120 image even when shifted by 3.7. At 0.9 radians a step, one swing takes about seven
    // points.
    for (int i = 0; i <= 150; ++i) {
        const float x = 5.0f + 2.0f * static_cast<float>(i);
        zigzag.push_back({x, 60.0f + 50.0f * std::sin(0.9f * static_cast<float>(i)) *
                                         std::cos(0.05f * static_cast<float>(i))});
    }
    for (const Case& k : cases) {
        SCOPED_TRACE(k.scale);
        SCOPED_TRACE(k.origin_x);
        // Everything but the stroke call is shared by the two renders, so a difference between the
        // images can come only from the cutting.
        auto render = [&](bool strips) {
            auto r = std::make_unique<toolkit::Renderer>(toolkit::Size{320.0f, 120.0f}, k.scale);
            r->begin_frame(BG);
            r->painter().push_translation({k.origin_x, 0.0f});
            if (strips) {
                stroke_points_in_strips(r->painter(), zigzag, k.colour, k.width);
            } else {
                stroke_points(r->painter(), zigzag, k.colour, k.width);
            }
            r->painter().pop();
            r->end_frame();
            return r;
        };
        const auto one = render(false);
        const auto cut = render(true);
        int painted = 0;
        int off_by_more_than_two = 0;
        float worst = 0.0f;
        for (int y = 0; y < one->height_px(); ++y) {
            for (int x = 0; x < one->width_px(); ++x) {
                const Color a = one->pixel(x, y);
                const Color b = cut->pixel(x, y);
                if (a != BG) ++painted;
                // The largest difference among the three channels, in levels of 255.
                const float d = std::fmax(std::fmax(std::fabs(a.r - b.r), std::fabs(a.g - b.g)),
                                          std::fabs(a.b - b.b)) *
                                255.0f;
                worst = std::fmax(worst, d);
                // The limit lies between the whole levels 2 and 3, so float error in the scaling
                // cannot tip a difference of exactly two over it.
                if (d > 2.5f) ++off_by_more_than_two;
            }
        }
        // Guards the comparison itself: two blank images would agree perfectly.
        EXPECT_GT(painted, 2000);
        EXPECT_LE(worst, 16.0f);
        // At most one painted pixel in a hundred may differ visibly; the integer division rounds
        // the allowance down.
        EXPECT_LE(off_by_more_than_two, painted / 100);
    }
}

TEST(DrawHelpers, StrokeInStripsOfFewerThanTwoPointsIsAPlainStroke) {
    const Canvas none([](Painter& p) { stroke_points_in_strips(p, {}, RED, 3); });
    EXPECT_EQ(none.painted_pixels(), 0);
    const Canvas upright([](Painter& p) {
        // Both points share x = 50, so the path itself has no width. The stroke of 3 covers 48.5
        // to 51.5 and therefore fills column 50 completely.
        stroke_points_in_strips(p, {{50, 10}, {50, 50}}, RED, 3);
    });
    EXPECT_TRUE(near_colour(upright.at(50, 30), RED));
    EXPECT_EQ(upright.at(50, 55), BG);
}

TEST(DrawHelpers, ClampedFunctionPlotRunsAlongTheTopEdge) {
    int calls_at_one = 0;
    const Canvas c([&](Painter& p) {
        plot_function(
            p,
            [&](float t) {
                // The function must not be sampled at exactly t = 1, so the end of the range is
                // exclusive.
                if (t == 1.0f) ++calls_at_one;
                // A value of 3 would land 60 above the centre, at y = -30 and off the image. Ink
                // at y = 10 therefore shows that it was clamped to 1.
                return 3.0f;
            },
            RED, 50, 30, 60, 40);
    });
    EXPECT_EQ(calls_at_one, 0);
    // A stroke centred on y = 10 is shared between rows 9 and 10, so this row need not reach full
    // red.
    EXPECT_GT(c.at(50, 10).r, 0.4f);  // the box's top edge at y = 30 - 20
    EXPECT_EQ(c.at(50, 30), BG);
    EXPECT_EQ(c.at(50, 50), BG);
}

TEST(DrawHelpers, ArcAnglesAreClockAnglesInEitherOrder) {
    const toolkit::Path forward = arc_path(50, 30, 20, 1, 5);
    const toolkit::Path backward = arc_path(50, 30, 20, 5, 1);
    // Has to stop the test on a mismatch, because the loop indexes both lists with the size of the
    // first.
    ASSERT_EQ(forward.commands().size(), backward.commands().size());
    for (std::size_t i = 0; i < forward.commands().size(); ++i) {
        // Compared without tolerance and in order: an arc merely traced from its other end would
        // have its end points swapped and fail.
        EXPECT_EQ(forward.commands()[i].v, backward.commands()[i].v);
    }
    // A quarter arc from 12 to 3 o'clock: ink at the top and the right, none at the left.
    const Canvas c([](Painter& p) { stroke_arc(p, RED, 50, 30, 20, 0, toolkit::PI / 2, 3); });
    EXPECT_GT(c.at(50, 10).r, 0.5f);
    EXPECT_GT(c.at(70, 30).r, 0.5f);
    EXPECT_EQ(c.at(30, 30), BG);
}

TEST(DrawHelpers, CircleStepsAreFortyEighthsOfATurnFromTheRight) {
    // Steps 0..12: a quarter from 3 o'clock down to 6 o'clock.
    const Canvas c([](Painter& p) { stroke_circle(p, RED, 3, 50, 30, 20, 0, 12); });
    EXPECT_GT(c.at(70, 30).r, 0.5f);
    EXPECT_GT(c.at(50, 50).r, 0.5f);
    EXPECT_EQ(c.at(50, 10), BG);
    EXPECT_EQ(c.at(30, 30), BG);
}

TEST(DrawHelpers, DelayCurveSpansZeroToTwentyFourDecibels) {
    // A very low cutoff attenuates the high end by 24 dB or more: the curve
    // starts near the top of the band and ends at its bottom (y + 8 + h - 22).
    const Canvas c([](Painter& p) { stroke_delay_curve(p, 10.0f, {0, 0, 100, 60}, 90, RED, 1); });
    // For this box the bottom of the band is 0 + 8 + 60 - 22 = 46. Adding the neighbouring rows
    // catches a line that is split between them.
    EXPECT_GT(c.at(60, 46).r + c.at(60, 45).r + c.at(60, 47).r, 0.5f);
    // By x = 60 the curve has already reached the bottom, so the middle of the band must be empty.
    EXPECT_EQ(c.at(60, 30), BG);
    const Canvas open([](Painter& p) {
        stroke_delay_curve(p, 20000.0f, {0, 0, 100, 60}, 90, RED, 1);
    });
    EXPECT_GT(open.at(10, 8).r + open.at(10, 7).r + open.at(10, 9).r, 0.5f);
}

TEST(DrawHelpers, DrawTextIsClippedToItsBox) {
    const Canvas whole([](Painter& p) {
        draw_text(p, "MMMM", toolkit::DEFAULT_FONT, TextAlign::Centre, TEXT, 16, 50, 30,
                  {0, 0, 100, 60});
    });
    const Canvas clipped([](Painter& p) {
        // The text is centred on x = 50 and the box ends there, so about half of it is cut away.
        draw_text(p, "MMMM", toolkit::DEFAULT_FONT, TextAlign::Centre, TEXT, 16, 50, 30,
                  {0, 0, 50, 60});
    });
    EXPECT_GT(whole.painted_pixels(), 40);
    EXPECT_GT(clipped.painted_pixels(), 10);
    EXPECT_LT(clipped.painted_pixels(), whole.painted_pixels());
    for (int y = 0; y < 60; ++y) EXPECT_EQ(clipped.at(60, y), BG) << y;
}

TEST(DrawHelpers, TextWidthCountsCharactersNotBytes) {
    const TextEstimate times = text_width("\u00d7", 10.0f);
    EXPECT_EQ(times.characters, 1u);
    // The estimate is 0.6 of the font size per character. The sign takes two bytes in UTF-8, so
    // counting bytes would give 12.
    EXPECT_FLOAT_EQ(times.width, 6.0f);
    // Eleven characters but 15 bytes, since the dash and the ellipsis take three bytes each.
    EXPECT_EQ(text_width("Low cut \u2014 \u2026", 10.0f).characters, 11u);
    EXPECT_EQ(text_width("", 10.0f).characters, 0u);
}

TEST(DrawHelpers, IconsAndBadges) {
    EXPECT_EQ(icon_text(0), "\xEE\x80\x86");   // U+E006
    EXPECT_EQ(icon_text(34), "\xEE\x87\x8A");  // U+E1CA, copy
    EXPECT_EQ(icon_text(33), "\xEE\x86\x98");  // U+E198, paste
    // An index past the last icon gives an empty string.
    EXPECT_EQ(icon_text(35), "");
    EXPECT_EQ(mod_source_badge(tessel::ModSource::Env1), "E1");
    EXPECT_EQ(mod_source_badge(tessel::ModSource::PedalLatch), "PL");
    EXPECT_EQ(mod_source_badge(static_cast<tessel::ModSource>(13)), "");
}

TEST(DrawHelpers, IconsShapeWithTheIconFontAndBadgesWithTheMonoFont) {
    auto& engine = *toolkit::TextEngine::shared();
    const int phosphor = engine.resolve(PHOSPHOR);
    // Stops the test if the font is not found, so that the loop never compares against an index
    // that names no face.
    ASSERT_GE(phosphor, 0);
    for (std::size_t i = 0; i < ICON_CODE_POINTS.size(); ++i) {
        const std::string glyph = icon_text(i);
        toolkit::TextSpec text_spec;
        text_spec.content = glyph;
        text_spec.font = PHOSPHOR;
        // Exactly this one face may be used: a glyph taken from a fallback font would bring in
        // another index.
        EXPECT_EQ(engine.faces_used(text_spec), std::vector<int>{phosphor}) << i;
    }
    const auto caption = mono_caption<int>("Mod").text_spec();
    EXPECT_EQ(engine.family_name(engine.resolve(caption.font)), "Geist Mono");
    EXPECT_EQ(caption.size, 10.5f);
    const auto icon = icon_glyph<int>(34, ACCENT);
    EXPECT_EQ(icon.text_spec().size, 11.0f);
    EXPECT_EQ(icon.text_spec().content, icon_text(34));
    EXPECT_EQ(mono_text<int>(tessel::ModSource::Breath, TEXT).text_spec().content, "BR");
}

TEST(DrawHelpers, ModTargetIndexOfEachDestination) {
    using tessel::ModDestination;
    EXPECT_EQ(mod_target_index(ModDestination::None), NO_MOD_TARGET);
    EXPECT_EQ(mod_target_index(ModDestination::FxRotarySpeed), NO_MOD_TARGET);
    EXPECT_EQ(mod_target_index(ModDestination::FxRotaryBrake), NO_MOD_TARGET);
    // Indices 0, 13 and 22 pin the numbering at its start, inside it and further on, so a
    // destination inserted between them fails here.
    EXPECT_EQ(mod_target_index(ModDestination::FxFilterCutoff), 0);
    EXPECT_EQ(mod_target_index(ModDestination::FxDelayTime), 13);
    EXPECT_EQ(mod_target_index(ModDestination::FxEqHighGain), 22);
    EXPECT_EQ(mod_target_index(static_cast<ModDestination>(26)), NO_MOD_TARGET);
}

TEST(DrawHelpers, GradientStylesClampOffsetsAndKeepOrder) {
    // std::get throws if the style holds another kind of background, which fails the test.
    const auto across = std::get<toolkit::LinearGradient>(
        gradient_style({{-0.5f, RED}, {0.3f, TEXT}, {2.0f, ACCENT}}));
    EXPECT_FLOAT_EQ(across.angle, toolkit::PI / 2);
    ASSERT_EQ(across.count, 3);
    EXPECT_EQ(across.stops[0].offset, 0.0f);
    EXPECT_EQ(across.stops[1].offset, 0.3f);
    EXPECT_EQ(across.stops[2].offset, 1.0f);
    EXPECT_EQ(across.stops[2].color, ACCENT);
    const auto down = std::get<toolkit::LinearGradient>(gradient_style_180({{0.0f, RED}}));
    EXPECT_FLOAT_EQ(down.angle, toolkit::PI);
}

}  // namespace
}  // namespace trellis
