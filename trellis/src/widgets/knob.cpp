#include "widgets/knob.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

#include "draw_helpers.h"
#include "render/arc_raster.h"
#include "render/path.h"
#include "render/pixel_store.h"
#include "widgets/drop_sink.h"
#include "widgets/widget_reaction.h"

namespace trellis {
namespace {

using toolkit::Point;
using toolkit::Rectangle;
using toolkit::Status;
namespace mouse = toolkit::mouse;

constexpr float RING_HIT = 1.5f;
constexpr float WHEEL_LINE = 0.02f;
constexpr float LIT = 0.08f;
constexpr float TEXT_GAP = 3.0f;
constexpr float TEXT_ROW = 15.0f;
constexpr Color RIM = Color::rgb8(14, 15, 17);

float clamp01(float v) {
    return std::clamp(std::isnan(v) ? 0.0f : v, 0.0f, 1.0f);
}

// The binding rule for either form: at most one Set, only for a new snapped
// value (float) or a new division (enumerated).
void bind_value(EditList& out, const KnobParam& param, float normalized) {
    if (const auto* f = std::get_if<FloatParam*>(&param)) {
        set_param_normalized(out, **f, normalized);
    } else {
        set_enum_param(out, *std::get<EnumParam*>(param), normalized);
    }
}

void reset_value(EditList& out, const KnobParam& param) {
    if (const auto* f = std::get_if<FloatParam*>(&param)) {
        reset_param(out, **f);
    } else {
        reset_enum_param(out, *std::get<EnumParam*>(param));
    }
}

std::string value_text(const KnobParam& param) {
    if (const auto* f = std::get_if<FloatParam*>(&param)) return (*f)->to_text(true);
    const EnumParam& e = *std::get<EnumParam*>(param);
    const std::int32_t i = e.index();
    return e.variant_name(i >= 1 && i <= 12 ? i : 0);
}

// Closes the value drag: End on the parameter it opened, cursor back.
void end_value_drag(KnobState& s, EditList& out) {
    if (s.value_dragging() && s.value_param) out.push_back(ParamEdit::end(*s.value_param));
    pointer_lock_release(s.value_anchor);
    s.value_param = nullptr;
}

void end_ring_drag(KnobState& s, EditList& out) {
    if (s.ring_dragging() && s.ring_param) out.push_back(ParamEdit::end(*s.ring_param));
    pointer_lock_release(s.ring_anchor);
    s.ring_param = nullptr;
}

// A drag must stay on the parameter it began on: when the view rebinds this
// state to another parameter (the panel changed under a running drag), the
// old gesture ends here instead of the new parameter receiving its moves.
bool end_stale_drags(KnobState& s, const Knob& k, EditList& out) {
    bool ended = false;
    if (s.value_dragging() && s.value_param != &k.param_ref()) {
        end_value_drag(s, out);
        ended = true;
    }
    if (s.ring_dragging() && (s.ring_param != k.amount() || !k.ring_draggable())) {
        end_ring_drag(s, out);
        ended = true;
    }
    return ended;
}

bool set_flag(bool& flag, bool value) {
    const bool changed = flag != value;
    flag = value;
    return changed;
}

// Pointer over the box, pointer on the ring.
bool update_hover(KnobState& s, const Knob& k, const Rectangle& bounds, std::optional<Point> at) {
    const bool over = at && bounds.contains(*at);
    const bool on_ring = at && k.ring_draggable() &&
                         knob_ring_hit(knob_centre(bounds, k.diameter()), k.diameter(), *at);
    s.pointer_seen = true;
    const bool a = set_flag(s.hovered, over);
    const bool b = set_flag(s.ring_hovered, on_ring);
    return a || b;
}

float drag_factor(const KnobState& s) {
    return s.modifiers.shift() ? KNOB_FINE : 1.0f;
}

std::optional<Point> event_point(const toolkit::Event& e, const KnobInput& in) {
    if (is_touch(e)) return finger_position(e);
    return in.cursor;
}

KnobResponse on_press(KnobState& s, const Knob& k, const KnobInput& in, const toolkit::Event& e,
                      EditList& out) {
    const bool touch = is_touch(e);
    const std::optional<Point> at = event_point(e, in);
    if (!at) return {};
    const float d = k.diameter();
    const bool on_ring =
        !touch && k.ring_draggable() && knob_ring_hit(knob_centre(in.bounds, d), d, *at);
    if (!on_ring && !in.bounds.contains(*at)) return {};

    // A press that finds a drag still open (its release never came) closes it first.
    end_value_drag(s, out);
    end_ring_drag(s, out);

    if (on_ring) {
        FloatParam& amount = *k.amount();
        out.push_back(ParamEdit::begin(amount));
        s.ring_anchor = pointer_lock_begin(true, at->x, at->y);
        s.ring_value = amount.normalized();
        s.ring_param = &amount;
        return {Status::Captured, true};
    }

    const mouse::Click click(*at, mouse::Button::Left, s.last_click, in.now);
    s.last_click = click;
    if (s.modifiers.command() || click.kind() == mouse::Click::Kind::Double) {
        reset_value(out, k.param());
        return {Status::Captured, true};
    }
    framework::params::Param& param = k.param_ref();
    out.push_back(ParamEdit::begin(param));
    s.value_anchor = pointer_lock_begin(!touch, at->x, at->y);
    s.value = param.normalized();
    s.value_param = &param;
    return {Status::Captured, true};
}

KnobResponse on_move(KnobState& s, const Knob& k, const KnobInput& in, Point at, EditList& out) {
    KnobResponse r;
    r.redraw = update_hover(s, k, in.bounds, at);
    if (s.ring_dragging()) {
        const toolkit::Vector moved = pointer_lock_delta(s.ring_anchor, at.x, at.y);
        s.ring_value = clamp01(s.ring_value - moved.y / KNOB_DRAG_PIXELS * drag_factor(s));
        out.push_back(ParamEdit::set(*s.ring_param, s.ring_value));
        return {Status::Captured, true};
    }
    if (s.value_dragging()) {
        const toolkit::Vector moved = pointer_lock_delta(s.value_anchor, at.x, at.y);
        s.value = clamp01(s.value - moved.y / KNOB_DRAG_PIXELS * drag_factor(s));
        bind_value(out, k.param(), s.value);
        return {Status::Captured, true};
    }
    return r;
}

KnobResponse on_release(KnobState& s, const Knob& k, const KnobInput& in, const toolkit::Event& e,
                        EditList& out) {
    if (!s.ring_dragging() && !s.value_dragging()) return {};
    const bool ring = s.ring_dragging();
    end_ring_drag(s, out);
    end_value_drag(s, out);
    const std::optional<Point> at = event_point(e, in);
    const bool over = at && in.bounds.contains(*at);
    s.pointer_seen = true;
    if (ring) {
        s.ring_hovered = at && k.ring_draggable() &&
                         knob_ring_hit(knob_centre(in.bounds, k.diameter()), k.diameter(), *at);
    } else {
        s.hovered = over;
    }
    return {Status::Captured, true};
}

KnobResponse on_wheel(KnobState& s, const Knob& k, const KnobInput& in,
                      const mouse::ScrollDelta& delta, EditList& out) {
    if (s.value_dragging() || !in.cursor || !in.bounds.contains(*in.cursor)) return {};
    const bool lines = delta.unit == mouse::ScrollDelta::Unit::Lines;
    float step = 0.0f;
    if (const auto* e = std::get_if<EnumParam*>(&k.param())) {
        const std::size_t n = (*e)->variant_count();
        const float line = n > 1 ? 1.0f / static_cast<float>(n - 1) : WHEEL_LINE;
        step = delta.y * (lines ? line : 1.0f / KNOB_DRAG_PIXELS);
    } else {
        step = delta.y * (lines ? WHEEL_LINE : 1.0f / KNOB_DRAG_PIXELS) * drag_factor(s);
    }
    s.wheel += step;
    framework::params::Param& param = k.param_ref();
    const float target = clamp01(s.wheel + param.normalized());
    const std::size_t before = out.size();
    out.push_back(ParamEdit::begin(param));
    bind_value(out, k.param(), target);
    if (out.size() == before + 1) {
        // The step stays within the current value: keep it for the next one.
        out.pop_back();
        return {Status::Captured, false};
    }
    out.push_back(ParamEdit::end(param));
    s.wheel = 0.0f;
    return {Status::Captured, true};
}

KnobResponse on_disabled(KnobState& s, EditList& out) {
    end_value_drag(s, out);
    end_ring_drag(s, out);
    const bool a = set_flag(s.hovered, false);
    const bool b = set_flag(s.ring_hovered, false);
    return {Status::Ignored, a || b};
}

// Drawing.

void fill_disc(toolkit::Painter& p, Point c, float r, const toolkit::Paint& paint) {
    toolkit::Fill fill;
    fill.paint = paint;
    p.fill_path(toolkit::Path::circle(c, r), fill);
}

// A top-to-bottom gradient over the height of the disc of radius r at c.
toolkit::PointGradient down(Point c, float r) {
    toolkit::PointGradient g;
    g.start = {c.x, c.y - r};
    g.end = {c.x, c.y + r};
    return g;
}

// The still face: the track, the rim and the cap. The value's arc lies on
// the track, clear of the rim, and its pointer on the cap: both are drawn over
// the kept face, so a knob the host turns draws two strokes, not a face.
void draw_face(toolkit::Painter& p, Point c, float d, const KnobFaceKey& key) {
    const KnobRadii radii = knob_radii(d);
    stroke_arc(p, WELL_RAISED, c.x, c.y, radii.track, knob_angle(0.0f), knob_angle(1.0f), 3.0f);

    fill_disc(p, c, radii.rim, RIM);
    fill_disc(p, c, radii.rim,
              down(c, radii.rim)
                  .add_stop(0.0f, Color::BLACK.with_alpha(0.55f))
                  .add_stop(0.3f, Color::TRANSPARENT));
    if (!key.dragging) fill_disc(p, {c.x, c.y + 1.0f}, radii.cap, Color::BLACK.with_alpha(0.45f));

    const float h = key.lit ? LIT : 0.0f;
    fill_disc(p, c, radii.cap,
              down(c, radii.cap)
                  .add_stop(0.0f, colour_lerp(PANEL_TOP, Color::WHITE, h))
                  .add_stop(1.0f, colour_lerp(PANEL_BOTTOM, Color::WHITE, h)));
    toolkit::Stroke edge;
    edge.paint = down(c, radii.cap)
                     .add_stop(0.0f, Color::WHITE.with_alpha(0.07f))
                     .add_stop(0.5f, Color::TRANSPARENT)
                     .add_stop(1.0f, Color::BLACK.with_alpha(0.28f));
    edge.width = 1.0f;
    edge.cap = toolkit::LineCap::Square;
    edge.join = toolkit::LineJoin::Miter;
    p.stroke_path(toolkit::Path::circle(c, radii.cap_edge), edge);
}

// The arc on the target when there is one, keeping its circle in the
// knob's rings, else through Cairo.
void arc(toolkit::Painter& p, const std::optional<toolkit::TargetPixels>& t,
         toolkit::ArcRings& rings, Color colour, Point c, float radius, float a, float b,
         float width) {
    // The raster takes Path::arc's angles, from 3 o'clock.
    if (!t || !toolkit::raster_arc(*t, colour, c.x, c.y, radius, a - toolkit::PI / 2.0f,
                                   b - toolkit::PI / 2.0f, width, &rings)) {
        stroke_arc(p, colour, c.x, c.y, radius, a, b, width);
    }
}

// The value's arc along the track and the pointer on the cap.
void draw_value(toolkit::Painter& p, const std::optional<toolkit::TargetPixels>& t,
                toolkit::ArcRings& rings, Point c, float d, const KnobFaceKey& key, float value) {
    const KnobRadii radii = knob_radii(d);
    const float start = key.bipolar ? 0.5f : 0.0f;
    if (std::fabs(value - start) > 0.001f) {
        const Color colour = key.disabled ? LINE : key.colour;
        arc(p, t, rings, colour, c, radii.track, knob_angle(start), knob_angle(value), 3.0f);
    }
    const Color indicator = key.disabled ? TEXT_DIM : key.dragging ? key.colour : TEXT;
    const Point tip = knob_point(c, 0.7f * radii.cap, knob_angle(value));
    if (!t || !toolkit::raster_line(*t, indicator, c, tip, 2.0f))
        stroke_line(p, indicator, c, tip, 2.0f);
}

void draw_ring(toolkit::Painter& p, const std::optional<toolkit::TargetPixels>& t, KnobState& s,
               const Knob& k, Point c) {
    const KnobRing& ring = *k.ring();
    const float radius = knob_radii(k.diameter()).ring;
    const Color colour =
        ring.source_colours.size() == 1 ? ring.source_colours.front() : TEXT_SECONDARY;
    const bool emphasised = s.ring_dragging() || s.ring_hovered;
    const float width = emphasised && k.amount() ? 3.0f : 2.0f;
    const float lo = std::fmin(ring.range_a, ring.range_b);
    const float hi = std::fmax(ring.range_a, ring.range_b);
    if (hi - lo > 0.001f) {
        arc(p, t, s.rings, colour, c, radius, knob_angle(clamp01(lo)), knob_angle(clamp01(hi)),
            width);
    } else {
        const Point dot = knob_point(c, radius, knob_angle(clamp01(lo)));
        fill_circle(p, colour, dot.x, dot.y, 2.0f);
    }
    if (ring.marker) {
        const Point dot = knob_point(c, radius, knob_angle(clamp01(*ring.marker)));
        fill_circle(p, TEXT, dot.x, dot.y, 2.5f);
    }
}

// The row under the face the label or value is written in, and cut to.
Rectangle text_row(const Knob& k, const Rectangle& b, Point c) {
    return {c.x - b.width, b.y + k.diameter() + TEXT_GAP, 2.0f * b.width, TEXT_ROW};
}

void draw_text_row(toolkit::Painter& p, const KnobState& s, const Knob& k, const Rectangle& b,
                   Point c) {
    const bool enabled = !k.disabled();
    const bool dragging = enabled && s.value_dragging();
    const bool hovered = enabled && s.hovered;
    std::string text;
    toolkit::Font font = KNOB_VALUE_FONT;
    bool is_value = true;
    if (k.label()) {
        if (hovered || dragging) {
            text = value_text(k.param());
        } else if (k.label_font()) {
            text = *k.label();
            font = *k.label_font();
            is_value = false;
        }
    } else if (k.show_value()) {
        text = value_text(k.param());
    }
    if (text.empty()) return;
    Color colour = is_value ? TEXT : TEXT_SECONDARY;
    if (!enabled) {
        colour = TEXT_DIM;
    } else if (dragging) {
        colour = k.colour();
    } else if (hovered) {
        colour = TEXT;
    }
    const Rectangle row = text_row(k, b, c);
    draw_text(p, text, font, TextAlign::Centre, colour, k.text_size(), c.x, row.y + TEXT_ROW / 2.0f,
              row);
}

}  // namespace

KnobRadii knob_radii(float d) {
    const float half = d / 2.0f;
    return {half - 3.0f, half - 6.0f, half - 7.0f, half - 8.5f, half - 9.0f};
}

toolkit::Size knob_size(float d, bool text_row) {
    if (!text_row) return {d, d};
    return {d + 12.0f, d + TEXT_GAP + TEXT_ROW};
}

Point knob_centre(const Rectangle& box, float d) {
    return {box.x + box.width / 2.0f, box.y + d / 2.0f};
}

float knob_angle(float value) {
    return KNOB_SWEEP_START + KNOB_SWEEP * value;
}

Point knob_point(Point c, float radius, float angle) {
    return {c.x + radius * std::sin(angle), c.y - radius * std::cos(angle)};
}

bool knob_ring_hit(Point c, float d, Point p) {
    return std::fabs(c.distance(p) - knob_radii(d).ring) <= RING_HIT;
}

KnobState::~KnobState() {
    knob_state_drop(*this);
}

void knob_state_drop(KnobState& s) {
    // The host must still see the end of a gesture whose widget went away.
    if (s.value_dragging() && s.value_param) report_dropped_gesture(*s.value_param);
    if (s.ring_dragging() && s.ring_param) report_dropped_gesture(*s.ring_param);
    s.value_param = nullptr;
    s.ring_param = nullptr;
    pointer_lock_release(s.value_anchor);
    pointer_lock_release(s.ring_anchor);
    s.face.clear();
    s.face_key.reset();
    s.shown_face.reset();
}

KnobResponse knob_on_event(KnobState& s, const Knob& k, const KnobInput& in,
                           const toolkit::Event& e, EditList& out) {
    if (const auto* m = std::get_if<toolkit::keyboard::ModifiersChanged>(&e)) {
        s.modifiers = m->modifiers;
        return {};
    }
    if (k.disabled()) return on_disabled(s, out);
    const bool stale = end_stale_drags(s, k, out);
    KnobResponse r;
    if (primary_pressed(e)) {
        r = on_press(s, k, in, e, out);
    } else if (primary_released(e)) {
        r = on_release(s, k, in, e, out);
    } else if (const auto at = moved_to(e)) {
        r = on_move(s, k, in, *at, out);
    } else if (const auto* w = std::get_if<mouse::WheelScrolled>(&e)) {
        r = on_wheel(s, k, in, w->delta, out);
    } else if (std::holds_alternative<mouse::CursorLeft>(e)) {
        r.redraw = update_hover(s, k, in.bounds, std::nullopt);
    }
    r.redraw = r.redraw || stale;
    return r;
}

mouse::Interaction knob_interaction(const KnobState& s, const Knob& k, const Rectangle& bounds,
                                    std::optional<Point> cursor) {
    using mouse::Interaction;
    if (k.disabled()) return Interaction::None;
    if (s.ring_dragging()) {
        return s.ring_anchor.locked() ? Interaction::Hidden : Interaction::ResizingVertically;
    }
    if (cursor && k.ring_draggable() &&
        knob_ring_hit(knob_centre(bounds, k.diameter()), k.diameter(), *cursor)) {
        return Interaction::ResizingVertically;
    }
    if (s.value_dragging()) {
        return s.value_anchor.locked() ? Interaction::Hidden : Interaction::Pointer;
    }
    if (cursor && bounds.contains(*cursor)) return Interaction::Pointer;
    return Interaction::None;
}

namespace {

// Faces rasterised before go to the pixel store: a knob that shows the same
// face at the same size and placement within its device pixel as one drawn
// before (another knob, or the same knob in a window opened again) blits
// those pixels instead of rasterising its drawing anew. The placement must
// match exactly: Cairo works a stroke's outline out from the exact centre
// before it rounds the outline to its grid, so knobs a thousandth of a pixel
// apart can differ by a level at a few edge pixels, and a knob must show what
// it would draw itself, whichever knob the face was kept from.
struct StoredKnobKey {
    static constexpr toolkit::StoreKind kind = toolkit::StoreKind::KnobFace;
    using Value = toolkit::Geometry;

