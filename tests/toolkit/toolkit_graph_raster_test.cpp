#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "render/graph_raster.h"
#include "render/path.h"
#include "render/renderer.h"
#include "toolkit_pixels.h"

namespace toolkit_test {
namespace {

using namespace toolkit;

const Color ORANGE = Color::rgb8(255, 138, 61);
const Color SLATE = Color::rgb8(58, 63, 70);

constexpr Size CANVAS{240.0f, 120.0f};
const Color BACKGROUND = Color::rgb8(12, 13, 15);

// How far two renders of the same picture lie apart.
struct Difference {
    int pixels = 0;   // pixels with any channel off by more than two levels
    int largest = 0;  // the largest channel difference anywhere
    int touched = 0;  // pixels the reference changed from the background
};

Difference compare(Renderer& made, Renderer& reference) {
    Difference d;
    cairo_surface_t* s = reference.surface();
    const int w = cairo_image_surface_get_width(s);
    const int h = cairo_image_surface_get_height(s);
    const std::uint32_t background = [&] {
        Renderer empty(CANVAS, 1.0f);
        empty.begin_frame(BACKGROUND);
        empty.end_frame();
        return pixel_word(empty, 0, 0);
    }();
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const std::uint32_t a = pixel_word(made, x, y);
            const std::uint32_t b = pixel_word(reference, x, y);
            if (b != background) ++d.touched;
            int most = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                most = std::max(most, std::abs(static_cast<int>((a >> shift) & 0xff) -
                                               static_cast<int>((b >> shift) & 0xff)));
            }
            d.largest = std::max(d.largest, most);
            if (most > 2) ++d.pixels;
        }
    }
    return d;
}

using Draw = std::function<void(Painter&)>;

void render(Renderer& r, const Draw& draw) {
    r.begin_frame(BACKGROUND);
    draw(r.painter());
    r.end_frame();
}

std::vector<Point> sampled(float x0, float x1, float step, const std::function<float(float)>& f) {
    std::vector<Point> points;
    for (float x = x0; x <= x1; x += step) points.push_back({x, f(x)});
    return points;
}

// A feedback comb's level in decibels: a notch every six or
// seven points, so most columns hold a flank over a dozen rows or a corner.
std::vector<Point> steep_comb() {
    std::vector<Point> points;
    for (float x = 3.3f; x <= 236.0f; x += 2.0f) {
        const double phase = x * (6.283185307179586 / 12.93);
        const double gain = std::hypot(1.0 + 0.9 * std::cos(phase), 0.9 * std::sin(phase)) / 1.9;
        points.push_back({x, static_cast<float>(30.0 - 72.0 * 20.0 * std::log10(gain) / 26.0)});
    }
    return points;
}

// A feedback comb at high feedback, half wet, with notches a few points
// apart: the curve zigzags between the plot's top and bottom every two or
// three points, so nearly every column holds a flank crossing dozens of rows
// or a sharp turn, and the flat stretches where it is held at the plot's
// edges meet the flanks in corners.
std::vector<Point> zigzag_comb() {
    std::vector<Point> points;
    for (float x = 6.3f; x <= 234.3f; x += 2.0f) {
        const std::complex<double> z = std::polar(1.0, -x * (6.283185307179586 / 5.7));
        const double db = 20.0 * std::log10(std::abs(0.5 + 0.5 * z / (1.0 - 0.95 * z)));
        points.push_back(
            {x, std::clamp(static_cast<float>(20.0 + 80.0 * (10.0 - db) / 22.0), 20.0f, 100.0f)});
    }
    return points;
}

// Cairo's stroke of the polyline, with round caps and joins.
void stroke_points_by_cairo(Painter& p, const std::vector<Point>& points, Color colour,
                            float width) {
    Path path;
    path.move_to(points.front());
    for (std::size_t i = 1; i < points.size(); ++i) path.line_to(points[i]);
    Stroke s;
    s.paint = colour;
    s.width = width;
    s.cap = LineCap::Round;
    s.join = LineJoin::Round;
    p.stroke_path(path, s);
}

