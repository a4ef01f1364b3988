/*
 * Reduces simple drawing requests to two kinds of painter work. Boxes, circles and straight
 * hairlines become quads built by one private helper, while polylines, arcs and curves become
 * paths that end in the same round-capped stroke. The sunken and raised looks layer several such
 * quads, so their paint order matters. Two parts read Cairo's current transform to clip on whole
 * device pixels: the top shade and the strip walker, which lets a long polyline be stroked piece
 * by piece. Clips pushed here are popped before the function returns, and the lookups at the end
 * are pure functions that turn out-of-range input into an empty or sentinel result.
 */
#include "draw_helpers.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "effects/delay.h"
#include "render/path.h"

namespace trellis {
namespace {

using toolkit::Background;
using toolkit::Border;
using toolkit::LinearGradient;
using toolkit::PI;
using toolkit::Quad;
using toolkit::Radius;
using toolkit::Shadow;

// One step is 7.5 degrees, so steps 0 to 48 make a full turn.
constexpr float CIRCLE_STEP = 2.0f * PI / 48.0f;
constexpr int PLOT_SEGMENTS = 48;
// A fixed rate, so the drawn curve depends on the cutoff and not on the rate audio runs at.
constexpr float DISPLAY_RATE = 48000.0f;
constexpr Color INNER_WELL = Color::rgb8(14, 15, 17);
// Wide enough that a strip's own setup stays small against its edges.
constexpr double STROKE_STRIP_PX = 64.0;

// The border starts transparent and zero wide, and the shadow is the default one; callers that
// want either set it on the returned quad before filling.
Quad quad(const Rectangle& box, float radius) {
    return Quad{box, Border{Color::TRANSPARENT, 0.0f, Radius::all(radius)}, Shadow{}};
}

// NaN comes out as 0, because fmax returns its other operand when one is NaN.
float clamp01(float v) {
    return std::fmin(std::fmax(v, 0.0f), 1.0f);
}

// Black fading out by a few pixels from the top: the shade of sunken wells.
LinearGradient top_shade(float alpha, float height) {
    LinearGradient g(PI);
    // The clear stop sits 3 units down: 0.03 for a height of 100. Below a height of 6 the cap
    // holds it at the middle, and the inner fmax keeps a tiny height from inflating the quotient.
    g.add_stop(0.0f, Color::BLACK.with_alpha(alpha))
        .add_stop(std::fmin(3.0f / std::fmax(height, 1.0f), 0.5f), Color::TRANSPARENT);
    return g;
}

// The top shade over a rounded box. The shade is clear below its few top
// pixels, so it is painted only over the device rows it reaches: the rest of
// a tall well would cost a gradient pass that leaves every pixel as it was.
void fill_top_shade(Painter& p, const Rectangle& box, float radius, float alpha) {
    // Written as negated comparisons so that a NaN size returns here too.
    if (!(box.width > 0.0f) || !(box.height > 0.0f)) return;
    // Must stay the same expression as the second stop in top_shade, times the height; a smaller
    // reach would cut the fade off. Height 100 gives 3, height 4 gives 2.
    const float reach = std::fmin(3.0f / std::fmax(box.height, 1.0f), 0.5f) * box.height;
    cairo_t* cr = p.context();
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    double x0 = box.x, y0 = box.y, x1 = box.x + box.width, y1 = box.y + reach;
    cairo_user_to_device(cr, &x0, &y0);
    cairo_user_to_device(cr, &x1, &y1);
    // Under rotation or shear two opposite corners no longer describe the box in device space, and
    // non-finite corners cannot be rounded to pixels. Both cases fill the whole box without the
    // clip.
    if (m.xy != 0.0 || m.yx != 0.0 || !std::isfinite(x0) || !std::isfinite(y0) ||
        !std::isfinite(x1) || !std::isfinite(y1)) {
        p.fill_quad(quad(box, radius), top_shade(alpha, box.height));
        return;
    }
    // Whole device pixels, so the clip leaves the rows it holds untouched.
    double cx0 = std::floor(std::fmin(x0, x1)), cy0 = std::floor(std::fmin(y0, y1));
    // Rounded outwards to keep partly covered rows: at scale 1.5 a shade from y 1 to 4 maps to 1.5
    // to 6 and is clipped to rows 1 to 6.
    double cx1 = std::ceil(std::fmax(x0, x1)), cy1 = std::ceil(std::fmax(y0, y1));
    cairo_device_to_user(cr, &cx0, &cy0);
    cairo_device_to_user(cr, &cx1, &cy1);
    // The minimum and absolute difference keep the rectangle positive when the transform mirrors
    // an axis.
    p.push_clip({static_cast<float>(std::fmin(cx0, cx1)), static_cast<float>(std::fmin(cy0, cy1)),
                 static_cast<float>(std::fabs(cx1 - cx0)),
                 static_cast<float>(std::fabs(cy1 - cy0))});
    // The gradient still spans the full box, not the clipped part, so the shade looks the same as
    // in the unclipped fill.
    p.fill_quad(quad(box, radius), top_shade(alpha, box.height));
    p.pop();
}

LinearGradient vertical(Color top, Color bottom, float alpha) {
    LinearGradient g(PI);
    g.add_stop(0.0f, top.scale_alpha(alpha)).add_stop(1.0f, bottom.scale_alpha(alpha));
    return g;
}

Background gradient_at(float angle, const std::vector<std::pair<float, Color>>& stops) {
    LinearGradient g(angle);
    for (const auto& [offset, colour] : stops) g.add_stop(clamp01(offset), colour);
    return g;
}

}  // namespace

void fill_rect(Painter& p, const Rectangle& box, Color colour) {
    p.fill_quad(quad(box, 0.0f), colour);
}

void fill_rounded(Painter& p, const Rectangle& box, Color colour, float radius) {
    p.fill_quad(quad(box, radius), colour);
}

void fill_circle(Painter& p, Color colour, float cx, float cy, float r) {
    // A square whose corner radius is half its side is a circle.
    p.fill_quad(quad({cx - r, cy - r, 2.0f * r, 2.0f * r}, r), colour);
}

void hline(Painter& p, Color colour, float x, float y, float length) {
    // At scale 1, y = 10.5 covers exactly the row from 10 to 11, while y = 10 straddles two rows.
    fill_rect(p, {x, y - 0.5f, length, 1.0f}, colour);
}

void vline(Painter& p, Color colour, float x, float y, float length) {
    fill_rect(p, {x - 0.5f, y, 1.0f, length}, colour);
}

void plot_background(Painter& p, const Rectangle& box) {
    Quad well = quad(box, 4.0f);
    well.border.color = PLOT_WELL;
    well.border.width = 1.0f;
    p.fill_quad(well, PLOT_WELL_FILL);
    // Inset by the border's width so the shade does not darken the border; its radius of 3 is
    // likewise the outer 4 less 1.
    const Rectangle inner{box.x + 1.0f, box.y + 1.0f, std::fmax(box.width - 2.0f, 0.0f),
                          std::fmax(box.height - 2.0f, 0.0f)};
    fill_top_shade(p, inner, 3.0f, 0.55f);
    // This light line lies just below the box, outside its bounds, and stops 4 short of each side
    // to stay clear of the rounded corners.
    fill_rect(p, {box.x + 4.0f, box.y + box.height, std::fmax(box.width - 8.0f, 0.0f), 1.0f},
              Color::WHITE.with_alpha(0.07f));
}

Rectangle plot_opaque_inside(const Rectangle& box, float scale) {
    // Has to match the corner radius in plot_background, or the result could include pixels the
    // fill does not fully cover.
    constexpr float CORNER = 4.0f;
    // Left and top round up, right and bottom round down, so partly covered pixels drop out. At
    // scale 1 a box from 10.5 to 110.5 gives 15 to 106. The scale must be positive, and the box's
    // coordinates times the scale must be device pixels.
    const float x0 = std::ceil((box.x + CORNER) * scale) / scale;
    const float y0 = std::ceil((box.y + CORNER) * scale) / scale;
    const float x1 = std::floor((box.right() - CORNER) * scale) / scale;
    const float y1 = std::floor((box.bottom() - CORNER) * scale) / scale;
    // A side shorter than 8 yields a negative size here, so emptiness is a test for zero or less.
    return {x0, y0, x1 - x0, y1 - y0};
}

void gradient_box(Painter& p, const Rectangle& box, float radius, float alpha) {
    p.fill_quad(quad(box, radius), INNER_WELL.with_alpha(alpha));
    fill_top_shade(p, box, radius, 0.55f * alpha);
    // Capped at half the width: a box 10 wide with radius 8 gets m = 5, and the light line below
    // shrinks to nothing.
    const float m = std::fmin(radius, box.width / 2.0f);
    fill_rect(p, {box.x + m, box.y + box.height, std::fmax(box.width - 2.0f * m, 0.0f), 1.0f},
              Color::WHITE.with_alpha(0.07f * alpha));
}

void raised_box(Painter& p, const Rectangle& box, Color top, Color bottom, float radius,
                float alpha) {
    Quad face = quad(box, radius);
    // Only this first quad carries the shadow; the edge overlay below reuses the shape without it,
    // so the shadow is not laid down twice.
    face.shadow = Shadow{Color::BLACK.with_alpha(0.45f * alpha), {0.0f, 1.0f}, 2.0f};
    p.fill_quad(face, vertical(top, bottom, alpha));
    // A one-pixel light edge at the top and a dark one at the bottom.
    const float e = 1.0f / std::fmax(box.height, 2.0f);
    LinearGradient edges(PI);
    // For a height of 20 the stops fall at 0, 0.05, 0.95 and 1. The height's floor of 2 keeps e at
    // 0.5 or less, so the two clear stops never cross.
    edges.add_stop(0.0f, Color::WHITE.with_alpha(0.07f * alpha))
        .add_stop(std::fmin(e, 1.0f), Color::TRANSPARENT)
        .add_stop(clamp01(1.0f - e), Color::TRANSPARENT)
        .add_stop(1.0f, Color::BLACK.with_alpha(0.28f * alpha));
    p.fill_quad(quad(box, radius), edges);
}

void gradient_box_alt(Painter& p, const Rectangle& box, Color top, Color bottom, float radius,
                      float alpha) {
    // The colours are passed in swapped order, so the colour named bottom is at the top: the
    // raised face's shading turned over, which reads as pushed in.
    p.fill_quad(quad(box, radius), vertical(bottom, top, alpha));
    fill_top_shade(p, box, radius, 0.55f * alpha);
}

void stroke_path(Painter& p, const toolkit::Path& path, Color colour, float width) {
    toolkit::Stroke s;
    s.paint = colour;
    s.width = width;
    // Round caps carry the stroke half its width past both end points, which callers must allow
    // for in clips and bounds.
    s.cap = toolkit::LineCap::Round;
    s.join = toolkit::LineJoin::Round;
    p.stroke_path(path, s);
}

void stroke_line(Painter& p, Color colour, Point from, Point to, float width) {
    stroke_path(p, toolkit::Path::line(from, to), colour, width);
}

void stroke_points(Painter& p, std::vector<Point> points, Color colour, float width) {
    // front() below needs at least one point.
    if (points.empty()) return;
    toolkit::Path path;
    path.move_to(points.front());
    for (std::size_t i = 1; i < points.size(); ++i) path.line_to(points[i]);
    stroke_path(p, path, colour, width);
}

toolkit::Path arc_path(float cx, float cy, float radius, float a, float b) {
    toolkit::Path path;
    // Subtracting a quarter turn converts clock angles to plain ones: 0 to PI/2 becomes -PI/2 to
    // 0, from straight up to the right. The ends are sorted, so swapping a and b gives the same
    // arc.
    path.arc({cx, cy}, radius, std::fmin(a, b) - PI / 2.0f, std::fmax(a, b) - PI / 2.0f);
    return path;
}

void stroke_arc(Painter& p, Color colour, float cx, float cy, float radius, float a, float b,
                float width) {
    stroke_path(p, arc_path(cx, cy, radius, a, b), colour, width);
}

void stroke_circle(Painter& p, Color colour, float width, float cx, float cy, float radius,
                   int first_step, int last_step) {
    std::vector<Point> points;
    // Both ends are included: 0 to 12 gives 13 points and a quarter circle, running from the right
    // to the bottom since y grows downwards. A first step past the last gives no points and draws
    // nothing.
    for (int k = first_step; k <= last_step; ++k) {
        const float angle = static_cast<float>(k) * CIRCLE_STEP;
        points.push_back({cx + radius * std::cos(angle), cy + radius * std::sin(angle)});
    }
    stroke_points(p, std::move(points), colour, width);
}

void plot_function(Painter& p, const std::function<float(float)>& f, Color colour, float cx,
                   float cy, float w, float h) {
    const float left = cx - w / 2.0f;
    // Values are clamped so the curve stays in its box: with cy = 50 and h = 40, a value of 0.5
    // lands at y = 40 and anything above 1 at y = 30.
    auto y_of = [&](float v) { return cy - std::fmin(std::fmax(v, -1.0f), 1.0f) * h / 2.0f; };
    Point previous{left, y_of(f(0.0f))};
    for (int i = 1; i <= PLOT_SEGMENTS; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(PLOT_SEGMENTS);
        // Only the argument of f is held below 1, so a periodic f does not wrap to its start; x
        // still uses the full t and reaches the right edge.
        const Point next{left + t * w, y_of(f(std::fmin(t, 0.9999f)))};
        stroke_line(p, colour, previous, next, 1.5f);
        previous = next;
    }
}

void stroke_delay_curve(Painter& p, float cutoff_hz, const Rectangle& box, int columns,
                        Color colour, float width) {
    std::vector<Point> points;
    // A negative count cast straight to size_t would ask for an enormous reservation.
    points.reserve(static_cast<std::size_t>(std::max(columns, 0)));
    for (int i = 0; i < columns; ++i) {
        // Equal steps in i multiply the frequency equally: halfway gives about 1414 Hz. The last
        // column stays just under 20 kHz, and with no columns the division is never reached.
        const float freq =
            100.0f * std::pow(200.0f, static_cast<float>(i) / static_cast<float>(columns));
        const float m = tessel::onepole_lowpass_response(cutoff_hz, freq, DISPLAY_RATE);
        // A gain of 0.5 is about 6 dB down, a quarter of the band. The floor of 1e-6 keeps log10
        // away from zero, and the clamp holds gains above 1 at the top.
        const float fraction = clamp01(-20.0f * std::log10(std::fmax(m, 1e-6f)) / 24.0f);
        // One unit per column from 6 inside the left edge; the count is not checked against the
        // box's width, so the caller picks one that fits. In a box 100 high the curve runs from 8
        // to 86 below the top.
        points.push_back(
            {box.x + 6.0f + static_cast<float>(i), box.y + 8.0f + fraction * (box.height - 22.0f)});
    }
    stroke_points(p, std::move(points), colour, width);
}

toolkit::Background gradient_style(const std::vector<std::pair<float, Color>>& stops) {
    return gradient_at(PI / 2.0f, stops);
}

toolkit::Background gradient_style_180(const std::vector<std::pair<float, Color>>& stops) {
    return gradient_at(PI, stops);
}

TextEstimate text_width(std::string_view text, float size) {
    // UTF-8 continuation bytes never start a character.
    const auto count = static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        // Continuation bytes have 10 as their top two bits: an e with an acute accent is C3 A9, of
        // which only C3 counts.
        return (static_cast<unsigned char>(c) & 0xC0u) != 0x80u;
    }));
    return {static_cast<float>(count) * size * 0.6f, count};
}

