// Every rasteriser against an exact coverage of the shape its header
// describes, on random shapes, renderer scales, painter transforms and clips.
// White goes over opaque black, so a pixel's level is its coverage times 255
// on every channel. The exact coverage comes from the shape's definition
// alone (distances to segments, arcs, circles and boxes), sampled on a grid
// inside each pixel, and shares nothing with the rasterisers' arithmetic.
//
// Each case is named in full in its failure (seed, stage and every number of
// the call), so it can be drawn again by hand.

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "render/arc_raster.h"
#include "render/graph_raster.h"
#include "render/renderer.h"
#include "render/target_pixels.h"
#include "toolkit_pixels.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

namespace toolkit_test {
namespace {

using namespace toolkit;

constexpr double TAU = 6.283185307179586;

// Cairo and our rasterisers measure coverage along fifteen lines a pixel row
// and draw round parts as polygons, so a few levels off the true area are
// normal; more than this is a fault.
constexpr int LEVELS = 24;

// Sample points a pixel side for the exact coverage: 64 x 64 a pixel. Its
// error is at most half a sample row along each edge across the pixel (1/128
// of it, two levels), which leaves nearly all of LEVELS to the rasterisers.
constexpr int K = 64;

// Random cases per test; fewer under the sanitizers, which run slower.
#if defined(__SANITIZE_ADDRESS__)
constexpr int CASES = 2500;
constexpr int HUGE_CASES = 5000;
#else
constexpr int CASES = 5000;
constexpr int HUGE_CASES = 5000;
#endif

std::string format(const char* f, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* f, ...) {
    va_list args;
    va_start(args, f);
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, f, args);
    va_end(args);
    std::string s(static_cast<std::size_t>(std::max(n, 0)) + 1, '\0');
    std::vsnprintf(s.data(), s.size(), f, again);
    va_end(again);
    s.resize(static_cast<std::size_t>(std::max(n, 0)));
    return s;
}

// The standard's engines give the same numbers everywhere; its
// distributions need not, so the few used here are written out.
class Random {
  public:
    explicit Random(std::uint64_t seed) : engine_(seed) {}
    double uniform(double lo, double hi) {
        return lo + (hi - lo) * static_cast<double>(engine_() >> 11) * 0x1p-53;
    }
    int integer(int lo, int hi) {  // both included
        return lo + static_cast<int>(engine_() % static_cast<std::uint64_t>(hi - lo + 1));
    }
    bool chance(double p) { return uniform(0.0, 1.0) < p; }
    double log_uniform(double lo, double hi) {
        return std::exp(uniform(std::log(lo), std::log(hi)));
    }

  private:
    std::mt19937_64 engine_;
};

// ---------------------------------------------------------------------------
// The stage: renderer, painter transform and clip.

struct Range {
    double lo, hi;  // the clip's (or the target's) edges on one axis
    int side;       // the target's size on it
};

struct Stage {
    float scale = 1.0f;  // the renderer's
    Size logical;
    Vector shift;       // the painter's translation, and after it
    float zoom = 1.0f;  // its own uniform scale
    std::optional<PixelRect> clip;
    int width_px = 0, height_px = 0;

    // User coordinates on the device, as Cairo's matrix takes them there.
    [[nodiscard]] double k() const { return static_cast<double>(scale) * zoom; }
    [[nodiscard]] double ox() const { return static_cast<double>(scale) * shift.x; }
    [[nodiscard]] double oy() const { return static_cast<double>(scale) * shift.y; }
    [[nodiscard]] double dx(float u) const { return k() * u + ox(); }
    [[nodiscard]] double dy(float u) const { return k() * u + oy(); }
    [[nodiscard]] float ux(double d) const { return static_cast<float>((d - ox()) / k()); }
    [[nodiscard]] float uy(double d) const { return static_cast<float>((d - oy()) / k()); }
    [[nodiscard]] float length(double d) const { return static_cast<float>(d / k()); }

    // The pixels the clip leaves drawable.
    [[nodiscard]] PixelRect box() const {
        if (!clip) return {0, 0, width_px, height_px};
        const int x0 = std::clamp(clip->x, 0, width_px);
        const int y0 = std::clamp(clip->y, 0, height_px);
        const int x1 = std::clamp(clip->x + clip->width, x0, width_px);
        const int y1 = std::clamp(clip->y + clip->height, y0, height_px);
        return {x0, y0, x1 - x0, y1 - y0};
    }
    [[nodiscard]] Range x_range() const {
        if (!clip) return {0.0, static_cast<double>(width_px), width_px};
        return {static_cast<double>(clip->x), static_cast<double>(clip->x + clip->width), width_px};
    }
    [[nodiscard]] Range y_range() const {
        if (!clip) return {0.0, static_cast<double>(height_px), height_px};
        return {static_cast<double>(clip->y), static_cast<double>(clip->y + clip->height),
                height_px};
    }

