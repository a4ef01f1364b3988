#include "widgets/tone_curves.h"

#include <cairo.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string_view>

#include "draw_helpers.h"
#include "render/graph_raster.h"
#include "render/path.h"
#include "render/pixel_block.h"
#include "render/pixel_store.h"

namespace trellis {
namespace {

constexpr float LN_20 = 2.9957323f;
constexpr float LN_1000 = 6.907755f;
constexpr float TOP_DB = 6.0f;
constexpr float RANGE_DB = 54.0f;
constexpr float NOT_FINITE_DB = -54.0f;
constexpr float INSET = 8.0f;
constexpr float CURVE_WIDTH = 1.75f;
// Wider than any window; keeps the column count a defined integer.
constexpr float MAX_COLUMNS = 16384.0f;

struct GridLine {
    float hz;
    std::string_view label;
};
constexpr std::array<GridLine, 3> GRID = {{{100.0f, "100"}, {1000.0f, "1k"}, {10000.0f, "10k"}}};

// How far inside the well its pixels are the plot's own: the well is opaque
// and its rounded corners and border end this close to its edge.
constexpr float OWN_PIXELS_INSET = 4.0f;

float clamp01(float v) {
    return std::fmin(std::fmax(v, 0.0f), 1.0f);
}

std::uint64_t curves_key(const std::vector<ToneCurve>& curves, const toolkit::Rectangle& bounds) {
    std::uint64_t hash = 0xCBF29CE484222325ull;
    const auto add = [&hash](std::uint64_t v) { hash = (hash ^ v) * 0x100000001B3ull; };
    const auto add_float = [&add](float v) { add(std::bit_cast<std::uint32_t>(v)); };
    add_float(bounds.width);
    add_float(bounds.height);
    for (const ToneCurve& c : curves) {
        add(c.values.size());
        for (const float v : c.values) add_float(v);
        for (const char ch : c.label) add(static_cast<unsigned char>(ch));
        add(c.label.size());
        add_float(c.colour.r);
        add_float(c.colour.g);
        add_float(c.colour.b);
        add_float(c.colour.a);
    }
    return hash;
}

// Finished plots go to the pixel store: a page rebuilt or opened again with
// the same curves at the same placement puts the pixels back instead of
// stroking anew.
struct TonePlotKey {
    static constexpr toolkit::StoreKind kind = toolkit::StoreKind::TonePlot;
    using Value = toolkit::PixelBlock;

    std::uint64_t curves = 0;
    toolkit::DevicePlacement placement;