void draw_text(Painter& p, std::string_view text, toolkit::Font font, TextAlign align, Color colour,
               float size, float x, float y, const Rectangle& clip) {
    constexpr float BOX_WIDTH = 400.0f;
    toolkit::TextSpec text_spec;
    text_spec.content = text;
    text_spec.font = font;
    text_spec.size = size;
    text_spec.line_height = 1.3f;
    text_spec.vertical = toolkit::Alignment::Center;
    // Left alignment keeps this value. The other two shift the box so its centre or right edge
    // falls on x: right-aligned at x = 500, it spans 100 to 500.
    float left = x;
    switch (align) {
        case TextAlign::Left:
            text_spec.horizontal = toolkit::Alignment::Start;
            break;
        case TextAlign::Centre:
            text_spec.horizontal = toolkit::Alignment::Center;
            left = x - BOX_WIDTH / 2.0f;
            break;
        case TextAlign::Right:
            text_spec.horizontal = toolkit::Alignment::End;
            left = x - BOX_WIDTH;
            break;
    }
    // Slightly more than the 1.3 line height, so a line of size 10 takes 13 of the box's 14 units.
    const float height = 1.4f * size;
    p.push_clip(clip);
    p.fill_text(text_spec, {left, y - height / 2.0f, BOX_WIDTH, height}, colour);
    p.pop();
}

