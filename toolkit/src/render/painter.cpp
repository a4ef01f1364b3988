#include "render/painter.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "core/numeric.h"
#include "render/image_pool.h"
#include "render/pixel_blit.h"
#include "render/pixel_store.h"
#include "render/shadow_cache.h"

namespace toolkit {
namespace {

void append_path(cairo_t* cr, const Path& path) {
    cairo_new_path(cr);
    for (const auto& c : path.commands()) {
        const auto& v = c.v;
        switch (c.verb) {
            case Path::Verb::Move:
                cairo_move_to(cr, v[0], v[1]);
                break;
            case Path::Verb::Line:
                cairo_line_to(cr, v[0], v[1]);
                break;
            case Path::Verb::Cubic:
                cairo_curve_to(cr, v[0], v[1], v[2], v[3], v[4], v[5]);
                break;
            case Path::Verb::Quadratic: {
                double x0 = v[2], y0 = v[3];
                if (cairo_has_current_point(cr)) cairo_get_current_point(cr, &x0, &y0);
                // The cubic with control points two thirds of the way to the quadratic's.
                cairo_curve_to(cr, x0 + 2.0 / 3.0 * (v[0] - x0), y0 + 2.0 / 3.0 * (v[1] - y0),
                               v[2] + 2.0 / 3.0 * (v[0] - v[2]), v[3] + 2.0 / 3.0 * (v[1] - v[3]),
                               v[2], v[3]);
                break;
            }
            case Path::Verb::Arc:
                if (v[4] >= v[3]) {
                    cairo_arc(cr, v[0], v[1], v[2], v[3], v[4]);
                } else {
                    cairo_arc_negative(cr, v[0], v[1], v[2], v[3], v[4]);
                }
                break;
            case Path::Verb::Close:
                cairo_close_path(cr);
                break;
        }
    }
}

template <typename Stops>
void add_stops(cairo_pattern_t* pattern, const Stops& stops, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const auto& s = stops[i];
        cairo_pattern_add_color_stop_rgba(pattern, std::clamp(s.offset, 0.0f, 1.0f), s.color.r,
                                          s.color.g, s.color.b, s.color.a);
    }
}

void set_paint(cairo_t* cr, const Paint& paint) {
    if (const auto* c = std::get_if<Color>(&paint)) {
        cairo_set_source_rgba(cr, c->r, c->g, c->b, c->a);
        return;
    }
    const auto& g = std::get<PointGradient>(paint);
    cairo_pattern_t* p = cairo_pattern_create_linear(g.start.x, g.start.y, g.end.x, g.end.y);
    add_stops(p, g.stops, g.count);
    cairo_set_source(cr, p);
    cairo_pattern_destroy(p);
}

void set_background(cairo_t* cr, const Background& background, const Rectangle& box) {
    if (const auto* c = std::get_if<Color>(&background)) {
        cairo_set_source_rgba(cr, c->r, c->g, c->b, c->a);
        return;
    }
    const auto& g = std::get<LinearGradient>(background);
    Point start, end;
    g.endpoints(box, start, end);
    cairo_pattern_t* p = cairo_pattern_create_linear(start.x, start.y, end.x, end.y);
    add_stops(p, g.stops, g.count);
    cairo_set_source(cr, p);
    cairo_pattern_destroy(p);
}

// Fills the current path with the current source, which is not a plain
// colour. Cairo composites such a source under a path one pixel row at a time,
// each row through a general pass whose setup alone (clearing its scanline
// buffers) costs as much as a long row; a coverage mask drawn first lets the
// source go over in one pass. That pays on shapes of few rows, the many
// buttons, knobs and rows; on tall ones Cairo's own pass costs less (it skips
// the clear parts of a shading gradient), so those keep it. Only onto pixels:
// a recorded mask would be resampled when the recording is played back at
// another scale or offset. Falls back to a plain fill there too, and where
// the transformation is more than a scale and a translation.
constexpr double MASK_MAX_WIDTH = 1024.0;
constexpr double MASK_MAX_HEIGHT = 64.0;

// `box`, when given, is the path's extents in user space (a quad's bounds);
// otherwise they are the path's own, as a filled shape inks up to its
// outline: Cairo's measure of the fill's extents walks the path through its
// tessellator, a sixth of the cost of filling a small shape this way.
void fill_through_mask(cairo_t* cr, const Rectangle* box = nullptr) {
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    double x0 = 0.0, y0 = 0.0, x1 = 0.0, y1 = 0.0;
    if (box) {
        x0 = box->x;
        y0 = box->y;
        x1 = box->right();
        y1 = box->bottom();
    } else {
        cairo_path_extents(cr, &x0, &y0, &x1, &y1);
    }
    if (cairo_surface_get_type(cairo_get_group_target(cr)) != CAIRO_SURFACE_TYPE_IMAGE ||
        m.xy != 0.0 || m.yx != 0.0 || !(x1 > x0) || !(y1 > y0)) {
        cairo_fill(cr);
        return;
    }
    cairo_user_to_device(cr, &x0, &y0);
    cairo_user_to_device(cr, &x1, &y1);
    double left = std::floor(std::min(x0, x1)), top = std::floor(std::min(y0, y1));
    double right = std::ceil(std::max(x0, x1)), bottom = std::ceil(std::max(y0, y1));
    // Which way the shape goes depends on its whole size, not on the part
    // drawn: a repair shows the pixels a whole frame shows.
    if (!(right > left) || !(bottom > top) || right - left > MASK_MAX_WIDTH ||
        bottom - top > MASK_MAX_HEIGHT) {
        cairo_fill(cr);
        return;
    }
    // Only the pixels the clip lets through are covered: a repair of a small
    // area under a wide row rasterises that area's part of the row. The mask
    // moves by whole pixels, so each pixel's coverage stays what it was.
    double c0x = 0.0, c0y = 0.0, c1x = 0.0, c1y = 0.0;
    cairo_clip_extents(cr, &c0x, &c0y, &c1x, &c1y);
    cairo_user_to_device(cr, &c0x, &c0y);
    cairo_user_to_device(cr, &c1x, &c1y);
    left = std::max(left, std::floor(std::min(c0x, c1x)));
    top = std::max(top, std::floor(std::min(c0y, c1y)));
    right = std::min(right, std::ceil(std::max(c0x, c1x)));
    bottom = std::min(bottom, std::ceil(std::max(c0y, c1y)));
    const double w = right - left, h = bottom - top;
    if (!(w > 0.0) || !(h > 0.0)) {
        cairo_new_path(cr);
        return;
    }
    cairo_surface_t* mask =
        create_pooled_image(CAIRO_FORMAT_A8, static_cast<int>(w), static_cast<int>(h));
    cairo_t* mc = cairo_create(mask);
    cairo_translate(mc, -left, -top);
    cairo_transform(mc, &m);
    cairo_set_tolerance(mc, cairo_get_tolerance(cr));
    cairo_set_antialias(mc, cairo_get_antialias(cr));
    cairo_set_fill_rule(mc, cairo_get_fill_rule(cr));
    cairo_path_t* path = cairo_copy_path(cr);
    cairo_append_path(mc, path);
    cairo_path_destroy(path);
    cairo_fill(mc);
    cairo_destroy(mc);
    cairo_new_path(cr);
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_mask_surface(cr, mask, left, top);
    cairo_restore(cr);
    cairo_surface_destroy(mask);
}

// Tall gradient quads (the backgrounds of panels and wells) go through Cairo's
// row-by-row pass, the costliest part of drawing a panel. Their finished
// pixels, drawn at a given size, scale and sub-pixel offset, are the same
// wherever the quad lands, so they go to the pixel store and are composited
// in one pass.
constexpr double KEPT_QUAD_MIN_PIXELS = 16384.0;

// A quad's pixels and where each of their rows is opaque: those runs go
// over as plain copies.
struct KeptQuad {
    explicit KeptQuad(cairo_surface_t* surface) : image(surface), opaque(OpaqueRows::of(surface)) {}
    StoredImage image;
    OpaqueRows opaque;
};

struct QuadKey {
    static constexpr StoreKind kind = StoreKind::GradientQuad;
    using Value = KeptQuad;

