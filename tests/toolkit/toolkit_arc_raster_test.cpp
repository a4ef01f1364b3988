#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "render/arc_raster.h"
#include "render/path.h"
#include "render/primitives.h"
#include "render/renderer.h"
#include "toolkit_pixels.h"

namespace toolkit_test {
namespace {

using namespace toolkit;

// Colours of the kinds drawn over a dark panel.
const Color ORANGE = Color::rgb8(255, 138, 61);
const Color SLATE = Color::rgb8(58, 63, 70);
const Color PALE = Color::rgb8(233, 235, 238);
const Color GREY = Color::rgb8(154, 160, 168);

// A value dial of diameter d: a track circle at d/2 - 3, an inner circle at
// d/2 - 6 and a pointer 0.7 (d/2 - 8.5) long from the centre; the value v
// (0..1) sits at the clock angle 225 + 270 v degrees (0 up, clockwise).
float track_radius(float d) {
    return d / 2.0f - 3.0f;
}
float inner_radius(float d) {
    return d / 2.0f - 6.0f;
}
float clock_angle(float v) {
    return 3.926991f + 4.712389f * v;
}
// The same from 3 o'clock, as the raster and Path::arc take angles.
float arc_angle(float v) {
    return clock_angle(v) - PI / 2.0f;
}

// Cairo's own strokes and fills of the same shapes.
void stroke_by_cairo(Painter& p, const Path& path, Color colour, float width) {
    Stroke s;
    s.paint = colour;
    s.width = width;
    s.cap = LineCap::Round;
    s.join = LineJoin::Round;
    p.stroke_path(path, s);
}
void stroke_arc_by_cairo(Painter& p, Color colour, float cx, float cy, float radius, float a,
                         float b, float width) {
    Path path;
    path.arc({cx, cy}, radius, std::fmin(a, b), std::fmax(a, b));
    stroke_by_cairo(p, path, colour, width);
}
void stroke_line_by_cairo(Painter& p, Color colour, Point from, Point to, float width) {
    stroke_by_cairo(p, Path::line(from, to), colour, width);
}
void fill_circle_by_cairo(Painter& p, Color colour, float cx, float cy, float r) {
    p.fill_quad(Quad{{cx - r, cy - r, 2.0f * r, 2.0f * r},
                     Border{Color::TRANSPARENT, 0.0f, Radius::all(r)},
                     Shadow{}},
                colour);
}

constexpr Size CANVAS{80.0f, 80.0f};
constexpr double TAU = 6.283185307179586;

// The largest difference between two pixels' channels, in levels.
int largest_channel_difference(std::uint32_t p, std::uint32_t q) {
    int most = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        most = std::max(most, std::abs(static_cast<int>((p >> shift) & 0xff) -
                                       static_cast<int>((q >> shift) & 0xff)));
    }
    return most;
}

// A dial's value drawing at one size, scale, value and placement: the arc
// from the start to the value along the track (none when they meet) and
// the pointer from the centre, in device pixels.
struct Dial {
    float diameter;
    float scale;
    float value;
    bool bipolar;
    Point centre;