    [[nodiscard]] std::string text() const {
        std::string s = format(
            "target %.9gx%.9g logical at scale %.17g (%dx%d px), painter translated by "
            "(%.9g, %.9g) and scaled by %.9g, ",
            logical.width, logical.height, static_cast<double>(scale), width_px, height_px, shift.x,
            shift.y, zoom);
        s += clip ? format("clip {%d, %d, %d, %d}", clip->x, clip->y, clip->width, clip->height)
                  : std::string("no clip");
        return s;
    }
};

// A whole-pixel clip: none, inside the target, partly off it, wholly off
// it, or empty.
std::optional<PixelRect> random_clip(Random& rng, int w, int h) {
    const auto inside = [&](int side) {
        const int a = rng.integer(0, side - 1);
        return std::pair{a, rng.integer(1, side - a)};
    };
    switch (rng.integer(0, 9)) {
        case 0:
        case 1:
            return std::nullopt;
        case 2:
        case 3:
        case 4:
        case 5: {
            const auto [x, cw] = inside(w);
            const auto [y, ch] = inside(h);
            return PixelRect{x, y, cw, ch};
        }
        case 6:
        case 7: {
            const int x = rng.integer(-15, w - 1), y = rng.integer(-15, h - 1);
            return PixelRect{x, y, rng.integer(std::max(1, -x + 1), w - x + 15),
                             rng.integer(std::max(1, -y + 1), h - y + 15)};
        }
        case 8: {
            // Beside the target on one side.
            const int cw = rng.integer(1, 30), ch = rng.integer(1, 30);
            switch (rng.integer(0, 3)) {
                case 0:
                    return PixelRect{w + rng.integer(0, 5), rng.integer(-5, h), cw, ch};
                case 1:
                    return PixelRect{-cw - rng.integer(0, 5), rng.integer(-5, h), cw, ch};
                case 2:
                    return PixelRect{rng.integer(-5, w), h + rng.integer(0, 5), cw, ch};
                default:
                    return PixelRect{rng.integer(-5, w), -ch - rng.integer(0, 5), cw, ch};
            }
        }
        default: {
            const auto [x, cw] = inside(w);
            const auto [y, ch] = inside(h);
            return rng.chance(0.5) ? PixelRect{x, y, 0, ch} : PixelRect{x, y, cw, 0};
        }
    }
}

// A target of 20 to 80 device pixels a side at a scale of 0.25 to 4, under a
// painter moved and scaled or not.
Stage random_stage(Random& rng, int least = 20, int most = 80) {
    Stage st;
    static const float SCALES[] = {0.25f, 0.5f, 1.0f, 1.25f, 1.5f, 1.75f, 2.0f, 3.0f, 4.0f};
    st.scale = rng.chance(0.3) ? SCALES[rng.integer(0, 8)]
                               : static_cast<float>(rng.log_uniform(0.25, 4.0));
    st.logical = {static_cast<float>(rng.integer(least, most) / static_cast<double>(st.scale)),
                  static_cast<float>(rng.integer(least, most) / static_cast<double>(st.scale))};
    // As the renderer sizes its surface.
    st.width_px = static_cast<int>(std::ceil(st.logical.width * st.scale));
    st.height_px = static_cast<int>(std::ceil(st.logical.height * st.scale));
    if (rng.chance(0.6)) {
        const bool whole = rng.chance(0.3);
        const auto v = [&] {
            return whole ? static_cast<float>(rng.integer(-15, 15))
                         : static_cast<float>(rng.uniform(-15.0, 15.0));
        };
        st.shift = {v(), v()};
    }
    if (rng.chance(0.5)) st.zoom = static_cast<float>(rng.log_uniform(0.5, 2.0));
    st.clip = random_clip(rng, st.width_px, st.height_px);
    return st;
}

// A device coordinate on one axis: near, on or across the clip's edges,
// between them, well beyond them, or anywhere over the target.
double place(Random& rng, const Range& r) {
    const bool low = rng.chance(0.5);
    const double edge = low ? r.lo : r.hi;
    switch (rng.integer(0, 5)) {
        case 0:
            return edge + rng.uniform(-3.0, 3.0);
        case 1:
            return edge + rng.integer(-2, 2) + (rng.chance(0.5) ? 0.0 : 0.5);
        case 2:
            return rng.uniform(r.lo, r.hi);
        case 3:
            return low ? r.lo - rng.uniform(3.0, 40.0) : r.hi + rng.uniform(3.0, 40.0);
        default:
            return rng.uniform(-5.0, r.side + 5.0);
    }
}

// A stroke's width or a radius across the edges: from about one device
// pixel to several.
double device_width(Random& rng) {
    return rng.chance(0.15) ? static_cast<double>(rng.integer(1, 4)) : rng.uniform(0.8, 6.0);
}

// ---------------------------------------------------------------------------
// The exact shapes, in device pixels. Each is a signed distance bound: below
// zero exactly inside the shape, and never further from zero than the point
// is from the shape's edge (a union takes the least of its parts' bounds, an
// intersection the greatest).

struct Dev {
    double x, y;
};

double segment_distance(Dev a, Dev b, double x, double y) {
    const double vx = b.x - a.x, vy = b.y - a.y, l2 = vx * vx + vy * vy;
    const double t = l2 > 0.0 ? std::clamp(((x - a.x) * vx + (y - a.y) * vy) / l2, 0.0, 1.0) : 0.0;
    return std::hypot(x - a.x - t * vx, y - a.y - t * vy);
}

struct Box {
    double x0, y0, x1, y1;  // empty when x1 < x0 or y1 < y0
    [[nodiscard]] double bound(double x, double y) const {
        return std::max(std::max(x0 - x, x - x1), std::max(y0 - y, y - y1));
    }
};

// Points within `half` of a polyline (one segment: a line; of no length: a dot).
struct Capsules {
    std::vector<Dev> points;
    double half = 0.0;
    double operator()(double x, double y) const {
        double d = std::numeric_limits<double>::infinity();
        for (std::size_t i = 0; i + 1 < points.size(); ++i) {
            d = std::min(d, segment_distance(points[i], points[i + 1], x, y));
        }
        return d - half;
    }
};

// A union of boxes.
struct Boxes {
    std::vector<Box> boxes;
    double operator()(double x, double y) const {
        double d = std::numeric_limits<double>::infinity();
        for (const Box& b : boxes) d = std::min(d, b.bound(x, y));
        return d;
    }
};

// Points within `half` of the arc of radius r around c from angle lo
// clockwise (y down) through `span`. Inside the arc's angles the circle's
// nearest point is on the arc; outside them the nearer end is nearest.
struct ArcShape {
    double cx, cy, r, lo, span, half;
    double operator()(double x, double y) const {
        const double ex = x - cx, ey = y - cy;
        double turned = std::fmod(std::atan2(ey, ex) - lo, TAU);
        if (turned < 0.0) turned += TAU;
        if (turned <= span) return std::fabs(std::hypot(ex, ey) - r) - half;
        const double hi = lo + span;
        const double d = std::min(std::hypot(ex - r * std::cos(lo), ey - r * std::sin(lo)),
                                  std::hypot(ex - r * std::cos(hi), ey - r * std::sin(hi)));
        return d - half;
    }
};

// A disc, or its part inside a box.
struct DiscShape {
    double cx, cy, r;
    std::optional<Box> within;
    double operator()(double x, double y) const {
        const double d = std::hypot(x - cx, y - cy) - r;
        return within ? std::max(d, within->bound(x, y)) : d;
    }
};

// Between the radii r - half and r + half (the whole disc when r < half).
struct RingShape {
    double cx, cy, r, half;
    double operator()(double x, double y) const {
        return std::fabs(std::hypot(x - cx, y - cy) - r) - half;
    }
};

// How many of the K x K sample points (i + 1/2, j + 1/2) / K of a pixel
// lie inside the shape, in the square of `cells` x `cells` of them at
// (x, y): all or none when the shape's bound at the square's centre lies
// beyond half its diagonal (the distance to any of them), else those of its
// four quarters. The result is that of testing every point; the squares
// only skip the points whose answer is already known.
template <typename Shape>
int inside_samples(const Shape& shape, double x, double y, int cells) {
    const double side = static_cast<double>(cells) / K, half = 0.5 * side;
    const double d = shape(x + half, y + half);
    if (cells == 1) return d <= 0.0;
    const double reach = 0.7072 * side;
    if (d > reach) return 0;
    if (d < -reach) return cells * cells;
    const int n = cells / 2;
    return inside_samples(shape, x, y, n) + inside_samples(shape, x + half, y, n) +
           inside_samples(shape, x, y + half, n) + inside_samples(shape, x + half, y + half, n);
}

// The share of the pixel whose top-left is (x, y) inside the shape.
template <typename Shape>
double exact_coverage(const Shape& shape, int x, int y) {
    return inside_samples(shape, x, y, K) / static_cast<double>(K * K);
}

// ---------------------------------------------------------------------------
// Drawing and comparing.

// A fresh frame of the stage: a whole frame of black first, so that a
// pixel outside the clip shows any change, then the clipped frame with the
// painter's transform set.
template <typename Draw>
bool draw_on(Renderer& r, const Stage& st, std::vector<std::uint32_t>& before, Draw&& draw) {
    r.begin_frame(Color::BLACK);
    r.end_frame();
    before = surface_words(r);
    r.begin_frame(Color::BLACK, st.clip);
    Painter& p = r.painter();
    p.push_translation(st.shift);
    cairo_scale(p.context(), st.zoom, st.zoom);
    const bool returned = draw(p);
    p.pop();
    r.end_frame();
    return returned;
}

struct Outcome {
    // The call's answer. A false one promises nothing drawn, and with the
    // numbers finite and the target one the rasterisers take, the headers
    // give no reason for it but the ones a case names (`excused`).
    bool returned = true;
    bool excused = false;
    int changed = 0;  // refused: pixels changed all the same
    int levels = 0;   // drawn: the largest difference from the exact coverage
    int x = -1, y = -1;
    std::uint32_t drawn = 0;
    double exact = 0.0;
    int outside = 0;  // pixels changed outside the clip