    float width = 0.0f;
    float height = 0.0f;
    Radius radius;
    LinearGradient gradient;
    double scale = 0.0;
    double fx = 0.0;
    double fy = 0.0;

    bool operator==(const QuadKey& o) const {
        if (width != o.width || height != o.height || !(radius == o.radius) || scale != o.scale ||
            fx != o.fx || fy != o.fy || gradient.angle != o.gradient.angle ||
            gradient.count != o.gradient.count) {
            return false;
        }
        for (std::size_t i = 0; i < gradient.count; ++i) {
            const ColorStop& s = gradient.stops[i];
            const ColorStop& t = o.gradient.stops[i];
            if (s.offset != t.offset || !(s.color == t.color)) return false;
        }
        return true;
    }
    [[nodiscard]] std::uint64_t hash() const {
        StoreHash h;
        h.add(width).add(height).add(scale).add(fx).add(fy).add(gradient.angle);
        h.add(std::uint64_t{gradient.count});
        for (std::size_t i = 0; i < gradient.count; ++i) {
            const ColorStop& s = gradient.stops[i];
            h.add(s.offset).add(s.color.r).add(s.color.g).add(s.color.b).add(s.color.a);
        }
        return h.value();
    }
};

// Fills the quad's rounded rectangle with the gradient through kept pixels;
// false, drawing nothing, where it does not apply (not onto pixels, a
// transformation beyond scale and translation, a quad small enough for the mask).
bool fill_gradient_quad_kept(cairo_t* cr, const Rectangle& b, const Radius& radius,
                             const LinearGradient& gradient) {
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    if (cairo_surface_get_type(cairo_get_group_target(cr)) != CAIRO_SURFACE_TYPE_IMAGE ||
        m.xy != 0.0 || m.yx != 0.0 || !(m.xx > 0.0) || m.xx != m.yy) {
        return false;
    }
    double x0 = b.x, y0 = b.y, x1 = b.right(), y1 = b.bottom();
    cairo_user_to_device(cr, &x0, &y0);
    cairo_user_to_device(cr, &x1, &y1);
    const double left = std::floor(x0), top = std::floor(y0);
    const double w = std::ceil(x1) - left, h = std::ceil(y1) - top;
    if (!(h > MASK_MAX_HEIGHT) || !(w * h >= KEPT_QUAD_MIN_PIXELS) || w > 16384.0 || h > 16384.0) {
        return false;
    }
    const QuadKey key{.width = b.width,
                      .height = b.height,
                      .radius = radius,
                      .gradient = gradient,
                      .scale = m.xx,
                      .fx = x0 - left,
                      .fy = y0 - top};
    PixelStore& store = PixelStore::here();
    std::shared_ptr<const KeptQuad> kept = store.find(key);
    if (!kept) {
        cairo_surface_t* image =
            create_pooled_image(CAIRO_FORMAT_ARGB32, static_cast<int>(w), static_cast<int>(h));
        if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(image);
            return false;
        }
        cairo_t* ic = cairo_create(image);
        cairo_translate(ic, -left, -top);
        cairo_transform(ic, &m);
        cairo_set_tolerance(ic, cairo_get_tolerance(cr));
        cairo_set_antialias(ic, cairo_get_antialias(cr));
        append_path(ic, Path::rounded_rectangle(b.position(), b.size(), radius));
        set_background(ic, gradient, b);
        cairo_fill(ic);
        cairo_destroy(ic);
        cairo_surface_flush(image);
        kept = std::make_shared<const KeptQuad>(image);
        store.keep(key, kept, kept->image.bytes());
    }
    cairo_new_path(cr);
    cairo_save(cr);
    cairo_identity_matrix(cr);
    const int x = image_position(left), y = image_position(top);
    if (!paint_image(cr, kept->image.surface(), x, y, &kept->opaque)) {
        cairo_set_source_surface(cr, kept->image.surface(), x, y);
        cairo_paint(cr);
    }
    cairo_restore(cr);
    return true;
}