    [[nodiscard]] float start() const { return bipolar ? 0.5f : 0.0f; }
    [[nodiscard]] bool has_arc() const { return std::fabs(value - start()) > 0.001f; }
    [[nodiscard]] Point tip() const {
        const float length = 0.7f * (diameter / 2.0f - 8.5f), angle = clock_angle(value);
        return {centre.x + length * std::sin(angle), centre.y - length * std::cos(angle)};
    }
    [[nodiscard]] std::string name() const {
        return "d " + std::to_string(diameter) + " at " + std::to_string(scale) + ", value " +
               std::to_string(value) + (bipolar ? " bipolar" : "") + " centre (" +
               std::to_string(centre.x) + ", " + std::to_string(centre.y) + ")";
    }
};

// The distance from (x, y) to the arc's centre line, in device pixels, with
// the angles measured by atan2.
// The distance from (x, y) to the centre line of the arc of `radius` around
// the dial's centre between values v0 and v1, in device pixels, with the
// angles measured by atan2.
double arc_distance(const Dial& k, float radius, float v0, float v1, double x, double y) {
    const double s = k.scale;
    const double cx = s * k.centre.x, cy = s * k.centre.y;
    const double r = s * radius;
    const double a = std::min(clock_angle(v0), clock_angle(v1)) - TAU / 4.0;
    const double b = std::max(clock_angle(v0), clock_angle(v1)) - TAU / 4.0;
    const double dx = x - cx, dy = y - cy;
    const double turned = std::fmod(std::atan2(dy, dx) - a + 2.0 * TAU, TAU);
    if (turned <= b - a) return std::fabs(std::hypot(dx, dy) - r);
    return std::min(std::hypot(dx - r * std::cos(a), dy - r * std::sin(a)),
                    std::hypot(dx - r * std::cos(b), dy - r * std::sin(b)));
}

// The arc on the inner circle drawn around a dial's value.
float ring_from(const Dial& k) {
    return std::fmax(k.value - 0.3f, 0.0f);
}
float ring_to(const Dial& k) {
    return std::fmin(k.value + 0.2f, 1.0f);
}

double pointer_distance(const Dial& k, double x, double y) {
    const double s = k.scale;
    const double px = s * k.centre.x, py = s * k.centre.y;
    const double vx = s * k.tip().x - px, vy = s * k.tip().y - py;
    const double t = std::clamp(((x - px) * vx + (y - py) * vy) / (vx * vx + vy * vy), 0.0, 1.0);
    return std::hypot(x - px - t * vx, y - py - t * vy);
}

// The share of pixel (x, y) within h of a centre line, sampled n x m times
// per pixel: n columns across each of m lines.
double sampled_share(const std::function<double(double, double)>& distance, double h, int x, int y,
                     int columns, int lines) {
    int inside = 0;
    for (int j = 0; j < lines; ++j) {
        const double sy = y + (j + 0.5) / lines;
        for (int i = 0; i < columns; ++i) {
            if (distance(x + (i + 0.5) / columns, sy) <= h) ++inside;
        }
    }
    return static_cast<double>(inside) / (columns * lines);
}

struct Error {
    double area = 0.0;   // against the true area of each pixel
    double lines = 0.0;  // against the width along Cairo's fifteen lines
};

// The shape's coverage as drawn (white over transparent: the alpha) against
// the exact forms: the true area (64 x 64 samples a pixel) and the covered
// width along fifteen lines a pixel (256 samples a line, Cairo's grid).
Error coverage_error(Renderer& r, const std::function<double(double, double)>& distance, double h) {
    Error e;
    cairo_surface_t* s = r.surface();
    const int w = cairo_image_surface_get_width(s);
    const int ht = cairo_image_surface_get_height(s);
    for (int y = 0; y < ht; ++y) {
        for (int x = 0; x < w; ++x) {
            const double drawn = (pixel_word(r, x, y) >> 24) / 255.0;
            const double d = distance(x + 0.5, y + 0.5);
            if (d <= h - 0.75 || d >= h + 0.75) {
                // Wholly inside or outside the shape.
                const double exact = d <= h ? 1.0 : 0.0;
                e.area = std::max(e.area, std::fabs(drawn - exact));
                e.lines = std::max(e.lines, std::fabs(drawn - exact));
                continue;
            }
            e.area = std::max(e.area, std::fabs(drawn - sampled_share(distance, h, x, y, 64, 64)));
            e.lines =
                std::max(e.lines, std::fabs(drawn - sampled_share(distance, h, x, y, 256, 15)));
        }
    }
    return e;
}

const Dial DIALS[] = {
    {36.0f, 1.0f, 0.004f, false, {40.0f, 40.0f}},  {36.0f, 1.0f, 0.5f, false, {40.3f, 39.8f}},
    {36.0f, 1.0f, 1.0f, false, {40.5f, 40.5f}},    {36.0f, 1.0f, 0.18f, true, {40.0f, 40.0f}},
    {36.0f, 1.0f, 0.77f, true, {39.7f, 40.2f}},    {52.0f, 1.0f, 0.66f, false, {40.1f, 40.6f}},
    {36.0f, 1.75f, 0.004f, false, {40.0f, 40.0f}}, {36.0f, 1.75f, 0.35f, false, {40.3f, 39.8f}},
    {36.0f, 1.75f, 1.0f, false, {40.0f, 40.0f}},   {36.0f, 1.75f, 0.499f, true, {40.0f, 40.0f}},
    {36.0f, 1.75f, 0.93f, true, {39.7f, 40.2f}},   {52.0f, 1.75f, 0.72f, false, {40.2f, 40.4f}},
};

// Renders white over transparent, so each pixel's alpha is its coverage.
template <typename Draw>
Error drawn_error(const Dial& k, const Draw& draw,
                  const std::function<double(double, double)>& distance, double h) {
    Renderer r(CANVAS, k.scale);
    r.begin_frame(Color::TRANSPARENT);
    draw(r.painter());
    r.end_frame();
    return coverage_error(r, distance, h);
}

void keep_largest(Error& into, const Error& e) {
    into.area = std::max(into.area, e.area);
    into.lines = std::max(into.lines, e.lines);
}

// The arcs (the value's, three pixels wide, and the inner circle's, two)
// and the pointer against the exact forms of their coverage: the
// fifteen lines a pixel Cairo measures, and the true area (which a line
// along a pixel row may miss by half a fifteenth). Cairo's own strokes,
// whose curves are polygons within a tenth of a pixel, are measured alike.
TEST(ArcRaster, CoverageMatchesTheExactShape) {
    Error arc, pointer, cairo_arc, cairo_pointer;
    for (const Dial& k : DIALS) {
        const double s = k.scale;
        const float track = track_radius(k.diameter);
        const float a = arc_angle(k.start()), b = arc_angle(k.value);
        const auto on_arc = [&](double x, double y) {
            return arc_distance(k, track, k.start(), k.value, x, y);
        };
        const float ring = inner_radius(k.diameter);
        const float lo = arc_angle(ring_from(k)), hi = arc_angle(ring_to(k));
        const auto on_ring = [&](double x, double y) {
            return arc_distance(k, ring, ring_from(k), ring_to(k), x, y);
        };
        const Error e_ring = drawn_error(
            k,
            [&](Painter& p) {
                ASSERT_TRUE(
                    raster_arc(p, Color::WHITE, k.centre.x, k.centre.y, ring, lo, hi, 2.0f));
            },
            on_ring, 1.0 * s);
        EXPECT_LE(e_ring.lines, 0.025) << k.name();
        keep_largest(arc, e_ring);
        const auto on_pointer = [&](double x, double y) { return pointer_distance(k, x, y); };
        if (k.has_arc()) {
            const Error e = drawn_error(
                k,
                [&](Painter& p) {
                    ASSERT_TRUE(
                        raster_arc(p, Color::WHITE, k.centre.x, k.centre.y, track, a, b, 3.0f));
                },
                on_arc, 1.5 * s);
            EXPECT_LE(e.lines, 0.025) << k.name();
            keep_largest(arc, e);
            keep_largest(cairo_arc, drawn_error(
                                        k,
                                        [&](Painter& p) {
                                            stroke_arc_by_cairo(p, Color::WHITE, k.centre.x,
                                                                k.centre.y, track, a, b, 3.0f);
                                        },
                                        on_arc, 1.5 * s));
        }
        const Error e = drawn_error(
            k,
            [&](Painter& p) { ASSERT_TRUE(raster_line(p, Color::WHITE, k.centre, k.tip(), 2.0f)); },
            on_pointer, 1.0 * s);
        EXPECT_LE(e.lines, 0.015) << k.name();
        keep_largest(pointer, e);
        keep_largest(
            cairo_pointer,
            drawn_error(
                k,
                [&](Painter& p) { stroke_line_by_cairo(p, Color::WHITE, k.centre, k.tip(), 2.0f); },
                on_pointer, 1.0 * s));
    }
    std::printf(
        "largest coverage error against the lines / the area:\n"
        "  arc %.4f / %.4f (Cairo's stroke %.4f / %.4f)\n"
        "  pointer %.4f / %.4f (Cairo's stroke %.4f / %.4f)\n",
        arc.lines, arc.area, cairo_arc.lines, cairo_arc.area, pointer.lines, pointer.area,
        cairo_pointer.lines, cairo_pointer.area);
    EXPECT_LE(arc.area, 0.035);
    EXPECT_LE(pointer.area, 0.035);
    EXPECT_LT(arc.lines, cairo_arc.lines);
    EXPECT_LT(pointer.lines, cairo_pointer.lines);
}

// The value drawing and an inner arc over a panel colour, against
// Cairo's strokes of the same arcs and pointer.
TEST(ArcRaster, DialValueMatchesCairosStrokes) {
    const Color panel = Color::rgb8(38, 41, 46);
    const Color colours[] = {ORANGE, SLATE, Color::rgb8(120, 200, 90).with_alpha(0.8f)};
    int largest = 0, differing = 0, beyond_two = 0, touched = 0;
    int n = 0;
    for (const Dial& k : DIALS) {
        const Color colour = colours[n++ % 3];
        const auto draw = [&](Painter& p, bool raster) {
            const float track = track_radius(k.diameter);
            const float a = arc_angle(k.start()), b = arc_angle(k.value);
            if (k.has_arc()) {
                if (raster) {
                    ASSERT_TRUE(raster_arc(p, colour, k.centre.x, k.centre.y, track, a, b, 3.0f));
                } else {
                    stroke_arc_by_cairo(p, colour, k.centre.x, k.centre.y, track, a, b, 3.0f);
                }
            }
            if (raster) {
                ASSERT_TRUE(raster_line(p, PALE, k.centre, k.tip(), 2.0f));
            } else {
                stroke_line_by_cairo(p, PALE, k.centre, k.tip(), 2.0f);
            }
            // An arc on the inner circle, two pixels wide, around the value.
            const float ring = inner_radius(k.diameter);
            const float lo = arc_angle(ring_from(k)), hi = arc_angle(ring_to(k));
            if (raster) {
                ASSERT_TRUE(raster_arc(p, GREY, k.centre.x, k.centre.y, ring, lo, hi, 2.0f));
            } else {
                stroke_arc_by_cairo(p, GREY, k.centre.x, k.centre.y, ring, lo, hi, 2.0f);
            }
        };
        Renderer made(CANVAS, k.scale), reference(CANVAS, k.scale), background(CANVAS, k.scale);
        made.begin_frame(panel);
        draw(made.painter(), true);
        made.end_frame();
        reference.begin_frame(panel);
        draw(reference.painter(), false);
        reference.end_frame();
        background.begin_frame(panel);
        background.end_frame();
        const std::uint32_t under = pixel_word(background, 0, 0);
        cairo_surface_t* s = reference.surface();
        int case_largest = 0;
        for (int y = 0; y < cairo_image_surface_get_height(s); ++y) {
            for (int x = 0; x < cairo_image_surface_get_width(s); ++x) {
                const std::uint32_t p = pixel_word(made, x, y), q = pixel_word(reference, x, y);
                if (p != under || q != under) ++touched;
                const int most = largest_channel_difference(p, q);
                case_largest = std::max(case_largest, most);
                differing += most > 0;
                beyond_two += most > 2;
            }
        }
        EXPECT_LE(case_largest, 24) << k.name();
        largest = std::max(largest, case_largest);
    }
    std::printf("against Cairo: largest %d levels; %d of %d pixels differ, %d by more than two\n",
                largest, differing, touched, beyond_two);
    EXPECT_LE(beyond_two * 4, touched);
}

// A dial turned from outside draws arc after arc on one circle, and its fixed
// end's pixels are taken from the arc before while the moving end stays
// clear of them: every arc of a sweep (both ways, and a bipolar dial's
// arcs on either side of its start) must show the pixels it shows when
// drawn first on its circle, and those an arc drawn without keeping its
// circle shows.
TEST(ArcRaster, ArcsAlongASweepMatchArcsDrawnAfresh) {
    struct Case {
        float diameter, scale;
        bool bipolar;
        Point centre;
        float width;
    };
    const Case cases[] = {
        {36.0f, 1.0f, false, {40.3f, 39.8f}, 3.0f}, {22.0f, 1.0f, false, {40.0f, 40.5f}, 3.0f},
        {36.0f, 1.0f, true, {39.7f, 40.2f}, 3.0f},  {36.0f, 1.75f, false, {40.0f, 40.0f}, 2.0f},
        {30.0f, 1.25f, true, {40.2f, 39.6f}, 3.0f}, {36.0f, 0.5f, false, {40.3f, 39.8f}, 2.0f},
    };
    const Color colour = Color::rgb8(120, 200, 90).with_alpha(0.8f);
    const auto draw = [&](Renderer& r, const Case& c, float value, ArcRings* rings) {
        r.begin_frame(Color::rgb8(38, 41, 46));
        const float radius = track_radius(c.diameter);
        const float a = arc_angle(c.bipolar ? 0.5f : 0.0f), b = arc_angle(value);
        if (a != b) {
            EXPECT_TRUE(raster_arc(r.painter(), colour, c.centre.x, c.centre.y, radius, a, b,
                                   c.width, rings));
        }
        r.end_frame();
    };
    const auto differing = [](Renderer& p, Renderer& q) {
        cairo_surface_t* s = p.surface();
        int n = 0;
        for (int y = 0; y < cairo_image_surface_get_height(s); ++y) {
            for (int x = 0; x < cairo_image_surface_get_width(s); ++x) {
                n += pixel_word(p, x, y) != pixel_word(q, x, y);
            }
        }
        return n;
    };
    int compared = 0;
    for (const Case& c : cases) {
        Renderer swept(CANVAS, c.scale), fresh(CANVAS, c.scale), plain(CANVAS, c.scale);
        ArcRings kept;
        std::vector<float> values;
        for (int i = 0; i <= 60; ++i) values.push_back(static_cast<float>(i) / 60.0f);
        for (int i = 59; i >= 0; i -= 3) values.push_back((static_cast<float>(i) + 0.37f) / 60.0f);
        for (const float v : values) {
            draw(swept, c, v, &kept);
            ArcRings first;
            draw(fresh, c, v, &first);
            draw(plain, c, v, nullptr);
            const std::string what = "d " + std::to_string(c.diameter) + " at " +
                                     std::to_string(c.scale) + ", value " + std::to_string(v);
            EXPECT_EQ(differing(swept, fresh), 0) << what;
            EXPECT_EQ(differing(fresh, plain), 0) << what;
            ++compared;
            // The next arc of the sweep finds this circle kept again.
            draw(swept, c, v, &kept);
        }
        EXPECT_EQ(kept.circles(), 1u);
    }
    EXPECT_GT(compared, 0);
}

// Discs and whole rings (glows, pucks and rings) at a few sizes,
// scales and placements, against the exact width along each pixel's
// fifteen lines and the true area, and over a panel colour against Cairo's
// own fill and stroke of the same shapes; discs cut to a box of fractional
// edges against Cairo's fill under that clip.
TEST(ArcRaster, DiscsAndRingsMatchTheExactShapeAndCairo) {
    struct Round {
        float radius;
        float width;  // 0: a disc
        float scale;
        Point centre;
        Color colour;
        bool cut = false;  // to a box over part of the disc
    };
    const Round rounds[] = {
        {6.0f, 0.0f, 1.0f, {40.0f, 40.0f}, ORANGE},
        {7.5f, 0.0f, 1.0f, {40.3f, 39.7f}, ORANGE},
        {20.0f, 0.0f, 1.0f, {40.25f, 40.6f}, ORANGE.with_alpha(0.08f)},
        {30.0f, 0.0f, 1.25f, {32.1f, 31.8f}, ORANGE.with_alpha(0.05f)},
        {30.0f, 0.0f, 1.0f, {40.4f, 40.2f}, ORANGE.with_alpha(0.05f), true},
        {20.0f, 0.0f, 1.75f, {22.6f, 21.9f}, ORANGE.with_alpha(0.08f), true},
        {6.0f, 0.0f, 1.0f, {40.0f, 40.0f}, ORANGE, true},
        {6.0f, 0.0f, 1.75f, {22.4f, 22.9f}, ORANGE},
        {13.5f, 1.5f, 1.0f, {40.0f, 40.0f}, ORANGE.with_alpha(0.5f)},
        {13.5f, 1.5f, 1.0f, {40.3f, 40.55f}, ORANGE.with_alpha(0.85f)},
        {5.0f, 1.5f, 1.0f, {40.7f, 39.2f}, GREY},
        {5.0f, 1.5f, 1.75f, {22.2f, 22.6f}, GREY},
        {13.5f, 1.5f, 1.5f, {26.1f, 26.3f}, ORANGE.with_alpha(0.5f)},
    };
    const Color panel = Color::rgb8(38, 41, 46);
    int largest = 0, differing = 0, touched = 0;
    double worst_lines = 0.0, worst_area = 0.0;
    for (const Round& c : rounds) {
        const std::string name = "r " + std::to_string(c.radius) + " w " + std::to_string(c.width) +
                                 " at " + std::to_string(c.scale) + " centre (" +
                                 std::to_string(c.centre.x) + ", " + std::to_string(c.centre.y) +
                                 ")";
        const double s = c.scale;
        const double cx = s * c.centre.x, cy = s * c.centre.y;
        const double mid = c.width > 0.0f ? s * c.radius : 0.0;
        const double h = c.width > 0.0f ? 0.5 * s * c.width : s * c.radius;
        const auto distance = [&](double x, double y) {
            return std::fabs(std::hypot(x - cx, y - cy) - mid);
        };
        // Its left edge and bottom cross the disc off the pixel grid.
        const Rectangle box{c.centre.x - 0.45f * c.radius + 0.3f, c.centre.y - c.radius - 2.0f,
                            2.0f * c.radius, 1.6f * c.radius + 2.35f};
        const auto raster = [&](Painter& p, Color colour) {
            if (c.width > 0.0f) {
                ASSERT_TRUE(raster_ring(p, colour, c.centre.x, c.centre.y, c.radius, c.width));
            } else {
                ASSERT_TRUE(raster_disc(p, colour, c.centre.x, c.centre.y, c.radius,
                                        c.cut ? &box : nullptr));
            }
        };
        if (!c.cut) {
            Renderer white(CANVAS, c.scale);
            white.begin_frame(Color::TRANSPARENT);
            raster(white.painter(), Color::WHITE);
            white.end_frame();
            const Error e = coverage_error(white, distance, h);
            EXPECT_LE(e.lines, 0.01) << name;
            worst_lines = std::max(worst_lines, e.lines);
            worst_area = std::max(worst_area, e.area);
        }

        Renderer made(CANVAS, c.scale), reference(CANVAS, c.scale);
        made.begin_frame(panel);
        raster(made.painter(), c.colour);
        made.end_frame();
        reference.begin_frame(panel);
        if (c.width > 0.0f) {
            stroke_arc_by_cairo(reference.painter(), c.colour, c.centre.x, c.centre.y, c.radius,
                                -PI / 2.0f, static_cast<float>(TAU) - PI / 2.0f, c.width);
        } else {
            if (c.cut) reference.painter().push_clip(box);
            fill_circle_by_cairo(reference.painter(), c.colour, c.centre.x, c.centre.y, c.radius);
            if (c.cut) reference.painter().pop();
        }
        reference.end_frame();
        const std::uint32_t under = pixel_word(made, 0, 0);
        cairo_surface_t* surface = reference.surface();
        for (int y = 0; y < cairo_image_surface_get_height(surface); ++y) {
            for (int x = 0; x < cairo_image_surface_get_width(surface); ++x) {
                const std::uint32_t p = pixel_word(made, x, y), q = pixel_word(reference, x, y);
                if (p != under || q != under) ++touched;
                const int most = largest_channel_difference(p, q);
                largest = std::max(largest, most);
                differing += most > 0;
            }
        }
    }
    std::printf(
        "discs and rings: coverage error %.4f against the lines, %.4f against the area; "
        "against Cairo largest %d levels, %d of %d pixels differ\n",
        worst_lines, worst_area, largest, differing, touched);
    EXPECT_LE(worst_area, 0.035);
    EXPECT_LE(largest, 24);
}

// Lines, arcs and rings thinner than a pixel's diagonal on the device (the
// pointer at a host scale of a half or a quarter), segments of no length
// (dots) and centres on pixel centres, against the exact width along each
// pixel's fifteen lines and against Cairo's own strokes.
TEST(ArcRaster, ThinShapesAndDotsMatchTheExactShapeAndCairo) {
    struct Thin {
        const char* name;
        float scale;
        Point from, to;  // a segment; none: an arc from `from`'s angle to `to`'s
        float width;
        bool arc = false;
    };
    const Thin cases[] = {
        // Upright and level through pixel centres: every centre on the line.
        {"upright", 0.5f, {41.0f, 21.0f}, {41.0f, 69.0f}, 2.0f},
        {"level", 0.5f, {21.0f, 41.0f}, {69.0f, 41.0f}, 2.0f},
        {"upright thin", 0.25f, {42.0f, 22.0f}, {42.0f, 70.0f}, 2.0f},
        {"slanted", 0.5f, {21.0f, 21.0f}, {65.0f, 61.0f}, 1.5f},
        {"pointer", 0.5f, {40.3f, 39.8f}, {49.1f, 33.0f}, 2.0f},
        {"pointer thin", 0.25f, {40.0f, 40.0f}, {52.0f, 31.0f}, 2.0f},
        {"dot", 1.0f, {40.0f, 40.0f}, {40.0f, 40.0f}, 1.5f},
        {"dot off centre", 1.0f, {40.3f, 39.6f}, {40.3f, 39.6f}, 3.0f},
        {"dot small", 0.5f, {41.0f, 41.0f}, {41.0f, 41.0f}, 2.0f},
        {"arc", 0.5f, {0.2f, 0.0f}, {2.9f, 0.0f}, 2.0f, true},
        {"arc thin", 0.25f, {-1.0f, 0.0f}, {1.7f, 0.0f}, 3.0f, true},
    };
    const Color panel = Color::rgb8(38, 41, 46);
    for (const Thin& c : cases) {
        const double s = c.scale;
        const Point centre{40.0f, 40.0f};
        const float radius = 15.0f;
        const auto draw = [&](Painter& p, Color colour, bool raster) {
            if (c.arc) {
                if (raster) {
                    ASSERT_TRUE(raster_arc(p, colour, centre.x, centre.y, radius, c.from.x, c.to.x,
                                           c.width));
                } else {
                    stroke_arc_by_cairo(p, colour, centre.x, centre.y, radius, c.from.x, c.to.x,
                                        c.width);
                }
            } else if (raster) {
                ASSERT_TRUE(raster_line(p, colour, c.from, c.to, c.width));
            } else {
                stroke_line_by_cairo(p, colour, c.from, c.to, c.width);
            }
        };
        const auto distance = [&](double x, double y) {
            if (c.arc) {
                const double a = c.from.x, b = c.to.x;
                const double dx = x - s * centre.x, dy = y - s * centre.y;
                const double turned = std::fmod(std::atan2(dy, dx) - a + 2.0 * TAU, TAU);
                const double r = s * radius;
                if (turned <= b - a) return std::fabs(std::hypot(dx, dy) - r);
                return std::min(std::hypot(dx - r * std::cos(a), dy - r * std::sin(a)),
                                std::hypot(dx - r * std::cos(b), dy - r * std::sin(b)));
            }
            const double px = s * c.from.x, py = s * c.from.y;
            const double vx = s * c.to.x - px, vy = s * c.to.y - py;
            const double l2 = vx * vx + vy * vy;
            const double t =
                l2 > 0.0 ? std::clamp(((x - px) * vx + (y - py) * vy) / l2, 0.0, 1.0) : 0.0;
            return std::hypot(x - px - t * vx, y - py - t * vy);
        };
        Renderer white(CANVAS, c.scale);
        white.begin_frame(Color::TRANSPARENT);
        draw(white.painter(), Color::WHITE, true);
        white.end_frame();
        const Error e = coverage_error(white, distance, 0.5 * s * c.width);
        EXPECT_LE(e.lines, 0.02) << c.name;
        // The drawn coverage adds up to the shape's area.
        const int w = cairo_image_surface_get_width(white.surface());
        const int ht = cairo_image_surface_get_height(white.surface());
        double drawn = 0.0, exact = 0.0;
        for (int y = 0; y < ht; ++y) {
            for (int x = 0; x < w; ++x) {
                drawn += (pixel_word(white, x, y) >> 24) / 255.0;
                exact += sampled_share(distance, 0.5 * s * c.width, x, y, 16, 16);
            }
        }
        EXPECT_NEAR(drawn, exact, 0.02 * exact + 0.1) << c.name;

        Renderer made(CANVAS, c.scale), reference(CANVAS, c.scale);
        made.begin_frame(panel);
        draw(made.painter(), ORANGE, true);
        made.end_frame();
        reference.begin_frame(panel);
        draw(reference.painter(), ORANGE, false);
        reference.end_frame();
        int largest = 0;
        for (int y = 0; y < ht; ++y) {
            for (int x = 0; x < w; ++x) {
                largest =
                    std::max(largest, largest_channel_difference(pixel_word(made, x, y),
                                                                 pixel_word(reference, x, y)));
            }
        }
        EXPECT_LE(largest, 24) << c.name;
    }
}

// The drawable box every edge case must keep to, and whether the entry
// point refused (false) or drew (true).
struct Edge {
    std::string name;
    bool accepted;
    std::function<bool(Painter&, ArcRings&)> draw;
};

// Each entry point over widths of nothing, a hair, a mile and infinity,
// points that are not numbers or lie far off, segments of no length, at a
// quarter, one and three times, under a clip partly off the canvas, wholly
// off it, and empty: numbers that are not finite are refused, the rest
// drawn, and no pixel outside the clip changes.
TEST(ArcRaster, EdgeCasesKeepInsideTheClip) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float big = std::numeric_limits<float>::max();
    std::vector<Edge> edges;
    for (const float w : {0.0f, 1e-6f, 0.3f, 2.0f, 1e6f, big, inf, nan, -2.0f}) {
        const bool finite = std::isfinite(w);
        const std::string at = " width " + std::to_string(w);
        edges.push_back({"arc" + at, finite, [=](Painter& p, ArcRings& r) {
                             return raster_arc(p, ORANGE, 40.0f, 40.0f, 15.0f, 0.3f, 2.5f, w, &r);
                         }});
        edges.push_back({"line" + at, finite, [=](Painter& p, ArcRings&) {
                             return raster_line(p, ORANGE, {20.0f, 30.0f}, {60.0f, 55.0f}, w);
                         }});
        edges.push_back({"dot" + at, finite, [=](Painter& p, ArcRings&) {
                             return raster_line(p, ORANGE, {40.0f, 40.0f}, {40.0f, 40.0f}, w);
                         }});
        edges.push_back({"ring" + at, finite, [=](Painter& p, ArcRings&) {
                             return raster_ring(p, ORANGE, 40.0f, 40.0f, 15.0f, w);
                         }});
        edges.push_back({"disc" + at, finite, [=](Painter& p, ArcRings&) {
                             return raster_disc(p, ORANGE, 40.0f, 40.0f, w);
                         }});
    }
    // Radii and places: huge, far off, not numbers.
    for (const float v : {1e6f, -1e6f, big, -big, inf, nan}) {
        const bool finite = std::isfinite(v);
        const std::string at = " at " + std::to_string(v);
        edges.push_back({"arc radius" + at, finite && v > 0.0f, [=](Painter& p, ArcRings& r) {
                             return raster_arc(p, ORANGE, 40.0f, 40.0f, v, 0.3f, 2.5f, 3.0f, &r);
                         }});
        edges.push_back({"arc centre" + at, finite, [=](Painter& p, ArcRings& r) {
                             return raster_arc(p, ORANGE, v, 40.0f, 15.0f, 0.3f, 2.5f, 3.0f, &r);
                         }});
        edges.push_back({"arc around" + at, finite, [=](Painter& p, ArcRings& r) {
                             // A circle through the canvas, its centre far off.
                             const float radius = finite ? std::fabs(v) : v;
                             return raster_arc(p, ORANGE, 40.0f - v, 40.0f, radius, -0.1f, 0.1f,
                                               3.0f, &r);
                         }});
        // A turn or more apart, or not a number: left to Cairo.
        edges.push_back({"arc angle" + at, false, [=](Painter& p, ArcRings& r) {
                             return raster_arc(p, ORANGE, 40.0f, 40.0f, 15.0f, 0.3f, v, 3.0f, &r);
                         }});
        edges.push_back({"line end" + at, finite, [=](Painter& p, ArcRings&) {
                             return raster_line(p, ORANGE, {20.0f, 30.0f}, {v, 55.0f}, 2.0f);
                         }});
        edges.push_back({"ring radius" + at, finite && v > 0.0f, [=](Painter& p, ArcRings&) {
                             return raster_ring(p, ORANGE, 40.0f, 40.0f, v, 2.0f);
                         }});
        edges.push_back({"ring centre" + at, finite, [=](Painter& p, ArcRings&) {
                             return raster_ring(p, ORANGE, v, v, 15.0f, 2.0f);
                         }});
        edges.push_back({"disc centre" + at, finite, [=](Painter& p, ArcRings&) {
                             return raster_disc(p, ORANGE, 40.0f, v, 15.0f);
                         }});
        edges.push_back({"disc within" + at, finite, [=](Painter& p, ArcRings&) {
                             const Rectangle box{10.0f, 10.0f, v, 30.0f};
                             return raster_disc(p, ORANGE, 40.0f, 40.0f, 15.0f, &box);
                         }});
    }
    const Color background = Color::rgb8(38, 41, 46);
    struct Clip {
        const char* name;
        PixelRect box;
    };
    const Clip clips[] = {{"partly off", {-10, 30, 40, 80}},
                          {"inside", {15, 12, 50, 41}},
                          {"wholly off", {90, 90, 20, 20}},
                          {"empty", {30, 30, 0, 0}}};
    for (const float scale : {0.25f, 1.0f, 3.0f}) {
        for (const Clip& clip : clips) {
            for (const Edge& e : edges) {
                Renderer r(CANVAS, scale);
                r.begin_frame(background);
                r.end_frame();
                const std::vector<std::uint32_t> before = surface_words(r);
                ArcRings rings;
                r.begin_frame(background, clip.box);
                const bool drawn = e.draw(r.painter(), rings);
                r.end_frame();
                const std::string what =
                    e.name + " at " + std::to_string(scale) + ", clip " + clip.name;
                EXPECT_EQ(drawn, e.accepted) << what;
                EXPECT_EQ(changed_outside(r, before, clip.box), 0) << what;
                EXPECT_LE(rings.pixels(), std::size_t{1} << 15) << what;
            }
        }
    }
}

