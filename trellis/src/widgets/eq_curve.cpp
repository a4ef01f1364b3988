/*
 * Turns the equaliser's parameters into a response curve with five draggable points, and turns
 * pointer events back into parameter edits. Two pairs of mutually inverse functions, one per axis,
 * serve both directions, so a point is drawn where a drag would put it. Each event recomputes the
 * plot and the points from the current parameters, lets handle_drag classify it, and appends any
 * edits to the caller's list. Drawing uses the same geometry and reads the drag state for
 * highlighting. The band index ties band_of, eq_band_points and the drawing loop together, so
 * their orders must match.
 */
#include "widgets/eq_curve.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>
#include <utility>

#include "draw_helpers.h"
#include "widgets/param_binding.h"

namespace trellis {
namespace {

using toolkit::Point;
using toolkit::Rectangle;
using Kind = HandleEvent::Kind;

// ln(20000 / 20), the length of the log axis: dividing by it brings 20 Hz..20 kHz to 0..1.
constexpr float LN_1000 = 6.9077554f;
// Larger than POINT_RADIUS_LIT, so a lit point on the plot's edge does not spill over the bounds.
constexpr float INSET = 8.0f;
constexpr float CURVE_WIDTH = 1.75f;
constexpr float FILL_ALPHA = 0.12f;
constexpr float POINT_RADIUS = 4.5f;
constexpr float POINT_RADIUS_LIT = 6.0f;
constexpr float LABEL_SIZE = 9.0f;
// Wider than any window; keeps the column count a defined integer.
constexpr float MAX_COLUMNS = 16384.0f;
constexpr toolkit::Font LABEL_FONT{"Geist Mono", toolkit::Weight::Normal};

struct GridLine {
    float fraction;  // of the plot's width: 100 Hz, 1 kHz, 10 kHz
    std::string_view label;
};
// Each fraction is ln(hz / 20) / LN_1000, for example ln(5) / 6.9077554 = 0.23299 for 100 Hz. They
// are written out by hand, so a change of the axis in eq_freq_x has to be repeated here.
constexpr std::array<GridLine, 3> GRID = {
    {{0.23299f, "100"}, {0.5663233f, "1k"}, {0.8996566f, "10k"}}};

// NaN has to be caught first: std::clamp compares, and every comparison with NaN is false, so it
// would pass straight through.
float clamp01(float v) {
    return std::clamp(std::isnan(v) ? 0.0f : v, 0.0f, 1.0f);
}

// Drags to where the point is asked to go: the frequency from x, the gain
// from y; each through its parameter's range, a Set only when it moves.
void drag_band(tessel::FxEqParams& params, std::size_t band, Point at, const Rectangle& plot,
               EditList& out) {
    const EqBandParams p = eq_band_params(params, band);
    // Takes the inverse of the mapping that placed the point. A pointer beyond the plot is
    // clamped, so dragging past an edge asks for that edge's frequency or gain.
    const float f = eq_x_freq((at.x - plot.x) / plot.width);
    set_param_normalized(out, *p.freq, param_normalize(*p.freq, f));
    if (p.gain) {
        const float g = eq_y_gain((at.y - plot.y) / plot.height);
        set_param_normalized(out, *p.gain, param_normalize(*p.gain, g));
    }
}

// A band's frequency and gain parameters (gain null for the cuts), as
// mutable or read-only as the group given.
template <typename Group>
auto band_of(Group& q, std::size_t band) {
    using P = decltype(&q.lcut);
    // Every branch names the same pair type, which the deduced return type requires. An index
    // above 4 falls into the default and reads as the high cut.
    switch (band) {
        case 0:
            return std::pair<P, P>{&q.lcut, nullptr};
        case 1:
            return std::pair<P, P>{&q.lfreq, &q.lgain};
        case 2:
            return std::pair<P, P>{&q.mfreq, &q.mgain};
        case 3:
            return std::pair<P, P>{&q.hfreq, &q.hgain};
        default:
            return std::pair<P, P>{&q.hcut, nullptr};
    }
}

}  // namespace

// The minimum of 1 keeps the divisions by width and height in drag_band and eq_curve_points
// defined in tiny bounds: a width of 316 gives 300, a width of 10 gives 1 rather than -6.
Rectangle eq_plot_rect(const Rectangle& b) {
    return {b.x + INSET, b.y + INSET, std::fmax(b.width - 2.0f * INSET, 1.0f),
            std::fmax(b.height - 2.0f * INSET, 1.0f)};
}

float eq_freq_x(float hz) {
    // The floor of 20 Hz keeps zero and negative input out of the logarithm. 200 Hz gives ln(10) /
    // ln(1000) = 1/3, and eq_x_freq(1/3) gives 200 Hz again.
    return clamp01(std::log(std::fmax(hz, 20.0f) / 20.0f) / LN_1000);
}

float eq_x_freq(float t) {
    return 20.0f * std::pow(1000.0f, clamp01(t));
}

float eq_gain_y(float db) {
    // Screen y grows downwards, hence the negative divisor: +12 dB gives 12 / -48 + 0.5 = 0.25, a
    // quarter of the way down.
    return clamp01(db / (-2.0f * EQ_RANGE_DB) + 0.5f);
}

float eq_y_gain(float t) {
    return (0.5f - clamp01(t)) * 2.0f * EQ_RANGE_DB;
}

EqBandParams eq_band_params(tessel::FxEqParams& q, std::size_t band) {
    const auto [freq, gain] = band_of(q, band);
    return {freq, gain};
}

tessel::EqValues eq_curve_values(const tessel::FxEqParams& q) {
    return {q.lcut.value(), q.lfreq.value(), q.lgain.value(), q.mfreq.value(), q.mgain.value(),
            q.mq.value(),   q.hfreq.value(), q.hgain.value(), q.hcut.value()};
}

std::array<Point, EQ_BAND_COUNT> eq_band_points(const tessel::FxEqParams& q,
                                                const Rectangle& plot) {
    auto at = [&](float hz, float db) {
        return Point{plot.x + eq_freq_x(hz) * plot.width, plot.y + eq_gain_y(db) * plot.height};
    };
    // The cuts have no gain parameter, so a fixed 0 dB puts them on the centre line.
    return {at(q.lcut.value(), 0.0f), at(q.lfreq.value(), q.lgain.value()),
            at(q.mfreq.value(), q.mgain.value()), at(q.hfreq.value(), q.hgain.value()),
            at(q.hcut.value(), 0.0f)};
}

std::optional<std::size_t> eq_point_at(const tessel::FxEqParams& q, const Rectangle& bounds,
                                       Point p) {
    // Goes through the same plot and points as the event handler and the drawing, so a hit test
    // agrees with what is on screen.
    return nearest_handle(eq_band_points(q, eq_plot_rect(bounds)), p);
}

bool eq_band_active(const tessel::FxEqParams& q, std::size_t band) {
    const auto [freq, gain] = band_of(q, band);
    // Gains within 0.01 dB of zero count as flat. The cuts share one test that excludes both ends
    // of the normalized range, so it need not know which cut it has.
    if (gain) return std::fabs(gain->value()) > 0.01f;
    const float n = freq->normalized();
    return n > 0.001f && n < 0.999f;
}

std::vector<Point> eq_curve_points(const tessel::EqValues& values, const Rectangle& plot) {
    // A width of 300.6 gives 300 columns, i = 0..299. The cap comes before the cast because
    // converting a float too large for the integer type is undefined.
    const auto n =
        static_cast<std::size_t>(std::fmax(std::floor(std::fmin(plot.width, MAX_COLUMNS)), 1.0f));
    std::vector<Point> points;
    points.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const float t = std::fmin(static_cast<float>(i) / plot.width, 1.0f);
        const float f = 20.0f * std::pow(1000.0f, t);
        const auto db = static_cast<float>(tessel::eq_response_db(values, f, EQ_RESPONSE_RATE));
        points.push_back({plot.x + static_cast<float>(i), plot.y + eq_gain_y(db) * plot.height});
    }
    return points;
}

