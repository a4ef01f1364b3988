#include "render/arc_raster.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "render/primitives.h"

namespace toolkit {
namespace {

// A pixel's corners lie within this distance of its centre.
constexpr double HALF_DIAGONAL = 0.70710678118654757;
constexpr double NEAR = 1e-9;
constexpr int ROW_LINES = 15;
constexpr double FAR = 1e30;

// Cairo places path points on a grid of 1/256 px.
double on_grid(double v) {
    return std::nearbyint(v * 256.0) / 256.0;
}

// The share of a pixel lying on the inner side of a straight edge at
// distance s from its centre (positive: the centre is inside) whose normal
// (nx, ny), of unit length, points out of the shape: the covered width along
// each of fifteen lines across the pixel, one through the middle of each
// fifteenth of its height, averaged.
double edge_share(double s, double nx, double ny) {
    const double ax = std::fabs(nx);
    if (ax < NEAR) {
        double sum = 0.0;
        for (int k = 0; k < ROW_LINES; ++k) {
            const double dy = (k + 0.5) / ROW_LINES - 0.5;
            sum += s - ny * dy >= 0.0 ? 1.0 : 0.0;
        }
        return sum / ROW_LINES;
    }
    // Along line k the covered width is (s - ny dy_k) / |nx| + 1/2, clamped
    // to the pixel: a straight function t0 + k step of k, whose clamped sum
    // follows from how many lines fall below 0 and reach 1.
    const double per = 1.0 / ax;
    double step = -ny * per / ROW_LINES;
    double t0 = (s - ny * (0.5 / ROW_LINES - 0.5)) * per + 0.5;
    if (step < 0.0) {
        // The same lines from the bottom up.
        t0 += (ROW_LINES - 1) * step;
        step = -step;
    }
    const double last = t0 + (ROW_LINES - 1) * step;
    if (t0 >= 0.0 && last <= 1.0) return 0.5 * (t0 + last);
    if (last <= 0.0) return 0.0;
    if (t0 >= 1.0) return 1.0;
    // Lines k <= -t0 / step are uncovered, lines k > (1 - t0) / step whole;
    // a line on either bound counts the same on both sides.
    const auto count_to = [](double k) {
        // Lines 0 .. floor(k), clamped to 0 .. ROW_LINES (none for a NaN).
        const double c = k >= -1.0 ? std::min(k, ROW_LINES - 1.0) : -1.0;
        return static_cast<int>(c + 1.0);
    };
    const int none = count_to(-t0 / step);
    const int whole = ROW_LINES - count_to((1.0 - t0) / step);
    const int middle = ROW_LINES - none - whole;
    const double sum = whole + middle * t0 + step * 0.5 * middle * (none + ROW_LINES - 1 - whole);
    return sum / ROW_LINES;
}

// Puts the colour over pixels at 8-bit coverages, with the arithmetic of
// Cairo's span fill for an opaque colour (the source at the coverage plus
// the pixel at the rest, rounded with 0x7f) or Pixman's in-then-over for a
// translucent one (rounded with 0x80), and tells Cairo which pixels changed.
class PixelWriter {
  public:
    // Pixels are written within columns [x0, x1) and rows [y0, y1).
    PixelWriter(const TargetPixels& target, Color colour, int x0, int y0, int x1, int y1)
        : t_(target),
          pixel_(cairo_source_pixel(colour)),
          opaque_(colour.a >= 1.0f),
          x0_(x0),
          y0_(y0),
          x1_(x1),
          y1_(y1) {}

    void put(int x, int y, double coverage) { put_level(x, y, level_of(coverage)); }

    // Rounded to the nearest level; none for no coverage (or a NaN).
    static std::uint32_t level_of(double coverage) {
        if (!(coverage > 0.0)) return 0;
        return static_cast<std::uint32_t>(std::min(coverage, 1.0) * 255.0 + 0.5);
    }

    // The same at an 8-bit coverage.
    void put_level(int x, int y, std::uint32_t a) {
        if (a == 0) return;
        std::uint32_t& d = t_.row(y)[x];
        d = over(d, a);
        wrote_ = true;
    }

    // The colour at an 8-bit coverage (not 0) over pixel d.
    [[nodiscard]] std::uint32_t over(std::uint32_t d, std::uint32_t a) const {
        if (a == 255u && opaque_) return pixel_;
        const std::uint32_t half = opaque_ ? 0x7fu : 0x80u;
        std::uint32_t src = pixel_;
        if (a != 255u) {
            src = mul_channel_pair(pixel_, a, half) | mul_channel_pair(pixel_ >> 8, a, half) << 8;
        }
        const std::uint32_t keep = opaque_ ? 255u - a : 255u - (src >> 24);
        return (mul_channel_pair(d, keep, half) | mul_channel_pair(d >> 8, keep, half) << 8) + src;
    }
    [[nodiscard]] std::uint32_t pixel() const { return pixel_; }
    [[nodiscard]] bool opaque() const { return opaque_; }
    [[nodiscard]] const TargetPixels& target() const { return t_; }
    void wrote() { wrote_ = true; }

    // Pixels [x0, x1) of row y wholly covered.
    void fill(int x0, int x1, int y) {
        if (x0 >= x1) return;
        std::uint32_t* d = t_.row(y);
        if (opaque_) {
            std::fill(d + x0, d + x1, pixel_);
        } else {
            const std::uint32_t keep = 255u - (pixel_ >> 24);
            for (int x = x0; x < x1; ++x) {
                d[x] = (mul_channel_pair(d[x], keep, 0x80u) |
                        mul_channel_pair(d[x] >> 8, keep, 0x80u) << 8) +
                       pixel_;
            }
        }
        wrote_ = true;
    }

    void finish() const {
        if (wrote_) t_.mark_dirty(x0_, y0_, x1_, y1_);
    }

