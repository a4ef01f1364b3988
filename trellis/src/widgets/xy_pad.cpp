#include "widgets/xy_pad.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <variant>
#include <vector>

#include "draw_helpers.h"
#include "render/arc_raster.h"
#include "render/renderer.h"
#include "widgets/drop_sink.h"

namespace trellis {
namespace {

using toolkit::Point;
using toolkit::Rectangle;
namespace mouse = toolkit::mouse;

constexpr float GRID[] = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f};
constexpr Color MOD_LINE = Color::rgb8(203, 99, 182);
constexpr float MOD_EPSILON = 0.002f;
constexpr float READOUT_SIZE = 11.0f;
constexpr float RANGE_SIZE = 9.0f;

float clamp01(float v) {
    return std::clamp(std::isnan(v) ? 0.0f : v, 0.0f, 1.0f);
}

XyValues clamped(XyValues v) {
    return {clamp01(v.x), clamp01(v.y)};
}

// Where the pointer is for this event: a move's or finger's own position,
// otherwise the cursor's; none once it has left the window.
std::optional<Point> pointer_of(const toolkit::Event& e, const mouse::Cursor& cursor) {
    if (std::holds_alternative<mouse::CursorLeft>(e)) return std::nullopt;
    return event_point(e, cursor);
}

// The binding rule on both axes, X first.
void set_both(EditList& out, const XyPad& pad, XyValues v) {
    set_param_normalized(out, pad.x_param(), v.x);
    set_param_normalized(out, pad.y_param(), v.y);
}

// Closes the drag: End on both gestures it opened, the pointer given back.
void end_drag(XyPadState& s, EditList& out) {
    if (s.open_x) out.push_back(ParamEdit::end(*s.open_x));
    if (s.open_y) out.push_back(ParamEdit::end(*s.open_y));
    s.open_x = nullptr;
    s.open_y = nullptr;
    s.dragging = false;
    pointer_lock_release(s.anchor);
}

// The movement a fine drag reads. The first fine step of a drag (Shift just
// pressed) measures from the last step and then holds the pointer there.
toolkit::Vector fine_movement(XyPadState& s, Point at, bool touch) {
    if (!s.anchor.idle()) return pointer_lock_delta(s.anchor, at.x, at.y);
    const toolkit::Vector moved = at - s.last_pointer;
    s.anchor = pointer_lock_begin(!touch, at.x, at.y);
    return moved;
}

WidgetReaction on_drag(XyPadState& s, const XyPad& pad, const Rectangle& area, Point at, bool touch,
                       EditList& out) {
    if (s.modifiers.shift()) {
        const toolkit::Vector moved = fine_movement(s, at, touch);
        s.drag = clamped({s.drag.x + XY_PAD_FINE * moved.x / area.width,
                          s.drag.y - XY_PAD_FINE * moved.y / area.height});
    } else {
        // Shift let go: the pointer shows again and the puck jumps to it.
        pointer_lock_release(s.anchor);
        s.drag = clamped(xy_pad_values_at(area, at));
    }
    s.last_pointer = at;
    set_both(out, pad, s.drag);
    return {true, true};
}

WidgetReaction on_press(XyPadState& s, const XyPad& pad, const XyPadInput& in, Point at, bool touch,
                        EditList& out) {
    // A press that finds a drag still open (its release never came) ends it
    // first, so no gesture is begun twice.
    if (s.dragging) end_drag(s, out);
    const mouse::Click click(at, mouse::Button::Left, s.last_click, in.now);
    s.last_click = click;
    if (click.kind() == mouse::Click::Kind::Double) {
        reset_param(out, pad.x_param());
        reset_param(out, pad.y_param());
        return {true, true};
    }
    FloatParam& x = pad.x_param();
    FloatParam& y = pad.y_param();
    out.push_back(ParamEdit::begin(x));
    out.push_back(ParamEdit::begin(y));
    s.open_x = &x;
    s.open_y = &y;
    if (s.modifiers.shift()) {
        s.drag = {x.normalized(), y.normalized()};
        s.anchor = pointer_lock_begin(!touch, at.x, at.y);
    } else {
        s.drag = clamped(xy_pad_values_at(xy_pad_area(in.bounds), at));
        set_both(out, pad, s.drag);
    }
    s.dragging = true;
    s.last_pointer = at;
    return {true, true};
}

WidgetReaction on_wheel(const XyPadState& s, const XyPad& pad, const mouse::ScrollDelta& delta,
                        EditList& out) {
    if (!s.hovered || s.dragging || !pad.wheel()) return {};
    const float lines =
        delta.unit == mouse::ScrollDelta::Unit::Lines ? delta.y : delta.y / XY_PAD_LINE_PIXELS;
    FloatParam& mix = *pad.wheel();
    const float target = clamp01(mix.normalized() + lines * XY_PAD_WHEEL_STEP);
    out.push_back(ParamEdit::begin(mix));
    set_param_normalized(out, mix, target);
    out.push_back(ParamEdit::end(mix));
    return {true, false};
}

std::string value_text(const FloatParam& param, float normalized) {
    return param.normalized_to_text(normalized, true);
}

void draw_grid(toolkit::Painter& p, const Rectangle& a) {
    for (const float f : GRID) {
        const Color c = f == 0.5f ? WELL_RAISED : WELL;
        fill_rect(p, {a.x + a.width * f - 0.5f, a.y, 1.0f, a.height}, c);
        fill_rect(p, {a.x, a.y + a.height * f - 0.5f, a.width, 1.0f}, c);
    }
}

// The small round marks go straight into the pixels where the target allows
// it: through Cairo each pays more for its path and scan converter set-up
// than for its few hundred pixels.
void disc(toolkit::Painter& p, Color colour, Point c, float r) {
    if (!toolkit::raster_disc(p, colour, c.x, c.y, r)) fill_circle(p, colour, c.x, c.y, r);
}

void ring(toolkit::Painter& p, Color colour, Point c, float r) {
    if (!toolkit::raster_ring(p, colour, c.x, c.y, r, 1.5f))
        stroke_arc(p, colour, c.x, c.y, r, 0.0f, 2.0f * toolkit::PI, 1.5f);
}

// The glow is cut to the pad area.
void glow_disc(toolkit::Painter& p, const Rectangle& a, Color colour, Point c, float r) {
    if (toolkit::raster_disc(p, colour, c.x, c.y, r, &a)) return;
    p.push_clip(a);
    fill_circle(p, colour, c.x, c.y, r);
    p.pop();
}

void draw_glow(toolkit::Painter& p, const Rectangle& a, Point c, Color colour, bool dragging) {
    glow_disc(p, a, colour.with_alpha(0.05f), c, dragging ? 39.0f : 30.0f);
    glow_disc(p, a, colour.with_alpha(0.08f), c, dragging ? 26.0f : 20.0f);
}

// The four range labels: each axis's ends, in the margin and the pad's corners.
struct RangeLabel {
    std::string text;
    TextAlign align;
    float x;
    float y;
};

std::array<RangeLabel, 4> range_labels(const XyPad& pad, const Rectangle& b, const Rectangle& a) {
    const float bottom = b.y + b.height - 8.0f;
    return {{
        {value_text(pad.x_param(), 0.0f), TextAlign::Left, a.x, bottom},
        {value_text(pad.x_param(), 1.0f), TextAlign::Right, a.x + a.width, bottom},
        {value_text(pad.y_param(), 1.0f), TextAlign::Left, b.x + 4.0f, a.y + 6.0f},
        {value_text(pad.y_param(), 0.0f), TextAlign::Left, b.x + 4.0f, a.y + a.height - 6.0f},
    }};
}

void draw_range_labels(toolkit::Painter& p, const std::array<RangeLabel, 4>& labels,
                       const Rectangle& b) {
    for (const RangeLabel& l : labels)
        draw_text(p, l.text, XY_PAD_RANGE_FONT, l.align, TEXT_DIM, RANGE_SIZE, l.x, l.y, b);
}

void draw_readout(toolkit::Painter& p, const XyPad& pad, const Rectangle& b, Point c,
                  XyValues shown) {
    const std::string line1 = pad.x_label() + "  " + value_text(pad.x_param(), shown.x);
    const std::string line2 = pad.y_label() + "  " + value_text(pad.y_param(), shown.y);
    const float widest =
        std::max(text_width(line1, READOUT_SIZE).width, text_width(line2, READOUT_SIZE).width);
    const Rectangle box = xy_pad_readout_box(b, c, widest);
    fill_rounded(p, box, WELL.with_alpha(0.96f), 6.0f);
    // On a small pad the box can reach past the bounds; its text goes with it.
    const float left = std::min(box.x, b.x);
    const float top = std::min(box.y, b.y);
    const Rectangle clip{left, top, std::max(box.x + box.width, b.x + b.width) - left,
                         std::max(box.y + box.height, b.y + b.height) - top};
    draw_text(p, line1, XY_PAD_READOUT_FONT, TextAlign::Left, TEXT, READOUT_SIZE, box.x + 8.0f,
              box.y + 13.0f, clip);
    draw_text(p, line2, XY_PAD_READOUT_FONT, TextAlign::Left, TEXT, READOUT_SIZE, box.x + 8.0f,
              box.y + 29.0f, clip);
}

}  // namespace