// Curves of plots' kinds against Cairo's stroke of the same points:
// gentle waves, deep narrow notches, a comb whose flanks cross a dozen rows
// a column, a comb zigzagging from top to bottom every few points, a flat
// line, upright steps, a single dot, a curve leaving the canvas; fractional
// offsets and the HiDPI scale.
TEST(GraphRaster, StrokesMatchCairosWithinALevelOrTwoAlongTheEdges) {
    struct Case {
        const char* name;
        std::vector<Point> points;
        float width;
        Color colour;
    };
    const auto comb = [](float x) {
        const float c = std::cos(x * 0.21f);
        return 60.0f - 40.0f * std::log10(std::fmax(0.002f, 1.0f + 0.8f * c) / 1.8f) / 3.0f;
    };
    const Case cases[] = {
        {"wave",
         sampled(10.3f, 230.0f, 3.0f, [](float x) { return 60.0f + 35.0f * std::sin(x / 17.0f); }),
         1.8f, ORANGE},
        {"notches", sampled(5.0f, 235.0f, 2.0f, comb), 1.8f, ORANGE},
        {"translucent", sampled(5.5f, 235.0f, 2.0f, comb), 1.2f,
         Color::rgb8(34, 201, 220).with_alpha(0.85f)},
        {"flat", sampled(20.0f, 200.0f, 2.0f, [](float) { return 40.25f; }), 1.0f, SLATE},
        {"flat off the grid", sampled(20.0f, 200.0f, 2.0f, [](float) { return 70.3337f; }), 1.8f,
         ORANGE},
        {"dot", {{100.4f, 50.6f}, {100.4f, 50.6f}}, 1.8f, ORANGE},
        {"steps",
         {{20.3f, 30.2f},
          {40.3f, 30.2f},
          {40.3f, 80.6f},
          {60.5f, 80.6f},
          {60.5f, 50.1f},
          {90.0f, 50.1f},
          {90.0f, 50.1f},
          {110.0f, 70.0f}},
         1.8f,
         ORANGE},
        {"steep comb", steep_comb(), 1.8f, ORANGE},
        {"steep comb translucent", steep_comb(), 1.2f, Color::rgb8(34, 201, 220).with_alpha(0.85f)},
        {"steep comb thin", steep_comb(), 1.0f, SLATE},
        {"zigzag comb", zigzag_comb(), 1.8f, ORANGE},
        {"zigzag comb translucent", zigzag_comb(), 1.2f,
         Color::rgb8(34, 201, 220).with_alpha(0.85f)},
        {"zigzag comb thin", zigzag_comb(), 1.0f, SLATE},
        {"leaves the canvas", sampled(-20.0f, 260.0f, 2.0f, [](float x) { return x - 60.0f; }),
         1.5f, ORANGE},
    };
    // A quarter and a half: strokes thinner than a pixel's diagonal.
    for (const float scale : {0.25f, 0.5f, 1.0f, 1.75f}) {
        for (const Case& c : cases) {
            Renderer made(CANVAS, scale);
            Renderer reference(CANVAS, scale);
            render(made, [&](Painter& p) {
                ASSERT_TRUE(raster_graph_stroke(p, c.points, c.colour, c.width));
            });
            render(reference,
                   [&](Painter& p) { stroke_points_by_cairo(p, c.points, c.colour, c.width); });
            const Difference d = compare(made, reference);
            const std::string what = std::string(c.name) + " at " + std::to_string(scale);
            EXPECT_GT(d.touched, 0) << what;
            EXPECT_LE(d.largest, 16) << what;
            // A third of the edge pixels at most, a handful more on tiny
            // shapes. Below a pixel's diagonal, Cairo's own stroke of a
            // slanted line covers a few hundredths less than its area, which
            // the raster keeps to: every pixel of it differs by a few levels.
            if (scale >= 1.0f) {
                EXPECT_LE(d.pixels * 3, d.touched + 24)
                    << what << ": " << d.pixels << " of " << d.touched;
            }
        }
    }
}

// The fill under a curve against Cairo's fill of the same staircase.
TEST(GraphRaster, ColumnsMatchCairosStaircase) {
    // Columns on whole pixels down to a bottom part-way down a row, and off
    // the pixel grid (rows of whole runs that start and end mid-pixel)
    // down to a whole row.
    struct Case {
        float start, bottom;
    };
    const Case cases[] = {{12.0f, 104.6f}, {12.3f, 100.0f}};
    const Color tint = ORANGE.with_alpha(0.12f);
    for (const Case& c : cases) {
        const std::vector<Point> points = sampled(
            c.start, 226.0f, 2.0f, [](float x) { return 60.0f + 40.0f * std::sin(x / 9.0f); });
        for (const float scale : {1.0f, 1.75f}) {
            Renderer made(CANVAS, scale);
            Renderer reference(CANVAS, scale);
            render(made, [&](Painter& p) {
                ASSERT_TRUE(raster_graph_columns(p, points, 2.0f, c.bottom, tint));
            });
            render(reference, [&](Painter& p) {
                Path staircase;
                staircase.move_to({points.front().x, c.bottom});
                for (const Point& q : points) {
                    const float y = q.y < c.bottom - 0.5f ? q.y : c.bottom;
                    staircase.line_to({q.x, y}).line_to({q.x + 2.0f, y});
                }
                staircase.line_to({points.back().x + 2.0f, c.bottom}).close();
                p.fill_path(staircase, {tint});
            });
            const Difference d = compare(made, reference);
            const std::string what = std::to_string(c.start) + " at " + std::to_string(scale);
            EXPECT_GT(d.touched, 1000) << what;
            EXPECT_LE(d.largest, 2) << what;
        }
    }
}