  private:
    const TargetPixels& t_;
    std::uint32_t pixel_;
    bool opaque_;
    int x0_, y0_, x1_, y1_;
    bool wrote_ = false;
};

// A pixel's coverage by the points within h of a centre line, from the
// distance d of its centre to the line and the unit direction (nx, ny) from
// the nearest point of the line: the band's two edges as straight edges.
double band_share(double h, double d, double nx, double ny) {
    if (d <= h - HALF_DIAGONAL) return 1.0;
    if (d >= h + HALF_DIAGONAL) return 0.0;
    double share = edge_share(h - d, nx, ny);
    // The far edge reaches into the pixel only where the band is thinner
    // than a pixel's diagonal.
    if (-h - d > -HALF_DIAGONAL) share -= edge_share(-h - d, nx, ny);
    return share;
}

// Where the line at height y meets the half-plane a x + b y + c >= 0: an
// interval, empty (lo > hi) or the whole line.
std::pair<double, double> ray(double a, double b, double c, double y) {
    const double rest = b * y + c;
    if (std::fabs(a) < NEAR) return rest >= 0.0 ? std::pair{-FAR, FAR} : std::pair{FAR, -FAR};
    const double at = -rest / a;
    return a > 0.0 ? std::pair{at, FAR} : std::pair{-FAR, at};
}

// Where lo <= m x + q <= hi along a line.
std::pair<double, double> between(double m, double q, double lo, double hi) {
    if (std::fabs(m) < NEAR)
        return q >= lo && q <= hi ? std::pair{-FAR, FAR} : std::pair{FAR, -FAR};
    const double a = (lo - q) / m, b = (hi - q) / m;
    return m > 0.0 ? std::pair{a, b} : std::pair{b, a};
}

// Where the circles run nearly along the lines, a line that grazes an
// edge takes much or little of it as the circle bends by a hundredth of
// a pixel: the lines' chords through the ring are measured there.
constexpr double FLAT = 0.15;

constexpr double TURN = 6.283185307179586;

}  // namespace

// The pixels a stroke along a whole circle (device centre, radius r,
// half-width h) touches inside a box of the target, each with its coverage
// by that ring as the arc raster measures it away from the ends (0 where
// the ring leaves it clear but an end's cap may reach it), in the order of
// their centres' angles (from 3 o'clock, y down, 0 to a turn).
struct ArcRings::Ring {
    struct Pixel {
        double angle;
        int x;
        int y;
        std::uint32_t level;
    };
    // The levels measured last around an end at one angle (side 0: the
    // start, 1: the end), each pixel's index with its level, as
    // raster_arc takes them again while the other end stays clear.
    struct EndRun {
        double angle = 0.0;
        std::size_t i0 = 0, i1 = 0;
        int side = 0;
        bool steps = false;
        std::uint64_t used = 0;  // 0: empty
        std::vector<std::pair<std::uint32_t, std::uint32_t>> levels;
    };
    // The centre (within the pixel at the origin), radius and half-width,
    // and the box the pixels were taken from (half-open), from that pixel;
    // the pixels' places and the box they lie in are moved by (sx, sy), the
    // whole pixels of the centre they were drawn at last.
    double ox, oy, r, h;
    int bx0, by0, bx1, by1;
    int x0, y0, x1, y1;
    int sx = 0, sy = 0;
    std::vector<Pixel> pixels;
    // An arc's fixed start, and room for a few places its end moves between.
    std::array<EndRun, 4> runs{};
    std::uint64_t uses = 0;
    // What the ring's own level of one colour made of each pixel last: an
    // arc redrawn over the same background meets at most of its pixels the
    // pixel it met before and takes the same result.
    std::uint32_t memo_pixel = 0;
    bool memo_opaque = false;
    std::vector<std::uint32_t> memo_under, memo_over;