Rectangle xy_pad_area(const Rectangle& b) {
    return {b.x + XY_PAD_MARGIN, b.y + XY_PAD_MARGIN,
            std::max(b.width - 2.0f * XY_PAD_MARGIN, 1.0f),
            std::max(b.height - 2.0f * XY_PAD_MARGIN, 1.0f)};
}

Point xy_pad_point(const Rectangle& a, XyValues v) {
    return {a.x + a.width * v.x, a.y + a.height * (1.0f - v.y)};
}

XyValues xy_pad_values_at(const Rectangle& a, Point p) {
    return {(p.x - a.x) / a.width, 1.0f - (p.y - a.y) / a.height};
}

bool xy_pad_modulated(XyValues shown, XyValues set) {
    return std::fabs(shown.x - set.x) > MOD_EPSILON || std::fabs(shown.y - set.y) > MOD_EPSILON;
}

Rectangle xy_pad_readout_box(const Rectangle& b, Point p, float text_width) {
    const float w = std::max(0.0f, text_width) + 16.0f;
    float x = p.x + 18.0f;
    if (p.x + 18.0f + w > b.x + b.width - 4.0f) x = p.x - 18.0f - w;
    x = std::max(x, b.x + 4.0f);
    float y = p.y - 54.0f;
    if (y < b.y + 4.0f) y = p.y + 16.0f;
    return {x, y, w, 42.0f};
}

