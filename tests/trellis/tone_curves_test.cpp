#include "widgets/tone_curves.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "pixel_probe.h"
#include "runtime/user_interface.h"

namespace trellis {
namespace {

using toolkit::Rectangle;
using trellis_test::near_colour;

TEST(ToneCurves, FrequencyAndLevelAxes) {
    const std::pair<float, float> freq[] = {
        {20.0f, 0.0f},       {1000.0f, 0.5663f},
        {10000.0f, 0.8997f}, {20000.0f, 1.0f},
        {10.0f, 0.0f},       {40000.0f, 1.0f},
        {0.0f, 0.0f},        {std::numeric_limits<float>::quiet_NaN(), 0.0f},
    };
    for (const auto& [hz, x] : freq) EXPECT_NEAR(log_freq_x(hz), x, 1e-4f) << hz;
    const std::pair<float, float> level[] = {
        {6.0f, 0.0f},    {0.0f, 0.1111f}, {-48.0f, 1.0f},
        {-100.0f, 1.0f}, {12.0f, 0.0f},   {-21.0f, 0.5f},
    };
    for (const auto& [db, y] : level) EXPECT_NEAR(db_y(db), y, 1e-4f) << db;
}

TEST(ToneCurves, OnePointPerPlotColumn) {
    struct Row {
        float width;
        std::size_t points;
    };
    // The plot is the bounds less 8 on each side, at least 1 wide; a curve
    // takes one point per whole column, at least 2.
    const Row rows[] = {{20.0f, 4}, {17.0f, 2}, {16.0f, 2}, {0.0f, 2}, {216.5f, 200}};
    for (const Row& r : rows) {
        const Rectangle plot = tone_plot_rect({0, 0, r.width, 100});
        EXPECT_EQ(tone_curve_points({0.0f, -6.0f, -12.0f}, plot).size(), r.points) << r.width;
    }
    EXPECT_TRUE(tone_curve_points({1.0f}, tone_plot_rect({0, 0, 100, 100})).empty());
    EXPECT_TRUE(tone_curve_points({}, tone_plot_rect({0, 0, 100, 100})).empty());
}

TEST(ToneCurves, PointsInterpolateTheValuesAcrossThePlot) {
    // Plot 100 x 54 at (8, 8): one dB is one pixel, +6 dB at y = 8.
    const Rectangle plot = tone_plot_rect({0, 0, 116, 70});
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const auto p = tone_curve_points({6.0f, -48.0f, -1000.0f, nan, 30.0f}, plot);
    ASSERT_EQ(p.size(), 100u);
    EXPECT_FLOAT_EQ(p.front().x, 8.0f);
    EXPECT_FLOAT_EQ(p.front().y, 8.0f);
    EXPECT_FLOAT_EQ(p.back().x, 107.0f);
    EXPECT_FLOAT_EQ(p.back().y, 8.0f);  // +30 dB stays on the top edge
    // Column 33 lies at 1.333 in the value list, between -48 and -1000: the bottom.
    EXPECT_FLOAT_EQ(p[33].y, 62.0f);
    // Two values: column 33 lies a third of the way from +6 to -48 dB, at -12.
    const auto line = tone_curve_points({6.0f, -48.0f}, plot);
    EXPECT_FLOAT_EQ(line[33].x, 41.0f);
    EXPECT_NEAR(line[33].y, 26.0f, 1e-4f);
    EXPECT_FLOAT_EQ(p[60].y, 62.0f);
    EXPECT_FLOAT_EQ(p[80].y, 62.0f);
}

struct Rendered {
    toolkit::Renderer r;
    float scale;
    Rendered(std::vector<ToneCurve> curves, float s, toolkit::Size size = {216.0f, 124.0f})
        : r(size, s), scale(s) {
        toolkit::UserInterface<int> ui(ToneCurves<int>(std::move(curves)), size, toolkit::Tree{},
                                       r);
        r.begin_frame(Color::BLACK);
        ui.draw(r, {}, toolkit::Cursor::unavailable());
        r.end_frame();
    }
    [[nodiscard]] Color at(float x, float y) const {
        return r.pixel(static_cast<int>(std::floor(x * scale)),
                       static_cast<int>(std::floor(y * scale)));
    }
};

const Color RED = Color::rgb8(255, 40, 40);
const Color GREEN = Color::rgb8(40, 255, 40);
const Color BLUE = Color::rgb8(60, 60, 255);

ToneCurve flat(float db, std::string label, Color colour) {
    return {std::vector<float>(240, db), std::move(label), colour};
}

TEST(ToneCurves, ACurveBeyondTheRangeIsClippedAtThePlotEdge) {
    // Bounds 216 x 124: plot (8, 8, 200, 108).
    for (const float scale : {1.0f, 1.75f}) {
        const Rendered high({flat(30.0f, "", RED)}, scale);
        // Along the top edge inside the plot, not above it.
        EXPECT_TRUE(near_colour(high.at(150.0f, 8.3f), RED, 0.2f)) << scale;
        EXPECT_FALSE(near_colour(high.at(150.0f, 7.5f), RED, 0.4f)) << scale;
        EXPECT_FALSE(near_colour(high.at(150.0f, 6.5f), RED, 0.4f)) << scale;
        const float nan = std::numeric_limits<float>::quiet_NaN();
        ToneCurve low = flat(-1000.0f, "", RED);
        low.values[200] = nan;
        const Rendered bottom({low}, scale);
        EXPECT_TRUE(near_colour(bottom.at(150.0f, 115.7f), RED, 0.2f)) << scale;
        EXPECT_FALSE(near_colour(bottom.at(150.0f, 116.5f), RED, 0.4f)) << scale;
    }
}

// Pixels in a box whose colour is close to the given one.
int pixels_near(const Rendered& d, Color colour, float x0, float x1, float y0, float y1) {
    int n = 0;
    for (float y = y0; y < y1; y += 1.0f / d.scale)
        for (float x = x0; x < x1; x += 1.0f / d.scale)
            if (near_colour(d.at(x, y), colour, 0.25f)) ++n;
    return n;
}

TEST(ToneCurves, LabelsStackInTheTopLeftCornerInTheirCurvesColours) {
    // Curves low in the plot, so the strokes stay clear of the labels.
    for (const float scale : {1.0f, 1.75f}) {
        const Rendered d(
            {flat(-40.0f, "C2", RED), flat(-41.0f, "C3", GREEN), flat(-42.0f, "C4", BLUE)}, scale);
        // Labels centred on py + 8, py + 20 and py + 32 (py = 8), from px + 6.
        const float rows[] = {16.0f, 28.0f, 40.0f};
        const Color colours[] = {RED, GREEN, BLUE};
        for (int k = 0; k < 3; ++k) {
            for (int c = 0; c < 3; ++c) {
                const int n =
                    pixels_near(d, colours[c], 14.0f, 40.0f, rows[k] - 4.5f, rows[k] + 4.5f);
                if (c == k) {
                    EXPECT_GT(n, 5) << scale << " label " << k;
                } else {
                    EXPECT_EQ(n, 0) << scale << " label " << k << " colour " << c;
                }
            }
        }
    }
}

TEST(ToneCurves, TheGridAndTheZeroLine) {
    // At scale 2 the one-pixel lines cover whole device pixels.
    const Rendered d({}, 2.0f);
    // 0 dB lies 108 / 9 = 12 below the plot's top: the line spans y 19.5..20.5.
    EXPECT_TRUE(near_colour(d.at(60.0f, 19.75f), WELL));
    EXPECT_TRUE(near_colour(d.at(60.0f, 20.25f), WELL));
    EXPECT_FALSE(near_colour(d.at(60.0f, 21.0f), WELL, 0.01f));
    // 1 kHz at 8 + 0.5663 x 200 = 121.26: the line spans x 120.76..121.76.
    EXPECT_TRUE(near_colour(d.at(121.1f, 60.0f), WELL_RAISED));
    EXPECT_FALSE(near_colour(d.at(119.0f, 60.0f), WELL_RAISED, 0.01f));
}

// The plot drawn at an offset over a colour, as the bytes of the image.
std::vector<unsigned char> plot_bytes(const std::vector<ToneCurve>& curves, float scale,
                                      toolkit::Vector offset, Color under) {
    toolkit::Renderer r({240.0f, 150.0f}, scale);
    r.begin_frame(under);
    r.with_translation(offset, [&] { tone_curves_draw(r.painter(), curves, {6, 9, 216, 124}); });
    r.end_frame();
    const unsigned char* data = cairo_image_surface_get_data(r.surface());
    return {data, data + cairo_image_surface_get_stride(r.surface()) * r.height_px()};
}

TEST(ToneCurves, APlotDrawnAgainIsTheSamePixelForPixel) {
    const std::vector<ToneCurve> curves = {{{6.0f, 0.0f, -12.0f, -30.0f, -60.0f}, "C2", RED},
                                           {{-50.0f, -20.0f, 3.0f, 10.0f, -6.0f}, "C3", GREEN}};
    const Color under = Color::rgb8(40, 44, 52);
    const Color other_under = Color::rgb8(200, 30, 90);
    struct Case {
        float scale;
        toolkit::Vector offset;
    };
    const Case cases[] = {
        {1.0f, {0.0f, 0.0f}}, {1.0f, {0.3f, 0.6f}}, {1.75f, {0.0f, 0.0f}}, {1.75f, {0.5f, 0.25f}}};
    for (const Case& c : cases) {
        forget_tone_curve_plots();
        const auto cold = plot_bytes(curves, c.scale, c.offset, under);
        forget_tone_curve_plots();
        const auto cold_other = plot_bytes(curves, c.scale, c.offset, other_under);
        // Kept from a draw over another colour, at other sub-pixel offsets too.
        forget_tone_curve_plots();
        for (const Case& k : cases) (void)plot_bytes(curves, k.scale, k.offset, other_under);
        EXPECT_TRUE(plot_bytes(curves, c.scale, c.offset, under) == cold)
            << c.scale << " " << c.offset.x;
        EXPECT_TRUE(plot_bytes(curves, c.scale, c.offset, other_under) == cold_other)
            << c.scale << " " << c.offset.x;
        // Other curves at the same place are drawn anew.
        std::vector<ToneCurve> changed = curves;
        changed[1].values[2] = -40.0f;
        forget_tone_curve_plots();
        const auto changed_cold = plot_bytes(changed, c.scale, c.offset, under);
        (void)plot_bytes(curves, c.scale, c.offset, under);
        EXPECT_TRUE(plot_bytes(changed, c.scale, c.offset, under) == changed_cold);
        EXPECT_FALSE(changed_cold == cold);
    }
}

TEST(ToneCurves, APlotPartlyClippedIsNotKept) {
    const std::vector<ToneCurve> curves = {{{6.0f, -48.0f}, "C2", RED}};
    forget_tone_curve_plots();
    toolkit::Renderer r({240.0f, 150.0f}, 1.0f);
    r.begin_frame(Color::BLACK);
    r.with_layer({0, 0, 100, 150}, [&] {
        tone_curves_draw(r.painter(), curves, {6, 9, 216, 124});
    });
    r.end_frame();
    // Drawn whole afterwards, the right half is the plot's, not the black left
    // there by the clipped draw.
    const auto whole = plot_bytes(curves, 1.0f, {}, Color::BLACK);
    forget_tone_curve_plots();
    EXPECT_TRUE(whole == plot_bytes(curves, 1.0f, {}, Color::BLACK));
}

TEST(ToneCurves, FillsTheSpaceItIsGiven) {
    toolkit::Renderer r({300.0f, 200.0f}, 1.0f);
    toolkit::UserInterface<int> ui(ToneCurves<int>({}), {300.0f, 200.0f}, toolkit::Tree{}, r);
    EXPECT_EQ(ui.layout().bounds, (Rectangle{0, 0, 300, 200}));
    toolkit::UserInterface<int> fixed(
        ToneCurves<int>({}).width(toolkit::Length::fixed(120)).height(toolkit::Length::fixed(400)),
        {300.0f, 200.0f}, toolkit::Tree{}, r);
    EXPECT_EQ(fixed.layout().bounds, (Rectangle{0, 0, 120, 200}));
}

}  // namespace
}  // namespace trellis