    // Where an angle falls among the pixels, counting on past the end for
    // angles of the next turn: angles from 0 to two turns, indices from 0
    // to twice the count.
    [[nodiscard]] std::size_t index(double angle) const {
        const bool next = angle >= TURN;
        const double a = next ? angle - TURN : angle;
        const auto i = static_cast<std::size_t>(
            std::lower_bound(pixels.begin(), pixels.end(), a,
                             [](const Pixel& p, double v) { return p.angle < v; }) -
            pixels.begin());
        return next ? i + pixels.size() : i;
    }
    // The pixels between two such indices, as one or two runs.
    template <typename Visit>
    void between(std::size_t i, std::size_t j, const Visit& visit) const {
        const std::size_t n = pixels.size();
        if (j <= i) return;
        if (j <= n) {
            visit(i, j);
        } else if (i >= n) {
            visit(i - n, j - n);
        } else {
            visit(i, n);
            visit(std::size_t{0}, j - n);
        }
    }
};

ArcRings::ArcRings() = default;
ArcRings::~ArcRings() = default;
ArcRings::ArcRings(ArcRings&&) noexcept = default;
ArcRings& ArcRings::operator=(ArcRings&&) noexcept = default;

std::size_t ArcRings::pixels() const {
    std::size_t n = 0;
    for (const auto& ring : rings_) n += ring->pixels.size();
    return n;
}

struct ArcRingsAccess {
    static std::vector<std::unique_ptr<ArcRings::Ring>>& kept(ArcRings& rings) {
        return rings.rings_;
    }
};

namespace {

using KeptRing = ArcRings::Ring;

// The circles of the arcs drawn last, the most recent first: one owner's
// arcs lie on a few circles, in a few widths.
constexpr std::size_t KEPT_RINGS = 4;
// The most pixels one circle keeps (about a megabyte with what goes with
// them); a circle with more inside the box is not kept.
constexpr std::size_t KEPT_PIXELS = std::size_t{1} << 15;

// Rows [y0, y1) of the annulus between `inner` and `outer` around height
// oy, each handed to run(y, dy, xa, xb) as its one or two spans of x offsets
// from the centre (dy the row's middle less oy).
template <class Run>
void annulus_rows(double oy, double outer, double inner, int y0, int y1, const Run& run) {
    for (int y = y0; y < y1; ++y) {
        const double dy = y + 0.5 - oy;
        if (std::fabs(dy) >= outer) continue;
        const double xo = std::sqrt(outer * outer - dy * dy);
        if (inner > 0.0 && std::fabs(dy) < inner) {
            const double xi = std::sqrt(inner * inner - dy * dy);
            run(y, dy, -xo, -xi);
            run(y, dy, xi, xo);
        } else {
            run(y, dy, -xo, xo);
        }
    }
}

// A whole-number index for a pixel edge, clamped to the drawable box.
int clamp_index(double v, int lo, int hi) {
    if (!(v >= lo)) return lo;
    if (!(v <= hi)) return hi;
    return static_cast<int>(v);
}

// The pixels of rows [y0, y1) and columns [x0, x1) whose centres lie in the
// annulus between `inner` and `outer` around (ox, oy), each row's one or two
// runs handed to run(y, dy, c0, c1) (dy the row's middle less oy).
template <class Run>
void annulus_spans(double ox, double oy, double outer, double inner, int x0, int y0, int x1, int y1,
                   const Run& run) {
    annulus_rows(oy, outer, inner, y0, y1, [&](int y, double dy, double xa, double xb) {
        const int c0 = clamp_index(std::ceil(ox + xa - 0.5), x0, x1);
        const int c1 = clamp_index(std::floor(ox + xb - 0.5) + 1.0, x0, x1);
        if (c0 < c1) run(y, dy, c0, c1);
    });
}

// The circle kept in `rings` for a ring (centre, radius r, half-width h, all
// from a whole pixel, as is the box) over the box [x0, x1) x [y0, y1) of the
// target, taken anew where it is not kept over all of the box; none where
// the ring has too many pixels there.
template <typename RingShare>
KeptRing* kept_ring(ArcRings& rings, double ox, double oy, double r, double h, int x0, int y0,
                    int x1, int y1, const RingShare& ring_share) {
    std::vector<std::unique_ptr<KeptRing>>& kept = ArcRingsAccess::kept(rings);
    const double outer = r + h + HALF_DIAGONAL;
    const double inner = r - h - HALF_DIAGONAL;
    // The part of the box the ring's square covers.
    int bx0 = clamp_index(std::floor(ox - outer), x0, x1);
    int bx1 = clamp_index(std::ceil(ox + outer), x0, x1);
    int by0 = clamp_index(std::floor(oy - outer), y0, y1);
    int by1 = clamp_index(std::ceil(oy + outer), y0, y1);
    if (bx0 >= bx1 || by0 >= by1) return nullptr;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        const KeptRing& k = *kept[i];
        if (k.ox == ox && k.oy == oy && k.r == r && k.h == h) {
            std::rotate(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(i),
                        kept.begin() + static_cast<std::ptrdiff_t>(i) + 1);
            KeptRing& front = *kept.front();
            if (front.bx0 <= bx0 && front.by0 <= by0 && front.bx1 >= bx1 && front.by1 >= by1) {
                return &front;
            }
            // Drawn over another part of the target: the circle is taken
            // again over both parts, unless that holds too many pixels.
            const auto count = [&](int a0, int b0, int a1, int b1) {
                std::size_t n = 0;
                annulus_spans(ox, oy, outer, inner, a0, b0, a1, b1,
                              [&](int, double, int c0, int c1) { n += c1 - c0; });
                return n;
            };
            const int ux0 = std::min(bx0, front.bx0), uy0 = std::min(by0, front.by0);
            const int ux1 = std::max(bx1, front.bx1), uy1 = std::max(by1, front.by1);
            if (count(ux0, uy0, ux1, uy1) <= KEPT_PIXELS) {
                bx0 = ux0;
                by0 = uy0;
                bx1 = ux1;
                by1 = uy1;
            }
            kept.erase(kept.begin());
            break;
        }
    }
    std::size_t count = 0;
    annulus_spans(ox, oy, outer, inner, bx0, by0, bx1, by1,
                  [&](int, double, int c0, int c1) { count += c1 - c0; });
    // A circle clear of the box is drawn as cheaply without keeping.
    if (count == 0 || count > KEPT_PIXELS) return nullptr;
    auto ring = std::make_unique<KeptRing>();
    ring->ox = ox;
    ring->oy = oy;
    ring->r = r;
    ring->h = h;
    ring->bx0 = bx0;
    ring->by0 = by0;
    ring->bx1 = bx1;
    ring->by1 = by1;
    ring->pixels.reserve(count);
    const auto run = [&](int y, double dy, int c0, int c1) {
        for (int x = c0; x < c1; ++x) {
            const double dx = x + 0.5 - ox;
            const double rho = std::sqrt(dx * dx + dy * dy);
            const double d = std::fabs(rho - r);
            if (d >= h + HALF_DIAGONAL) continue;
            double coverage = 1.0;
            if (d > h - HALF_DIAGONAL) {
                if (std::fabs(dx) < FLAT * rho || !(rho > NEAR)) {
                    coverage = ring_share(dx, dy, rho >= r);
                } else {
                    const double sign = rho >= r ? 1.0 / rho : -1.0 / rho;
                    coverage = band_share(h, d, dx * sign, dy * sign);
                }
            }
            double angle = std::atan2(dy, dx);
            if (angle < 0.0) angle += TURN;
            ring->pixels.push_back(
                {angle, x, y, static_cast<std::uint32_t>(std::min(coverage, 1.0) * 255.0 + 0.5)});
        }
    };
    annulus_spans(ox, oy, outer, inner, bx0, by0, bx1, by1, run);
    std::sort(ring->pixels.begin(), ring->pixels.end(),
              [](const KeptRing::Pixel& a, const KeptRing::Pixel& b) { return a.angle < b.angle; });
    ring->x0 = ring->y0 = 1 << 30;
    ring->x1 = ring->y1 = -(1 << 30);
    for (const KeptRing::Pixel& p : ring->pixels) {
        ring->x0 = std::min(ring->x0, p.x);
        ring->y0 = std::min(ring->y0, p.y);
        ring->x1 = std::max(ring->x1, p.x + 1);
        ring->y1 = std::max(ring->y1, p.y + 1);
    }
    if (kept.size() >= KEPT_RINGS) kept.pop_back();
    kept.insert(kept.begin(), std::move(ring));
    return kept.front().get();
}

// A box of device coordinates the shape is cut to, as a clip of
// fractional edges cuts a fill: along each line, the part between its
// sides, and only lines between its top and bottom.
struct Box {
    double x0 = -FAR, y0 = -FAR, x1 = FAR, y1 = FAR;
};

// The points between radii `inner` and `outer` (device pixels) around
// (ox, oy), a disc when inner is 0, within the box. Each row measures its
// fifteen lines' chords once; pixels clear of every edge take a whole or no
// coverage.
void raster_annulus(const TargetPixels& t, Color colour, double ox, double oy, double outer,
                    double inner, const Box& box) {
    const int row0 = clamp_index(std::floor(std::max(oy - outer, box.y0)), t.y0(), t.y1());
    const int row1 = clamp_index(std::ceil(std::min(oy + outer, box.y1)), t.y0(), t.y1());
    const int col0 = clamp_index(std::floor(std::max(ox - outer, box.x0)), t.x0(), t.x1());
    const int col1 = clamp_index(std::ceil(std::min(ox + outer, box.x1)), t.x0(), t.x1());
    // The box beside the circle, or off the target: every index below
    // would clamp into the wrong order.
    if (row0 >= row1 || col0 >= col1) return;
    PixelWriter out(t, colour, col0, row0, col1, row1);
    double wo[ROW_LINES], wi[ROW_LINES];
    const double oo = outer * outer, ii = inner * inner;
    // The box's sides from the centre.
    const double bl = box.x0 - ox, br = box.x1 - ox;
    for (int y = row0; y < row1; ++y) {
        // Half-chords along each line (0: the line misses the circle or lies
        // outside the box, which then covers nothing of any pixel), and the
        // narrowest and widest of them.
        double o_min = FAR, o_max = 0.0, i_min = FAR, i_max = 0.0;
        for (int k = 0; k < ROW_LINES; ++k) {
            const double line = y + (k + 0.5) / ROW_LINES;
            const double v = line - oy;
            const double vv = v * v;
            const bool in_box = line >= box.y0 && line < box.y1;
            wo[k] = in_box && vv < oo ? std::sqrt(oo - vv) : 0.0;
            wi[k] = vv < ii ? std::sqrt(ii - vv) : 0.0;
            o_min = std::min(o_min, wo[k]);
            o_max = std::max(o_max, wo[k]);
            i_min = std::min(i_min, wi[k]);
            i_max = std::max(i_max, wi[k]);
        }
        if (o_max <= 0.0) continue;
        const auto index = [&](double v) { return clamp_index(v, col0, col1); };
        const int x0 = index(std::floor(std::max(ox - o_max, box.x0)));
        const int x1 = index(std::ceil(std::min(ox + o_max, box.x1)));
        // Wholly covered by the outer circle and the box: [f0, f1); touching
        // the hole: [t0, t1); wholly inside the hole: [h0, h1).
        int f0 = x1, f1 = x1, t0 = x1, t1 = x1, h0 = x1, h1 = x1;
        if (o_min > 0.0) {
            f0 = index(std::ceil(std::max(ox - o_min, box.x0)));
            f1 = index(std::floor(std::min(ox + o_min, box.x1)));
        }
        if (i_max > 0.0) {
            t0 = index(std::floor(ox - i_max));
            t1 = index(std::ceil(ox + i_max));
        }
        if (i_min > 0.0) {
            h0 = index(std::ceil(ox - i_min));
            h1 = index(std::floor(ox + i_min));
        }
        for (int x = x0; x < x1;) {
            if (x >= f0 && x < f1 && (x < t0 || x >= t1)) {
                const int end = x < t0 ? std::min(f1, t0) : f1;
                out.fill(x, end, y);
                x = end;
                continue;
            }
            if (x >= h0 && x < h1) {
                x = h1;
                continue;
            }
            const double xl = x - ox, xr = xl + 1.0;
            const double lo = std::max(xl, bl), hi = std::min(xr, br);
            double sum = 0.0;
            for (int k = 0; k < ROW_LINES; ++k)
                sum += std::max(0.0, std::min(wo[k], hi) - std::max(-wo[k], lo));
            if (i_max > 0.0) {
                for (int k = 0; k < ROW_LINES; ++k)
                    sum -= std::max(0.0, std::min(wi[k], hi) - std::max(-wi[k], lo));
            }
            out.put(x, y, sum / ROW_LINES);
            ++x;
        }
    }
    out.finish();
}

}  // namespace