XyPadState::~XyPadState() {
    xy_pad_state_drop(*this);
}

void xy_pad_state_drop(XyPadState& s) {
    // The host must still see the end of both gestures of a pad that went away.
    if (s.open_x) report_dropped_gesture(*s.open_x);
    if (s.open_y) report_dropped_gesture(*s.open_y);
    s.open_x = nullptr;
    s.open_y = nullptr;
    s.dragging = false;
    pointer_lock_release(s.anchor);
}

XyValues XyPad::shown() const {
    if (follow_) return follow_();
    return {shown_x_.value_or(x_->normalized()), shown_y_.value_or(y_->normalized())};
}

XyPadMarks XyPad::marks() const {
    return {x_, y_, shown(), {x_->normalized(), y_->normalized()}};
}

WidgetReaction xy_pad_update(XyPadState& s, const XyPad& pad, const XyPadInput& in,
                             const toolkit::Event& e, EditList& out) {
    WidgetReaction r;
    const std::optional<Point> at = pointer_of(e, in.cursor);
    const bool over = at && in.bounds.contains(*at);
    if (over != s.hovered) {
        s.hovered = over;
        r.redraw = true;
    }
    if (const auto* m = std::get_if<toolkit::keyboard::ModifiersChanged>(&e)) {
        s.modifiers = m->modifiers;
        return r;
    }
    // The view rebuilt the pad on other parameters under a running drag (an
    // axis was reassigned): the old gestures end instead of the new
    // parameters receiving moves they never began.
    if (s.dragging && (s.open_x != &pad.x_param() || s.open_y != &pad.y_param())) {
        end_drag(s, out);
        r.redraw = true;
    }
    WidgetReaction acted;
    const bool touch = is_touch(e);
    if (const auto moved = moved_to(e)) {
        if (s.dragging) acted = on_drag(s, pad, xy_pad_area(in.bounds), *moved, touch, out);
    } else if (primary_pressed(e)) {
        if (at && s.hovered) acted = on_press(s, pad, in, *at, touch, out);
    } else if (primary_released(e)) {
        if (s.dragging) {
            end_drag(s, out);
            acted = {true, true};
        }
    } else if (const auto* w = std::get_if<mouse::WheelScrolled>(&e)) {
        acted = on_wheel(s, pad, w->delta, out);
    }
    return {acted.captured, r.redraw || acted.redraw};
}