    [[nodiscard]] bool off() const { return returned && levels > LEVELS; }
    [[nodiscard]] bool refused() const { return !returned && (!excused || changed > 0); }
    [[nodiscard]] bool fails() const { return refused() || off() || outside > 0; }
    [[nodiscard]] std::string text() const {
        std::string s = returned
                            ? format(
                                  "worst pixel (%d, %d): drawn 0x%08x, exact coverage %.4f (%d "
                                  "levels off)",
                                  x, y, drawn, exact, levels)
                            : format("the call returned false, %d pixels changed", changed);
        if (outside > 0) s += format("; %d pixels outside the clip changed", outside);
        return s;
    }
};

// Every pixel of the target against the shape's exact coverage inside the
// drawable box and the untouched background outside it; after a refusal,
// against the target before.
template <typename Shape>
Outcome compare(Renderer& r, const Stage& st, const std::vector<std::uint32_t>& before,
                const Shape& shape, bool returned, bool excused = false) {
    Outcome o;
    o.returned = returned;
    o.excused = excused;
    const PixelRect box = st.box();
    o.outside = changed_outside(r, before, st.clip.value_or(box));
    if (!returned) {
        o.changed = changed_outside(r, before, PixelRect{});
        return o;
    }
    for (int y = 0; y < r.height_px(); ++y) {
        for (int x = 0; x < r.width_px(); ++x) {
            const bool drawable =
                x >= box.x && x < box.x + box.width && y >= box.y && y < box.y + box.height;
            const double exact = drawable ? exact_coverage(shape, x, y) : 0.0;
            const int level = static_cast<int>(std::lround(exact * 255.0));
            const std::uint32_t word = pixel_word(r, x, y);
            int off = std::abs(static_cast<int>(word >> 24) - 255);
            for (int shift = 0; shift < 24; shift += 8) {
                off = std::max(off, std::abs(static_cast<int>((word >> shift) & 0xff) - level));
            }
            if (off > o.levels || o.x < 0) {
                o.levels = off;
                o.x = x;
                o.y = y;
                o.drawn = word;
                o.exact = exact;
            }
        }
    }
    return o;
}

// A test's cases, tallied by fault: coverage off by more than LEVELS, pixels
// changed outside the clip, calls refused. The first two of each are spelled
// out, and report() names the worst: the largest coverage difference, else a
// change outside the clip, else a refusal.
class Findings {
  public:
    explicit Findings(const char* what) : what_(what) {}

    void add(const std::string& name, const Outcome& o) {
        ++cases_;
        excused_ += !o.returned && !o.refused();
        largest_ = std::max(largest_, o.levels);
        if (!o.fails()) return;
        ++failing_;
        bool first = false;
        if (o.off()) first |= ++off_ <= 2;
        if (o.outside > 0) first |= ++outside_ <= 2;
        if (o.refused()) first |= ++refused_ <= 2;
        if (first) ADD_FAILURE() << name << "\n  " << o.text();
        const int weight = o.off() ? 2000 + o.levels : o.outside > 0 ? 1000 : 0;
        if (weight > worst_weight_) {
            worst_weight_ = weight;
            worst_ = name + "\n  " + o.text();
        }
    }
    void report() const {
        const std::string tally = format(
            "%s: %d cases, largest difference %d levels; %d failing: %d off by more than %d "
            "levels, %d changing pixels outside the clip, %d refused (and %d refused as the "
            "header allows)",
            what_, cases_, largest_, failing_, off_, LEVELS, outside_, refused_, excused_);
        std::printf("%s\n", tally.c_str());
        EXPECT_EQ(failing_, 0) << tally << "; the worst:\n" << worst_;
    }

