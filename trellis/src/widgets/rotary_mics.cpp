#include "widgets/rotary_mics.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "draw_helpers.h"

namespace trellis {
namespace {

using toolkit::Point;
using toolkit::Rectangle;
using Kind = HandleEvent::Kind;

constexpr float INSET = 8.0f;
constexpr float MIN_DISTANCE = 0.4f;  // metres
constexpr float MAX_DISTANCE = 2.0f;
constexpr float MARGIN = 0.12f;        // metres of room around the picture
constexpr float MIN_REACH = 0.15f;     // metres: the horn's radius
constexpr float ROTOR_BACK = 0.38f;    // metres of room behind the rotor centre
constexpr float CABINET_BACK = 0.26f;  // metres from the rotor centre to the back wall
constexpr float HORN_RADIUS = 0.15f;
constexpr float DRUM_RADIUS = 0.05f;
constexpr float MIC_RADIUS = 5.0f;
constexpr float MIC_RING = 9.0f;
constexpr float TIP_RADIUS = 3.0f;
constexpr float HUB_RADIUS = 2.0f;
constexpr int CIRCLE_STEPS = 48;
constexpr float TURN = 2.0f * std::numbers::pi_v<float>;

float hold_inside(float v, float low, float high) {
    return std::clamp(std::isnan(v) ? low : v, low, high);
}

float mic_distance(const RotaryMicsConfig& c) {
    return hold_inside(c.distance, MIN_DISTANCE, MAX_DISTANCE);
}

// Half the spread, in radians.
float half_angle(const RotaryMicsConfig& c) {
    return hold_inside(c.spread, 0.0f, 180.0f) / 2.0f * std::numbers::pi_v<float> / 180.0f;
}

void set_plain(EditList& out, FloatParam* param, float plain) {
    if (param) set_param_normalized(out, *param, param_normalize(*param, plain));
}

void drag_mic(const RotaryMicsConfig& c, const RotaryView& v, Point at, EditList& out) {
    const float hx = (at.x - v.a) / v.e;
    const float hy = (at.y - v.b) / v.e;
    set_plain(out, c.distance_param, std::hypot(hx, hy));
    // Both microphones mirror each other across the axis, so either side spreads.
    const float degrees = 2.0f * std::atan2(std::fabs(hy), hx) * 180.0f / std::numbers::pi_v<float>;
    set_plain(out, c.spread_param, std::clamp(degrees, 0.0f, 180.0f));
}

Point tip(const RotaryView& v, float phase, float radius) {
    const float angle = TURN * (std::isfinite(phase) ? phase : 0.0f);
    return {v.a + std::cos(angle) * radius * v.e, v.b + std::sin(angle) * radius * v.e};
}

}  // namespace

Rectangle rotary_plot(const Rectangle& b) {
    return {b.x + INSET, b.y + INSET, std::fmax(b.width - 2.0f * INSET, 1.0f),
            std::fmax(b.height - 2.0f * INSET, 1.0f)};
}

RotaryView rotary_view(const RotaryMicsConfig& c, const Rectangle& bounds) {
    const Rectangle plot = rotary_plot(bounds);
    const float d = mic_distance(c);
    const float dx = std::fmax(d, MIN_REACH) + MARGIN;
    const float dy = std::fmax(d * std::sin(half_angle(c)), MIN_REACH) + MARGIN;
    const float e = std::fmin(plot.width / (ROTOR_BACK + dx), plot.height / (2.0f * dy));
    return {plot.x + plot.width / 2.0f - (dx - ROTOR_BACK) * e / 2.0f, plot.y + plot.height / 2.0f,
            e, dy};
}

std::array<Point, 2> rotary_mic_points(const RotaryMicsConfig& c, const RotaryView& v,
                                       const Rectangle& bounds) {
    const Rectangle plot = rotary_plot(bounds);
    const float d = mic_distance(c);
    const float theta = half_angle(c);
    const float x = v.a + d * std::cos(theta) * v.e;
    const float dy = d * std::sin(theta) * v.e;
    // A microphone dragged off the frozen view stays at the plot's edge, within reach.
    auto inside = [&](Point q) {
        return Point{hold_inside(q.x, plot.x, plot.x + plot.width),
                     hold_inside(q.y, plot.y, plot.y + plot.height)};
    };
    return {inside({x, v.b + dy}), inside({x, v.b - dy})};
}

Point rotary_horn_tip(const RotaryView& v, float phase) {
    return tip(v, phase, HORN_RADIUS);
}

Point rotary_drum_tip(const RotaryView& v, float phase) {
    return tip(v, phase, DRUM_RADIUS);
}

std::int64_t rotor_picture(std::chrono::steady_clock::time_point now) {
    const double seconds = std::chrono::duration<double>(now.time_since_epoch()).count();
    return static_cast<std::int64_t>(std::floor(seconds * ROTOR_PICTURES_PER_SECOND));
}

namespace {

// Reads the phases for the picture due at `now` when it is not the one held;
// true when they differ from those held before.
bool take_rotor_picture(RotaryMicsState& s, const RotaryMicsConfig& c,
                        std::chrono::steady_clock::time_point now) {
    const std::int64_t due = rotor_picture(now);
    if (s.picture == due) return false;
    const bool first = !s.picture.has_value();
    const std::array<float, 2> phases = c.rotor_source();
    s.picture = due;
    if (!first && phases == s.held) return false;
    s.held = phases;
    return true;
}

}  // namespace

std::optional<std::array<float, 2>> rotary_shown_phases(RotaryMicsState& s,
                                                        const RotaryMicsConfig& c,
                                                        std::chrono::steady_clock::time_point now) {
    if (!c.rotor_source) return c.rotor_phases;
    if (!s.picture) take_rotor_picture(s, c, now);
    return s.held;
}

RotaryView rotary_current_view(const RotaryMicsState& s, const RotaryMicsConfig& c,
                               const Rectangle& bounds) {
    return s.frozen ? s.view : rotary_view(c, bounds);
}

bool rotary_take_hover(RotaryMicsState& s, const RotaryMicsConfig& c, const Rectangle& bounds,
                       std::optional<Point> pointer) {
    if (s.drag.dragging) return false;
    const std::array<Point, 2> mics =
        rotary_mic_points(c, rotary_current_view(s, c, bounds), bounds);
    if (s.hover_mics == mics) return false;
    s.hover_mics = mics;
    return handle_hover(s.drag, pointer, bounds, mics);
}

namespace {

WidgetReaction react(RotaryMicsState& s, const RotaryMicsConfig& c, const RotaryMicsInput& in,
                     const toolkit::Event& e, EditList& out) {
    // A new picture of the rotors is due and they have moved since the last.
    const bool turned = c.rotor_source &&
                        std::holds_alternative<toolkit::window::RedrawRequested>(e) && s.picture &&
                        take_rotor_picture(s, c, in.now);
    const RotaryView view = rotary_current_view(s, c, in.bounds);
    const std::array<Point, 2> mics = rotary_mic_points(c, view, in.bounds);
    const HandleEvent h = handle_drag(s.drag, e, in.cursor, in.bounds, mics, in.now);
    // However the drag ended (a release, or a new press over an unreleased
    // one), the picture follows the values again unless a drag now runs.
    if (!s.drag.dragging) s.frozen = false;
    // A move away from a drag has just worked the hover out for these places.
    if (std::holds_alternative<toolkit::mouse::CursorMoved>(e) &&
        (h.kind == Kind::None || h.kind == Kind::HoverChanged))
        s.hover_mics = mics;
    switch (h.kind) {
        case Kind::None:
            return {false, turned};
        case Kind::HoverChanged:
            return {false, true};
        case Kind::Pressed:
            s.frozen = true;
            s.view = view;
            handle_gesture_begin(s.drag, out, {c.distance_param, c.spread_param});
            break;
        case Kind::DoubleClicked:
            for (FloatParam* param : {c.distance_param, c.spread_param}) {
                if (param) reset_param(out, *param);
            }
            break;
        case Kind::Dragged:
            drag_mic(c, s.view, h.point, out);
            break;
        case Kind::Released:
            // The hover is from before the press; the dragged microphone and
            // the rescaled picture may have left the pointer.
            s.hover_mics.reset();
            handle_gesture_end(s.drag, out);
            break;
    }
    return {true, true};
}

}  // namespace

WidgetReaction rotary_mics_on_event(RotaryMicsState& s, const RotaryMicsConfig& c,
                                    const RotaryMicsInput& in, const toolkit::Event& e,
                                    EditList& out) {
    WidgetReaction r = react(s, c, in, e, out);
    if (rotary_take_hover(s, c, in.bounds, in.cursor.position)) r.redraw = true;
    return r;
}

namespace {

// Which microphone is lit: the dragged one, else the hovered one; 2 for none.
std::size_t lit_mic(const HandleDrag& d) {
    if (d.dragging) return d.dragged;
    return d.hovering ? d.hovered : 2;
}

// What does not move with the rotors: the well, the cabinet's back wall, the
// microphones and their lines, the horn's and the drum's circles.
void draw_rotary_face(toolkit::Painter& p, const RotaryMicsState& s, const RotaryMicsConfig& c,
                      const Rectangle& bounds, const RotaryView& v) {
    plot_background(p, bounds);
    const Point centre{v.a, v.b};

    fill_rect(p, {v.a - CABINET_BACK * v.e - 0.5f, v.b - v.c * v.e, 1.0f, 2.0f * v.c * v.e}, LINE);

    const std::array<Point, 2> mics = rotary_mic_points(c, v, bounds);
    const std::size_t lit = lit_mic(s.drag);
    for (std::size_t i = 0; i < mics.size(); ++i) {
        stroke_line(p, c.colour.with_alpha(0.25f), centre, mics[i], 1.0f);
        if (lit == i) {
            stroke_arc(p, c.colour.with_alpha(0.6f), mics[i].x, mics[i].y, MIC_RING, 0.0f,
                       2.0f * toolkit::PI, 1.5f);
        }
        fill_circle(p, c.colour, mics[i].x, mics[i].y, MIC_RADIUS);
    }

    stroke_circle(p, c.colour.with_alpha(0.8f), 1.5f, v.a, v.b, HORN_RADIUS * v.e, 0, CIRCLE_STEPS);
    stroke_circle(p, c.colour.with_alpha(0.5f), 1.5f, v.a, v.b, DRUM_RADIUS * v.e, 0, CIRCLE_STEPS);
}

// The horn and drum at their phases, and the hub over them.
void draw_rotors(toolkit::Painter& p, const RotaryMicsConfig& c, const RotaryView& v,
                 const std::optional<std::array<float, 2>>& phases) {
    const Point centre{v.a, v.b};
    if (phases) {
        const Point horn = rotary_horn_tip(v, (*phases)[0]);
        stroke_line(p, c.colour, centre, horn, 2.5f);
        fill_circle(p, c.colour, horn.x, horn.y, TIP_RADIUS);
        const Color drum_colour = c.colour.with_alpha(0.7f);
        const Point drum = rotary_drum_tip(v, (*phases)[1]);
        stroke_line(p, drum_colour, centre, drum, 2.0f);
        fill_circle(p, drum_colour, drum.x, drum.y, TIP_RADIUS);
    }
    fill_circle(p, c.colour, v.a, v.b, HUB_RADIUS);
}

}  // namespace

std::uint64_t rotary_face_key(const RotaryMicsState& s, const RotaryMicsConfig& c,
                              const Rectangle& bounds) {
    const RotaryView v = rotary_current_view(s, c, bounds);
    const std::array<Point, 2> mics = rotary_mic_points(c, v, bounds);
    FaceKey key("rotary face");
    for (const float f : {v.a, v.b, v.e, v.c, mics[0].x, mics[0].y, mics[1].x, mics[1].y,
                          c.colour.r, c.colour.g, c.colour.b, c.colour.a})
        key.add(f);
    return key.add(static_cast<std::uint64_t>(lit_mic(s.drag))).value();
}

void draw_rotary_mics(toolkit::Painter& p, RotaryMicsState& s, const RotaryMicsConfig& c,
                      const Rectangle& bounds, std::chrono::steady_clock::time_point now) {
    const std::optional<std::array<float, 2>> phases = rotary_shown_phases(s, c, now);
    const RotaryView v = rotary_current_view(s, c, bounds);
    draw_rotary_face(p, s, c, bounds, v);
    draw_rotors(p, c, v, phases);
}

namespace {

// Runs draw() clipped to the window's whole device pixels [x0, x1) x
// [y0, y1), copying its source where `copy`; into a face's image as well,
// whose pixels are the window's shifted by whole pixels.
template <typename Draw>
void clipped_to(toolkit::Renderer& r, double x0, double y0, double x1, double y1, bool copy,
                const Draw& draw) {
    if (!(x1 > x0 && y1 > y0)) return;
    cairo_t* cr = r.painter().context();
    cairo_save(cr);
    cairo_matrix_t user;
    cairo_get_matrix(cr, &user);
    double ox = 0.0, oy = 0.0;
    cairo_user_to_device(cr, &ox, &oy);
    cairo_identity_matrix(cr);
    cairo_rectangle(cr, x0 + std::round(ox), y0 + std::round(oy), x1 - x0, y1 - y0);
    cairo_clip(cr);
    cairo_set_matrix(cr, &user);
    if (copy) cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    draw();
    cairo_restore(cr);
}

}  // namespace

namespace {

struct InsidePixels {
    double x0, y0, x1, y1;
};

InsidePixels inside_pixels(const Rectangle& bounds, float sc) {
    constexpr float CORNER = 4.0f;
    const double x0 = std::ceil((bounds.x + CORNER) * sc);
    const double y0 = std::ceil((bounds.y + CORNER) * sc);
    return {x0, y0, std::max(x0, std::floor(double{(bounds.right() - CORNER) * sc})),
            std::max(y0, std::floor(double{(bounds.bottom() - CORNER) * sc}))};
}

}  // namespace

Rectangle rotary_opaque_inside(const Rectangle& bounds, float scale) {
    const InsidePixels in = inside_pixels(bounds, scale);
    const double s = scale;
    return {static_cast<float>(in.x0 / s), static_cast<float>(in.y0 / s),
            static_cast<float>((in.x1 - in.x0) / s), static_cast<float>((in.y1 - in.y0) / s)};
}

void draw_rotary_mics_kept(toolkit::Renderer& r, RotaryMicsState& s, const RotaryMicsConfig& c,
                           const Rectangle& bounds, std::chrono::steady_clock::time_point now) {
    const std::optional<std::array<float, 2>> phases = rotary_shown_phases(s, c, now);
    const RotaryView v = rotary_current_view(s, c, bounds);
    // Inside the well, clear of its rounded corners, the face is opaque: the
    // kept image holds that part alone and its pixels are copied as they
    // are. The ring of border and corners around it, blended over the
    // window, is drawn afresh each time, as a blend of kept pixels would
    // round its partly covered ones differently.
    const float sc = r.scale();
    const double x0 = std::floor(bounds.x * sc), y0 = std::floor(bounds.y * sc);
    // The well's shine lies a pixel below its bounds.
    const double x1 = std::ceil(bounds.right() * sc), y1 = std::ceil((bounds.bottom() + 1.0f) * sc);
    const InsidePixels in = inside_pixels(bounds, sc);
    const double ix0 = in.x0, iy0 = in.y0, ix1 = in.x1, iy1 = in.y1;
    const auto face = [&] { draw_rotary_face(r.painter(), s, c, bounds, v); };
    const std::uint64_t key = rotary_face_key(s, c, bounds);
    // The window may skip what lies beneath the well's inside, as this paints
    // it; the face's own blit must not skip it too.
    const std::optional<Rectangle> cover = r.opaque_cover();
    r.set_opaque_cover(std::nullopt);
    if (!s.face.fits(key, bounds, r.scale())) {
        s.face.render(r, key, bounds, true,
                      [&] { clipped_to(r, ix0, iy0, ix1, iy1, false, face); });
    }
    clipped_to(r, x0, y0, x1, iy0, false, face);
    clipped_to(r, x0, iy1, x1, y1, false, face);
    clipped_to(r, x0, iy0, ix0, iy1, false, face);
    clipped_to(r, ix1, iy0, x1, iy1, false, face);
    clipped_to(r, ix0, iy0, ix1, iy1, true, [&] { s.face.blit(r); });
    r.set_opaque_cover(cover);
    draw_rotors(r.painter(), c, v, phases);
}

}  // namespace trellis
