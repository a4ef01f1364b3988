// The widget class the time-animated effect displays share: it holds the
// display's config and, in its state, the time the display appeared and a
// cached picture of everything that does not move. Each draw blits that face
// (drawing it again only when its key or size changes) and draws the moving
// part for the time since the display appeared. It takes no input; every
// frame notification asks for a redraw of its own bounds, as the motion moves
// with time and nothing else in the window need be drawn again, and tells
// that the face's well covers what lies beneath it.
//
// A display whose motion is slow may show a new picture less often than the
// window's frames come: it gives the time between two pictures, the clock is
// held at the start of each picture's time (so a redraw for another reason
// draws the same pixels), and a frame notification asks for a redraw only
// once the next picture is due. A display supplies only a traits type:
//
//   struct Traits {
//       using Config = ...;
//       static std::uint64_t face_key(const Config&);
//       // Starts with the opaque plot well over the bounds.
//       static void draw_face(toolkit::Painter&, const Config&, const toolkit::Rectangle&);
//       static void draw_motion(toolkit::Painter&, const Config&, const toolkit::Rectangle&,
//                               double seconds);
//       // Optional: a face in two, a base no setting the host automates moves,
//       // kept apart, and what draw_face draws over it; a new face then
//       // blits the base instead of drawing it again.
//       static std::uint64_t base_key(const Config&);
//       static void draw_base(toolkit::Painter&, const Config&, const toolkit::Rectangle&);
//       static void draw_over_base(toolkit::Painter&, const Config&, const toolkit::Rectangle&);
//       // Optional: seconds between two pictures (0: one on every frame).
//       static double frame_seconds(const Config&);
//       // Optional: the box outside which neither the motion nor what
//       // draw_over_base draws ever reach, whatever the settings (the base
//       // around it stays); a new picture redraws only that box, and so may
//       // a rebuild for new settings (see motion_area).
//       static toolkit::Rectangle motion_box(const toolkit::Rectangle& bounds);
//   };
#pragma once

#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "draw_helpers.h"
#include "elements/cached.h"
#include "param_edit.h"
#include "render/graph_raster.h"
#include "render/renderer.h"
#include "widget/widget.h"
#include "widgets/display_animation.h"
#include "widgets/widget_input.h"

namespace trellis {

template <typename Traits>
class AnimatedDisplay final : public toolkit::Widget<ParamEdit> {
  public:
    using Config = typename Traits::Config;

    explicit AnimatedDisplay(Config config) : config_(std::move(config)) {}

    AnimatedDisplay&& width(toolkit::Length w) && {
        width_ = w;
        return std::move(*this);
    }
    AnimatedDisplay&& height(toolkit::Length h) && {
        height_ = h;
        return std::move(*this);
    }
    AnimatedDisplay&& clock(WidgetClock clock) && {
        clock_ = std::move(clock);
        return std::move(*this);
    }