// Only the clip's pixels change; a clip that is not whole pixels leaves the
// drawing to Cairo.
TEST(GraphRaster, KeepsInsideTheClip) {
    const std::vector<Point> points = sampled(0.0f, 240.0f, 2.0f, [](float) { return 60.0f; });
    Renderer r(CANVAS, 1.0f);
    r.begin_frame(BACKGROUND, PixelRect{50, 0, 40, 120});
    EXPECT_TRUE(raster_graph_stroke(r.painter(), points, ORANGE, 4.0f));
    EXPECT_TRUE(raster_graph_columns(r.painter(), points, 2.0f, 100.0f, ORANGE));
    r.painter().push_clip({60.5f, 10.0f, 20.0f, 50.0f});
    EXPECT_FALSE(raster_graph_stroke(r.painter(), points, ORANGE, 4.0f));
    EXPECT_FALSE(raster_graph_columns(r.painter(), points, 2.0f, 100.0f, ORANGE));
    r.painter().pop();
    r.end_frame();
    EXPECT_EQ(r.pixel(49, 60), Color::TRANSPARENT);
    EXPECT_EQ(r.pixel(90, 80), Color::TRANSPARENT);
    EXPECT_NE(r.pixel(50, 60), Color::TRANSPARENT);
    EXPECT_NE(r.pixel(89, 80), Color::TRANSPARENT);
}

// Steep steps whose jump leaves the drawable box through its top or bottom
// row, under a clip across the step and with the step leaving the canvas:
// the part of the flank inside keeps its slope, as Cairo draws it.
TEST(GraphRaster, StepsLeavingTheDrawableBoxMatchCairo) {
    struct Case {
        const char* name;
        std::vector<Point> points;
        float width, scale;
        std::optional<PixelRect> clip;  // device pixels
    };
    const Case cases[] = {
        {"down through the clip's bottom",
         {{2.0f, 10.0f}, {6.0f, 10.0f}, {7.0f, 70.0f}, {12.0f, 70.0f}},
         1.5f,
         1.0f,
         PixelRect{0, 0, 20, 40}},
        {"up through the clip's top",
         {{2.0f, 70.0f}, {6.0f, 70.0f}, {7.0f, 10.0f}, {12.0f, 10.0f}},
         1.5f,
         1.0f,
         PixelRect{0, 30, 20, 50}},
        {"zigzag through both",
         {{1.0f, 5.0f}, {2.5f, 35.0f}, {4.0f, 5.0f}, {5.5f, 35.0f}, {7.0f, 5.0f}},
         1.8f,
         2.0f,
         PixelRect{0, 20, 40, 40}},
        {"down off the canvas",
         {{2.0f, 40.0f}, {6.0f, 40.0f}, {7.0f, 300.0f}, {12.0f, 300.0f}},
         1.5f,
         1.0f,
         std::nullopt},
    };
    constexpr Size STEP_CANVAS{20.0f, 80.0f};
    for (const Case& c : cases) {
        Renderer made(STEP_CANVAS, c.scale);
        Renderer reference(STEP_CANVAS, c.scale);
        made.begin_frame(BACKGROUND, c.clip);
        EXPECT_TRUE(raster_graph_stroke(made.painter(), c.points, ORANGE, c.width)) << c.name;
        made.end_frame();
        reference.begin_frame(BACKGROUND, c.clip);
        stroke_points_by_cairo(reference.painter(), c.points, ORANGE, c.width);
        reference.end_frame();
        EXPECT_LE(compare(made, reference).largest, 24) << c.name;
    }
}