bool raster_disc(Painter& p, Color colour, float cx, float cy, float radius,
                 const Rectangle* within) {
    if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(radius)) return false;
    if (within && !(std::isfinite(within->x) && std::isfinite(within->y) &&
                    std::isfinite(within->width) && std::isfinite(within->height))) {
        return false;
    }
    if (!(radius > 0.0f) || !(colour.a > 0.0f)) return true;
    // A box of no width or height clips everything away, as a clip to it does.
    if (within && !(within->width > 0.0f && within->height > 0.0f)) return true;
    const std::optional<TargetPixels> target = TargetPixels::for_shapes(p.context());
    if (!target) return false;
    const TargetPixels& t = *target;
    Box box;
    if (within) {
        box = {on_grid(t.device_x(within->x)), on_grid(t.device_y(within->y)),
               on_grid(t.device_x(within->x + within->width)),
               on_grid(t.device_y(within->y + within->height))};
    }
    raster_annulus(t, colour, on_grid(t.device_x(cx)), on_grid(t.device_y(cy)),
                   static_cast<double>(radius) * t.scale(), 0.0, box);
    return true;
}

bool raster_ring(Painter& p, Color colour, float cx, float cy, float radius, float width) {
    if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(radius) ||
        !std::isfinite(width)) {
        return false;
    }
    if (!(width > 0.0f) || !(colour.a > 0.0f)) return true;
    if (!(radius > 0.0f)) return false;
    const std::optional<TargetPixels> target = TargetPixels::for_shapes(p.context());
    if (!target) return false;
    const TargetPixels& t = *target;
    const double r = static_cast<double>(radius) * t.scale();
    const double h = 0.5 * static_cast<double>(width) * t.scale();
    raster_annulus(t, colour, t.device_x(cx), t.device_y(cy), r + h, std::max(0.0, r - h), Box{});
    return true;
}