    toolkit::LengthSize size() const override { return {width_, height_}; }
    toolkit::Node layout(toolkit::Tree&, const toolkit::Renderer&,
                         const toolkit::Limits& limits) override {
        return toolkit::Node(
            limits.width(width_).height(height_).resolve(width_, height_, {0.0f, 0.0f}));
    }
    void draw(toolkit::Tree& tree, toolkit::Renderer& renderer, const toolkit::DrawStyle&,
              toolkit::Layout layout, toolkit::Cursor,
              const toolkit::Rectangle& viewport) override {
        const toolkit::Rectangle bounds = layout.bounds();
        if (!bounds.intersects(viewport)) return;
        State& s = tree.state_as<State>();
        const auto now = clock_();
        const double t = picture_seconds(s, now);
        if (s.shown != t) s.shown_slot = picture_slot(s, now);
        s.shown = t;
        const std::uint64_t key = Traits::face_key(config_);
        const std::uint64_t base = base_key();
        const bool based = base != 0 && (s.base.fits(base, bounds, renderer.scale()) ||
                                         s.base.prepare(renderer, base, bounds, [&] {
                                             draw_base(renderer.painter(), bounds);
                                         }));
        // While the settings move from one picture to the next (the host
        // automates some), a face would be kept for a picture or two only:
        // under automation that moves many values in turn, the same settings
        // often last two pictures and seldom three. The face goes straight
        // over the blitted base instead, and is kept once it has lasted
        // three pictures. What the settings draw over the base inside the
        // motion's area is copied out meanwhile, and copied back on their
        // next pictures instead of drawing it again.
        if (s.face_key != key) {
            s.face_key = key;
            s.face_key_shown = t;
            s.face_key_pictures = 1;
        } else if (s.face_key_shown != t) {
            s.face_key_shown = t;
            ++s.face_key_pictures;
        }
        const bool moving = s.face_key_pictures < KEEP_AFTER_PICTURES;
        // The pixels a face in two draws over its base inside the motion's
        // area, when they can be copied.
        std::optional<toolkit::TargetPixels> target;
        std::optional<toolkit::PixelRect> box;
        if (based && !s.face.fits(key, bounds, renderer.scale())) {
            target = toolkit::TargetPixels::for_shapes(renderer.painter().context());
            if (target) box = motion_box_pixels(*target, bounds, renderer.scale());
        }
        if (s.face.fits(key, bounds, renderer.scale())) {
            blit_face(renderer, s.face, bounds);
        } else if (box && s.over.fits(key, base, *target, *box)) {
            s.over.paint(renderer.painter(), *target, [&] { blit_face(renderer, s.base, bounds); });
        } else if (based && moving) {
            blit_face(renderer, s.base, bounds);
            draw_over_base(renderer.painter(), bounds);
            if (box) s.over.take(key, base, renderer.painter(), *target, *box);
        } else if (based) {
            s.face.render(renderer, key, bounds, [&] {
                s.base.blit(renderer);
                draw_over_base(renderer.painter(), bounds);
            });
        } else {
            s.face.render(renderer, key, bounds,
                          [&] { Traits::draw_face(renderer.painter(), config_, bounds); });
        }
        Traits::draw_motion(renderer.painter(), config_, bounds, t);
    }
    toolkit::Status on_event(toolkit::Tree& tree, const toolkit::Event& event,
                             toolkit::Layout layout, toolkit::Cursor, toolkit::Renderer& renderer,
                             toolkit::Clipboard&, toolkit::Shell<ParamEdit>& shell,
                             const toolkit::Rectangle&) override {
        const bool frame = std::holds_alternative<toolkit::window::RedrawRequested>(event);
        if (frame || std::holds_alternative<toolkit::window::LiveValuesMoved>(event)) {
            // The well covers what lies beneath it whenever the display is
            // drawn again, for a new picture or for new settings its parent
            // rebuilds it with: a window area that takes in the whole well,
            // or its part inside the motion's area (what a new picture
            // redraws, and new settings where the parent knows they change
            // nothing else), leaves the panel beneath unpainted there.
            const toolkit::Rectangle well = opaque_inside(layout.bounds(), renderer.scale());
            if (well.width > 0.0f && well.height > 0.0f) {
                shell.cover(well);
                toolkit::Rectangle covered;
                const toolkit::Rectangle area = motion_area(layout.bounds(), renderer.scale());
                if (!(area == layout.bounds()) && well.intersection(area, covered))
                    shell.cover(covered);
            }
        }
        if (frame) {
            const State& s = tree.state_as<State>();
            const auto now = clock_();
            if (s.shown && *s.shown == picture_seconds(s, now)) {
                return toolkit::Status::Ignored;
            }
            // A picture time that moves because the settings moved (a rate
            // the host automates changes the time between pictures) waits
            // for the cap too: one picture in each 30th of a second.
            if (s.shown_slot && *s.shown_slot == picture_slot(s, now)) {
                return toolkit::Status::Ignored;
            }
            shell.request_redraw(motion_area(layout.bounds(), renderer.scale()));
        }
        return toolkit::Status::Ignored;
    }
    toolkit::Tag tag() const override { return toolkit::Tag::of<State>(); }
    std::unique_ptr<toolkit::State> state() const override {
        return toolkit::make_state<State>(clock_());
    }

    // The whole device pixels inside the face's well, clear of its rounded
    // corners, that the face's opaque well fill covers.
    [[nodiscard]] static toolkit::Rectangle opaque_inside(const toolkit::Rectangle& bounds,
                                                          float scale) {
        return plot_opaque_inside(bounds, scale);
    }

    // What a new picture redraws: the bounds, or the whole device pixels of
    // the box the motion can reach (a device pixel more on each side for the
    // edges' antialiasing) when the display tells it; the face's pixels
    // outside stay as the last picture left them. New settings change
    // nothing outside it either, so a parent that builds the display again
    // for them may redraw this area alone.
    [[nodiscard]] static toolkit::Rectangle motion_area(const toolkit::Rectangle& bounds,
                                                        float scale) {
        if constexpr (requires { Traits::motion_box(bounds); }) {
            const toolkit::Rectangle box = Traits::motion_box(bounds);
            const float x0 =
                std::max(std::floor(box.x * scale) - 1.0f, std::floor(bounds.x * scale));
            const float y0 =
                std::max(std::floor(box.y * scale) - 1.0f, std::floor(bounds.y * scale));
            const float x1 =
                std::min(std::ceil(box.right() * scale) + 1.0f, std::ceil(bounds.right() * scale));
            const float y1 = std::min(std::ceil(box.bottom() * scale) + 1.0f,
                                      std::ceil(bounds.bottom() * scale));
            if (!(x1 > x0 && y1 > y0)) return bounds;
            return {x0 / scale, y0 / scale, (x1 - x0) / scale, (y1 - y0) / scale};
        }
        return bounds;
    }

