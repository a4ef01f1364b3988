/*
 * Places, draws and drives a thin horizontal slider. hslider_geometry turns the bounds and a
 * normalized value into positions, and both the drawing and the drag track take the travel from
 * it, so pointer and handle share one scale. draw shows the track and the handle through rasters
 * kept in the tree's SliderState and paints the fill between them directly. on_event gives the
 * same state to slider_update and publishes the edits that come back.
 */
#include "widgets/hslider.h"

#include <cmath>

#include "draw_helpers.h"

namespace trellis {
namespace {

constexpr Color HANDLE_TOP = Color::rgb8(164, 170, 177);
constexpr Color HANDLE_BOTTOM = Color::rgb8(128, 134, 142);

// fmax returns its other argument when one is NaN, so a NaN value becomes 0 and the handle rests
// at the left end.
float clamp01(float v) {
    return std::fmin(std::fmax(v, 0.0f), 1.0f);
}

}  // namespace

// Half a handle, 6, is kept free at each end so the round handle stays inside the bounds. With x
// 0, width 112 and value 0.25 the travel is 100, the centre 56 and the handle at 6 + 25 = 31.
HSliderGeometry hslider_geometry(const Rectangle& bounds, float value) {
    HSliderGeometry g;
    // Below a width of 13 the travel stays at 1, so it cannot reach zero or turn negative.
    g.travel = std::fmax(bounds.width - 12.0f, 1.0f);
    g.centre_x = bounds.x + 6.0f + g.travel / 2.0f;
    g.handle_x = bounds.x + 6.0f + clamp01(value) * g.travel;
    // Measured from the bottom edge: taller bounds leave their spare room above the slider, and at
    // a height of 12 this is the middle.
    g.handle_y = bounds.y + bounds.height - 6.0f;
    return g;
}

SliderTrack hslider_track(const Rectangle& bounds) {
    // The value 0 is a filler: only the travel is used, and it does not depend on the value.
    const HSliderGeometry g = hslider_geometry(bounds, 0.0f);
    return {SliderAxis::Horizontal, bounds.x + 6.0f, g.travel, 1.0f};
}

toolkit::Node ParamHSlider::layout(toolkit::Tree&, const toolkit::Renderer&,
                                   const toolkit::Limits& limits) {
    // Anything but a fixed height lays out 12 high.
    const toolkit::Length h = height_.kind() == toolkit::Length::Kind::Fixed
                                  ? height_
                                  : toolkit::Length::fixed(HSLIDER_HEIGHT);
    return toolkit::Node(limits.width(width_).height(h).resolve(width_, h, {0.0f, 0.0f}));
}

void ParamHSlider::draw_handle(toolkit::Painter& p, const SliderState& state, float hx,
                               float hy) const {
    const bool dragging = !disabled_ && state.drag.dragging;
    const bool active = dragging || (!disabled_ && state.hovered);
    const float alpha = disabled_ ? 0.4f : 1.0f;
    const float b = active ? 0.08f : 0.0f;
    const Rectangle handle{hx - 6.0f, hy - 6.0f, 12.0f, 12.0f};
    raised_box(p, handle, colour_lerp(HANDLE_TOP, Color::WHITE, b),
               colour_lerp(HANDLE_BOTTOM, Color::WHITE, b), 6.0f, alpha);
    if (active) {
        toolkit::Quad ring{handle,
                           toolkit::Border{colour_.with_alpha(dragging ? 0.6f : 0.35f), 1.0f,
                                           toolkit::Radius::all(6.0f)},
                           toolkit::Shadow{}};
        p.fill_quad(ring, Color::TRANSPARENT);
    }
}

void ParamHSlider::draw(toolkit::Tree& tree, toolkit::Renderer& r, const toolkit::DrawStyle&,
                        toolkit::Layout layout, toolkit::Cursor,
                        const toolkit::Rectangle& viewport) {
    const Rectangle bounds = layout.bounds();
    if (!bounds.intersects(viewport)) return;
    SliderState& state = tree.state_as<SliderState>();
    const HSliderGeometry g = hslider_geometry(bounds, param_->normalized());
    const bool dragging = !disabled_ && state.drag.dragging;
    const bool hovered = !disabled_ && state.hovered;
    const float alpha = disabled_ ? 0.4f : 1.0f;

    // The track, which no value moves, from its kept raster.
    const Rectangle track{bounds.x + 3.0f, g.handle_y - 3.0f, g.travel + 6.0f, 6.0f};
    const toolkit::Size size{track.width, track.height + 1.0f};
    // The track dims with the slider: a new look draws it again too. The
    // colour shows in the handle only in its ring, under the pointer or a
    // drag: a source the host moves, which colours the slider, leaves the
    // rasters of a handle at rest as they are.
    const Color ring = dragging || hovered ? colour_ : Color::TRANSPARENT;
    // Keep this call on the left of the ||: there it runs at every draw, while on the right a
    // change of size would skip it for that frame.
    if (keep_handle_look(state, {dragging, hovered, disabled_, ring, ring}) ||
        state.track_size != size) {
        state.track.clear();
        state.track_size = size;
    }
    const auto well = [&](toolkit::Painter& p) {
        gradient_box(p, {0.0f, 0.0f, track.width, track.height}, 3.0f, alpha);
    };
    r.draw_geometry(state.track.draw(r, size, [&](toolkit::Frame& f) { well(f.painter()); }),
                    {track.x, track.y}, well);

    toolkit::Painter& p = r.painter();
    // The fill and the handle both use the snapped hx, not g.handle_x, so the fill ends under the
    // handle's centre.
    const auto [hx, place] = snap_handle(p, {g.handle_x, g.handle_y}, SliderAxis::Horizontal);
    Color fill = colour_;
    if (disabled_) {
        fill = LINE;
    } else if (hovered && !dragging) {
        fill = colour_lerp(colour_, Color::WHITE, 0.2f);
    }
    // The rounded ends reach 2 past both points. With the centre at 56 and hx at 31 the box runs
    // from 29 to 58; with hx on the centre it is a 4 by 4 dot, which the handle then covers.
    fill_rounded(p,
                 {std::fmin(g.centre_x, hx) - 2.0f, g.handle_y - 2.0f,
                  std::fabs(hx - g.centre_x) + 4.0f, 4.0f},
                 fill, 2.0f);
    constexpr float M = 6.0f;  // room for the shadow and the ring
    const toolkit::Size handle_size{12.0f + 2.0f * M, 12.0f + 2.0f * M};
    const auto handle = [&](toolkit::Painter& q) { draw_handle(q, state, 6.0f + M, 6.0f + M); };
    // The raster is 24 square with the handle's centre at (12, 12); taking the same 12 off hx and
    // handle_y puts that centre back in place.
    r.draw_geometry(
        state.handle[place].draw(r, handle_size, [&](toolkit::Frame& f) { handle(f.painter()); }),
        {hx - 6.0f - M, g.handle_y - 6.0f - M}, handle);
}

void ParamHSlider::diff(toolkit::Tree& tree) {
    slider_rebind(tree.state_as<SliderState>(), *param_);
}

toolkit::Status ParamHSlider::on_event(toolkit::Tree& tree, const toolkit::Event& e,
                                       toolkit::Layout layout, toolkit::Cursor cursor,
                                       toolkit::Renderer&, toolkit::Clipboard&,
                                       toolkit::Shell<ParamEdit>& shell,
                                       const toolkit::Rectangle&) {
    const Rectangle bounds = layout.bounds();
    const SliderInput input{param_, bounds, hslider_track(bounds), disabled_, clock_};
    EditList out;
    const WidgetReaction r = slider_update(tree.state_as<SliderState>(), input, cursor, e, out);
    for (const ParamEdit& edit : out) shell.publish(edit);
    if (r.redraw) shell.request_redraw();
    return r.status();
}

toolkit::mouse::Interaction ParamHSlider::mouse_interaction(const toolkit::Tree& tree,
                                                            toolkit::Layout layout,
                                                            toolkit::Cursor cursor,
                                                            const toolkit::Rectangle&,
                                                            const toolkit::Renderer&) const {
    return slider_interaction(tree.state_as<SliderState>(), layout.bounds(), cursor, disabled_);
}

}  // namespace trellis