// Shapes that draw little or nothing against Cairo's own: an arc of no
// angle is the dot of its round caps, as a segment of no length is; a disc
// cut to a box beside it, or to a box of negative width, which a clip takes
// as empty, draws nothing.
TEST(ArcRaster, DotsAndEmptyCutsMatchCairo) {
    struct Case {
        const char* name;
        float scale;
        std::function<bool(Painter&)> raster;
        std::function<void(Painter&)> cairo;
        bool draws;
    };
    const Rectangle beside{1.84f, 2.15f, 3.61f, 8.32f};
    const Rectangle backwards{7.38876724f, 8.97344685f, -10.3818245f, 9.06480217f};
    const auto clipped = [](Rectangle box, Point c, float r) {
        return [=](Painter& p) {
            p.push_clip(box);
            fill_circle_by_cairo(p, ORANGE, c.x, c.y, r);
            p.pop();
        };
    };
    const Case cases[] = {
        {"arc of no angle", 1.0f,
         [](Painter& p) { return raster_arc(p, ORANGE, 20.0f, 20.0f, 11.0f, 0.785f, 0.785f, 3.0f); },
         [](Painter& p) { stroke_arc_by_cairo(p, ORANGE, 20.0f, 20.0f, 11.0f, 0.785f, 0.785f, 3.0f); },
         true},
        {"arc of no angle, kept circle", 1.75f,
         [](Painter& p) {
             ArcRings rings;
             return raster_arc(p, ORANGE, 30.3f, 41.7f, 15.0f, 2.0f, 2.0f, 2.0f, &rings);
         },
         [](Painter& p) { stroke_arc_by_cairo(p, ORANGE, 30.3f, 41.7f, 15.0f, 2.0f, 2.0f, 2.0f); },
         true},
        {"segment of no length", 1.0f,
         [](Painter& p) {
             return raster_line(p, ORANGE, {27.778f, 27.778f}, {27.778f, 27.778f}, 3.0f);
         },
         [](Painter& p) {
             stroke_line_by_cairo(p, ORANGE, {27.778f, 27.778f}, {27.778f, 27.778f}, 3.0f);
         },
         true},
        {"disc beside its box", 3.69f,
         [&](Painter& p) { return raster_disc(p, ORANGE, 62.455f, 3.083f, 2.155f, &beside); },
         clipped(beside, {62.455f, 3.083f}, 2.155f), false},
        {"disc in a box of negative width", 3.2679426376109837f,
         [&](Painter& p) {
             return raster_disc(p, ORANGE, 0.550144851f, 15.7592354f, 8.97412395f, &backwards);
         },
         clipped(backwards, {0.550144851f, 15.7592354f}, 8.97412395f), false},
    };
    const Color background = Color::rgb8(38, 41, 46);
    for (const Case& c : cases) {
        Renderer made(CANVAS, c.scale), reference(CANVAS, c.scale), empty(CANVAS, c.scale);
        for (Renderer* r : {&made, &reference, &empty}) r->begin_frame(background);
        EXPECT_TRUE(c.raster(made.painter())) << c.name;
        c.cairo(reference.painter());
        for (Renderer* r : {&made, &reference, &empty}) r->end_frame();
        cairo_surface_t* s = made.surface();
        int largest = 0, drawn = 0;
        for (int y = 0; y < cairo_image_surface_get_height(s); ++y) {
            for (int x = 0; x < cairo_image_surface_get_width(s); ++x) {
                largest = std::max(largest, largest_channel_difference(
                                                pixel_word(made, x, y), pixel_word(reference, x, y)));
                drawn += pixel_word(made, x, y) != pixel_word(empty, x, y);
            }
        }
        EXPECT_LE(largest, 24) << c.name;
        EXPECT_EQ(drawn > 0, c.draws) << c.name << ": " << drawn << " pixels";
    }
}

