/*
 * Draws a vertical slider and turns pointer events into parameter edits through the shared slider
 * functions. drawbar_geometry places the track and handle for drawing, hit handling and redraw
 * areas alike, so these agree. The SliderState in the tree outlives a single call: draw records
 * the value it painted there and keeps the track and handle drawings, and on_event compares that
 * value with the parameter to choose how much to repaint.
 */
#include "widgets/drawbar.h"

#include <cairo.h>

#include <cmath>
#include <utility>

#include "draw_helpers.h"

namespace trellis {
namespace {

constexpr float TRACK_INSET = 6.0f;   // from the top to the track
constexpr float TRACK_SPARE = 28.0f;  // the height that is not track (slot ends, caption)
constexpr toolkit::Font VALUE_FONT{"Geist Mono", toolkit::Weight::Normal};

float clamp01(float v) {
    // fmax returns its other argument for a NaN, so a NaN value ends up as 0 and the handle rests
    // at the bottom.
    return std::fmin(std::fmax(v, 0.0f), 1.0f);
}

float luminance(Color c) {
    return 0.299f * c.r + 0.587f * c.g + 0.114f * c.b;
}

}  // namespace

// Value 1 puts the handle's centre at the track's top, value 0 at its end. In bounds 100 high the
// track is 72 long, and a value of 0.25 puts the centre at 6 + 0.75 * 72 = 60 below the top.
DrawbarGeometry drawbar_geometry(const Rectangle& bounds, float value) {
    DrawbarGeometry g;
    g.cx = bounds.x + bounds.width / 2.0f;
    g.track_top = bounds.y + TRACK_INSET;
    g.track_length = std::fmax(bounds.height - TRACK_SPARE, 0.0f);
    g.handle_y = g.track_top + (1.0f - clamp01(value)) * g.track_length;
    return g;
}

SliderTrack drawbar_track(const Rectangle& bounds) {
    // The value passed is of no account, since the track's top and length do not depend on it.
    const DrawbarGeometry g = drawbar_geometry(bounds, 0.0f);
    return {SliderAxis::Vertical, g.track_top, g.track_length, -1.0f};
}

toolkit::Node DrawbarSlider::layout(toolkit::Tree&, const toolkit::Renderer&,
                                    const toolkit::Limits& limits) {
    return toolkit::Node(
        limits.width(width_).height(height_).resolve(width_, height_, {0.0f, 0.0f}));
}

namespace {

// Room around the handle for its shadow and drag ring.
constexpr float HANDLE_MARGIN = 6.0f;

// What a value the host moves from `from` to `to` changes: the handle at
// both places with its margin, and the fill's top between them; the fill
// below and the track around stay. A pixel more for the handle's snapping.
Rectangle handle_travel(const Rectangle& bounds, float from, float to) {
    // Works in both directions, as the smaller and larger y are picked below. In bounds 100 high,
    // a move from 0.25 to 0.5 takes the centre from 60 to 42, and the area runs from 29 to 73 and
    // is 36 wide.
    const float a = drawbar_geometry(bounds, from).handle_y;
    const float b = drawbar_geometry(bounds, to).handle_y;
    const float cx = bounds.x + bounds.width / 2.0f;
    const float half_w = 11.0f + HANDLE_MARGIN + 1.0f;
    const float half_h = 6.0f + HANDLE_MARGIN + 1.0f;
    const float top = std::fmin(a, b) - half_h;
    return {cx - half_w, top, 2.0f * half_w, std::fmax(a, b) + half_h - top};
}

}  // namespace

// Draws around the centre it is given, in whatever space the painter has; draw passes a centre
// inside the handle's own small drawing, not a place in the window.
void DrawbarSlider::draw_handle(toolkit::Painter& p, const SliderState& state, float cx,
                                float hy) const {
    const bool dragging = state.drag.dragging;
    const bool active = dragging || state.hovered;
    Color light = colour_lerp(body_, Color::WHITE, 0.15f);
    Color dark = colour_lerp(body_, Color::BLACK, 0.13f);
    // Decided before the hover lightening below, so the centre line does not flip between black
    // and white when the pointer enters.
    const bool light_body = luminance(light) > 0.5f;
    if (active) {
        light = colour_lerp(light, Color::WHITE, 0.08f);
        dark = colour_lerp(dark, Color::WHITE, 0.08f);
    }
    const Rectangle handle{cx - 11.0f, hy - 6.0f, 22.0f, 12.0f};
    raised_box(p, handle, light, dark, 3.0f, 1.0f);
    fill_rect(p, {cx - 8.0f, hy - 6.0f, 16.0f, 1.0f}, Color::WHITE.with_alpha(0.07f));
    fill_rect(p, {cx - 8.0f, hy - 0.5f, 16.0f, 1.0f},
              light_body ? Color::BLACK.with_alpha(0.5f) : Color::WHITE.with_alpha(0.45f));
    if (dragging) {
        fill_rect(p, {cx - 8.0f, hy + 0.5f, 16.0f, 1.0f}, Color::WHITE.with_alpha(0.3f));
        // The fill is transparent, so just the border is added over the handle already drawn.
        toolkit::Quad ring{
            handle, toolkit::Border{fill_.with_alpha(0.6f), 1.0f, toolkit::Radius::all(3.0f)},
            toolkit::Shadow{}};
        p.fill_quad(ring, Color::TRANSPARENT);
    }
}

void DrawbarSlider::draw_caption(toolkit::Painter& p, const SliderState& state,
                                 const Rectangle& bounds, float cx, bool active,
                                 const Rectangle& viewport) const {
    const float ty = bounds.y + bounds.height - 8.0f;
    // The box is twice as wide as the widget and centred on it, so a long value may spread past a
    // narrow bar. It takes the lowest 16 pixels of the bounds. Near value 0 the area from
    // handle_travel reaches into it, and the caption is then drawn again too.
    const Rectangle text_box{cx - bounds.width, ty - 8.0f, 2.0f * bounds.width, 16.0f};
    // The text is cut to its box: a redraw of the handle alone leaves it be.
    if (!text_box.intersects(viewport)) return;
    if (active) {
        const std::string value = param_->to_text(true);
        draw_text(p, value, VALUE_FONT, TextAlign::Centre, state.drag.dragging ? fill_ : TEXT,
                  text_size_, cx, ty, text_box);
    } else {
        draw_text(p, caption_, caption_font_, TextAlign::Centre, TEXT_SECONDARY, text_size_, cx, ty,
                  text_box);
    }
}

void DrawbarSlider::draw(toolkit::Tree& tree, toolkit::Renderer& r, const toolkit::DrawStyle&,
                         toolkit::Layout layout, toolkit::Cursor,
                         const toolkit::Rectangle& viewport) {
    const Rectangle bounds = layout.bounds();
    if (!bounds.intersects(viewport)) return;
    SliderState& state = tree.state_as<SliderState>();
    // Set after the viewport test, so a bar that was skipped keeps its older value and on_event
    // still sees it as moved.
    state.drawn = param_->normalized();
    const DrawbarGeometry g = drawbar_geometry(bounds, state.drawn);
    // Reaches 3 past the travel at both ends, which gives the rounded ends their room beyond the
    // handle's extreme positions.
    const Rectangle track{g.cx - 3.0f, g.track_top - 3.0f, 6.0f, g.track_length + 6.0f};
    // The well's light lower edge lies a pixel below it.
    const toolkit::Size size{track.width, track.height + 1.0f};
    // The stored drawing was made for one size and must be cleared when the size changes; moving
    // the bar needs no new one, as its position is passed separately.
    if (state.track_size != size) {
        state.track.clear();
        state.track_size = size;
    }
    // Drawn from a local origin, because the same function fills the stored drawing and is handed
    // to draw_geometry along with the offset.
    const auto well = [&](toolkit::Painter& p) {
        gradient_box(p, {0.0f, 0.0f, track.width, track.height}, 3.0f, 1.0f);
    };
    r.draw_geometry(state.track.draw(r, size, [&](toolkit::Frame& f) { well(f.painter()); }),
                    {track.x, track.y}, well);

    toolkit::Painter& p = r.painter();
    // Everything below uses the snapped hy rather than g.handle_y, so the fill and the handle stay
    // together. place picks the stored handle drawing that goes with this snapping.
    const auto [hy, place] = snap_handle(p, {g.cx, g.handle_y}, SliderAxis::Vertical);
    // Runs from 2 above the handle's centre to 2 past the track's end. It is painted before the
    // handle, which covers its upper end.
    fill_rounded(p, {g.cx - 2.0f, hy - 2.0f, 4.0f, g.track_top + g.track_length - hy + 4.0f}, fill_,
                 2.0f);
    // These are the inputs draw_handle reads: drag, hover, body_ and fill_. They are passed on
    // before the stored handle is used; a new input to draw_handle has to be considered here as
    // well.
    keep_handle_look(state, {state.drag.dragging, state.hovered, false, body_, fill_});
    const float m = HANDLE_MARGIN;
    // 34 by 24: the 22 by 12 handle with the margin on all sides. The offset below takes the
    // margin off again.
    const toolkit::Size handle_size{22.0f + 2.0f * m, 12.0f + 2.0f * m};
    const auto handle = [&](toolkit::Painter& q) { draw_handle(q, state, 11.0f + m, 6.0f + m); };
    r.draw_geometry(
        state.handle[place].draw(r, handle_size, [&](toolkit::Frame& f) { handle(f.painter()); }),
        {g.cx - 11.0f - m, hy - 6.0f - m}, handle);
    draw_caption(p, state, bounds, g.cx, state.drag.dragging || state.hovered, viewport);
}

void DrawbarSlider::diff(toolkit::Tree& tree) {
    // The state lives in the tree, apart from this widget, so it is handed the parameter this
    // widget now points at.
    slider_rebind(tree.state_as<SliderState>(), *param_);
}

toolkit::Status DrawbarSlider::on_event(toolkit::Tree& tree, const toolkit::Event& e,
                                        toolkit::Layout layout, toolkit::Cursor cursor,
                                        toolkit::Renderer&, toolkit::Clipboard&,
                                        toolkit::Shell<ParamEdit>& shell,
                                        const toolkit::Rectangle&) {
    const Rectangle bounds = layout.bounds();
    const SliderInput input{param_, bounds, drawbar_track(bounds), false, clock_};
    EditList out;
    SliderState& state = tree.state_as<SliderState>();
    // Runs before the test for a moved value, so hover and drag are already up to date when the
    // redraw area is chosen.
    const WidgetReaction r = slider_update(state, input, cursor, e, out);
    for (const ParamEdit& edit : out) shell.publish(edit);
    // Its look changes only inside its own area; the same when its parameter
    // moved since it was drawn.
    const bool moved =
        values_may_have_moved(e) && !std::isnan(state.drawn) && state.drawn != param_->normalized();
    // A value the host moves changes the handle and the fill alone, unless the
    // caption spells the value (hovered or dragged).
    if (r.redraw || (moved && (state.hovered || state.drag.dragging))) {
        // The wider area is needed here because the caption changes as well as the handle.
        shell.request_redraw(control_area(bounds));
    } else if (moved) {
        // Starts from the value last painted, not the one at the last event, so several moves
        // between two draws still cover the old handle.
        shell.request_redraw(handle_travel(bounds, state.drawn, param_->normalized()));
    }
    return r.status();
}

toolkit::mouse::Interaction DrawbarSlider::mouse_interaction(const toolkit::Tree& tree,
                                                             toolkit::Layout layout,
                                                             toolkit::Cursor cursor,
                                                             const toolkit::Rectangle&,
                                                             const toolkit::Renderer&) const {
    return slider_interaction(tree.state_as<SliderState>(), layout.bounds(), cursor, false);
}

}  // namespace trellis
