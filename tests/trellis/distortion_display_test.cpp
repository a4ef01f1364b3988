/*
 * Pins the distortion display: a square with the transfer curve and, beside it, a column with
 * waveforms, harmonic bars and filter curves. The bounds give a layout, and separate functions
 * combine it with a config, or use the config alone, to produce points, levels, colours and legend
 * entries that are compared with computed values. Harmonic levels are found in two steps, first
 * the samples of one shaped cycle and then their analysis, both with the same config. The last two
 * tests render the widget at two scales and look for text ink and single pixels where the layout
 * puts them.
 */
#include "widgets/distortion_display.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "effects/distortion.h"
#include "pixel_probe.h"
#include "widget_event_driver.h"

namespace trellis {
namespace {

using tessel::DistShape;
using toolkit::Point;

constexpr toolkit::Size WINDOW{400.0f, 216.0f};

// Sets the shaping fields only; the tone and filter fields keep their defaults, which the tests
// below change where needed.
DistDisplayConfig shaper(DistShape shape, float drive, float bias = 0.0f) {
    DistDisplayConfig c;
    c.shape = shape;
    c.drive = drive;
    c.bias = bias;
    return c;
}

TEST(DistDisplay, LayoutOfTheFourPlots) {
    struct Case {
        toolkit::Rectangle bounds;
        float side, left, square_top, column, column_w, wave_top, wave_h, bars_top, bars_h,
            baseline, filters_top, filters_h;
    };
    // The values build on one another. The square is centred, (216 - 153.6) / 2 = 31.2, and the
    // column starts 24 px after it, at 16 + 153.6 + 24 = 193.6. Going down, the bars start 24 px
    // below the waves, 22 + 41.36 + 24 = 87.36, and the filters 34 px below the baseline, 136.24 +
    // 34 = 170.24. A change to one size therefore moves the plots after it.
    const Case cases[] = {
        {{0, 0, 400, 216},
         153.6f,
         16.0f,
         31.2f,
         193.6f,
         190.4f,
         22.0f,
         41.36f,
         87.36f,
         48.88f,
         136.24f,
         170.24f,
         23.76f},
        // A very small widget keeps its 20 px minimums and reaches past its bounds.
        {{0, 0, 20, 20},
         20.0f,
         16.0f,
         0.0f,
         60.0f,
         20.0f,
         22.0f,
         -1.76f,
         44.24f,
         -2.08f,
         42.16f,
         76.16f,
         20.0f},
    };
    // The 20 px minimum shows in the side, the column width and the filter height. The wave and
    // bar heights have none and come out at -1.76 and -2.08 in the small box.
    for (const Case& c : cases) {
        const DistDisplayLayout l = dist_display_layout(c.bounds);
        EXPECT_NEAR(l.side, c.side, 1e-3f);
        EXPECT_NEAR(l.left, c.left, 1e-3f);
        EXPECT_NEAR(l.square_top, c.square_top, 1e-3f);
        EXPECT_NEAR(l.column, c.column, 1e-3f);
        EXPECT_NEAR(l.column_w, c.column_w, 1e-3f);
        EXPECT_NEAR(l.wave_top, c.wave_top, 1e-3f);
        EXPECT_NEAR(l.wave_h, c.wave_h, 1e-3f);
        EXPECT_NEAR(l.bars_top, c.bars_top, 1e-3f);
        EXPECT_NEAR(l.bars_h, c.bars_h, 1e-3f);
        EXPECT_NEAR(l.baseline, c.baseline, 1e-3f);
        EXPECT_NEAR(l.filters_top, c.filters_top, 1e-3f);
        EXPECT_NEAR(l.filters_h, c.filters_h, 1e-3f);
    }
}

TEST(DistDisplay, TransferCurveAndWaves) {
    const DistDisplayLayout l = dist_display_layout({0, 0, 400, 216});
    const float s = l.side;
    // Hard clipping at drive 1 without bias is the unity diagonal.
    const std::vector<Point> diagonal = dist_transfer_points(shaper(DistShape::Hard, 1.0f), l);
    ASSERT_EQ(diagonal.size(), 121u);
    for (std::size_t i = 0; i < diagonal.size(); ++i) {
        // The input runs from -1 to 1 in steps of 1/60, so index 60 is an input of 0. Screen y
        // grows downwards, hence 1 - u for an output of u.
        const float u = static_cast<float>(i) / 60.0f - 1.0f;
        EXPECT_NEAR(diagonal[i].x, l.left + s * (u + 1.0f) / 2.0f, 1e-3f);
        EXPECT_NEAR(diagonal[i].y, l.square_top + s * (1.0f - u) / 2.0f, 1e-3f) << i;
    }
    // Every curve passes the square's centre; a hot drive pins the ends to the edges.
    for (const DistShape shape : {DistShape::Soft, DistShape::Hard, DistShape::Fold}) {
        // An input of 0 must give an output of 0 whatever the bias, so the offset that bias adds
        // can't remain in the curve. 0.6 and -1 cover both signs.
        for (const float bias : {0.0f, 0.6f, -1.0f}) {
            const std::vector<Point> points = dist_transfer_points(shaper(shape, 20.0f, bias), l);
            EXPECT_NEAR(points[60].y, l.square_top + s / 2.0f, 1e-3f);
            for (const Point& p : points) {
                EXPECT_GE(p.y, l.square_top - 1e-3f);
                EXPECT_LE(p.y, l.square_top + s + 1e-3f);
            }
        }
    }
    const std::vector<Point> soft = dist_transfer_points(shaper(DistShape::Soft, 20.0f), l);
    EXPECT_NEAR(soft.back().y, l.square_top, 1e-3f);
    EXPECT_NEAR(soft.front().y, l.square_top + s, 1e-3f);

    // Two periods across the box: a crest at 15 of 120, a trough at 45.
    const std::vector<Point> dry = dist_dry_wave_points(l);
    const std::vector<Point> shaped = dist_shaped_wave_points(shaper(DistShape::Hard, 4.0f), l);
    ASSERT_EQ(dry.size(), 121u);
    const float centre = l.wave_top + l.wave_h / 2.0f;
    const float swing = 0.45f * l.wave_h;
    EXPECT_NEAR(dry[15].y, centre - swing, 1e-3f);
    EXPECT_NEAR(dry[45].y, centre + swing, 1e-3f);
    EXPECT_NEAR(dry[120].x, l.column + l.column_w, 1e-3f);
    // Clipped at drive 4: low on the wave it is four times the input, at the crest the rail.
    const float s2 = std::sin(4.0f * 3.14159265f * 2.0f / 120.0f);
    EXPECT_NEAR(shaped[2].y, centre - swing * 4.0f * s2, 1e-3f);
    EXPECT_NEAR(shaped[15].y, centre - swing, 1e-3f);
}

TEST(DistDisplay, HarmonicsOfTheShapedSine) {
    // Hard clipping at drive 1 leaves the sine whole: the fundamental at 1, nothing else.
    const DistDisplayConfig clean = shaper(DistShape::Hard, 1.0f);
    // Harmonic k is stored at index k - 1, with the fundamental at 0.
    const auto clean_levels = dist_harmonic_levels(dist_cycle_samples(clean), clean);
    EXPECT_NEAR(clean_levels[0], 1.0f, 1e-4f);
    for (std::size_t k = 1; k < DIST_HARMONICS; ++k) EXPECT_NEAR(clean_levels[k], 0.0f, 1e-5f);

    // Without bias every shape is odd-symmetric: no even harmonics.
    for (const DistShape shape : {DistShape::Soft, DistShape::Hard, DistShape::Fold}) {
        const DistDisplayConfig c = shaper(shape, 12.0f);
        const auto levels = dist_harmonic_levels(dist_cycle_samples(c), c);
        for (std::size_t k = 2; k <= DIST_HARMONICS; k += 2) EXPECT_LT(levels[k - 1], 1e-4f);
        EXPECT_GT(levels[2], 0.05f);  // the third is there
    }
    // Bias brings the second harmonic.
    const DistDisplayConfig biased = shaper(DistShape::Soft, 6.0f, 0.5f);
    EXPECT_GT(dist_harmonic_levels(dist_cycle_samples(biased), biased)[1], 0.02f);

    // A hard clip at drive 20 is near a square wave: 4 / (pi k) for the odd ones.
    const DistDisplayConfig square = shaper(DistShape::Hard, 20.0f);
    const auto square_levels = dist_harmonic_levels(dist_cycle_samples(square), square);
    // The expected levels are 1.273, 0.424 and 0.255. The tolerance of 0.03 allows for the flanks
    // of the clipped sine, which are steep but not vertical.
    for (const std::size_t k : {1u, 3u, 5u}) {
        EXPECT_NEAR(square_levels[k - 1], 4.0f / (3.14159265f * static_cast<float>(k)), 0.03f);
    }
    // The tone stage weighs harmonic k as if the fundamental were 440 Hz.
    DistDisplayConfig dark = square;
    dark.tone = 0.0f;
    const auto dark_levels = dist_harmonic_levels(dist_cycle_samples(dark), dark);
    // Dividing by the levels with the tone open leaves the tone response alone. The harmonics
    // tested are odd because an unbiased clip has even levels near 0, which can't serve as
    // divisors. k = 15 asks for the response at 6600 Hz.
    for (const std::size_t k : {1u, 5u, 15u}) {
        EXPECT_NEAR(
            dark_levels[k - 1] / square_levels[k - 1],
            tessel::dist_tone_response(0.0f, 0.0f, 440.0f * static_cast<float>(k), 48000.0f),
            1e-4f);
    }
}

TEST(DistDisplay, HarmonicCaptionAndBarColours) {
    const Color accent = ACCENT;
    struct Case {
        float bias;
        std::size_t k;
        float level;
        Color colour;
        const char* caption;
    };
    const char* plain = "harmonics";
    const char* cyan = "harmonics (even in cyan)";
    // A level of 0.25 gives half of the alpha range, 0.35 + 0.65 x 0.5 = 0.675, and 0.7 is already
    // opaque. Cyan takes both an even harmonic and a bias larger than 0.01 in size: -0.3 counts,
    // but harmonic 3 keeps the accent colour.
    const Case cases[] = {
        {0.0f, 1, 0.1f, LINE, plain},  // the fundamental: always grey, opaque
        {0.5f, 1, 2.0f, LINE, cyan},
        {0.0f, 2, 0.0f, accent.with_alpha(0.35f), plain},
        {0.01f, 2, 0.25f, accent.with_alpha(0.35f + 0.65f * 0.5f), plain},  // exactly 0.01: not yet
        {0.0101f, 2, 0.25f, DIST_CYAN.with_alpha(0.35f + 0.65f * 0.5f), cyan},
        {-0.3f, 4, 0.7f, DIST_CYAN, cyan},
        {-0.3f, 3, 0.7f, accent, cyan},
    };
    for (const Case& c : cases) {
        const DistDisplayConfig config = shaper(DistShape::Soft, 4.0f, c.bias);
        EXPECT_STREQ(dist_harmonics_caption(config), c.caption) << c.bias;
        EXPECT_TRUE(
            trellis_test::near_colour(dist_bar_colour(config, c.k, c.level), c.colour, 1e-5f))
            << c.bias << " " << c.k;
    }
}

TEST(DistDisplay, FilterCurvesAndLegend) {
    const DistDisplayLayout l = dist_display_layout({0, 0, 400, 216});
    // Levels: +6 dB at the top, 0 dB at a seventh, -36 dB and below at the bottom.
    struct Level {
        float magnitude, y;
    };
    // A magnitude of 2 is 6.02 dB and 0.01585 is -36 dB. Zero has no finite decibel value and must
    // still land on the bottom edge.
    const Level levels[] = {{2.0f, l.filters_top},
                            {1.0f, l.filters_top + l.filters_h / 7.0f},
                            {0.01585f, l.filters_top + l.filters_h},
                            {0.0f, l.filters_top + l.filters_h}};
    for (const Level& v : levels) {
        const std::vector<Point> points = dist_filter_points(l, [&](float) { return v.magnitude; });
        ASSERT_EQ(points.size(), 95u);  // every second pixel of 190
        EXPECT_NEAR(points.front().y, v.y, 0.01f) << v.magnitude;
        EXPECT_FLOAT_EQ(points.back().x, l.column + 188.0f);
    }
    // Records the frequencies that the sampler asks for. Point 40 lies 80 px in, at 20 x 1000^(80
    // / 190.4), about 364 Hz.
    std::vector<float> asked;
    (void)dist_filter_points(l, [&](float hz) {
        asked.push_back(hz);
        return 1.0f;
    });
    EXPECT_FLOAT_EQ(asked.front(), 20.0f);
    EXPECT_NEAR(asked[40], 20.0f * std::pow(1000.0f, 80.0f / l.column_w), 1e-2f);

    DistDisplayConfig c;
    c.crossover = 200.0f;
    c.keep = 0.5f;
    EXPECT_NEAR(dist_clean_lows_curve(c, 200.0f), 0.25f, 1e-5f);  // half the low band at the split
    EXPECT_NEAR(dist_tone_curve(c, 5000.0f), 1.0f, 1e-5f);        // tone open, no presence
    // An amplitude of sqrt(0.5) is -3 dB, so the default low cut has its corner at 20 Hz.
    EXPECT_NEAR(dist_low_cut_curve(c, 20.0f), std::sqrt(0.5f), 1e-3f);

    const float right = l.column + l.column_w;
    // An entry takes 5.4 px per character, 9 x 0.6, plus 12 px: 93 px for the tone entry and 66 px
    // for the clean lows. Entries are placed leftwards from the column's right edge at 384, so
    // their right ends are 384, 318 and 225.
    const float tone_width = 15 * 9 * 0.6f + 12.0f;
    const float clean_width = 10 * 9 * 0.6f + 12.0f;
    const std::vector<DistLegendEntry> three = dist_legend(c, l);
    ASSERT_EQ(three.size(), 3u);
    EXPECT_STREQ(three[2].text, "clean lows");
    EXPECT_FLOAT_EQ(three[2].right, right);
    EXPECT_FLOAT_EQ(three[1].right, right - clean_width);
    EXPECT_FLOAT_EQ(three[0].right, right - clean_width - tone_width);
    // With no lows kept, their entry goes and the other two move right into its place.
    c.keep = 0.0f;
    const std::vector<DistLegendEntry> two = dist_legend(c, l);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_STREQ(two[0].text, "low cut");
    EXPECT_STREQ(two[1].text, "tone + presence");
    EXPECT_FLOAT_EQ(two[1].right, right);
    EXPECT_FLOAT_EQ(two[0].right, right - tone_width);
}

// Columns x0..x1 of the rows y0..y1 that hold text ink.
int inked_columns(const toolkit::Renderer& r, float scale, float x0, float x1, float y0, float y1) {
    int n = 0;
    for (int x = static_cast<int>(std::ceil(x0 * scale)); x < static_cast<int>(x1 * scale); ++x) {
        for (int y = static_cast<int>(y0 * scale); y < static_cast<int>(y1 * scale); ++y) {
            const Color c = r.pixel(x, y);
            // One bright pixel is enough to count a column, and the break keeps it from being
            // counted again. The strongest channel decides, so coloured text counts as well as
            // grey, while black and faint edges don't.
            if (std::fmax(c.r, std::fmax(c.g, c.b)) > 0.15f) {
                ++n;
                break;
            }
        }
    }
    return n;
}

// The display is about 430 x 246 in the 900 x 580 window, 700 x 460 at 1575 x 1015: there
// the three-entry legend needs the caption's place, and the caption gives way.
TEST(DistDisplay, TheFiltersCaptionGivesWayToTheLegend) {
    const struct {
        toolkit::Size size;
        float keep;
        bool caption;
    } rows[] = {{{430, 246}, 0.0f, true},
                {{430, 246}, 0.5f, false},
                {{700, 460}, 0.5f, true},
                {{700, 460}, 0.0f, true}};
    for (const auto& row : rows) {
        const std::string what =
            std::to_string(static_cast<int>(row.size.width)) + " keep " + std::to_string(row.keep);
        DistDisplayConfig c;
        c.keep = row.keep;
        const DistDisplayLayout l = dist_display_layout({0, 0, row.size.width, row.size.height});
        const std::vector<DistLegendEntry> legend = dist_legend(c, l);
        EXPECT_EQ(dist_filters_caption_fits(legend, l), row.caption) << what;
        // Text widths are reckoned at 5.4 px a character: the legend starts at its first entry's
        // right end less that entry's text, and the caption's seven characters take 37.8 px.
        const float legend_left = legend.front().right - std::strlen(legend.front().text) * 5.4f;
        const float caption_right = l.column + 7 * 5.4f;
        const float y = l.filters_top - 10.0f;
        trellis_test::WidgetDriver d(
            [&](const WidgetClock&) { return toolkit::Element<ParamEdit>(DistDisplay(c)); },
            row.size);
        for (const float scale : {1.0f, 1.75f}) {
            const toolkit::Renderer& r = d.render(scale, Color::BLACK);
            auto inked = [&](float x0, float x1) {
                return inked_columns(r, scale, x0, x1, y - 5.0f, y + 5.0f);
            };
            // Ink is counted in device columns, so the required minimum grows with the scale.
            EXPECT_GT(inked(legend_left, l.column + l.column_w), 60 * scale) << what;
            if (row.caption) {
                EXPECT_GT(inked(l.column, caption_right), 20 * scale) << what;
                EXPECT_EQ(inked(caption_right + 1.0f, legend_left - 1.0f), 0) << what;
            } else {
                // The range begins 4 px before the column, so a caption drawn slightly too far
                // left would be noticed too.
                EXPECT_EQ(inked(l.column - 4.0f, legend_left - 1.0f), 0) << what;
            }
        }
    }
}

TEST(DistDisplay, DrawsTheCurveThroughTheCentreAndTheFundamentalBar) {
    const DistDisplayConfig c = shaper(DistShape::Hard, 1.0f);
    const DistDisplayLayout l = dist_display_layout({0, 0, WINDOW.width, WINDOW.height});
    const float pitch = l.column_w / 15.0f;
    // The full height of the bars plot stands for a level of 1.3, so level 1 is 48.88 / 1.3 = 37.6
    // px tall.
    const float bar = l.bars_h / 1.3f;  // level 1
    for (const float scale : {1.0f, 1.75f}) {
        trellis_test::WidgetDriver d(
            [&](const WidgetClock&) { return toolkit::Element<ParamEdit>(DistDisplay(c)); },
            WINDOW);
        toolkit::Renderer& r = d.render(scale, Color::BLACK);
        auto at = [&](Point p) {
            return r.pixel(static_cast<int>(std::floor(p.x * scale)),
                           static_cast<int>(std::floor(p.y * scale)));
        };
        const Point centre{l.left + l.side / 2.0f, l.square_top + l.side / 2.0f};
        EXPECT_TRUE(trellis_test::near_colour(at(centre), ACCENT)) << scale;
        // Samples the middle of the first of 15 slots, half way up the bar. Drive 1 leaves the
        // sine whole, so the fundamental has level 1 and the point lies inside its bar.
        EXPECT_TRUE(
            trellis_test::near_colour(at({l.column + pitch / 2.0f, l.baseline - bar / 2.0f}), LINE))
            << scale;
    }
}

}  // namespace
}  // namespace trellis