// A circle far larger than the canvas costs what its part on the canvas
// costs, and keeps only that part: none when the circle misses the canvas.
TEST(ArcRaster, KeptCirclesHoldOnlyTheirPixelsOnTheTarget) {
    Renderer r(CANVAS, 1.0f);
    ArcRings rings;
    r.begin_frame(Color::TRANSPARENT);
    // Through the canvas's middle, radius a thousand times its size.
    ASSERT_TRUE(raster_arc(r.painter(), Color::WHITE, 40.0f - 80000.0f, 40.0f, 80000.0f, -0.01f,
                           0.01f, 3.0f, &rings));
    // Around the canvas, clear of it.
    ASSERT_TRUE(
        raster_arc(r.painter(), Color::WHITE, 40.0f, 40.0f, 3000.0f, 0.5f, 2.0f, 3.0f, &rings));
    r.end_frame();
    EXPECT_EQ(r.pixel(40, 40).a, 1.0f);
    EXPECT_EQ(rings.circles(), 1u);
    // The canvas's height of the line, about four pixels across.
    EXPECT_LE(rings.pixels(), 80u * 5u);
    EXPECT_GE(rings.pixels(), 80u * 3u);
    // Arcs on more circles than it keeps push out the oldest.
    for (int i = 0; i < 10; ++i) {
        r.begin_frame(Color::TRANSPARENT);
        ASSERT_TRUE(raster_arc(r.painter(), Color::WHITE, 40.0f, 40.0f, 10.0f + i, 0.5f, 2.0f, 2.0f,
                               &rings));
        r.end_frame();
    }
    EXPECT_LE(rings.circles(), 4u);
}