  private:
    const char* what_;
    int cases_ = 0, failing_ = 0, off_ = 0, outside_ = 0, refused_ = 0, excused_ = 0;
    int largest_ = 0;
    int worst_weight_ = -1;
    std::string worst_;
};

std::string seed_text(int index, std::uint64_t seed) {
    return format("case %d (seed %llu): ", index, static_cast<unsigned long long>(seed));
}

// Draws and compares one random case of each kind for `count` seeds.
// A case has random(rng, stage), text(), draw(painter) and shape(stage).
template <typename Case>
void run_exact(const char* what, std::uint64_t salt, int count) {
    Findings findings(what);
    for (int i = 0; i < count; ++i) {
        const std::uint64_t seed = salt * 1000003u + static_cast<std::uint64_t>(i);
        Random rng(seed);
        const Stage st = random_stage(rng);
        const Case c = Case::random(rng, st);
        Renderer r(st.logical, st.scale);
        ASSERT_EQ(r.width_px(), st.width_px);
        ASSERT_EQ(r.height_px(), st.height_px);
        std::vector<std::uint32_t> before;
        const bool returned = draw_on(r, st, before, [&](Painter& p) { return c.draw(p); });
        bool excused = false;
        if constexpr (requires { c.may_refuse(st); }) excused = c.may_refuse(st);
        findings.add(seed_text(i, seed) + st.text() + "; " + c.text(),
                     compare(r, st, before, c.shape(st), returned, excused));
    }
    findings.report();
}

std::string points_text(const std::vector<Point>& points) {
    std::string s = "points";
    for (const Point& q : points) s += format(" (%.9g, %.9g)", q.x, q.y);
    return s;
}

// ---------------------------------------------------------------------------
// The cases.

// A plot's polyline: flat runs, small steps, random jumps, and steep steps
// (a pixel or less across) from one side of a clip's top or bottom edge to
// the other.
struct StrokeCase {
    std::vector<Point> points;
    float width = 1.0f;

    static StrokeCase random(Random& rng, const Stage& st) {
        StrokeCase c;
        const Range xr = st.x_range(), yr = st.y_range();
        const int n = rng.integer(2, 8);
        double x = place(rng, xr), y = place(rng, yr);
        std::vector<Dev> device{{x, y}};
        for (int i = 1; i < n; ++i) {
            switch (rng.integer(0, 3)) {
                case 0: {
                    x += rng.chance(0.2) ? 0.0 : rng.uniform(0.0, 1.5);
                    const double edge = rng.chance(0.5) ? yr.lo : yr.hi;
                    y = y < edge ? edge + rng.uniform(0.3, 40.0) : edge - rng.uniform(0.3, 40.0);
                    break;
                }
                case 1:
                    x += rng.uniform(0.0, 20.0);
                    break;
                case 2:
                    x += rng.uniform(0.0, 20.0);
                    y = place(rng, yr);
                    break;
                default:
                    x += rng.uniform(0.0, 6.0);
                    y += rng.uniform(-6.0, 6.0);
                    break;
            }
            device.push_back({x, y});
        }
        // Now and then two equal points: a dot.
        if (rng.chance(0.05)) device.assign(2, device.front());
        for (const Dev& d : device) c.points.push_back({st.ux(d.x), st.uy(d.y)});
        // x never decreases, even where the floats round.
        for (std::size_t i = 1; i < c.points.size(); ++i) {
            c.points[i].x = std::max(c.points[i].x, c.points[i - 1].x);
        }
        c.width = st.length(device_width(rng));
        return c;
    }
    [[nodiscard]] std::string text() const {
        return points_text(points) + format(", width %.9g", width);
    }
    bool draw(Painter& p) const { return raster_graph_stroke(p, points, Color::WHITE, width); }
    [[nodiscard]] Capsules shape(const Stage& st) const {
        Capsules s;
        for (const Point& q : points) s.points.push_back({st.dx(q.x), st.dy(q.y)});
        s.half = 0.5 * st.k() * width;
        return s;
    }
};

// Columns of a plot's fill: tops anywhere, some at or under the bottom or
// within half a pixel of it, columns overlapping, touching or apart.
struct ColumnsCase {
    std::vector<Point> points;
    float column_width = 1.0f;
    float bottom = 0.0f;