    // Seconds between two pictures: 0 for one on every frame.
    [[nodiscard]] double frame_seconds() const {
        if constexpr (requires { Traits::frame_seconds(config_); }) {
            const double step = Traits::frame_seconds(config_);
            return std::isfinite(step) && step > 0.0 ? step : 0.0;
        }
        return 0.0;
    }

  private:
    // A face in two: the base's key (0 for a face drawn whole), the base, and
    // what goes over it.
    [[nodiscard]] std::uint64_t base_key() const {
        if constexpr (requires { Traits::base_key(config_); }) {
            return Traits::base_key(config_);
        }
        return 0;
    }
    void draw_base(toolkit::Painter& p, const toolkit::Rectangle& bounds) const {
        if constexpr (requires { Traits::draw_base(p, config_, bounds); }) {
            Traits::draw_base(p, config_, bounds);
        }
    }
    void draw_over_base(toolkit::Painter& p, const toolkit::Rectangle& bounds) const {
        if constexpr (requires { Traits::draw_over_base(p, config_, bounds); }) {
            Traits::draw_over_base(p, config_, bounds);
        }
    }

    // The most pictures a display draws a second, whatever its settings.
    static constexpr double MOST_PICTURES = 30.0;
    // The pictures the same settings last before their face is kept.
    static constexpr int KEEP_AFTER_PICTURES = 3;

    // Inside its well the face is opaque: there its pixels replace the
    // window's as they are, a copy instead of a blend per pixel; only the
    // ring of rounded corners and border around it is blended.
    static void blit_face(toolkit::Renderer& r, const toolkit::CachedLayer& face,
                          const toolkit::Rectangle& bounds) {
        const toolkit::Rectangle inside = opaque_inside(bounds, r.scale());
        if (!(inside.width > 0.0f && inside.height > 0.0f)) {
            face.blit(r);
            return;
        }
        const float s = r.scale();
        const double x0 = std::floor(bounds.x * s), y0 = std::floor(bounds.y * s);
        const double x1 = std::ceil(bounds.right() * s), y1 = std::ceil(bounds.bottom() * s);
        const double ix0 = std::round(inside.x * s), iy0 = std::round(inside.y * s);
        const double ix1 = std::round(inside.right() * s), iy1 = std::round(inside.bottom() * s);
        cairo_t* cr = r.painter().context();
        const auto clipped = [&](double l, double t, double w, double h, bool copy) {
            if (!(w > 0.0 && h > 0.0)) return;
            cairo_save(cr);
            cairo_matrix_t user;
            cairo_get_matrix(cr, &user);
            cairo_identity_matrix(cr);
            cairo_rectangle(cr, l, t, w, h);
            cairo_clip(cr);
            cairo_set_matrix(cr, &user);
            if (copy) cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
            face.blit(r);
            cairo_restore(cr);
        };
        clipped(x0, y0, x1 - x0, iy0 - y0, false);
        clipped(x0, iy1, x1 - x0, y1 - iy1, false);
        clipped(x0, iy0, ix0 - x0, iy1 - iy0, false);
        clipped(ix1, iy0, x1 - ix1, iy1 - iy0, false);
        clipped(ix0, iy0, ix1 - ix0, iy1 - iy0, true);
    }

    // The device pixels of the motion's area in the painter's target, when
    // they lie inside the well, where the face is opaque: there the window
    // shows the face's own pixels.
    [[nodiscard]] static std::optional<toolkit::PixelRect> motion_box_pixels(
        const toolkit::TargetPixels& t, const toolkit::Rectangle& bounds, float scale) {
        const toolkit::Rectangle area = motion_area(bounds, scale);
        const toolkit::Rectangle well = opaque_inside(bounds, scale);
        if (area == bounds || !(area.x >= well.x && area.y >= well.y &&
                                area.right() <= well.right() && area.bottom() <= well.bottom()))
            return std::nullopt;
        const auto at = [](double v) { return static_cast<int>(std::lround(v)); };
        const int x0 = at(t.device_x(area.x)), y0 = at(t.device_y(area.y));
        const int x1 = at(t.device_x(area.right())), y1 = at(t.device_y(area.bottom()));
        if (!(x1 > x0 && y1 > y0)) return std::nullopt;
        return toolkit::PixelRect{x0, y0, x1 - x0, y1 - y0};
    }