bool is_visible(const Background& b) {
    if (const auto* c = std::get_if<Color>(&b)) return c->a > 0.0f;
    return std::get<LinearGradient>(b).count > 0;
}

}  // namespace

Painter::Painter(cairo_t* cr, std::shared_ptr<TextEngine> text,
                 std::shared_ptr<ShadowCache> shadows)
    : cr_(cr), text_(std::move(text)), shadows_(std::move(shadows)) {}

void Painter::draw_shadow(const Quad& quad) {
    const Shadow& s = quad.shadow;
    const Rectangle r = quad.bounds.translate(s.offset);
    if (s.blur_radius <= 0.0f || !shadows_) {
        append_path(cr_, Path::rounded_rectangle(r.position(), r.size(), quad.border.radius));
        cairo_set_source_rgba(cr_, s.color.r, s.color.g, s.color.b, s.color.a);
        cairo_fill(cr_);
        return;
    }
    double dx = r.x, dy = r.y, sx = 1.0, sy = 0.0;
    cairo_user_to_device(cr_, &dx, &dy);
    cairo_user_to_device_distance(cr_, &sx, &sy);
    const float scale = static_cast<float>(std::hypot(sx, sy));
    const int w = saturating_round(r.width * scale);
    const int h = saturating_round(r.height * scale);
    // Shadows of boxes larger than any window are not drawn.
    if (w > 16384 || h > 16384) return;
    if (w <= 0 || h <= 0) return;
    const Radius& rr = quad.border.radius;
    const Radius device{rr.top_left * scale, rr.top_right * scale, rr.bottom_right * scale,
                        rr.bottom_left * scale};
    int pad = 0;
    cairo_surface_t* mask = shadows_->mask(w, h, device, s.blur_radius * 0.5f * scale, pad);
    cairo_save(cr_);
    cairo_identity_matrix(cr_);
    cairo_set_source_rgba(cr_, s.color.r, s.color.g, s.color.b, s.color.a);
    cairo_mask_surface(cr_, mask, std::round(dx) - pad, std::round(dy) - pad);
    cairo_restore(cr_);
}