    static ColumnsCase random(Random& rng, const Stage& st) {
        ColumnsCase c;
        const Range xr = st.x_range(), yr = st.y_range();
        const double w = rng.chance(0.2) ? rng.integer(1, 4) : rng.uniform(0.3, 8.0);
        c.column_width = st.length(w);
        const double bottom = place(rng, yr);
        c.bottom = st.uy(bottom);
        const int n = rng.integer(1, 12);
        double x = place(rng, xr);
        for (int i = 0; i < n; ++i) {
            float top;
            switch (rng.integer(0, 5)) {
                case 0:
                    top = c.bottom;
                    break;
                case 1:
                    top = c.bottom - static_cast<float>(rng.uniform(0.0, 0.6));
                    break;
                case 2:
                    top = st.uy(bottom + rng.uniform(0.0, 10.0));
                    break;
                default:
                    top = st.uy(place(rng, yr));
                    break;
            }
            c.points.push_back({st.ux(x), top});
            switch (rng.integer(0, 4)) {
                case 0:
                    break;
                case 1:
                    x += w;
                    break;
                case 2:
                    x += rng.uniform(0.0, w);
                    break;
                default:
                    x += rng.uniform(0.0, 2.0 * w + 4.0);
                    break;
            }
        }
        for (std::size_t i = 1; i < c.points.size(); ++i) {
            c.points[i].x = std::max(c.points[i].x, c.points[i - 1].x);
        }
        return c;
    }
    [[nodiscard]] std::string text() const {
        return points_text(points) +
               format(", column width %.9g, bottom %.9g", column_width, bottom);
    }
    bool draw(Painter& p) const {
        return raster_graph_columns(p, points, column_width, bottom, Color::WHITE);
    }
    // Each column from its left edge to the next column's or its own width,
    // whichever comes first, and from its top to the bottom; none for a point
    // within half a (logical) pixel of the bottom or under it.
    [[nodiscard]] Boxes shape(const Stage& st) const {
        Boxes s;
        const double base = st.dy(bottom), w = st.k() * column_width;
        for (std::size_t i = 0; i < points.size(); ++i) {
            if (!(points[i].y < bottom - 0.5f)) continue;
            const double left = st.dx(points[i].x);
            const double right =
                i + 1 < points.size() ? std::min(left + w, st.dx(points[i + 1].x)) : left + w;
            s.boxes.push_back({left, st.dy(points[i].y), right, base});
        }
        return s;
    }
};

// A circle placed anywhere near the clip, or crossing its edges.
struct Circle {
    double cx, cy, r;
};
Circle random_circle(Random& rng, const Stage& st, double least) {
    const Range xr = st.x_range(), yr = st.y_range();
    Circle c{place(rng, xr), place(rng, yr), 0.0};
    switch (rng.integer(0, 4)) {
        case 0:
            c.r = rng.uniform(least, 3.0);
            break;
        case 1: {
            // Through one of the clip's edges.
            const double edge = rng.chance(0.5) ? (rng.chance(0.5) ? xr.lo : xr.hi) - c.cx
                                                : (rng.chance(0.5) ? yr.lo : yr.hi) - c.cy;
            c.r = std::max(least, std::fabs(edge) + rng.uniform(-3.0, 3.0));
            break;
        }
        default:
            c.r = rng.uniform(least, 40.0);
            break;
    }
    return c;
}

// An arc's span: none (a dot at the end), a sliver, any, or just under a turn.
double random_span(Random& rng) {
    switch (rng.integer(0, 9)) {
        case 0:
            return 0.0;
        case 1:
            return rng.uniform(0.0, 0.02);
        case 2:
            return TAU - rng.log_uniform(1e-3, 0.1);
        default:
            return rng.uniform(0.0, TAU);
    }
}

// The second angle of an arc from `a` through `span` either way, at least
// a float's step under a turn apart.
float end_angle(float a, double span, bool backwards) {
    float b = static_cast<float>(backwards ? a - span : a + span);
    while (std::fabs(static_cast<double>(b) - a) >= TAU - 1e-6) {
        b = std::nextafter(b, a);
    }
    return b;
}

ArcShape arc_shape(const Stage& st, float cx, float cy, float radius, float a, float b,
                   float width) {
    const double lo = std::min(a, b), hi = std::max(a, b);
    return {st.dx(cx), st.dy(cy), st.k() * radius, lo, hi - lo, 0.5 * st.k() * width};
}

struct ArcCase {
    float cx = 0.0f, cy = 0.0f, radius = 1.0f, a = 0.0f, b = 0.0f, width = 1.0f;

    static ArcCase random(Random& rng, const Stage& st) {
        ArcCase c;
        const Circle circle = random_circle(rng, st, 0.2);
        c.cx = st.ux(circle.cx);
        c.cy = st.uy(circle.cy);
        c.radius = st.length(circle.r);
        c.width = st.length(device_width(rng));
        c.a = static_cast<float>(rng.uniform(-TAU, TAU));
        c.b = end_angle(c.a, random_span(rng), rng.chance(0.5));
        return c;
    }
    [[nodiscard]] std::string text() const {
        return format("centre (%.9g, %.9g), radius %.9g, angles %.9g to %.9g, width %.9g", cx, cy,
                      radius, a, b, width);
    }
    bool draw(Painter& p) const { return raster_arc(p, Color::WHITE, cx, cy, radius, a, b, width); }
    [[nodiscard]] ArcShape shape(const Stage& st) const {
        return arc_shape(st, cx, cy, radius, a, b, width);
    }
    // The header leaves to Cairo an arc over half a turn whose ends lie
    // less than two caps' reach apart (a hair's margin for rounding).
    [[nodiscard]] bool may_refuse(const Stage& st) const {
        const ArcShape s = shape(st);
        const double chord = 2.0 * s.r * std::sin(0.5 * s.span);
        return s.span > TAU / 2.0 && chord < 2.0 * (s.half + 1.0) + 1e-6;
    }
};

// A segment: anywhere, level, upright, or of no length (a dot); drawn
// through the painter or, every third case, through its target.
struct LineCase {
    Point from, to;
    float width = 1.0f;
    bool on_target = false;

    static LineCase random(Random& rng, const Stage& st) {
        LineCase c;
        const Range xr = st.x_range(), yr = st.y_range();
        c.from = {st.ux(place(rng, xr)), st.uy(place(rng, yr))};
        c.to = {st.ux(place(rng, xr)), st.uy(place(rng, yr))};
        switch (rng.integer(0, 9)) {
            case 0:
                c.to = c.from;
                break;
            case 1:
            case 2:
                c.to.y = c.from.y;
                break;
            case 3:
            case 4:
                c.to.x = c.from.x;
                break;
            default:
                break;
        }
        c.width = st.length(device_width(rng));
        c.on_target = rng.integer(0, 2) == 0;
        return c;
    }
    [[nodiscard]] std::string text() const {
        return format("from (%.9g, %.9g) to (%.9g, %.9g), width %.9g, through the %s", from.x,
                      from.y, to.x, to.y, width, on_target ? "target" : "painter");
    }
    bool draw(Painter& p) const {
        if (!on_target) return raster_line(p, Color::WHITE, from, to, width);
        const std::optional<TargetPixels> t = TargetPixels::for_shapes(p.context());
        return t && raster_line(*t, Color::WHITE, from, to, width);
    }
    [[nodiscard]] Capsules shape(const Stage& st) const {
        return {{{st.dx(from.x), st.dy(from.y)}, {st.dx(to.x), st.dy(to.y)}}, 0.5 * st.k() * width};
    }
};

// A disc alone, or with a box that overlaps it, holds it, lies inside it,
// lies beside it (touching or apart), or has a negative or no width or
// height.
struct DiscCase {
    float cx = 0.0f, cy = 0.0f, radius = 1.0f;
    std::optional<Rectangle> within;