namespace {

// The segment from (px, py) to (qx, qy), device pixels on Cairo's grid,
// stroked with round caps of half-width h: a segment of no length is the
// dot of its caps.
void segment_on(const TargetPixels& t, Color colour, double px, double py, double qx, double qy,
                double h) {
    const double vx = qx - px, vy = qy - py;
    const double length2 = vx * vx + vy * vy;
    // Cairo draws a segment of no length as the dot of its round caps.
    const double reach = h + 1.0;
    const int row0 = clamp_index(std::floor(std::min(py, qy) - reach), t.y0(), t.y1());
    const int row1 = clamp_index(std::ceil(std::max(py, qy) + reach), t.y0(), t.y1());
    const int col0 = clamp_index(std::floor(std::min(px, qx) - reach), t.x0(), t.x1());
    const int col1 = clamp_index(std::ceil(std::max(px, qx) + reach), t.x0(), t.x1());

    const double length = std::sqrt(length2);
    const double per = length2 > NEAR ? 1.0 / length2 : 0.0;
    // Where the line at height v crosses the points within `radius` of the
    // segment: the discs at the ends and the band between them, together
    // one interval.
    const auto capsule = [&](double v, double radius) {
        double lo = FAR, hi = -FAR;
        const auto disc = [&](double cx, double cy) {
            const double dv = v - cy;
            if (std::fabs(dv) >= radius) return;
            const double w = std::sqrt(radius * radius - dv * dv);
            lo = std::min(lo, cx - w);
            hi = std::max(hi, cx + w);
        };
        disc(px, py);
        disc(qx, qy);
        if (length2 > NEAR) {
            const auto [a0, a1] = between(vx, vy * (v - py) - vx * px, 0.0, length2);
            const auto [b0, b1] =
                between(-vy, vx * (v - py) + vy * px, -radius * length, radius * length);
            const double s0 = std::max(a0, b0), s1 = std::min(a1, b1);
            if (s0 < s1) {
                lo = std::min(lo, s0);
                hi = std::max(hi, s1);
            }
        }
        return std::pair{lo, hi};
    };
#if defined(__SSE2__)
    // The same for a row's fifteen lines at the half-width, two lines at a
    // time: each lane takes the scalar steps (IEEE operations, the same
    // comparisons for the minima and maxima), so the chords are the same.
    const auto capsule_lines = [&](int y, std::pair<double, double>* into) {
        alignas(16) double vs[ROW_LINES + 1], los[ROW_LINES + 1], his[ROW_LINES + 1];
        for (int k = 0; k < ROW_LINES; ++k) vs[k] = y + (k + 0.5) / ROW_LINES;
        vs[ROW_LINES] = vs[ROW_LINES - 1];
        const __m128d radius = _mm_set1_pd(h);
        const __m128d rr = _mm_set1_pd(h * h);
        const __m128d sign = _mm_set1_pd(-0.0);
        const auto disc = [&](__m128d v, double cx, double cy, __m128d& lo, __m128d& hi) {
            const __m128d dv = _mm_sub_pd(v, _mm_set1_pd(cy));
            const __m128d in = _mm_cmplt_pd(_mm_andnot_pd(sign, dv), radius);
            if (_mm_movemask_pd(in) == 0) return;
            const __m128d w = _mm_sqrt_pd(_mm_sub_pd(rr, _mm_mul_pd(dv, dv)));
            const __m128d c = _mm_set1_pd(cx);
            lo = _mm_or_pd(_mm_and_pd(in, _mm_min_pd(_mm_sub_pd(c, w), lo)), _mm_andnot_pd(in, lo));
            hi = _mm_or_pd(_mm_and_pd(in, _mm_max_pd(_mm_add_pd(c, w), hi)), _mm_andnot_pd(in, hi));
        };
        // between(m, q, lo, hi) with lo and hi the same on every line.
        const auto span = [&](double m, __m128d q, double lo, double hi, __m128d& from,
                              __m128d& to) {
            if (std::fabs(m) < NEAR) {
                const __m128d in =
                    _mm_and_pd(_mm_cmpge_pd(q, _mm_set1_pd(lo)), _mm_cmple_pd(q, _mm_set1_pd(hi)));
                const __m128d far = _mm_set1_pd(FAR), near = _mm_set1_pd(-FAR);
                from = _mm_or_pd(_mm_and_pd(in, near), _mm_andnot_pd(in, far));
                to = _mm_or_pd(_mm_and_pd(in, far), _mm_andnot_pd(in, near));
                return;
            }
            const __m128d mm = _mm_set1_pd(m);
            const __m128d a = _mm_div_pd(_mm_sub_pd(_mm_set1_pd(lo), q), mm);
            const __m128d b = _mm_div_pd(_mm_sub_pd(_mm_set1_pd(hi), q), mm);
            from = m > 0.0 ? a : b;
            to = m > 0.0 ? b : a;
        };
        const double reach = -h * length, reach_hi = h * length;
        for (int k = 0; k < ROW_LINES + 1; k += 2) {
            const __m128d v = _mm_load_pd(vs + k);
            __m128d lo = _mm_set1_pd(FAR), hi = _mm_set1_pd(-FAR);
            disc(v, px, py, lo, hi);
            disc(v, qx, qy, lo, hi);
            if (length2 > NEAR) {
                const __m128d w = _mm_sub_pd(v, _mm_set1_pd(py));
                const __m128d qa = _mm_sub_pd(_mm_mul_pd(_mm_set1_pd(vy), w), _mm_set1_pd(vx * px));
                const __m128d qb = _mm_add_pd(_mm_mul_pd(_mm_set1_pd(vx), w), _mm_set1_pd(vy * px));
                __m128d a0, a1, b0, b1;
                span(vx, qa, 0.0, length2, a0, a1);
                span(-vy, qb, reach, reach_hi, b0, b1);
                // std::max(a0, b0) and std::min(a1, b1) keep a0 and a1 on ties.
                const __m128d s0 = _mm_max_pd(b0, a0), s1 = _mm_min_pd(b1, a1);
                const __m128d in = _mm_cmplt_pd(s0, s1);
                lo = _mm_or_pd(_mm_and_pd(in, _mm_min_pd(s0, lo)), _mm_andnot_pd(in, lo));
                hi = _mm_or_pd(_mm_and_pd(in, _mm_max_pd(s1, hi)), _mm_andnot_pd(in, hi));
            }
            _mm_store_pd(los + k, lo);
            _mm_store_pd(his + k, hi);
        }
        for (int k = 0; k < ROW_LINES; ++k) into[k] = {los[k], his[k]};
    };
#endif
    PixelWriter out(t, colour, col0, row0, col1, row1);
    std::pair<double, double> lines[ROW_LINES];
    int measured = row0 - 1;
    for (int y = row0; y < row1; ++y) {
        // Only pixels whose centres lie within the half-width and a
        // half-diagonal of the segment can be touched.
        const double yc = y + 0.5;
        const auto [left, right] = capsule(yc, h + HALF_DIAGONAL);
        if (!(left < right)) continue;
        const int x0 = std::max(col0, clamp_index(std::ceil(left - 0.5), col0, col1));
        const int x1 = std::min(col1, clamp_index(std::floor(right - 0.5) + 1.0, col0, col1));
        const double wy = yc - py;
        for (int x = x0; x < x1; ++x) {
            const double wx = x + 0.5 - px;
            // The nearest point of the segment, and the way from it.
            const double projection = wx * vx + wy * vy;
            const double along = std::clamp(projection * per, 0.0, 1.0);
            const double ax = wx - along * vx, ay = wy - along * vy;
            const double d = std::sqrt(ax * ax + ay * ay);
            if (d >= h + HALF_DIAGONAL) continue;
            if (d <= h - HALF_DIAGONAL) {
                out.put(x, y, 1.0);
                continue;
            }
            // A pixel lying wholly beside the segment sees its straight
            // sides, at right angles to the segment where its centre lies on
            // it. A segment of no length is all cap.
            if (length2 > NEAR && projection >= HALF_DIAGONAL * length &&
                projection <= (length - HALF_DIAGONAL) * length) {
                if (d > NEAR) {
                    out.put(x, y, band_share(h, d, ax / d, ay / d));
                } else {
                    out.put(x, y, band_share(h, 0.0, -vy / length, vx / length));
                }
                continue;
            }
            // At the caps: each line's chord through the shape, measured
            // once for the row.
            if (measured != y) {
#if defined(__SSE2__)
                capsule_lines(y, lines);
#else
                for (int k = 0; k < ROW_LINES; ++k)
                    lines[k] = capsule(y + (k + 0.5) / ROW_LINES, h);
#endif
                measured = y;
            }
            double sum = 0.0;
            for (const auto& [lo, hi] : lines) {
                sum += std::max(0.0, std::min(hi, x + 1.0) - std::max(lo, static_cast<double>(x)));
            }
            out.put(x, y, sum / ROW_LINES);
        }
    }
    out.finish();
}

// The arc as raster_arc draws it, on the target target_of() gives once the
// arc is known to draw something.
template <typename TargetOf>
bool arc_on(const TargetOf& target_of, Color colour, float cx, float cy, float radius, float a,
            float b, float width, ArcRings* rings) {
    if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(radius) || !std::isfinite(a) ||
        !std::isfinite(b) || !std::isfinite(width)) {
        return false;
    }
    if (!(width > 0.0f) || !(colour.a > 0.0f)) return true;
    if (!(radius > 0.0f) || std::fabs(b - a) >= 2.0f * PI) return false;
    const std::optional<TargetPixels> target = target_of();
    if (!target) return false;
    const TargetPixels& t = *target;
    if (a == b) {
        // Cairo strokes an arc of no angle as a segment of no length at its
        // end: the dot of its round caps.
        const double r = static_cast<double>(radius) * t.scale();
        const double x = on_grid(t.device_x(cx) + r * std::cos(static_cast<double>(a)));
        const double y = on_grid(t.device_y(cy) + r * std::sin(static_cast<double>(a)));
        segment_on(t, colour, x, y, x, y, 0.5 * static_cast<double>(width) * t.scale());
        return true;
    }

    const double from = static_cast<double>(std::fmin(a, b));
    const double to = static_cast<double>(std::fmax(a, b));
    const double ox = t.device_x(cx), oy = t.device_y(cy);
    const double r = static_cast<double>(radius) * t.scale();
    const double h = 0.5 * static_cast<double>(width) * t.scale();
    const double ux0 = std::cos(from), uy0 = std::sin(from);
    const double ux1 = std::cos(to), uy1 = std::sin(to);
    const double ex0 = r * ux0, ey0 = r * uy0;  // the ends, from the centre
    const double ex1 = r * ux1, ey1 = r * uy1;
    // Within the angles when on the inner side of both radii through the
    // ends (the arc is at most half a turn) or of either (more).
    const bool wide = to - from > static_cast<double>(PI);
    // Over half a turn, the caps take only the nearer end: the ends must
    // lie further apart than two caps reach.
    if (wide && std::hypot(ex1 - ex0, ey1 - ey0) < 2.0 * (h + 1.0)) return false;
    const auto within = [&](double x, double y) {
        const bool after_start = ux0 * y - uy0 * x >= 0.0;
        const bool before_end = x * uy1 - y * ux1 >= 0.0;
        return wide ? after_start || before_end : after_start && before_end;
    };