mouse::Interaction xy_pad_interaction(const XyPadState& s, const Rectangle& bounds,
                                      std::optional<Point> cursor) {
    if (s.dragging)
        return s.anchor.locked() ? mouse::Interaction::Hidden : mouse::Interaction::Grabbing;
    if (cursor && bounds.contains(*cursor)) return mouse::Interaction::Crosshair;
    return mouse::Interaction::None;
}

namespace {

void draw_face(toolkit::Painter& p, const Rectangle& b) {
    plot_background(p, b);
    draw_grid(p, xy_pad_area(b));
}

// Room past a round mark's own box for its antialiased edge.
constexpr float EDGE_ROOM = 2.0f;

// The boxes inside which draw_marks paints, each with room for its edges: an
// edge along whole logical pixels (the crosshair lines) spreads over a device
// pixel at most.
std::vector<Rectangle> marks_reach(const XyPadState& s, const XyPadMarks& m, const Rectangle& b,
                                   float scale) {
    const Rectangle a = xy_pad_area(b);
    const XyValues shown = m.shown;
    const Point c = xy_pad_point(a, shown);
    const auto around = [](Point at, float r) {
        return Rectangle{at.x - r, at.y - r, 2.0f * r, 2.0f * r};
    };
    const float line_room = 1.0f / std::min(scale, 1.0f);
    std::vector<Rectangle> reach;
    reach.push_back(Rectangle{a.x, c.y - 0.5f, std::max(c.x - a.x, 0.0f), 1.0f}.expand(line_room));
    reach.push_back(
        Rectangle{c.x - 0.5f, c.y, 1.0f, std::max(a.y + a.height - c.y, 0.0f)}.expand(line_room));
    std::vector<Rectangle> round;
    Rectangle glow;
    if (around(c, s.dragging ? 39.0f : 30.0f).intersection(a, glow)) round.push_back(glow);
    const XyValues set = m.set;
    if (xy_pad_modulated(shown, set)) {
        const Point base = xy_pad_point(a, set);
        const float x0 = std::min(base.x, c.x), y0 = std::min(base.y, c.y);
        round.push_back(
            {x0 - 1.0f, y0 - 1.0f, std::fabs(base.x - c.x) + 2.0f, std::fabs(base.y - c.y) + 2.0f});
        round.push_back(around(base, 6.0f));
    }
    round.push_back(around(c, s.dragging || s.hovered ? 14.5f : 7.5f));
    // The readout's box is placed by its text: it is taken as the whole pad.
    if (s.dragging || s.hovered) round.push_back(b.expand(XY_PAD_MARGIN));
    for (const Rectangle& r : round) reach.push_back(r.expand(EDGE_ROOM));
    return reach;
}

// Whether a label's text can touch one of the boxes.
bool label_touches(const toolkit::Renderer& r, const RangeLabel& l,
                   const std::vector<Rectangle>& reach) {
    toolkit::TextSpec line;
    line.content = l.text;
    line.font = XY_PAD_RANGE_FONT;
    line.size = RANGE_SIZE;
    line.line_height = 1.3f;
    const float width = r.measure_text(line).width;
    // The box draw_text lays the line in (its glyphs lie within the line,
    // 1.3 x the size high, centred in it), a pixel wider on each side for
    // ink past the advance.
    const float half = 0.7f * RANGE_SIZE;
    const float left = l.align == TextAlign::Right ? l.x - width : l.x;
    const Rectangle box{left - 1.0f, l.y - half, width + 2.0f, 2.0f * half};
    return std::any_of(reach.begin(), reach.end(),
                       [&](const Rectangle& m) { return m.intersects(box); });
}

// Everything over the well and grid: the point, its lines and glow, the
// range labels (unless the face holds them), the readout.
void draw_marks(toolkit::Painter& p, const XyPadState& s, const XyPad& pad, const XyPadMarks& m,
                const Rectangle& b, const std::array<RangeLabel, 4>* labels) {
    const Rectangle a = xy_pad_area(b);
    const Color colour = pad.colour();

    const XyValues shown = m.shown;
    const Point c = xy_pad_point(a, shown);
    draw_glow(p, a, c, colour, s.dragging);
    fill_rect(p, {a.x, c.y - 0.5f, c.x - a.x, 1.0f}, colour.with_alpha(0.45f));
    fill_rect(p, {c.x - 0.5f, c.y, 1.0f, a.y + a.height - c.y}, colour.with_alpha(0.45f));

    const XyValues set = m.set;
    if (xy_pad_modulated(shown, set)) {
        const Point base = xy_pad_point(a, set);
        if (!toolkit::raster_line(p, MOD_LINE.with_alpha(0.7f), base, c, 1.5f))
            stroke_line(p, MOD_LINE.with_alpha(0.7f), base, c, 1.5f);
        ring(p, TEXT_SECONDARY, base, 5.0f);
    }

    if (s.dragging || s.hovered) ring(p, colour.with_alpha(s.dragging ? 0.85f : 0.5f), c, 13.5f);
    disc(p, colour, c, s.dragging ? 7.5f : 6.0f);

    if (labels) draw_range_labels(p, *labels, b);
    if (s.dragging || s.hovered) draw_readout(p, pad, b, c, shown);
}

// The well's light lower edge lies a pixel below the bounds.
constexpr float FACE_ROOM = 2.0f;

}  // namespace