    static DiscCase random(Random& rng, const Stage& st, bool boxed) {
        DiscCase c;
        const Circle circle = random_circle(rng, st, 0.3);
        c.cx = st.ux(circle.cx);
        c.cy = st.uy(circle.cy);
        c.radius = st.length(circle.r);
        if (!boxed) return c;
        const double r = circle.r;
        double x0 = circle.cx + rng.uniform(-1.5, 1.0) * r,
               x1 = circle.cx + rng.uniform(-1.0, 1.5) * r;
        double y0 = circle.cy + rng.uniform(-1.5, 1.0) * r,
               y1 = circle.cy + rng.uniform(-1.0, 1.5) * r;
        switch (rng.integer(0, 7)) {
            case 0: {
                // Beside the disc, touching it or a little apart.
                const double gap = rng.chance(0.3) ? 0.0 : rng.uniform(0.0, 5.0);
                const double depth = rng.uniform(0.5, 20.0);
                switch (rng.integer(0, 3)) {
                    case 0:
                        x0 = circle.cx + r + gap, x1 = x0 + depth;
                        break;
                    case 1:
                        x1 = circle.cx - r - gap, x0 = x1 - depth;
                        break;
                    case 2:
                        y0 = circle.cy + r + gap, y1 = y0 + depth;
                        break;
                    default:
                        y1 = circle.cy - r - gap, y0 = y1 - depth;
                        break;
                }
                break;
            }
            case 1:
                // Beside it diagonally: overlapping its bounding square alone.
                x0 = circle.cx + r * rng.uniform(0.75, 1.0);
                y0 = circle.cy + r * rng.uniform(0.75, 1.0);
                x1 = x0 + rng.uniform(0.5, 10.0);
                y1 = y0 + rng.uniform(0.5, 10.0);
                break;
            case 2:
                // Negative width or height, in the disc's middle.
                if (rng.chance(0.5))
                    std::swap(x0, x1);
                else
                    std::swap(y0, y1);
                if (x0 < x1 && y0 < y1) std::swap(x0, x1);
                break;
            case 3:
                // No width or height.
                if (rng.chance(0.5))
                    x1 = x0;
                else
                    y1 = y0;
                break;
            case 4:
                x0 = circle.cx - r - rng.uniform(0.0, 5.0),
                x1 = circle.cx + r + rng.uniform(0.0, 5.0);
                y0 = circle.cy - r - rng.uniform(0.0, 5.0),
                y1 = circle.cy + r + rng.uniform(0.0, 5.0);
                break;
            default:
                break;
        }
        c.within = Rectangle{st.ux(x0), st.uy(y0), st.length(x1 - x0), st.length(y1 - y0)};
        return c;
    }
    [[nodiscard]] std::string text() const {
        std::string s = format("centre (%.9g, %.9g), radius %.9g", cx, cy, radius);
        if (within) {
            s += format(", within {%.9g, %.9g, %.9g, %.9g}", within->x, within->y, within->width,
                        within->height);
        }
        return s;
    }
    bool draw(Painter& p) const {
        return raster_disc(p, Color::WHITE, cx, cy, radius, within ? &*within : nullptr);
    }
    [[nodiscard]] DiscShape shape(const Stage& st) const {
        DiscShape s{st.dx(cx), st.dy(cy), st.k() * radius, std::nullopt};
        if (within) {
            const double x0 = st.dx(within->x), y0 = st.dy(within->y);
            s.within = Box{x0, y0, x0 + st.k() * within->width, y0 + st.k() * within->height};
        }
        return s;
    }
};
struct BoxedDiscCase : DiscCase {
    static BoxedDiscCase random(Random& rng, const Stage& st) {
        return {DiscCase::random(rng, st, true)};
    }
};
struct PlainDiscCase : DiscCase {
    static PlainDiscCase random(Random& rng, const Stage& st) {
        return {DiscCase::random(rng, st, false)};
    }
};

struct RingCase {
    float cx = 0.0f, cy = 0.0f, radius = 1.0f, width = 1.0f;