    // The box around the arc: its ends and the points at 3, 6, 9 and 12
    // o'clock it passes through, widened by the half-width.
    double left = std::min(ex0, ex1), right = std::max(ex0, ex1);
    double top = std::min(ey0, ey1), bottom = std::max(ey0, ey1);
    const double quarter = 0.5 * static_cast<double>(PI);
    for (double k = std::ceil(from / quarter); k * quarter <= to; k += 1.0) {
        const double x = r * std::cos(k * quarter), y = r * std::sin(k * quarter);
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    }
    const double reach = h + 1.0;
    const int row0 = clamp_index(std::floor(oy + top - reach), t.y0(), t.y1());
    const int row1 = clamp_index(std::ceil(oy + bottom + reach), t.y0(), t.y1());
    const int col0 = clamp_index(std::floor(ox + left - reach), t.x0(), t.x1());
    const int col1 = clamp_index(std::ceil(ox + right + reach), t.x0(), t.x1());

    PixelWriter out(t, colour, col0, row0, col1, row1);
    // A pixel at a cap, where an edge bends too sharply to stand for a
    // straight one: along each of its fifteen lines, the chords of the end
    // discs within reach and the band (its edges straight across the pixel,
    // as band_share takes them) within the angles, united. An arc over half
    // a turn has its ends apart, so only the nearer one counts.
    const auto cap_share = [&](double dx, double dy, double rho, bool near0, bool near1,
                               bool band) {
        const double nx = dx / rho, ny = dy / rho;
        const double xl = dx - 0.5, xr = dx + 0.5;
        const auto clipped = [&](double lo, double hi) {
            return std::pair{std::max(lo, xl), std::min(hi, xr)};
        };
        const auto chord = [&](bool near, double ex, double ey, double v) {
            const double dv = v - ey;
            if (!near || std::fabs(dv) >= h) return std::pair{xr, xl};
            const double w = std::sqrt(h * h - dv * dv);
            return clipped(ex - w, ex + w);
        };
        double sum = 0.0;
        constexpr double STEEP = 0.05;
        const double v0 = dy + 0.5 / ROW_LINES - 0.5;
        constexpr double DV = 1.0 / ROW_LINES;
        // Mostly one end is near and the band's edge and the radii cross
        // every line: each bound on a line moves by the same step from one
        // line to the next.
        if (near0 != near1 && !band) {
            // Wholly past the radius through the end: the disc alone.
            const double ex = near0 ? ex0 : ex1, ey = near0 ? ey0 : ey1;
            double v = v0;
            for (int k = 0; k < ROW_LINES; ++k, v += DV) {
                const double dv = v - ey;
                if (std::fabs(dv) >= h) continue;
                const double w = std::sqrt(h * h - dv * dv);
                sum += std::max(0.0, std::min(ex + w, xr) - std::max(ex - w, xl));
            }
            return sum / ROW_LINES;
        }
        const double ra = near0 ? -uy0 : uy1, rb = near0 ? ux0 : -ux1;
        const double qa = near0 ? uy1 : -uy0, qb = near0 ? -ux1 : ux0;
        if (near0 != near1 && band && std::fabs(nx) > STEEP && std::fabs(ra) > STEEP &&
            (wide || std::fabs(qa) > STEEP)) {
            const double ex = near0 ? ex0 : ex1, ey = near0 ? ey0 : ey1;
            // The band: nx x within [-h - g, h - g] on each line.
            const double g = ny * (v0 - dy) + rho - r - nx * dx;
            double blo = (nx > 0.0 ? -h - g : h - g) / nx;
            double bhi = (nx > 0.0 ? h - g : -h - g) / nx;
            const double bstep = -ny * DV / nx;
            // The radius through the end, a x + b v >= 0, and up to half a
            // turn the other one.
            double rx = -rb * v0 / ra;
            const double rstep = -rb * DV / ra;
            double qx = wide ? 0.0 : -qb * v0 / qa;
            const double qstep = wide ? 0.0 : -qb * DV / qa;
            double v = v0;
            for (int k = 0; k < ROW_LINES; ++k) {
                double lo = std::max(blo, xl), hi = std::min(bhi, xr);
                if (ra > 0.0) {
                    lo = std::max(lo, rx);
                } else {
                    hi = std::min(hi, rx);
                }
                if (!wide) {
                    if (qa > 0.0) {
                        lo = std::max(lo, qx);
                    } else {
                        hi = std::min(hi, qx);
                    }
                }
                double covered = std::max(0.0, hi - lo);
                const double dv = v - ey;
                if (std::fabs(dv) < h) {
                    const double w = std::sqrt(h * h - dv * dv);
                    const double a0 = std::max(ex - w, xl), a1 = std::min(ex + w, xr);
                    covered +=
                        std::max(0.0, a1 - a0) - std::max(0.0, std::min(a1, hi) - std::max(a0, lo));
                }
                sum += covered;
                blo += bstep;
                bhi += bstep;
                rx += rstep;
                qx += qstep;
                v += DV;
            }
            return sum / ROW_LINES;
        }
        for (int k = 0; k < ROW_LINES; ++k) {
            const double v = v0 + k * DV;
            const auto a = chord(near0, ex0, ey0, v);
            const auto b = chord(near1, ex1, ey1, v);
            std::pair<double, double> c{xr, xl};
            if (band) {
                const auto [b0, b1] = between(nx, ny * (v - dy) + rho - r - nx * dx, -h, h);
                // Up to half a turn, the angles are within both radii.
                const auto [lo0, hi0] =
                    near0 || !wide ? ray(-uy0, ux0, 0.0, v) : std::pair{-FAR, FAR};
                const auto [lo1, hi1] =
                    near1 || !wide ? ray(uy1, -ux1, 0.0, v) : std::pair{-FAR, FAR};
                c = clipped(std::max({b0, lo0, lo1}), std::min({b1, hi0, hi1}));
            }
            // The three pieces' union, by inclusion and exclusion.
            const auto len = [](double lo, double hi) { return std::max(0.0, hi - lo); };
            sum += len(a.first, a.second) + len(b.first, b.second) + len(c.first, c.second) -
                   len(std::max(a.first, b.first), std::min(a.second, b.second)) -
                   len(std::max(a.first, c.first), std::min(a.second, c.second)) -
                   len(std::max(b.first, c.first), std::min(b.second, c.second)) +
                   len(std::max({a.first, b.first, c.first}),
                       std::min({a.second, b.second, c.second}));
        }
        return sum / ROW_LINES;
    };
    // Where the circles run nearly along the lines, a line that grazes an
    // edge takes much or little of it as the circle bends by a hundredth of
    // a pixel: the lines' chords through the ring are measured there.
    const double ro = r + h, ri = r - h;
    const auto ring_share = [&](double dx, double dy, bool outside) {
        const double xl = dx - 0.5, xr = dx + 0.5;
        const auto within_pixel = [&](double w) {
            return std::max(0.0, std::min(w, xr) - std::max(-w, xl));
        };
        // A band wider than a pixel's diagonal brings one circle into it.
        const bool both = h <= HALF_DIAGONAL;
        double sum = 0.0;
        double v = dy + 0.5 / ROW_LINES - 0.5;
        for (int k = 0; k < ROW_LINES; ++k, v += 1.0 / ROW_LINES) {
            if (outside || both) {
                if (std::fabs(v) < ro) sum += within_pixel(std::sqrt(ro * ro - v * v));
            } else {
                sum += 1.0;
            }
            if ((!outside || both) && ri > 0.0 && std::fabs(v) < ri) {
                sum -= within_pixel(std::sqrt(ri * ri - v * v));
            }
        }
        return sum / ROW_LINES;
    };
    const double cap_reach = (h + HALF_DIAGONAL) * (h + HALF_DIAGONAL);
    // Only pixels whose centres lie in the ring around the circle within
    // the half-width and a half-diagonal can be touched.
    const double outer = r + h + HALF_DIAGONAL;
    const double inner = r - h - HALF_DIAGONAL;
    const double row_reach = h + HALF_DIAGONAL;
    // One pixel's 8-bit coverage (0: untouched), its centre (dx, dy) from
    // the circle's; `capped`: its row lies within reach of an end.
    const auto level = [&](double dx, double dy, bool capped) -> std::uint32_t {
        const bool in_angles = within(dx, dy);
        if (!in_angles && !capped) return 0;
        const double rho = std::sqrt(dx * dx + dy * dy);
        double d = std::fabs(rho - r);
        bool cap = false, near0 = false, near1 = false, band = true;
        if (capped) {
            const double ax = dx - ex0, ay = dy - ey0;
            const double bx = dx - ex1, by = dy - ey1;
            const double da = ax * ax + ay * ay, db = bx * bx + by * by;
            // Beyond the ends, the nearest points are the ends themselves.
            if (!in_angles) d = std::sqrt(std::min(da, db));
            // Pixels reaching past the radius through an end see the
            // cap's round edge.
            near0 = da < cap_reach;
            near1 = db < cap_reach;
            if (wide) {
                near0 = near0 && da <= db;
                near1 = near1 && !near0;
            }
            // Signed distances from the radii through the ends, the
            // side of the arc positive.
            const double s0 = ux0 * dy - uy0 * dx, s1 = dx * uy1 - dy * ux1;
            cap = (near0 && s0 < HALF_DIAGONAL) || (near1 && s1 < HALF_DIAGONAL);
            // A pixel wholly past the radius through its end sees the disc alone.
            band = !((near0 && s0 <= -HALF_DIAGONAL) || (near1 && s1 <= -HALF_DIAGONAL) ||
                     (!wide && (s0 <= -HALF_DIAGONAL || s1 <= -HALF_DIAGONAL)));
        }
        if (d >= h + HALF_DIAGONAL) return 0;
        if (d <= h - HALF_DIAGONAL) return 255;
        if (cap && rho > NEAR) {
            return PixelWriter::level_of(cap_share(dx, dy, rho, near0, near1, band));
        }
        // The chords too at the centre, which has no way away from it.
        if (std::fabs(dx) < FLAT * rho || !(rho > NEAR)) {
            return PixelWriter::level_of(ring_share(dx, dy, rho >= r));
        }
        const double sign = rho >= r ? 1.0 / rho : -1.0 / rho;
        return PixelWriter::level_of(band_share(h, d, dx * sign, dy * sign));
    };
    // Pixels clear of both ends' reach take the whole ring's coverage where
    // they lie within the angles, which depends on the circle alone: an
    // arc drawn again on the same circle with other ends keeps it, so only
    // the pixels at the caps are measured anew. The circle is kept from the
    // whole pixel (sx, sy) below its centre, as the same circle drawn whole
    // pixels away (into an image of part of the target) covers the same.
    KeptRing* ring = nullptr;
    int sx = 0, sy = 0;
    double fx = ox, fy = oy;
    if (rings && std::fabs(ox) < 1e9 && std::fabs(oy) < 1e9) {
        sx = static_cast<int>(std::floor(ox));
        sy = static_cast<int>(std::floor(oy));
        fx = ox - sx;
        fy = oy - sy;
        ring = kept_ring(*rings, fx, fy, r, h, t.x0() - sx, t.y0() - sy, t.x1() - sx, t.y1() - sy,
                         ring_share);
    }
    if (ring && (ring->sx != sx || ring->sy != sy)) {
        const int mx = sx - ring->sx, my = sy - ring->sy;
        for (KeptRing::Pixel& e : ring->pixels) {
            e.x += mx;
            e.y += my;
        }
        ring->x0 += mx;
        ring->x1 += mx;
        ring->y0 += my;
        ring->y1 += my;
        ring->sx = sx;
        ring->sy = sy;
    }
    if (ring) {
        // A pixel at distance rho from the centre and at an angle d from
        // an end lies at least rho |sin d| from it: beyond this angle no
        // pixel of the ring is within the caps' reach.
        const double nearest = r - h - HALF_DIAGONAL;
        const double margin =
            nearest > h + HALF_DIAGONAL ? std::asin((h + HALF_DIAGONAL) / nearest) + 1e-6 : TURN;
        const bool whole =
            ring->x0 >= t.x0() && ring->x1 <= t.x1() && ring->y0 >= t.y0() && ring->y1 <= t.y1();
        const auto shown = [&](const KeptRing::Pixel& e) {
            return whole || (e.x >= t.x0() && e.x < t.x1() && e.y >= t.y0() && e.y < t.y1());
        };
        // Near an end: measured as above where within the caps' reach; each
        // pixel's level goes to keep(index, level).
        const auto near_end = [&](std::size_t i0, std::size_t i1, const auto& keep) {
            for (std::size_t i = i0; i < i1; ++i) {
                const KeptRing::Pixel& e = ring->pixels[i];
                const double dx = e.x + 0.5 - ox, dy = e.y + 0.5 - oy;
                const double ax = dx - ex0, ay = dy - ey0;
                const double bx = dx - ex1, by = dy - ey1;
                if (ax * ax + ay * ay < cap_reach || bx * bx + by * by < cap_reach) {
                    // Within reach of an end, so its row is too.
                    keep(i, level(dx, dy, true));
                } else if (e.level != 0 && within(dx, dy)) {
                    keep(i, e.level);
                }
            }
        };
        const auto put = [&](std::size_t i, std::uint32_t v) {
            const KeptRing::Pixel& e = ring->pixels[i];
            if (shown(e)) out.put_level(e.x, e.y, v);
        };
        const auto near_put = [&](std::size_t i0, std::size_t i1) {
            for (std::size_t i = i0; i < i1; ++i) {
                if (shown(ring->pixels[i])) near_end(i, i + 1, put);
            }
        };
        // Clear of both ends and within the angles: the ring's own coverage,
        // over each pixel as over the same pixel before.
        if (ring->memo_under.size() != ring->pixels.size() || ring->memo_pixel != out.pixel() ||
            ring->memo_opaque != out.opaque()) {
            ring->memo_pixel = out.pixel();
            ring->memo_opaque = out.opaque();
            ring->memo_under.assign(ring->pixels.size(), 0u);
            ring->memo_over.resize(ring->pixels.size());
            for (std::size_t i = 0; i < ring->pixels.size(); ++i) {
                const std::uint32_t v = ring->pixels[i].level;
                ring->memo_over[i] = v != 0 ? out.over(0u, v) : 0u;
            }
        }
        const auto inside = [&](std::size_t i0, std::size_t i1) {
            const TargetPixels& target = out.target();
            std::uint32_t* under = ring->memo_under.data();
            std::uint32_t* over = ring->memo_over.data();
            for (std::size_t i = i0; i < i1; ++i) {
                const KeptRing::Pixel& e = ring->pixels[i];
                if (e.level == 0 || !shown(e)) continue;
                std::uint32_t& d = target.row(e.y)[e.x];
                if (d != under[i]) {
                    under[i] = d;
                    over[i] = out.over(d, e.level);
                }
                d = over[i];
            }
            if (i1 > i0) out.wrote();
        };
        // The pixels around one end, between indices i0 and i1, given the
        // other end's unit radius (qx, qy) and the sign of the arc's side
        // of it (1: the side within the angles, as s0 and s1 measure it).
        // Their levels depend on the other end only through which side of
        // its radius each pixel lies and, for an arc of up to half a turn,
        // whether the cap measure steps along that radius: while every
        // pixel lies clear of it on the same side as before, the levels
        // measured at this end's angle before are taken again. An arc
        // whose end moves mostly keeps its start fixed.
        const auto end_run = [&](int side, double angle, std::size_t i0, std::size_t i1, double qx,
                                 double qy, double sign) {
            // Every pixel wholly on the arc's side of the other radius (up
            // to half a turn) or wholly off it (over half a turn, where
            // that radius bounds the far side of the angles).
            const double want = wide ? -1.0 : 1.0;
            bool clear = true;
            ring->between(i0, i1, [&](std::size_t j0, std::size_t j1) {
                for (std::size_t i = j0; i < j1 && clear; ++i) {
                    const KeptRing::Pixel& e = ring->pixels[i];
                    const double dx = e.x + 0.5 - ox, dy = e.y + 0.5 - oy;
                    const double s = sign * (dx * qy - dy * qx);
                    clear = want * s >= HALF_DIAGONAL + 1e-6;
                }
            });
            if (!clear) {
                ring->between(i0, i1, near_put);
                return;
            }
            const bool steps = wide || std::fabs(qy) > 0.05;
            KeptRing::EndRun* found = nullptr;
            KeptRing::EndRun* oldest = &ring->runs[0];
            for (KeptRing::EndRun& run : ring->runs) {
                if (run.used != 0 && run.side == side && run.angle == angle && run.i0 == i0 &&
                    run.i1 == i1 && run.steps == steps) {
                    found = &run;
                }
                if (run.used < oldest->used) oldest = &run;
            }
            if (!found) {
                found = oldest;
                found->side = side;
                found->angle = angle;
                found->i0 = i0;
                found->i1 = i1;
                found->steps = steps;
                found->levels.clear();
                ring->between(i0, i1, [&](std::size_t j0, std::size_t j1) {
                    near_end(j0, j1, [&](std::size_t i, std::uint32_t v) {
                        if (v != 0) found->levels.push_back({static_cast<std::uint32_t>(i), v});
                    });
                });
            }
            found->used = ++ring->uses;
            for (const auto& [i, v] : found->levels) put(i, v);
        };
        const double span = to - from;
        if (span <= 2.0 * margin || 2.0 * margin >= TURN - span) {
            near_put(0, ring->pixels.size());
        } else {
            // The angles from just before the start on, within two turns;
            // each bound's index is worked out once, so every pixel falls
            // in one run.
            double base = from - margin;
            base -= TURN * std::floor(base / TURN);
            const std::size_t a = ring->index(base), b = ring->index(base + 2.0 * margin);
            const std::size_t c = ring->index(base + span),
                              d = ring->index(base + span + 2.0 * margin);
            // The start's pixels against the end's radius (s1), the end's
            // against the start's (s0 = -(dx uy0 - dy ux0)).
            end_run(0, from, a, b, ux1, uy1, 1.0);
            ring->between(b, c, inside);
            end_run(1, to, c, d, ux0, uy0, -1.0);
        }
        out.finish();
        return true;
    }
    const auto run = [&](int y, double dy, double xa, double xb) {
        const int c0 = std::max(col0, clamp_index(std::ceil(ox + xa - 0.5), col0, col1));
        const int c1 = std::min(col1, clamp_index(std::floor(ox + xb - 0.5) + 1.0, col0, col1));
        // Rows clear of both caps hold the band alone.
        const bool capped = std::fabs(dy - ey0) < row_reach || std::fabs(dy - ey1) < row_reach;
        for (int x = c0; x < c1; ++x) out.put_level(x, y, level(x + 0.5 - ox, dy, capped));
    };
    annulus_rows(oy, outer, inner, row0, row1, run);
    out.finish();
    return true;
}

}  // namespace