void Painter::fill_quad(const Quad& quad, const Background& background) {
    const Rectangle& b = quad.bounds;
    if (!(b.width > 0.0f) || !(b.height > 0.0f)) return;
    if (quad.shadow.color.a > 0.0f) draw_shadow(quad);
    const auto* gradient = std::get_if<LinearGradient>(&background);
    if (gradient && gradient->count > 0 &&
        fill_gradient_quad_kept(cr_, b, quad.border.radius, *gradient)) {
        // drawn from kept pixels
    } else if (is_visible(background)) {
        append_path(cr_, Path::rounded_rectangle(b.position(), b.size(), quad.border.radius));
        set_background(cr_, background, b);
        if (std::holds_alternative<Color>(background)) {
            cairo_fill(cr_);
        } else {
            fill_through_mask(cr_, &b);
        }
    }
    const Border& border = quad.border;
    if (border.width > 0.0f && border.color.a > 0.0f) {
        const float half = std::fmin(border.width, std::fmin(b.width, b.height) / 2.0f) / 2.0f;
        const auto inset = [half](float r) { return std::fmax(r - half, 0.0f); };
        const Radius r{inset(border.radius.top_left), inset(border.radius.top_right),
                       inset(border.radius.bottom_right), inset(border.radius.bottom_left)};
        append_path(cr_, Path::rounded_rectangle({b.x + half, b.y + half},
                                                 {b.width - 2 * half, b.height - 2 * half}, r));
        cairo_set_source_rgba(cr_, border.color.r, border.color.g, border.color.b, border.color.a);
        cairo_set_line_width(cr_, 2.0 * half);
        cairo_set_line_join(cr_, CAIRO_LINE_JOIN_MITER);
        cairo_stroke(cr_);
    }
}

void Painter::fill_path(const Path& path, const Fill& fill) {
    if (path.empty()) return;
    append_path(cr_, path);
    set_paint(cr_, fill.paint);
    cairo_set_fill_rule(
        cr_, fill.rule == FillRule::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    if (std::holds_alternative<Color>(fill.paint)) {
        cairo_fill(cr_);
    } else {
        fill_through_mask(cr_);
    }
}

void Painter::stroke_path(const Path& path, const Stroke& stroke) {
    if (path.empty() || !(stroke.width > 0.0f)) return;
    append_path(cr_, path);
    set_paint(cr_, stroke.paint);
    cairo_set_line_width(cr_, stroke.width);
    switch (stroke.cap) {
        case LineCap::Butt:
            cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
            break;
        case LineCap::Square:
            cairo_set_line_cap(cr_, CAIRO_LINE_CAP_SQUARE);
            break;
        case LineCap::Round:
            cairo_set_line_cap(cr_, CAIRO_LINE_CAP_ROUND);
            break;
    }
    switch (stroke.join) {
        case LineJoin::Miter:
            cairo_set_line_join(cr_, CAIRO_LINE_JOIN_MITER);
            break;
        case LineJoin::Round:
            cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);
            break;
        case LineJoin::Bevel:
            cairo_set_line_join(cr_, CAIRO_LINE_JOIN_BEVEL);
            break;
    }
    cairo_stroke(cr_);
}

void Painter::fill_text(const TextSpec& text, const Rectangle& box, Color color) {
    if (color.a <= 0.0f) return;
    cairo_set_source_rgba(cr_, color.r, color.g, color.b, color.a);
    text_->draw(cr_, text, box);
}

void Painter::push_clip(const Rectangle& clip) {
    cairo_save(cr_);
    // Unbounded clips (an infinite side) are capped to a finite extent Cairo accepts.
    const auto extent = [](float v) { return std::clamp(v, 0.0f, 1.0e6f); };
    cairo_rectangle(cr_, std::fmax(clip.x, -1.0e6f), std::fmax(clip.y, -1.0e6f), extent(clip.width),
                    extent(clip.height));
    cairo_clip(cr_);
}

void Painter::push_translation(Vector v) {
    cairo_save(cr_);
    cairo_translate(cr_, v.x, v.y);
}

void Painter::pop() {
    cairo_restore(cr_);
}

}  // namespace toolkit