// A circle drawn whole pixels away (into an image of part of the window)
// takes the pixels kept for it, and shows what it shows drawn afresh.
TEST(ArcRaster, KeptCirclesServeTheSameCircleWholePixelsAway) {
    ArcRings rings;
    const auto draw = [&](Renderer& r, Point c, float to, ArcRings* kept) {
        r.begin_frame(Color::rgb8(38, 41, 46));
        ASSERT_TRUE(
            raster_arc(r.painter(), ORANGE, c.x, c.y, 15.0f, arc_angle(0.0f), to, 3.0f, kept));
        r.end_frame();
    };
    const Point places[] = {{30.3f, 29.8f}, {47.3f, 41.8f}, {36.3f, 50.8f}};
    int compared = 0;
    for (const float to : {arc_angle(0.3f), arc_angle(0.8f), arc_angle(0.55f)}) {
        for (const Point& c : places) {
            Renderer kept(CANVAS, 1.0f), fresh(CANVAS, 1.0f);
            draw(kept, c, to, &rings);
            draw(fresh, c, to, nullptr);
            int differing = 0;
            for (int y = 0; y < 80; ++y) {
                for (int x = 0; x < 80; ++x) {
                    differing += pixel_word(kept, x, y) != pixel_word(fresh, x, y);
                }
            }
            EXPECT_EQ(differing, 0) << c.x << ", " << c.y;
            ++compared;
        }
    }
    EXPECT_EQ(rings.circles(), 1u);
    EXPECT_EQ(compared, 9);
}

}  // namespace
}  // namespace toolkit_test