    static RingCase random(Random& rng, const Stage& st) {
        RingCase c;
        const Circle circle = random_circle(rng, st, 0.3);
        c.cx = st.ux(circle.cx);
        c.cy = st.uy(circle.cy);
        c.radius = st.length(circle.r);
        c.width = st.length(device_width(rng));
        return c;
    }
    [[nodiscard]] std::string text() const {
        return format("centre (%.9g, %.9g), radius %.9g, width %.9g", cx, cy, radius, width);
    }
    bool draw(Painter& p) const { return raster_ring(p, Color::WHITE, cx, cy, radius, width); }
    [[nodiscard]] RingShape shape(const Stage& st) const {
        return {st.dx(cx), st.dy(cy), st.k() * radius, 0.5 * st.k() * width};
    }
};

TEST(RasterExact, GraphStrokeMatchesTheExactCoverage) {
    run_exact<StrokeCase>("graph stroke", 1, CASES);
}

TEST(RasterExact, GraphColumnsMatchTheExactCoverage) {
    run_exact<ColumnsCase>("graph columns", 2, CASES);
}

TEST(RasterExact, ArcOnAPainterMatchesTheExactCoverage) {
    run_exact<ArcCase>("arc on a painter", 3, CASES);
}

TEST(RasterExact, LineMatchesTheExactCoverage) {
    run_exact<LineCase>("line", 5, CASES);
}

TEST(RasterExact, DiscMatchesTheExactCoverage) {
    run_exact<PlainDiscCase>("disc", 6, CASES);
}

TEST(RasterExact, DiscWithinABoxMatchesTheExactCoverage) {
    run_exact<BoxedDiscCase>("disc within a box", 7, CASES);
}

TEST(RasterExact, RingMatchesTheExactCoverage) {
    run_exact<RingCase>("ring", 8, CASES);
}

// Arcs one after another on one circle, as a dial draws its value, with
// one ArcRings kept over them: the start fixed, the end anywhere either
// side of it (the start itself included), and in half the cases the clip
// changing from frame to frame as partial redraws change it. What is kept
// of the circle must not show in any arc, so each arc's message names the
// arcs before it.
TEST(RasterExact, ArcsOnAKeptCircleMatchTheExactCoverage) {
    Findings findings("arcs on a kept circle");
    const int arcs = 6;
    for (int i = 0; i < CASES / arcs; ++i) {
        const std::uint64_t seed = 4 * 1000003u + static_cast<std::uint64_t>(i);
        Random rng(seed);
        Stage st = random_stage(rng);
        const ArcCase first = ArcCase::random(rng, st);
        const bool same_clip = rng.chance(0.5);
        Renderer r(st.logical, st.scale);
        ArcRings rings;
        std::string history =
            seed_text(i, seed) + st.text() +
            format("; centre (%.9g, %.9g), radius %.9g, width %.9g, from angle %.9g; kept over",
                   first.cx, first.cy, first.radius, first.width, first.a);
        for (int j = 0; j < arcs; ++j) {
            ArcCase c = first;
            if (j > 0) c.b = end_angle(c.a, random_span(rng), rng.chance(0.5));
            if (j > 0 && !same_clip) st.clip = random_clip(rng, st.width_px, st.height_px);
            const std::string clip = st.clip ? format("{%d, %d, %d, %d}", st.clip->x, st.clip->y,
                                                      st.clip->width, st.clip->height)
                                             : std::string("none");
            history += format("\n    arc %d to %.9g, clip ", j, c.b);
            history += clip;
            std::vector<std::uint32_t> before;
            const bool returned = draw_on(r, st, before, [&](Painter& p) {
                const std::optional<TargetPixels> t = TargetPixels::for_shapes(p.context());
                return t && raster_arc(*t, Color::WHITE, c.cx, c.cy, c.radius, c.a, c.b, c.width,
                                       &rings);
            });
            findings.add(history,
                         compare(r, st, before, c.shape(st), returned, c.may_refuse(st)));
        }
    }
    findings.report();
}

// ---------------------------------------------------------------------------
// Numbers of huge but finite size: each call returns, drawing or refusing,
// and changes no pixel outside the clip.

// The case being drawn, told when the address sanitizer stops the program.
std::string current_case;
#if defined(__SANITIZE_ADDRESS__)
void tell_current_case() {
    std::fprintf(stderr, "\nwhile drawing %s\n", current_case.c_str());
}
#endif

// A coordinate near the target, or far off (up to 1e30) either way.
float huge_coordinate(Random& rng, float near) {
    if (rng.chance(0.5)) return static_cast<float>(rng.uniform(-20.0, near + 20.0));
    const double far = std::pow(10.0, rng.uniform(0.0, 30.0));
    return static_cast<float>(rng.chance(0.5) ? far : -far);
}
// A width or radius up to 1e6, now and then none.
float huge_length(Random& rng) {
    if (rng.chance(0.05)) return 0.0f;
    return static_cast<float>(std::pow(10.0, rng.uniform(-2.0, 6.0)));
}

// A sanity test's cases: any answer will do, but no pixel outside the clip
// may change. report() tallies what the calls did, to show that the cases
// reach the drawing at all.
class Huge {
  public:
    explicit Huge(const char* what) : what_(what) {
#if defined(__SANITIZE_ADDRESS__)
        __sanitizer_set_death_callback(tell_current_case);
#endif
    }
    void report() const {
        const std::string tally =
            format("%s: %d cases, %d refused, %d drew pixels, %d changed pixels outside the clip",
                   what_, cases_, refused_, drew_, outside_);
        std::printf("%s\n", tally.c_str());
        EXPECT_EQ(outside_, 0) << tally << "; the first:\n" << first_;
    }

    // Draws one case of the stage; `draw(painter)` makes the call.
    template <typename Draw>
    void check(const std::string& name, const Stage& st, Draw&& draw) {
        current_case = name;
        Renderer r(st.logical, st.scale);
        std::vector<std::uint32_t> before;
        const bool returned = draw_on(r, st, before, draw);
        ++cases_;
        refused_ += !returned;
        drew_ += changed_outside(r, before, PixelRect{}) > 0;
        const int outside = changed_outside(r, before, st.clip.value_or(st.box()));
        if (outside > 0 && outside_++ < 2) {
            ADD_FAILURE() << name << "\n  " << outside << " pixels outside the clip changed";
            if (first_.empty()) first_ = name;
        }
    }