WidgetReaction eq_curve_on_event(EqCurveState& s, tessel::FxEqParams& params,
                                 const EqCurveInput& in, const toolkit::Event& e, EditList& out) {
    const Rectangle plot = eq_plot_rect(in.bounds);
    const auto points = eq_band_points(params, plot);
    const HandleEvent h = handle_drag(s.drag, e, in.cursor, in.bounds, points, in.now);
    switch (h.kind) {
        case Kind::None:
            return {};
        case Kind::HoverChanged:
            return {false, true};
        case Kind::Pressed: {
            // For a cut, b.gain is null and is passed on as it is. The gesture is recorded through
            // s.drag, the same state that Released hands to handle_gesture_end.
            const EqBandParams b = eq_band_params(params, h.handle);
            handle_gesture_begin(s.drag, out, {b.freq, b.gain});
            break;
        }
        case Kind::DoubleClicked: {
            const EqBandParams b = eq_band_params(params, h.handle);
            reset_param(out, *b.freq);
            if (b.gain) reset_param(out, *b.gain);
            break;
        }
        case Kind::Dragged:
            drag_band(params, h.handle, h.point, plot, out);
            break;
        case Kind::Released:
            handle_gesture_end(s.drag, out);
            break;
    }
    return {true, true};
}

void draw_eq_curve(toolkit::Painter& p, const EqCurveState& s, const tessel::FxEqParams& params,
                   Color colour, const Rectangle& bounds) {
    plot_background(p, bounds);
    const Rectangle plot = eq_plot_rect(bounds);
    const float left = plot.x;
    const float top = plot.y;
    const float pw = plot.width;
    const float ph = plot.height;

    for (const GridLine& line : GRID) {
        const float x = left + pw * line.fraction;
        fill_rect(p, {x - 0.5f, top, 1.0f, ph}, WELL);
        draw_text(p, line.label, LABEL_FONT, TextAlign::Centre, TEXT_DIM, LABEL_SIZE, x,
                  top + ph - 8.0f, bounds);
    }
    // These fractions are eq_gain_y(+12) and eq_gain_y(-12) for a range of 24 dB; changing
    // EQ_RANGE_DB means changing them too.
    constexpr std::array<std::pair<float, std::string_view>, 2> LEVELS = {
        {{0.25f, "+12"}, {0.75f, "-12"}}};
    for (const auto& [fraction, label] : LEVELS) {
        const float y = top + fraction * ph;
        fill_rect(p, {left, y - 0.5f, pw, 1.0f}, WELL);
        draw_text(p, label, LABEL_FONT, TextAlign::Left, TEXT_DIM, LABEL_SIZE, left + 4.0f,
                  y - 7.0f, bounds);
    }
    const float centre = top + 0.5f * ph;
    fill_rect(p, {left, centre - 0.5f, pw, 1.0f}, WELL_RAISED);

    std::vector<Point> curve = eq_curve_points(eq_curve_values(params), plot);
    const Color fill = colour.with_alpha(FILL_ALPHA);
    // Fills between the curve and the 0 dB line, above it for boost and below it for cut. Columns
    // are 1 px wide at 1 px steps, so the translucent fill does not overlap itself and darken.
    for (const Point& q : curve) {
        if (std::fabs(q.y - centre) <= 0.5f) continue;
        const float y0 = std::fmin(q.y, centre);
        fill_rect(p, {q.x, y0, 1.0f, std::fmax(q.y, centre) - y0}, fill);
    }
    // The points are moved away here, so this has to follow the fill loop.
    stroke_points(p, std::move(curve), colour, CURVE_WIDTH);

    const auto points = eq_band_points(params, plot);
    const HandleDrag& d = s.drag;
    for (std::size_t i = 0; i < EQ_BAND_COUNT; ++i) {
        // During a drag only the dragged point is lit, even when the pointer passes over another
        // one.
        const bool lit = d.dragging ? d.dragged == i : (d.hovering && d.hovered == i);
        fill_circle(p, eq_band_active(params, i) ? colour : LINE, points[i].x, points[i].y,
                    lit ? POINT_RADIUS_LIT : POINT_RADIUS);
    }
}

}  // namespace trellis
