/*
 * Draws a filter's response with a single handle at its cutoff, and turns drags of that handle
 * into cutoff and resonance edits. The curve and the handle's height share one path, from level in
 * dB to y. Drawing and hit testing both take the handle from filter_handle_point, so it is grabbed
 * where it is seen. A press stores two anchors that later drag events rely on. The picture follows
 * the config's plain values, while edits go to its parameter pointers, either of which may be
 * null.
 */
#include "widgets/filter_graph.h"

#include <algorithm>
#include <cmath>

#include "draw_helpers.h"
#include "effects/filter.h"
#include "render/path.h"

namespace trellis {
namespace {

using toolkit::Point;
using toolkit::Rectangle;
using Kind = HandleEvent::Kind;

constexpr float INSET = 8.0f;
constexpr float LN_1000 = 6.907755f;
constexpr float RATE = 48000.0f;  // responses are drawn at a fixed rate
// Equals -180 dB. Without a floor a magnitude of zero, as at the centre of a notch, would make the
// logarithm minus infinity.
constexpr float FLOOR_MAGNITUDE = 1e-9f;
constexpr float HANDLE_RADIUS = 5.0f;
constexpr float HANDLE_RADIUS_LIT = 6.5f;
constexpr float HANDLE_RING = 11.0f;
constexpr float MAX_COLUMNS = 16384.0f;

float clamp01(float v) {
    return std::clamp(std::isnan(v) ? 0.0f : v, 0.0f, 1.0f);
}

// NaN becomes the low bound, which for y is the plot's top. Callers must pass low <= high, as
// std::clamp requires; the plot's minimum size of 1 ensures it.
float hold_inside(float v, float low, float high) {
    return std::clamp(std::isnan(v) ? low : v, low, high);
}

// A null parameter is skipped without an edit. The plain value is normalized through the
// parameter's own range, which need not match the axis.
void set_plain(EditList& out, FloatParam* param, float plain) {
    if (param) set_param_normalized(out, *param, param_normalize(*param, plain));
}

void drag_handle(FilterGraphState& s, const FilterGraphConfig& c, const Rectangle& plot, Point at,
                 EditList& out) {
    set_plain(out, c.cutoff_param,
              20.0f * std::pow(1000.0f, clamp01((at.x - plot.x) / plot.width)));
    if (c.resonance_param) {
        // Upward movement lowers y and so raises the value: pressed at y = 200 with 0.25, a drag
        // to y = 120 gives 80 / 160 + 0.25 = 0.75. Working from the anchors rather than the last
        // event means repeated moves do not accumulate error.
        const float n = clamp01((s.anchor_y - at.y) / FILTER_RESONANCE_TRAVEL + s.anchor_resonance);
        set_param_normalized(out, *c.resonance_param, n);
    }
}

}  // namespace

Rectangle filter_graph_plot(const Rectangle& b) {
    return {b.x + INSET, b.y + INSET, std::fmax(b.width - 2.0f * INSET, 1.0f),
            std::fmax(b.height - 2.0f * INSET, 1.0f)};
}

float filter_graph_level_db(std::uint8_t mode, float cutoff, float resonance, float hz) {
    // The index is checked as an integer before the cast, so no value past Notch becomes a
    // FilterMode.
    const auto filter_mode = mode <= static_cast<std::uint8_t>(tessel::FilterMode::Notch)
                                 ? static_cast<tessel::FilterMode>(mode)
                                 : tessel::FilterMode::Lowpass;
    const float magnitude = tessel::svf_response(filter_mode, cutoff, resonance, hz, RATE);
    return 20.0f * std::log10(std::fmax(magnitude, FLOOR_MAGNITUDE));
}

float filter_graph_level_y(const Rectangle& plot, float db) {
    // 0 dB lies at (12 - 0) / 60 = 0.2 of the height and -48 dB at the bottom. The -180 dB floor
    // lands 3.2 heights down, so callers that draw must limit the result themselves.
    return plot.y + plot.height * (FILTER_GRAPH_TOP_DB - db) / FILTER_GRAPH_RANGE_DB;
}

Point filter_handle_target(const FilterGraphConfig& c, const Rectangle& plot) {
    // The raised cutoff is used for the position, the filter and the probed frequency alike, so
    // the level is always read exactly at the cutoff being shown.
    const float cutoff = std::fmax(c.cutoff, 20.0f);
    const float x = plot.x + clamp01(std::log(cutoff / 20.0f) / LN_1000) * plot.width;
    return {x,
            filter_graph_level_y(plot, filter_graph_level_db(c.mode, cutoff, c.resonance, cutoff))};
}

Point filter_handle_point(const FilterGraphConfig& c, const Rectangle& plot) {
    const Point t = filter_handle_target(c, plot);
    return {hold_inside(t.x, plot.x, plot.x + plot.width),
            hold_inside(t.y, plot.y, plot.y + plot.height)};
}

std::vector<Point> filter_curve_points(const FilterGraphConfig& c, const Rectangle& plot) {
    const auto n =
        static_cast<std::size_t>(std::fmax(std::floor(std::fmin(plot.width, MAX_COLUMNS)), 1.0f));
    std::vector<Point> points;
    points.reserve(n);
    const float bottom = plot.y + plot.height;
    for (std::size_t j = 0; j < n; ++j) {
        // The frequency follows the same log axis as the handle: at a width of 300, column 100 is
        // 20 * 1000^(1/3) = 200 Hz.
        const float hz = 20.0f * std::pow(1000.0f, static_cast<float>(j) / plot.width);
        const float y =
            filter_graph_level_y(plot, filter_graph_level_db(c.mode, c.cutoff, c.resonance, hz));
        points.push_back({plot.x + static_cast<float>(j), hold_inside(y, plot.y, bottom)});
    }
    return points;
}

WidgetReaction filter_graph_on_event(FilterGraphState& s, const FilterGraphConfig& c,
                                     const FilterGraphInput& in, const toolkit::Event& e,
                                     EditList& out) {
    const Rectangle plot = filter_graph_plot(in.bounds);
    const Point handle[1] = {filter_handle_point(c, plot)};
    const HandleEvent h = handle_drag(s.drag, e, in.cursor, in.bounds, handle, in.now);
    switch (h.kind) {
        case Kind::None:
            return {};
        case Kind::HoverChanged:
            return {false, true};
        case Kind::Pressed:
            handle_gesture_begin(s.drag, out, {c.cutoff_param, c.resonance_param});
            // Up-down is relative to the press, not to where the handle sits.
            s.anchor_y = s.drag.point.y;
            // Read from the parameter, not from c.resonance, which includes modulation; otherwise
            // a drag would write the modulated amount into the parameter. The 0 for a null
            // parameter is not used, since drag_handle checks the pointer again.
            s.anchor_resonance = c.resonance_param ? c.resonance_param->normalized() : 0.0f;
            break;
        case Kind::DoubleClicked:
            // Both parameters go back together, and either may be missing.
            for (FloatParam* param : {c.cutoff_param, c.resonance_param}) {
                if (param) reset_param(out, *param);
            }
            break;
        case Kind::Dragged:
            drag_handle(s, c, plot, h.point, out);
            break;
        case Kind::Released:
            handle_gesture_end(s.drag, out);
            break;
    }
    return {true, true};
}

void draw_filter_graph(toolkit::Painter& p, const FilterGraphState& s, const FilterGraphConfig& c,
                       const Rectangle& bounds) {
    plot_background(p, bounds);
    const Rectangle plot = filter_graph_plot(bounds);
    const float bottom = plot.y + plot.height;
    // The 0 dB line: 0.2 is FILTER_GRAPH_TOP_DB / FILTER_GRAPH_RANGE_DB and has to change with
    // them.
    fill_rect(p, {plot.x, plot.y + 0.2f * plot.height - 0.5f, plot.width, 1.0f}, WELL);
    const Point handle = filter_handle_point(c, plot);
    fill_rect(p, {handle.x - 0.5f, plot.y, 1.0f, plot.height}, WELL_RAISED);

    std::vector<Point> curve = filter_curve_points(c, plot);
    // One 1 px column under each curve point, filled as one path: one fill
    // instead of hundreds, and no seams between columns at fractional scales.
    toolkit::Path under;
    for (const Point& q : curve) {
        // Points held at the bottom edge, at -48 dB or lower, would only add empty boxes to the
        // path.
        if (!(bottom - q.y > 0.5f)) continue;
        under.move_to({q.x, q.y})
            .line_to({q.x + 1.0f, q.y})
            .line_to({q.x + 1.0f, bottom})
            .line_to({q.x, bottom})
            .close();
    }
    p.fill_path(under, toolkit::Fill{c.colour.with_alpha(0.12f)});
    // Moves the points away, so the path under the curve has to be built before this.
    stroke_points(p, std::move(curve), c.colour, 1.75f);

    const HandleDrag& d = s.drag;
    // With one handle there is no index to compare, unlike a display with several points.
    const bool lit = d.dragging || d.hovering;
    if (lit) {
        stroke_arc(p, c.colour.with_alpha(0.55f), handle.x, handle.y, HANDLE_RING, 0.0f,
                   2.0f * toolkit::PI, 1.5f);
    }
    fill_circle(p, c.colour, handle.x, handle.y, lit ? HANDLE_RADIUS_LIT : HANDLE_RADIUS);
}

}  // namespace trellis