  private:
    const char* what_;
    int cases_ = 0, refused_ = 0, drew_ = 0, outside_ = 0;
    std::string first_;
};

// Runs the random cases: `make(rng, stage)` gives the call's text and the
// drawing.
template <typename Make>
void run_huge(Huge& huge, std::uint64_t salt, Make&& make) {
    for (int i = 0; i < HUGE_CASES; ++i) {
        const std::uint64_t seed = salt * 1000003u + static_cast<std::uint64_t>(i);
        Random rng(seed);
        Stage st = random_stage(rng, 5, 40);
        st.zoom = static_cast<float>(rng.log_uniform(0.1, 4.0));
        const auto [text, draw] = make(rng, st);
        huge.check(seed_text(i, seed) + st.text() + "; " + text, st, draw);
    }
    huge.report();
}

// A plot's points, sorted by x: near the target, or far off along y (a
// steep segment through the target), along x, or both.
std::vector<Point> huge_points(Random& rng, const Stage& st, int least) {
    std::vector<Point> points;
    const int n = rng.integer(least, 6);
    const float w = st.logical.width, h = st.logical.height;
    for (int i = 0; i < n; ++i) {
        const int kind = rng.integer(0, 19);
        Point q{static_cast<float>(rng.uniform(-20.0, w + 20.0)),
                static_cast<float>(rng.uniform(-20.0, h + 20.0))};
        if (kind >= 10 && kind < 15) q.y = huge_coordinate(rng, h);
        if (kind >= 15 && kind < 17) q.x = huge_coordinate(rng, w);
        if (kind >= 17) q = {huge_coordinate(rng, w), huge_coordinate(rng, h)};
        points.push_back(q);
    }
    std::sort(points.begin(), points.end(), [](Point a, Point b) { return a.x < b.x; });
    return points;
}

TEST(RasterExactHuge, GraphStrokeKeepsInsideTheClip) {
    Huge huge("graph stroke, huge numbers");
    // A point far below a small target under a scaled painter.
    Stage st;
    st.logical = {10.0f, 10.0f};
    st.width_px = st.height_px = 10;
    st.shift = {0.0f, -3.0f};
    st.zoom = 0.3f;
    const std::vector<Point> far{{-7.5f, 1e18f}, {12.5f, 20.0f}, {32.5f, 21.0f}};
    huge.check(st.text() + "; " + points_text(far) + ", width 4.3", st,
               [&](Painter& p) { return raster_graph_stroke(p, far, Color::WHITE, 4.3f); });
    run_huge(huge, 11, [](Random& rng, const Stage& st) {
        const std::vector<Point> points = huge_points(rng, st, 1);
        const float width = huge_length(rng);
        return std::pair{points_text(points) + format(", width %.9g", width), [=](Painter& p) {
                             return raster_graph_stroke(p, points, Color::WHITE, width);
                         }};
    });
}

TEST(RasterExactHuge, GraphColumnsKeepInsideTheClip) {
    Huge huge("graph columns, huge numbers");
    run_huge(huge, 12, [](Random& rng, const Stage& st) {
        const std::vector<Point> points = huge_points(rng, st, 1);
        const float width = huge_length(rng);
        const float bottom = huge_coordinate(rng, st.logical.height);
        return std::pair{
            points_text(points) + format(", column width %.9g, bottom %.9g", width, bottom),
            [=](Painter& p) {
                return raster_graph_columns(p, points, width, bottom, Color::WHITE);
            }};
    });
}

ArcCase huge_arc(Random& rng, const Stage& st) {
    ArcCase c;
    c.cx = huge_coordinate(rng, st.logical.width);
    c.cy = huge_coordinate(rng, st.logical.height);
    // Now and then a circle through the target from its far-off centre.
    c.radius = rng.chance(0.2) ? std::fabs(c.cx) : huge_length(rng);
    c.width = huge_length(rng);
    c.a = static_cast<float>(rng.uniform(-TAU, TAU));
    c.b = end_angle(c.a, random_span(rng), rng.chance(0.5));
    return c;
}

TEST(RasterExactHuge, ArcOnAPainterKeepsInsideTheClip) {
    Huge huge("arc on a painter, huge numbers");
    run_huge(huge, 13, [](Random& rng, const Stage& st) {
        const ArcCase c = huge_arc(rng, st);
        return std::pair{c.text(), [=](Painter& p) { return c.draw(p); }};
    });
}

TEST(RasterExactHuge, ArcsOnAKeptCircleKeepInsideTheClip) {
    Huge huge("arcs on a kept circle, huge numbers");
    run_huge(huge, 14, [](Random& rng, const Stage& st) {
        const ArcCase c = huge_arc(rng, st);
        const float more[] = {end_angle(c.a, random_span(rng), false),
                              end_angle(c.a, random_span(rng), true)};
        return std::pair{
            c.text() + format(", then to %.9g and %.9g", more[0], more[1]), [=](Painter& p) {
                const std::optional<TargetPixels> t = TargetPixels::for_shapes(p.context());
                if (!t) return false;
                ArcRings rings;
                bool drawn =
                    raster_arc(*t, Color::WHITE, c.cx, c.cy, c.radius, c.a, c.b, c.width, &rings);
                for (const float b : more) {
                    drawn = raster_arc(*t, Color::WHITE, c.cx, c.cy, c.radius, c.a, b, c.width,
                                       &rings) &&
                            drawn;
                }
                return drawn;
            }};
    });
}

TEST(RasterExactHuge, LineKeepsInsideTheClip) {
    Huge huge("line, huge numbers");
    run_huge(huge, 15, [](Random& rng, const Stage& st) {
        LineCase c;
        c.from = {huge_coordinate(rng, st.logical.width), huge_coordinate(rng, st.logical.height)};
        c.to = rng.chance(0.1) ? c.from
                               : Point{huge_coordinate(rng, st.logical.width),
                                       huge_coordinate(rng, st.logical.height)};
        c.width = huge_length(rng);
        c.on_target = rng.chance(0.3);
        return std::pair{c.text(), [=](Painter& p) { return c.draw(p); }};
    });
}

TEST(RasterExactHuge, DiscKeepsInsideTheClip) {
    Huge huge("disc, huge numbers");
    run_huge(huge, 16, [](Random& rng, const Stage& st) {
        DiscCase c;
        c.cx = huge_coordinate(rng, st.logical.width);
        c.cy = huge_coordinate(rng, st.logical.height);
        c.radius = huge_length(rng);
        if (rng.chance(0.6)) {
            const auto side = [&] {
                return rng.chance(0.5) ? huge_length(rng) : -huge_length(rng);
            };
            c.within = Rectangle{huge_coordinate(rng, st.logical.width),
                                 huge_coordinate(rng, st.logical.height), side(), side()};
        }
        return std::pair{c.text(), [=](Painter& p) { return c.draw(p); }};
    });
}

TEST(RasterExactHuge, RingKeepsInsideTheClip) {
    Huge huge("ring, huge numbers");
    run_huge(huge, 17, [](Random& rng, const Stage& st) {
        RingCase c;
        c.cx = huge_coordinate(rng, st.logical.width);
        c.cy = huge_coordinate(rng, st.logical.height);
        c.radius = huge_length(rng);
        c.width = huge_length(rng);
        return std::pair{c.text(), [=](Painter& p) { return c.draw(p); }};
    });
}

}  // namespace
}  // namespace toolkit_test
