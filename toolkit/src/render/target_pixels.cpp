/*
 * Decides whether a Cairo context's pixels can be written directly, and describes them when they
 * can. for_shapes checks operator, antialiasing and scale before handing over to of, which checks
 * the matrix and the clip and builds on of_image, where the format is checked and the buffer
 * fetched. A refusal is an empty optional, so the caller needs another way to draw; after writing
 * pixels it calls mark_dirty with the box it touched.
 */
#include "render/target_pixels.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace toolkit {
namespace {

bool plain_argb32(cairo_surface_t* s) {
    return s && cairo_surface_get_type(s) == CAIRO_SURFACE_TYPE_IMAGE &&
           cairo_image_surface_get_format(s) == CAIRO_FORMAT_ARGB32;
}

}  // namespace

std::optional<TargetPixels> TargetPixels::of_image(cairo_surface_t* image) {
    if (!plain_argb32(image)) return std::nullopt;
    // Drawing that Cairo still holds back must reach the buffer before its address is used.
    cairo_surface_flush(image);
    TargetPixels t;
    t.surface_ = image;
    t.data_ = cairo_image_surface_get_data(image);
    t.stride_ = cairo_image_surface_get_stride(image);
    t.x1_ = cairo_image_surface_get_width(image);
    t.y1_ = cairo_image_surface_get_height(image);
    if (!t.data_) return std::nullopt;
    return t;
}

std::optional<TargetPixels> TargetPixels::of(cairo_t* cr) {
    cairo_surface_t* surface = cairo_get_group_target(cr);
    if (!plain_argb32(surface)) return std::nullopt;
    double dox = 0.0, doy = 0.0;
    cairo_surface_get_device_offset(surface, &dox, &doy);
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    if (dox != 0.0 || doy != 0.0 || m.xy != 0.0 || m.yx != 0.0) return std::nullopt;
    // The clip as Cairo lists it, cut to the image: whole-pixel boxes only,
    // else not at all.
    cairo_rectangle_list_t* list = cairo_copy_clip_rectangle_list(cr);
    const bool listed = list->status == CAIRO_STATUS_SUCCESS && list->num_rectangles <= 1;
    // An empty list means everything is clipped away, which is still a usable answer: the box
    // comes out empty and the call succeeds.
    const bool none = listed && list->num_rectangles == 0;
    double box[4] = {0.0, 0.0, 0.0, 0.0};
    if (listed && !none) {
        const cairo_rectangle_t& r = list->rectangles[0];
        box[0] = r.x;
        box[1] = r.y;
        box[2] = r.x + r.width;
        box[3] = r.y + r.height;
    }
    cairo_rectangle_list_destroy(list);
    if (!listed) return std::nullopt;
    std::optional<TargetPixels> t = of_image(surface);
    if (!t) return std::nullopt;
    // Only the horizontal scale is kept, so device_y fits only where both axes share it, as
    // for_shapes checks.
    t->scale_ = m.xx;
    t->ox_ = m.x0;
    t->oy_ = m.y0;
    if (none) {
        t->x1_ = t->x0_;
        t->y1_ = t->y0_;
        return t;
    }
    // Cairo lists the clip in user coordinates, so it goes back through the matrix; the rounding
    // in side then removes float error, so 2.9999999 becomes 3.
    cairo_user_to_device(cr, &box[0], &box[1]);
    cairo_user_to_device(cr, &box[2], &box[3]);
    const auto side = [](double v, int limit) {
        return static_cast<int>(std::clamp(std::round(v), 0.0, static_cast<double>(limit)));
    };
    const int w = t->x1_, h = t->y1_;
    t->x0_ = side(std::min(box[0], box[2]), w);
    t->x1_ = std::max(t->x0_, side(std::max(box[0], box[2]), w));
    t->y0_ = side(std::min(box[1], box[3]), h);
    t->y1_ = std::max(t->y0_, side(std::max(box[1], box[3]), h));
    return t;
}

std::optional<TargetPixels> TargetPixels::for_shapes(cairo_t* cr) {
    const cairo_antialias_t aa = cairo_get_antialias(cr);
    if (cairo_get_operator(cr) != CAIRO_OPERATOR_OVER ||
        (aa != CAIRO_ANTIALIAS_DEFAULT && aa != CAIRO_ANTIALIAS_GRAY)) {
        return std::nullopt;
    }
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    // Written as a negated comparison so that a NaN scale is refused too.
    if (!(m.xx > 0.0) || std::fabs(m.xx - m.yy) > 1e-6) return std::nullopt;
    return of(cr);
}

void TargetPixels::mark_dirty(int x0, int y0, int x1, int y1) const {
    if (x1 > x0 && y1 > y0) cairo_surface_mark_dirty_rectangle(surface_, x0, y0, x1 - x0, y1 - y0);
}

// Full red at alpha 0.5 gives 0.5 * 65535 + 0.5 = 32768, whose high byte is 0x80, so the pixel is
// 0x80800000.
std::uint32_t cairo_source_pixel(Color c) {
    const double a = static_cast<double>(c.a);
    const auto byte = [](double v) {
        // NaN as nothing.
        const double c = v > 0.0 ? std::min(v, 1.0) : 0.0;
        return static_cast<std::uint32_t>(c * 65535.0 + 0.5) >> 8;
    };
    return byte(a) << 24 | byte(static_cast<double>(c.r) * a) << 16 |
           byte(static_cast<double>(c.g) * a) << 8 | byte(static_cast<double>(c.b) * a);
}

}  // namespace toolkit