std::string utf8_of(char32_t cp) {
    std::string out;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        // The lead byte takes the bits above the low six: U+00E9 gives C3, then A9.
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        // Surrogates fall within the three-byte range but are not characters, and encoding them
        // would make invalid UTF-8.
        if (cp >= 0xD800 && cp < 0xE000) return {};
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x110000) {
        // Values from 0x110000 up match no branch and leave the string empty.
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

std::string icon_text(std::size_t index) {
    if (index >= ICON_CODE_POINTS.size()) return {};
    // Index 0 is U+E006, which becomes the bytes EE 80 86.
    return utf8_of(ICON_CODE_POINTS[index]);
}

std::string_view mod_source_badge(tessel::ModSource source) {
    const auto i = static_cast<std::size_t>(source);
    // The view points at string literals, so it stays valid for the whole run of the program.
    return i < MOD_SOURCE_BADGES.size() ? MOD_SOURCE_BADGES[i] : std::string_view{};
}

std::uint8_t mod_target_index(tessel::ModDestination destination) {
    const auto d = static_cast<std::uint8_t>(destination);
    // Both bounds are tested before the subtraction, which would otherwise wrap for values below
    // the first continuous destination.
    if (d < tessel::FIRST_CONTINUOUS_DESTINATION || d >= tessel::MOD_DESTINATION_COUNT) {
        return NO_MOD_TARGET;
    }
    // Ring numbers follow the enum's order, so inserting or moving a destination there renumbers
    // the rings after it.
    return static_cast<std::uint8_t>(d - tessel::FIRST_CONTINUOUS_DESTINATION);
}

void for_each_device_strip(Painter& p, const Rectangle& area,
                           const std::function<void(float, float)>& draw) {
    cairo_t* cr = p.context();
    double x0 = area.x;
    double y0 = area.y;
    double x1 = area.x + area.width;
    double y1 = area.y + area.height;
    // Only two opposite corners are mapped, so the transform may scale, shift or mirror but must
    // not rotate or shear.
    cairo_user_to_device(cr, &x0, &y0);
    cairo_user_to_device(cr, &x1, &y1);
    const double first = std::floor(std::fmin(x0, x1));
    const double last = std::ceil(std::fmax(x0, x1));
    const double top = std::floor(std::fmin(y0, y1));
    const double bottom = std::ceil(std::fmax(y0, y1));
    // An area from 10.3 to 150.2 in device pixels is widened to 10 to 151 and visited as 10 to 74,
    // 74 to 138 and 138 to 151. Neighbours share a whole-pixel edge, so they neither overlap nor
    // leave a gap.
    for (double left = first; left < last; left += STROKE_STRIP_PX) {
        double ux0 = left;
        double uy0 = top;
        double ux1 = std::fmin(left + STROKE_STRIP_PX, last);
        double uy1 = bottom;
        cairo_device_to_user(cr, &ux0, &uy0);
        cairo_device_to_user(cr, &ux1, &uy1);
        // Sorted because a mirrored x axis swaps the two edges; draw can count on the left one
        // being the smaller.
        const auto l = static_cast<float>(std::fmin(ux0, ux1));
        const auto r = static_cast<float>(std::fmax(ux0, ux1));
        p.push_clip({l, static_cast<float>(std::fmin(uy0, uy1)), r - l,
                     static_cast<float>(std::fabs(uy1 - uy0))});
        // The callback must pop whatever it pushes, since the pop that follows has to remove this
        // strip's clip.
        draw(l, r);
        p.pop();
    }
}

void stroke_points_in_strips(Painter& p, const std::vector<Point>& points, Color colour,
                             float width) {
    // With no segment to cut, the plain stroke handles empty and single-point input.
    if (points.size() < 2) {
        stroke_points(p, points, colour, width);
        return;
    }
    float top = points.front().y;
    float bottom = top;
    // Only y needs a scan: x never decreases, so the first and last points already bound it.
    for (const Point& q : points) {
        top = std::fmin(top, q.y);
        bottom = std::fmax(bottom, q.y);
    }
    // A segment farther than this from a strip leaves its pixels alone.
    const float reach = 0.5f * width + 1.0f;
    // The binary searches below rely on that x order; unsorted points would drop segments from
    // strips.
    const auto by_x = [](const Point& q, float x) { return q.x < x; };
    // Everything the pen can touch.
    const Rectangle area{points.front().x - width, top - width,
                         points.back().x - points.front().x + 2.0f * width,
                         bottom - top + 2.0f * width};
    for_each_device_strip(p, area, [&](float left, float right) {
        // From the last point left of the reach to the first one right of it.
        auto from = std::lower_bound(points.begin(), points.end(), left - reach, by_x);
        // Stepping back one keeps the segment that enters from the left. With points every 10
        // units, a strip from 64 to 128 and width 2, the reach is 2, the search for 62 finds 70,
        // and this moves to 60.
        if (from != points.begin()) --from;
        auto to = std::lower_bound(from, points.end(), right + reach, by_x);
        // When no point lies that far right, the path ends at the last point, which keeps the
        // inclusive loop below in range.
        if (to == points.end()) --to;
        toolkit::Path path;
        path.move_to(*from);
        for (auto q = std::next(from); q <= to; ++q) path.line_to(*q);
        // Where the curve is cut, the end points lie at least the reach outside the clip, more
        // than half the pen's width, so their round caps do not show in the strip.
        stroke_path(p, path, colour, width);
    });
}

}  // namespace trellis