// Both entry points over widths of nothing, a hair, a mile and infinity,
// points that are not numbers or lie far off, repeated points, at a quarter,
// one and three times, under a clip partly off the canvas, wholly off it,
// and empty: numbers that are not finite are refused, the rest drawn, and
// no pixel outside the clip changes.
TEST(GraphRaster, EdgeCasesKeepInsideTheClip) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float big = std::numeric_limits<float>::max();
    struct Edge {
        std::string name;
        bool accepted;
        std::function<bool(Painter&)> draw;
    };
    const std::vector<Point> wave =
        sampled(-10.3f, 250.0f, 3.0f, [](float x) { return 60.0f + 35.0f * std::sin(x / 17.0f); });
    std::vector<Edge> edges;
    for (const float w : {0.0f, 1e-6f, 0.3f, 1.8f, 1e6f, big, inf, nan, -2.0f}) {
        const bool finite = std::isfinite(w);
        const std::string at = " width " + std::to_string(w);
        edges.push_back({"stroke" + at, finite,
                         [=](Painter& p) { return raster_graph_stroke(p, wave, ORANGE, w); }});
        edges.push_back({"columns" + at, finite, [=](Painter& p) {
                             return raster_graph_columns(p, wave, w, 100.0f, ORANGE);
                         }});
    }
    for (const float v : {1e6f, -1e6f, big, -big, inf, nan}) {
        const bool finite = std::isfinite(v);
        const std::string at = " at " + std::to_string(v);
        const std::vector<Point> far{{10.0f, 50.0f}, {20.0f, v}, {30.0f, 40.0f}};
        const std::vector<Point> wide{{v < 0.0f ? v : 10.0f, 50.0f}, {v < 0.0f ? 30.0f : v, 60.0f}};
        edges.push_back({"stroke through" + at, finite,
                         [=](Painter& p) { return raster_graph_stroke(p, far, ORANGE, 1.8f); }});
        edges.push_back({"stroke across" + at, finite,
                         [=](Painter& p) { return raster_graph_stroke(p, wide, ORANGE, 1.8f); }});
        edges.push_back({"columns through" + at, finite, [=](Painter& p) {
                             return raster_graph_columns(p, far, 2.0f, 100.0f, ORANGE);
                         }});
        edges.push_back({"columns down to" + at, finite, [=](Painter& p) {
                             return raster_graph_columns(p, wave, 2.0f, v, ORANGE);
                         }});
    }
    const std::vector<Point> repeated{
        {50.0f, 50.0f}, {50.0f, 50.0f}, {50.0f, 50.0f}, {70.0f, 40.0f}, {70.0f, 40.0f}};
    edges.push_back({"repeated points", true,
                     [=](Painter& p) { return raster_graph_stroke(p, repeated, ORANGE, 1.8f); }});
    edges.push_back({"one point", true, [=](Painter& p) {
                         return raster_graph_stroke(p, std::span(repeated).first(1), ORANGE, 1.8f);
                     }});
    struct Clip {
        const char* name;
        PixelRect box;
    };
    const Clip clips[] = {{"partly off", {-10, 30, 60, 200}},
                          {"inside", {35, 12, 50, 41}},
                          {"wholly off", {300, 300, 20, 20}},
                          {"empty", {30, 30, 0, 0}}};
    for (const float scale : {0.25f, 1.0f, 3.0f}) {
        for (const Clip& clip : clips) {
            for (const Edge& e : edges) {
                Renderer r(CANVAS, scale);
                r.begin_frame(BACKGROUND);
                r.end_frame();
                const std::vector<std::uint32_t> before = surface_words(r);
                r.begin_frame(BACKGROUND, clip.box);
                const bool drawn = e.draw(r.painter());
                r.end_frame();
                const std::string what =
                    e.name + " at " + std::to_string(scale) + ", clip " + clip.name;
                EXPECT_EQ(drawn, e.accepted) << what;
                EXPECT_EQ(changed_outside(r, before, clip.box), 0) << what;
            }
        }
    }
}

// Finite but far: a point so far off that heights worked out from it lose
// their fractions, on a canvas a few pixels across, under a painter that
// moves and shrinks the curve and at a scale that puts nothing on whole
// pixels: the stroke is drawn and keeps inside the clip.
TEST(GraphRaster, FarPointsKeepInsideTheClip) {
    struct Far {
        const char* name;
        std::vector<Point> points;
        float width;
        bool shrunk;
    };
    const Far cases[] = {
        {"from 1e18, shrunk", {{-7.5f, 1e18f}, {12.5f, 20.0f}, {32.5f, 21.0f}}, 4.3f, true},
        {"from 5.9e20", {{0.5f, 5.90288246e20f}, {1.0f, 23.7727947f}}, 0.5f, false},
        {"to -1e30 and back",
         {{-1e30f, 5.0f}, {2.0f, -1e30f}, {4.0f, 6.0f}, {1e30f, 1e30f}},
         2.0f,
         false},
    };
    const PixelRect clips[] = {{0, 0, 26, 26}, {2, 3, 5, 4}, {-4, 6, 8, 30}};
    for (const float scale : {1.0f, 2.5832791197702618f}) {
        for (const PixelRect& clip : clips) {
            for (const Far& c : cases) {
                Renderer r({10.0f, 10.0f}, scale);
                r.begin_frame(BACKGROUND);
                r.end_frame();
                const std::vector<std::uint32_t> before = surface_words(r);
                r.begin_frame(BACKGROUND, clip);
                cairo_t* cr = r.painter().context();
                if (c.shrunk) {
                    cairo_translate(cr, 0.0, -3.0);
                    cairo_scale(cr, 0.3, 0.3);
                }
                EXPECT_TRUE(raster_graph_stroke(r.painter(), c.points, ORANGE, c.width)) << c.name;
                r.end_frame();
                EXPECT_EQ(changed_outside(r, before, clip), 0) << c.name;
            }
        }
    }
}

}  // namespace
}  // namespace toolkit_test