void xy_pad_draw(toolkit::Painter& p, const XyPadState& s, const XyPad& pad, const Rectangle& b) {
    draw_face(p, b);
    const auto labels = range_labels(pad, b, xy_pad_area(b));
    draw_marks(p, s, pad, pad.marks(), b, &labels);
}

namespace {

// About the pixels (square logical pixels) whose redraw costs as much as one
// more area drawn: each walks the window's tree and sets up its clip and fill.
constexpr float AREA_JOIN_ROOM = 4096.0f;

}  // namespace

std::vector<Rectangle> xy_pad_moved_areas(const XyPadState& s, const Rectangle& b, float scale,
                                          const XyPadMarks& from, const XyPadMarks& to) {
    if (from.x != to.x || from.y != to.y) return {b.expand(FACE_ROOM)};
    std::vector<Rectangle> areas = marks_reach(s, from, b, scale);
    const std::vector<Rectangle> now = marks_reach(s, to, b, scale);
    areas.insert(areas.end(), now.begin(), now.end());
    // Each area is drawn on its own: two whose bounding box is not much
    // larger than both apart (a mark's old and new place a step away, a
    // line and its glow) are drawn as one.
    const auto size = [](const Rectangle& r) { return r.width * r.height; };
    for (bool joined = true; joined;) {
        joined = false;
        for (std::size_t i = 0; i < areas.size() && !joined; ++i) {
            for (std::size_t j = i + 1; j < areas.size() && !joined; ++j) {
                const Rectangle both = areas[i].bounding(areas[j]);
                if (size(both) > size(areas[i]) + size(areas[j]) + AREA_JOIN_ROOM) continue;
                areas[i] = both;
                areas.erase(areas.begin() + static_cast<std::ptrdiff_t>(j));
                joined = true;
            }
        }
    }
    return areas;
}

toolkit::Node XyPad::layout(toolkit::Tree&, const toolkit::Renderer&,
                            const toolkit::Limits& limits) {
    return toolkit::Node(limits.resolve(width_, height_, {0.0f, 0.0f}));
}