    // What the settings draw over the base inside the motion's area (see
    // motion_box_pixels), copied out of the target right after they were
    // drawn there: the same settings on a later picture copy it back
    // instead of drawing their curves again.
    class OverBase {
      public:
        // Whether the copy holds these settings' pixels for that box.
        [[nodiscard]] bool fits(std::uint64_t key, std::uint64_t base,
                                const toolkit::TargetPixels& t,
                                const toolkit::PixelRect& box) const {
            return valid_ && key == key_ && base == base_ && box == box_ && t.scale() == scale_;
        }
        // Copies the box's pixels out of the target, when its clip holds them all.
        void take(std::uint64_t key, std::uint64_t base, toolkit::Painter& p,
                  const toolkit::TargetPixels& t, const toolkit::PixelRect& box) {
            valid_ = false;
            if (box.x < t.x0() || box.y < t.y0() || box.x + box.width > t.x1() ||
                box.y + box.height > t.y1())
                return;
            cairo_surface_flush(cairo_get_target(p.context()));
            const auto w = static_cast<std::size_t>(box.width);
            pixels_.resize(w * static_cast<std::size_t>(box.height));
            for (int y = 0; y < box.height; ++y)
                std::memcpy(pixels_.data() + static_cast<std::size_t>(y) * w,
                            t.row(box.y + y) + box.x, w * sizeof(std::uint32_t));
            box_ = box;
            scale_ = t.scale();
            key_ = key;
            base_ = base;
            valid_ = true;
        }
        // Copies the pixels back where the target's clip lets them go, after
        // the base through `blit_base` when the clip reaches past the box.
        template <typename Base>
        void paint(toolkit::Painter& p, const toolkit::TargetPixels& t, Base&& blit_base) const {
            if (t.x0() < box_.x || t.y0() < box_.y || t.x1() > box_.x + box_.width ||
                t.y1() > box_.y + box_.height)
                blit_base();
            const int x0 = std::max(box_.x, t.x0()), y0 = std::max(box_.y, t.y0());
            const int x1 = std::min(box_.x + box_.width, t.x1());
            const int y1 = std::min(box_.y + box_.height, t.y1());
            if (!(x1 > x0 && y1 > y0)) return;
            cairo_surface_flush(cairo_get_target(p.context()));
            const auto w = static_cast<std::size_t>(box_.width);
            for (int y = y0; y < y1; ++y)
                std::memcpy(t.row(y) + x0,
                            pixels_.data() + static_cast<std::size_t>(y - box_.y) * w +
                                static_cast<std::size_t>(x0 - box_.x),
                            static_cast<std::size_t>(x1 - x0) * sizeof(std::uint32_t));
            t.mark_dirty(x0, y0, x1, y1);
        }

      private:
        std::vector<std::uint32_t> pixels_;
        toolkit::PixelRect box_;
        double scale_ = 0.0;
        std::uint64_t key_ = 0, base_ = 0;
        bool valid_ = false;
    };

    struct State {
        explicit State(std::chrono::steady_clock::time_point created) : clock{created} {}
        AnimationState clock;
        toolkit::CachedLayer face;
        toolkit::CachedLayer base;         // for a display whose face comes in two
        OverBase over;                     // what goes over the base, for the same settings
        std::optional<double> shown;       // the moment the last picture drawn shows
        std::optional<double> shown_slot;  // the 30th of a second it was drawn in
        // The settings' face drawn last, the last picture that showed it, and
        // how many pictures have.
        std::optional<std::uint64_t> face_key;
        std::optional<double> face_key_shown;
        int face_key_pictures = 0;
    };

    // The 30th of a second, counted since the display appeared, that `now` lies in.
    [[nodiscard]] static double picture_slot(const State& s,
                                             std::chrono::steady_clock::time_point now) {
        return std::floor(animation_seconds(s.clock, now) * MOST_PICTURES);
    }

    // The moment the picture due now shows, in seconds since the display appeared.
    [[nodiscard]] double picture_seconds(const State& s,
                                         std::chrono::steady_clock::time_point now) const {
        const double t = animation_seconds(s.clock, now);
        const double step = frame_seconds();
        return step > 0.0 ? std::floor(t / step) * step : t;
    }
    Config config_;
    toolkit::Length width_ = toolkit::Length::fill();
    toolkit::Length height_ = toolkit::Length::fill();
    WidgetClock clock_ = steady_widget_clock();
};

}  // namespace trellis