    bool operator==(const TonePlotKey& o) const {
        return curves == o.curves && placement.matches(o.placement);
    }
    [[nodiscard]] std::uint64_t hash() const {
        return toolkit::StoreHash()
            .add(curves)
            .add(static_cast<std::uint64_t>(placement.width))
            .add(static_cast<std::uint64_t>(placement.height))
            .value();
    }
};

// The plot's clip split on device pixels: the whole pixels inside it, and
// the strips of pixels its edges cut through (none where an edge lies on a
// pixel edge), in user coordinates.
struct PlotPixels {
    toolkit::Rectangle inner;
    std::vector<toolkit::Rectangle> edges;
};

PlotPixels plot_pixels(toolkit::Painter& p, const toolkit::Rectangle& plot) {
    cairo_t* cr = p.context();
    double x0 = plot.x, y0 = plot.y, x1 = plot.right(), y1 = plot.bottom();
    cairo_user_to_device(cr, &x0, &y0);
    cairo_user_to_device(cr, &x1, &y1);
    // Edges within a thousandth of a pixel edge lie on it.
    const auto near = [](double v) {
        const double r = std::round(v);
        return std::fabs(v - r) < 1e-3 ? r : v;
    };
    const double ix0 = std::ceil(near(x0)), iy0 = std::ceil(near(y0));
    const double ix1 = std::max(ix0, std::floor(near(x1))),
                 iy1 = std::max(iy0, std::floor(near(y1)));
    const double ox0 = std::floor(near(x0)), oy0 = std::floor(near(y0));
    const double ox1 = std::ceil(near(x1)), oy1 = std::ceil(near(y1));
    const auto user = [cr](double ax, double ay, double bx, double by) {
        cairo_device_to_user(cr, &ax, &ay);
        cairo_device_to_user(cr, &bx, &by);
        return toolkit::Rectangle{static_cast<float>(ax), static_cast<float>(ay),
                                  static_cast<float>(bx - ax), static_cast<float>(by - ay)};
    };
    PlotPixels out{user(ix0, iy0, ix1, iy1), {}};
    const auto edge = [&](double ax, double ay, double bx, double by) {
        if (bx > ax && by > ay) out.edges.push_back(user(ax, ay, bx, by));
    };
    edge(ox0, oy0, ox1, iy0);
    edge(ox0, iy1, ox1, oy1);
    edge(ox0, iy0, ix0, iy1);
    edge(ix1, iy0, ox1, iy1);
    return out;
}

// A curve redrawn on every step of a drag: the whole pixels inside the plot
// rasterised column by column where the target allows it (within a few
// levels of Cairo's stroke), and the pixels the plot's edges cut through
// stroked by Cairo under the plot's own clip, so a curve running along an
// edge is cut there exactly as Cairo cuts it. Cairo alone otherwise.
void plot_curve(toolkit::Painter& p, const std::vector<toolkit::Point>& points, Color colour,
                const toolkit::Rectangle& plot, const PlotPixels& pixels) {
    p.push_clip(pixels.inner);
    const bool rasterised = toolkit::raster_graph_stroke(p, points, colour, CURVE_WIDTH);
    p.pop();
    if (!rasterised) {
        p.push_clip(plot);
        tone_curve_plot(p, points, colour, CURVE_WIDTH);
        p.pop();
        return;
    }
    for (const toolkit::Rectangle& edge : pixels.edges) {
        // Only the runs of segments whose stroke reaches the strip: inside
        // it the runs cover what the whole curve covers. A stretch along
        // the plot's edge (level points in a row) goes as one segment.
        const toolkit::Rectangle reach = edge.expand(CURVE_WIDTH);
        toolkit::Path path;
        std::vector<toolkit::Point> run;
        const auto flush = [&] {
            if (run.size() >= 2) {
                path.move_to(run.front());
                for (std::size_t j = 1; j < run.size(); ++j) path.line_to(run[j]);
            }
            run.clear();
        };
        for (std::size_t i = 0; i + 1 < points.size(); ++i) {
            const toolkit::Point a = points[i], b = points[i + 1];
            const bool near =
                std::fmax(a.x, b.x) >= reach.x && std::fmin(a.x, b.x) <= reach.right() &&
                std::fmax(a.y, b.y) >= reach.y && std::fmin(a.y, b.y) <= reach.bottom();
            if (!near) {
                flush();
                continue;
            }
            if (run.empty()) run.push_back(a);
            const std::size_t n = run.size();
            if (n >= 2 && run[n - 2].y == run[n - 1].y && run[n - 1].y == b.y) {
                run.back() = b;
            } else {
                run.push_back(b);
            }
        }
        flush();
        if (path.empty()) continue;
        p.push_clip(edge);
        p.push_clip(plot);
        stroke_path(p, path, colour, CURVE_WIDTH);
        p.pop();
        p.pop();
    }
}

// The well's grid and its labels.
void tone_grid_draw(toolkit::Painter& p, const toolkit::Rectangle& bounds) {
    const toolkit::Rectangle plot = tone_plot_rect(bounds);
    hline(p, WELL, plot.x, plot.y + db_y(0.0f) * plot.height, plot.width);
    for (const GridLine& line : GRID) {
        const float gx = plot.x + log_freq_x(line.hz) * plot.width;
        vline(p, WELL_RAISED, gx, plot.y, plot.height);
        draw_text(p, line.label, GEIST_MONO_MEDIUM, TextAlign::Left, TEXT_MUTED, 9.0f, gx + 2.0f,
                  plot.y + plot.height - 6.0f, bounds);
    }
}

// The curves and their labels.
void tone_curves_draw_curves(toolkit::Painter& p, const std::vector<ToneCurve>& curves,
                             const toolkit::Rectangle& bounds) {
    const toolkit::Rectangle plot = tone_plot_rect(bounds);
    const PlotPixels pixels = plot_pixels(p, plot);
    for (std::size_t k = 0; k < curves.size(); ++k) {
        const ToneCurve& curve = curves[k];
        if (curve.values.size() < 2) continue;
        // Levels beyond the axis run along the plot's edge; the clip keeps
        // the stroke's width from spilling over it.
        plot_curve(p, tone_curve_points(curve.values, plot), curve.colour, plot, pixels);
        draw_text(p, curve.label, GEIST_MONO_MEDIUM, TextAlign::Left, curve.colour, 10.0f,
                  plot.x + 6.0f, plot.y + 8.0f + 12.0f * static_cast<float>(k), bounds);
    }
}

// The well under pixels about to be put back from a store: none where the
// clip lies within them (new curves redraw the plot's inside alone), else
// the whole well, which the kept pixels then cover (cutting it to the rim
// costs Cairo more than filling it whole).
void plot_background_around(toolkit::Painter& p, const toolkit::Rectangle& bounds,
                            const toolkit::DevicePlacement& kept) {
    cairo_t* cr = p.context();
    double c0x = 0.0, c0y = 0.0, c1x = 0.0, c1y = 0.0;
    cairo_clip_extents(cr, &c0x, &c0y, &c1x, &c1y);
    cairo_user_to_device(cr, &c0x, &c0y);
    cairo_user_to_device(cr, &c1x, &c1y);
    constexpr double EDGE = 1e-6;
    if (std::min(c0x, c1x) >= kept.x - EDGE && std::min(c0y, c1y) >= kept.y - EDGE &&
        std::max(c0x, c1x) <= kept.x + kept.width + EDGE &&
        std::max(c0y, c1y) <= kept.y + kept.height + EDGE) {
        return;
    }
    plot_background(p, bounds);
}

}  // namespace

void forget_tone_curve_plots() {
    toolkit::PixelStore::here().forget(toolkit::StoreKind::TonePlot);
}

float log_freq_x(float hz) {
    return clamp01((std::log(std::fmax(hz, 20.0f)) - LN_20) / LN_1000);
}

float db_y(float db) {
    return clamp01((TOP_DB - db) / RANGE_DB);
}

toolkit::Rectangle tone_plot_rect(const toolkit::Rectangle& b) {
    return {b.x + INSET, b.y + INSET, std::fmax(b.width - 2.0f * INSET, 1.0f),
            std::fmax(b.height - 2.0f * INSET, 1.0f)};
}

std::vector<toolkit::Point> tone_curve_points(const std::vector<float>& values,
                                              const toolkit::Rectangle& plot) {
    const std::size_t count = values.size();
    if (count < 2) return {};
    const auto n = static_cast<std::size_t>(std::fmax(std::fmin(plot.width, MAX_COLUMNS), 2.0f));
    std::vector<toolkit::Point> points;
    points.reserve(n);
    for (std::size_t j = 0; j < n; ++j) {
        const float pos =
            static_cast<float>(j) / static_cast<float>(n - 1) * static_cast<float>(count - 1);
        const float whole = std::floor(pos);
        const auto i = static_cast<std::size_t>(whole);
        const std::size_t i0 = std::min(i, count - 1);
        const std::size_t i1 = std::min(i + 1, count - 1);
        float v = values[i0] + (values[i1] - values[i0]) * (pos - whole);
        if (!std::isfinite(v)) v = NOT_FINITE_DB;
        points.push_back({plot.x + static_cast<float>(j), plot.y + db_y(v) * plot.height});
    }
    return points;
}

void tone_curve_plot(toolkit::Painter& p, const std::vector<toolkit::Point>& points, Color colour,
                     float width) {
    if (points.empty()) return;
    toolkit::Path path;
    path.move_to(points.front());
    for (std::size_t i = 1; i < points.size(); ++i) path.line_to(points[i]);
    stroke_path(p, path, colour, width);
}

void tone_curves_draw(toolkit::Painter& p, const std::vector<ToneCurve>& curves,
                      const toolkit::Rectangle& bounds, std::optional<std::uint64_t>* drawn) {
    // Inside the well every pixel is the plot's own; the rim is the only
    // part that blends with what lies under the plot.
    const toolkit::Rectangle own{bounds.x + OWN_PIXELS_INSET, bounds.y + OWN_PIXELS_INSET,
                                 bounds.width - 2.0f * OWN_PIXELS_INSET,
                                 bounds.height - 2.0f * OWN_PIXELS_INSET};
    TonePlotKey key{curves_key(curves, bounds), {}};
    if (!toolkit::PixelBlock::place(p.context(), own, key.placement)) {
        plot_background(p, bounds);
        tone_curves_draw_inside(p, curves, bounds);
        return;
    }
    toolkit::PixelStore& store = toolkit::PixelStore::here();
    const auto fits = [&](const std::shared_ptr<const toolkit::PixelBlock>& block) {
        return block && !block->empty() && block->placement().matches(key.placement);
    };
    const auto kept = store.find(key);
    if (fits(kept)) {
        plot_background_around(p, bounds, key.placement);
        kept->write(p.context(), own);
        return;
    }
    const auto keep = [&](const TonePlotKey& k) {
        auto block =
            std::make_shared<toolkit::PixelBlock>(toolkit::PixelBlock::read(p.context(), own));
        if (block->empty()) return;
        const std::size_t bytes = static_cast<std::size_t>(block->placement().width) *
                                  static_cast<std::size_t>(block->placement().height) * 4u;
        store.keep(k, std::shared_ptr<const toolkit::PixelBlock>(std::move(block)), bytes);
    };
    // New curves (a setting the host moves) go over the grid's own kept
    // pixels: the plot without curves, which no setting moves.
    const TonePlotKey grid_key{curves_key({}, bounds), key.placement};
    if (const auto grid = store.find(grid_key); fits(grid)) {
        plot_background_around(p, bounds, key.placement);
        grid->write(p.context(), own);
    } else {
        plot_background(p, bounds);
        tone_grid_draw(p, bounds);
        keep(grid_key);
    }
    tone_curves_draw_curves(p, curves, bounds);
    const bool again = !drawn || *drawn == key.curves;
    if (drawn) *drawn = key.curves;
    if (again) keep(key);
}

void tone_curves_draw_inside(toolkit::Painter& p, const std::vector<ToneCurve>& curves,
                             const toolkit::Rectangle& bounds) {
    tone_grid_draw(p, bounds);
    tone_curves_draw_curves(p, curves, bounds);
}

}  // namespace trellis