bool raster_arc(Painter& p, Color colour, float cx, float cy, float radius, float a, float b,
                float width, ArcRings* rings) {
    return arc_on([&] { return TargetPixels::for_shapes(p.context()); }, colour, cx, cy, radius, a,
                  b, width, rings);
}

bool raster_arc(const TargetPixels& t, Color colour, float cx, float cy, float radius, float a,
                float b, float width, ArcRings* rings) {
    return arc_on([&] { return std::optional<TargetPixels>(t); }, colour, cx, cy, radius, a, b,
                  width, rings);
}

namespace {

template <typename TargetOf>
bool line_on(const TargetOf& target_of, Color colour, Point from, Point to, float width) {
    if (!std::isfinite(from.x) || !std::isfinite(from.y) || !std::isfinite(to.x) ||
        !std::isfinite(to.y) || !std::isfinite(width)) {
        return false;
    }
    if (!(width > 0.0f) || !(colour.a > 0.0f)) return true;
    const std::optional<TargetPixels> target = target_of();
    if (!target) return false;
    const TargetPixels& t = *target;
    segment_on(t, colour, on_grid(t.device_x(from.x)), on_grid(t.device_y(from.y)),
               on_grid(t.device_x(to.x)), on_grid(t.device_y(to.y)),
               0.5 * static_cast<double>(width) * t.scale());
    return true;
}

}  // namespace

bool raster_line(Painter& p, Color colour, Point from, Point to, float width) {
    return line_on([&] { return TargetPixels::for_shapes(p.context()); }, colour, from, to, width);
}

bool raster_line(const TargetPixels& t, Color colour, Point from, Point to, float width) {
    return line_on([&] { return std::optional<TargetPixels>(t); }, colour, from, to, width);
}

}  // namespace toolkit
