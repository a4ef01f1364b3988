/*
 * Draws a two-state button and turns a press on it into a complete edit gesture. on_event passes
 * the event to power_toggle_update, which changes the hover and press flags and fills an edit
 * list, then publishes those edits and asks for a redraw. draw builds a key from the current look,
 * blits the kept face when key, area and scale fit, and otherwise has draw_power_toggle paint it
 * again. The on state is read from the parameter rather than stored here, so the button shows as
 * on only once the parameter has changed.
 */
#include "widgets/power_toggle.h"

#include <cmath>
#include <string>

#include "draw_helpers.h"

namespace trellis {
namespace {

// In both sizes box_height + push equals layout_height (22 + 1 = 23, 18 + 0 = 18), so a pushed box
// still fits its layout.
constexpr PowerToggleMetrics REGULAR{22.0f, 23.0f, 5.0f, 11.0f, 9.0f + 2.5f, 2.5f, 6.0f, 1.0f};
constexpr PowerToggleMetrics COMPACT{18.0f, 18.0f, 4.0f, 10.5f, 7.0f + 2.0f, 2.0f, 5.0f, 0.0f};
// The ring's gap: about 39.6 degrees either side of 12 o'clock.
constexpr float RING_FROM = 0.6911504f;
// 2 pi less RING_FROM, which keeps the gap symmetric about the stem.
constexpr float RING_TO = 5.5920353f;

// Around the bounds for the raised box's shadow (one pixel down and its
// blur's mask, three sigmas and a pixel). A whole number of device pixels at
// scales in quarters, so the face is drawn at the window's own sub-pixel
// placement.
constexpr float FACE_ROOM = 8.0f;

// Everything the toggle's pixels depend on besides its size and placement.
std::uint64_t look_key(const PowerToggle& t, const PowerToggleState& s) {
    const auto& caption = t.caption_text();
    FaceKey key(caption ? "power toggle: " + *caption : std::string("power toggle"));
    const Color c = t.colour();
    // The flags share one number, a bit each: on and hovered gives 2 + 8 = 10. Anything new that
    // draw_power_toggle reads must join the key, or a face kept for the old look would be blitted.
    key.add(static_cast<std::uint64_t>(t.is_compact()) |
            static_cast<std::uint64_t>(t.is_on()) << 1 |
            static_cast<std::uint64_t>(t.is_disabled()) << 2 |
            static_cast<std::uint64_t>(s.hovered) << 3 | static_cast<std::uint64_t>(s.pressed) << 4)
        .add(c.r)
        .add(c.g)
        .add(c.b)
        .add(c.a);
    return key.value();
}

void stroke_power_symbol(Painter& p, float cx, float cy, float r, Color colour, float width) {
    stroke_path(p, arc_path(cx, cy, r, RING_FROM, RING_TO), colour, width);
    stroke_line(p, colour, {cx, cy - 1.15f * r}, {cx, cy - 0.05f * r}, width);
}

}  // namespace

const PowerToggleMetrics& power_toggle_metrics(bool compact) {
    return compact ? COMPACT : REGULAR;
}

toolkit::Size power_toggle_size(const std::optional<std::string>& caption, bool compact) {
    const PowerToggleMetrics& m = power_toggle_metrics(compact);
    if (!caption) return {m.box_height, m.layout_height};
    // Room beside the text: dot_x + dot_radius + caption_gap on the left plus a right margin, so
    // 11.5 + 2.5 + 6 + 9 = 29 regular and 9 + 2 + 5 + 7 = 23 compact. Changing those metrics means
    // changing these numbers too.
    const float pad = compact ? 23.0f : 29.0f;
    return {std::ceil(pad + text_width(*caption, m.caption_size).width), m.layout_height};
}

WidgetReaction power_toggle_update(PowerToggleState& state, const PowerToggle& toggle,
                                   const toolkit::Rectangle& bounds, toolkit::mouse::Cursor cursor,
                                   const toolkit::Event& e, EditList& out) {
    WidgetReaction r;
    if (toggle.is_disabled()) {
        // A redraw is asked just for the event that clears a set flag; later ones find both false.
        r.redraw = state.hovered || state.pressed;
        state.hovered = false;
        state.pressed = false;
        return r;
    }
    if (pointer_moved_or_left(e)) {
        const bool inside = cursor.is_over(bounds);
        r.redraw = inside != state.hovered;
        state.hovered = inside;
        return r;
    }
    // No bounds check: a release outside must also let the box up, since moves leave pressed
    // alone.
    if (primary_released(e)) {
        r.redraw = state.pressed;
        state.pressed = false;
        return r;
    }
    if (primary_pressed_inside(e, cursor, bounds)) {
        BoolParam& param = toggle.param();
        const float target = toggle.is_on() ? 0.0f : 1.0f;
        out.push_back(ParamEdit::begin(param));
        // The target comes from the modulated value but is compared with the parameter's own: when
        // modulation alone shows the toggle on, the target 0 is already held and the gesture
        // carries no Set.
        if (param.normalized() != target) out.push_back(ParamEdit::set(param, target));
        out.push_back(ParamEdit::end(param));
        state.pressed = true;
        r.redraw = true;
        r.captured = true;
    }
    return r;
}

void draw_power_toggle(Painter& p, const PowerToggle& toggle, const PowerToggleState& state,
                       const Rectangle& bounds) {
    const PowerToggleMetrics& m = power_toggle_metrics(toggle.is_compact());
    const bool enabled = !toggle.is_disabled();
    const float a = enabled ? 1.0f : 0.4f;
    const bool hovered = enabled && state.hovered;
    const float h = hovered ? 0.08f : 0.0f;
    const bool on = toggle.is_on();
    // The symbol, dot and caption take their height from the box, so they move down with it.
    const bool pushed = on || state.pressed;
    const Rectangle box{bounds.x, bounds.y + (pushed ? m.push : 0.0f), bounds.width, m.box_height};
    const Color top = colour_lerp(PANEL_TOP, Color::WHITE, h);
    const Color bottom = colour_lerp(PANEL_BOTTOM, Color::WHITE, h);
    if (pushed) {
        gradient_box_alt(p, box, top, bottom, m.radius, a);
    } else {
        raised_box(p, box, top, bottom, m.radius, a);
    }

    const float cy = box.y + m.box_height / 2.0f;
    if (const auto& caption = toggle.caption_text()) {
        const float dot_x = box.x + m.dot_x;
        fill_circle(p, on ? toggle.colour().scale_alpha(a) : LINE.scale_alpha(a), dot_x, cy,
                    m.dot_radius);
        const Color text = (on || hovered) ? TEXT : TEXT_SECONDARY;
        draw_text(p, *caption, toolkit::DEFAULT_FONT, TextAlign::Left, text.scale_alpha(a),
                  m.caption_size, dot_x + m.dot_radius + m.caption_gap, cy, bounds);
        return;
    }
    const float r = 0.24f * m.box_height;
    const float cx = box.x + box.width / 2.0f;
    // The stem reaches 1.15r above this centre and the ring about r below, so the small drop (0.42
    // px at r = 5.28) keeps the symbol's extent centred in the box.
    const float sy = box.y + m.box_height / 2.0f + 0.08f * r;
    // Drawn first so the wide, faint glow lies beneath the 1.6 px symbol.
    if (on && enabled) stroke_power_symbol(p, cx, sy, r, toggle.colour().with_alpha(0.1f), 4.0f);
    Color stroke = hovered ? TEXT_SECONDARY : TEXT_MUTED;
    if (on) stroke = toggle.colour();
    stroke_power_symbol(p, cx, sy, r, stroke.scale_alpha(a), 1.6f);
}

toolkit::LengthSize PowerToggle::size() const {
    const toolkit::Size s = power_toggle_size(caption_, compact_);
    return {toolkit::Length::fixed(s.width), toolkit::Length::fixed(s.height)};
}

toolkit::Node PowerToggle::layout(toolkit::Tree&, const toolkit::Renderer&,
                                  const toolkit::Limits&) {
    return toolkit::Node(power_toggle_size(caption_, compact_));
}

void PowerToggle::draw(toolkit::Tree& tree, toolkit::Renderer& r, const toolkit::DrawStyle&,
                       toolkit::Layout layout, toolkit::Cursor,
                       const toolkit::Rectangle& viewport) {
    const Rectangle bounds = layout.bounds();
    if (!bounds.intersects(viewport)) return;
    auto& s = tree.state_as<PowerToggleState>();
    const std::uint64_t key = look_key(*this, s);
    const Rectangle area = bounds.expand(FACE_ROOM);
    if (s.face.fits(key, area, r.scale())) {
        s.face.blit(r);
    } else {
        s.face.render(r, key, area, true,
                      [&] { draw_power_toggle(r.painter(), *this, s, bounds); });
    }
}

toolkit::Status PowerToggle::on_event(toolkit::Tree& tree, const toolkit::Event& e,
                                      toolkit::Layout layout, toolkit::Cursor cursor,
                                      toolkit::Renderer&, toolkit::Clipboard&,
                                      toolkit::Shell<ParamEdit>& shell, const toolkit::Rectangle&) {
    EditList out;
    PowerToggleState& state = tree.state_as<PowerToggleState>();
    // Taken before the update so the redraw below can tell a press change, which may swap the
    // raised box and its shadow for the pushed one, from a mere hover.
    const bool was_pressed = state.pressed;
    const WidgetReaction r = power_toggle_update(state, *this, layout.bounds(), cursor, e, out);
    for (const ParamEdit& edit : out) shell.publish(edit);
    if (state.pressed != was_pressed) {
        shell.request_redraw();
    } else if (r.redraw) {
        // A hover lightens the box's face, symbol and caption, all inside
        // the bounds; the shadow past them stays as it was.
        shell.request_redraw(layout.bounds());
    }
    return r.status();
}

toolkit::mouse::Interaction PowerToggle::mouse_interaction(const toolkit::Tree&,
                                                           toolkit::Layout layout,
                                                           toolkit::Cursor cursor,
                                                           const toolkit::Rectangle&,
                                                           const toolkit::Renderer&) const {
    if (!disabled_ && cursor.is_over(layout.bounds())) return toolkit::mouse::Interaction::Pointer;
    return toolkit::mouse::Interaction::None;
}

}  // namespace trellis