    KnobFaceKey face;
    float diameter = 0.0f;
    double scale = 0.0;
    double fx = 0.0;
    double fy = 0.0;

    friend bool operator==(const StoredKnobKey&, const StoredKnobKey&) = default;
    [[nodiscard]] std::uint64_t hash() const {
        return toolkit::StoreHash()
            .add(face.colour.r)
            .add(face.colour.g)
            .add(face.colour.b)
            .add(face.colour.a)
            .add(std::uint64_t{face.lit} | std::uint64_t{face.dragging} << 1 |
                 std::uint64_t{face.disabled} << 2 | std::uint64_t{face.bipolar} << 3)
            .add(diameter)
            .add(scale)
            .add(fx)
            .add(fy)
            .value();
    }
};

// What a face's raster holds: its square at the scale, with a pixel's rim.
std::size_t face_bytes(float diameter, double scale) {
    const double side = std::ceil(static_cast<double>(diameter) * scale) + 2.0;
    return static_cast<std::size_t>(side * side * 4.0);
}

double placement(double device) {
    return device - std::floor(device);
}

}  // namespace

void forget_knob_faces() {
    toolkit::PixelStore::here().forget(toolkit::StoreKind::KnobFace);
}

void draw_knob(toolkit::Renderer& r, KnobState& s, const Knob& k, const Rectangle& b,
               const Rectangle& viewport) {
    const float d = k.diameter();
    const Point c = knob_centre(b, d);
    const bool enabled = !k.disabled();
    const bool dragging = enabled && s.value_dragging();
    s.drawn_value = k.param_ref().normalized();
    s.drawn_modulated = k.param_ref().modulated_normalized();
    const float value = clamp01(k.param_ref().modulated_normalized());
    const KnobFaceKey key{
        .colour = k.colour(),
        .lit = enabled && (s.hovered || dragging),
        .dragging = dragging,
        .disabled = !enabled,
        .bipolar = k.bipolar(),
    };
    if (s.face_key != key) {
        s.face.clear();
        s.face_key = key;
        s.shown_face.reset();
    }
    const Point at{c.x - d / 2.0f, b.y};
    cairo_t* cr = r.painter().context();
    double dx = at.x, dy = at.y, sx = 1.0, sy = 0.0;
    cairo_user_to_device(cr, &dx, &dy);
    cairo_user_to_device_distance(cr, &sx, &sy);
    const StoredKnobKey wanted{key, d, std::hypot(sx, sy), placement(dx), placement(dy)};
    const auto face = [&](toolkit::Painter& p) { draw_face(p, {d / 2.0f, d / 2.0f}, d, key); };
    // The face key is already the state's: a new one dropped the face shown.
    if (!(s.shown_face && s.shown_diameter == wanted.diameter && s.shown_scale == wanted.scale &&
          s.shown_fx == wanted.fx && s.shown_fy == wanted.fy)) {
        toolkit::PixelStore& store = toolkit::PixelStore::here();
        std::shared_ptr<const toolkit::Geometry> kept = store.find(wanted);
        if (!kept) {
            kept = std::make_shared<const toolkit::Geometry>(
                s.face.draw(r, {d, d}, [&](toolkit::Frame& f) { face(f.painter()); }));
            store.keep(wanted, kept, face_bytes(d, wanted.scale));
        }
        s.shown_face = std::move(kept);
        s.shown_diameter = wanted.diameter;
        s.shown_scale = wanted.scale;
        s.shown_fx = wanted.fx;
        s.shown_fy = wanted.fy;
    }
    r.draw_geometry(*s.shown_face, at, face);
    // The value goes straight over the face just laid: a value the host
    // moves changes on every tick, so a raster of it would serve one tick.
    // Nothing changes the painter between the value and the ring: they take
    // its pixels once.
    const std::optional<toolkit::TargetPixels> target =
        toolkit::TargetPixels::for_shapes(r.painter().context());
    draw_value(r.painter(), target, s.rings, c, d, key, value);
    if (enabled && k.ring()) draw_ring(r.painter(), target, s, k, c);
    // The text is cut to its row: a redraw of the face alone (a value the
    // host moves) leaves it be.
    if (k.has_text_row() && text_row(k, b, c).intersects(viewport)) {
        draw_text_row(r.painter(), s, k, b, c);
    }
}

framework::params::Param& Knob::param_ref() const {
    if (const auto* f = std::get_if<FloatParam*>(&param_)) return **f;
    return *std::get<EnumParam*>(param_);
}

toolkit::LengthSize Knob::size() const {
    const toolkit::Size s = knob_size(diameter_, has_text_row());
    return {toolkit::Length::fixed(s.width), toolkit::Length::fixed(s.height)};
}

toolkit::Node Knob::layout(toolkit::Tree&, const toolkit::Renderer&, const toolkit::Limits&) {
    return toolkit::Node(knob_size(diameter_, has_text_row()));
}

void Knob::draw(toolkit::Tree& tree, toolkit::Renderer& renderer, const toolkit::DrawStyle&,
                toolkit::Layout layout, toolkit::Cursor cursor, const Rectangle& viewport) {
    const Rectangle bounds = layout.bounds();
    if (!bounds.intersects(viewport)) return;
    KnobState& state = tree.state_as<KnobState>();
    if (!state.pointer_seen && cursor.position && !disabled_) {
        update_hover(state, *this, bounds, cursor.position);
    }
    draw_knob(renderer, state, *this, bounds, viewport);
}

Status Knob::on_event(toolkit::Tree& tree, const toolkit::Event& event, toolkit::Layout layout,
                      toolkit::Cursor cursor, toolkit::Renderer&, toolkit::Clipboard&,
                      toolkit::Shell<ParamEdit>& shell, const Rectangle&) {
    EditList out;
    KnobState& state = tree.state_as<KnobState>();
    const KnobInput input{layout.bounds(), cursor.position, clock_()};
    const KnobResponse r = knob_on_event(state, *this, input, event, out);
    for (const ParamEdit& edit : out) shell.publish(edit);
    // What the knob shows changes only inside its own area; the same when its
    // parameter moved since it was drawn. A value the host moves changes only
    // the face (arc, pointer, ring) unless the text row spells the value.
    const framework::params::Param& p = param_ref();
    const bool moved =
        values_may_have_moved(event) && !std::isnan(state.drawn_value) &&
        (state.drawn_value != p.normalized() || state.drawn_modulated != p.modulated_normalized());
    if (r.redraw) {
        shell.request_redraw(control_area(layout.bounds()));
    } else if (moved) {
        const bool spelled =
            label_ ? !disabled_ && (state.hovered || state.value_dragging()) : show_value_;
        const Rectangle b = layout.bounds();
        const toolkit::Point c = knob_centre(b, diameter_);
        shell.request_redraw(spelled ? control_area(b)
                                     : Rectangle{c.x - diameter_ / 2.0f - 1.0f, b.y - 1.0f,
                                                 diameter_ + 2.0f, diameter_ + 2.0f});
    }
    return r.status;
}

mouse::Interaction Knob::mouse_interaction(const toolkit::Tree& tree, toolkit::Layout layout,
                                           toolkit::Cursor cursor, const Rectangle&,
                                           const toolkit::Renderer&) const {
    return knob_interaction(tree.state_as<KnobState>(), *this, layout.bounds(), cursor.position);
}

}  // namespace trellis