void XyPad::draw(toolkit::Tree& tree, toolkit::Renderer& renderer, const toolkit::DrawStyle&,
                 toolkit::Layout layout, toolkit::Cursor, const Rectangle& viewport) {
    auto& s = tree.state_as<XyPadState>();
    const Rectangle b = layout.bounds();
    const Rectangle area = b.expand(FACE_ROOM);
    // A draw of the whole pad shows the values as they are now; one of a
    // part of it shows what the last frame notification took in, which the
    // areas it asked for were worked out from (the host may move the values
    // on its own thread in between).
    const bool whole = viewport.x <= b.x && viewport.y <= b.y && b.right() <= viewport.right() &&
                       b.bottom() <= viewport.bottom();
    if (whole || !s.marks || s.marks->x != x_ || s.marks->y != y_) s.marks = marks();
    const XyPadMarks& m = *s.marks;
    const auto labels = range_labels(*this, b, xy_pad_area(b));
    // The range labels lie in the kept face, under the marks, where no mark
    // reaches them: their pixels and the marks' are then apart, and the
    // order they are painted in does not show. A mark that reaches one has
    // them drawn over it on the bare face, as always.
    const std::vector<Rectangle> reach = marks_reach(s, m, b, renderer.scale());
    const bool apart = std::none_of(labels.begin(), labels.end(), [&](const RangeLabel& l) {
        return label_touches(renderer, l, reach);
    });
    KeptFace& face = apart ? s.labelled_face : s.face;
    FaceKey key(apart ? "xy pad labelled face" : "xy pad face");
    if (apart) {
        for (const RangeLabel& l : labels) key.add(FaceKey(l.text).value());
    }
    face.paints_cover(true);
    if (face.fits(key.value(), area, renderer.scale())) {
        face.blit(renderer);
    } else {
        face.render(renderer, key.value(), area, true, [&] {
            draw_face(renderer.painter(), b);
            if (apart) draw_range_labels(renderer.painter(), labels, b);
        });
    }
    draw_marks(renderer.painter(), s, *this, m, b, apart ? nullptr : &labels);
}

toolkit::Status XyPad::on_event(toolkit::Tree& tree, const toolkit::Event& event,
                                toolkit::Layout layout, toolkit::Cursor cursor,
                                toolkit::Renderer& renderer, toolkit::Clipboard&,
                                toolkit::Shell<ParamEdit>& shell, const Rectangle&) {
    if (std::holds_alternative<toolkit::window::RedrawRequested>(event) ||
        std::holds_alternative<toolkit::window::LiveValuesMoved>(event)) {
        // The well covers what lies beneath it whenever the pad is drawn
        // again (its parent rebuilds it with new values): a window area that
        // takes in the whole well leaves the panel beneath unpainted there.
        const Rectangle well = plot_opaque_inside(layout.bounds(), renderer.scale());
        if (well.width > 0.0f && well.height > 0.0f) shell.cover(well);
        // Values that moved since they were drawn redraw what shows them.
        XyPadState& s = tree.state_as<XyPadState>();
        const XyPadMarks now = marks();
        if (s.marks && *s.marks != now) {
            for (const Rectangle& moved :
                 xy_pad_moved_areas(s, layout.bounds(), renderer.scale(), *s.marks, now)) {
                shell.request_redraw(moved);
                // The well's part of it, in whole device pixels: what lies
                // beneath is then left out in whole pixels too.
                const float scale = renderer.scale();
                Rectangle covered;
                if (!well.intersection(moved, covered)) continue;
                const float x0 = std::ceil(covered.x * scale), y0 = std::ceil(covered.y * scale);
                const float x1 = std::floor(covered.right() * scale);
                const float y1 = std::floor(covered.bottom() * scale);
                if (x1 > x0 && y1 > y0)
                    shell.cover({x0 / scale, y0 / scale, (x1 - x0) / scale, (y1 - y0) / scale});
            }
        }
        s.marks = now;
    }
    EditList out;
    const XyPadInput input{layout.bounds(), cursor, clock_()};
    const WidgetReaction r = xy_pad_update(tree.state_as<XyPadState>(), *this, input, event, out);
    for (const ParamEdit& edit : out) shell.publish(edit);
    if (r.redraw) shell.request_redraw();
    return r.status();
}

mouse::Interaction XyPad::mouse_interaction(const toolkit::Tree& tree, toolkit::Layout layout,
                                            toolkit::Cursor cursor, const Rectangle&,
                                            const toolkit::Renderer&) const {
    return xy_pad_interaction(tree.state_as<XyPadState>(), layout.bounds(), cursor.position);
}

}  // namespace trellis
