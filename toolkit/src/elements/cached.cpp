#include "elements/cached.h"

#include <cairo.h>

#include "core/numeric.h"
#include "render/image_pool.h"

namespace toolkit {

CachedLayer::~CachedLayer() {
    if (image_) cairo_surface_destroy(image_);
}

bool CachedLayer::fits(std::uint64_t key, const Rectangle& bounds, float scale) const {
    return valid_ && image_ && key == key_ && bounds == bounds_ && scale == scale_;
}

void CachedLayer::render(Renderer& r, std::uint64_t key, const Rectangle& bounds,
                         const std::function<void()>& draw) {
    const float s = r.scale();
    // The image covers whole device pixels, so the blit needs no resampling.
    const float x0 = std::floor(bounds.x * s);
    const float y0 = std::floor(bounds.y * s);
    const int w = saturating_int(std::ceil(bounds.right() * s) - x0);
    const int h = saturating_int(std::ceil(bounds.bottom() * s) - y0);
    if (w <= 0 || h <= 0 || w > 16384 || h > 16384) {
        valid_ = false;
        draw();
        return;
    }
    if (!image_ || w != width_ || h != height_) {
        if (image_) cairo_surface_destroy(image_);
        image_ = create_pooled_image(CAIRO_FORMAT_ARGB32, w, h);
        width_ = w;
        height_ = h;
    } else {
        cairo_t* cr = cairo_create(image_);
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_paint(cr);
        cairo_destroy(cr);
    }
    origin_ = {x0 / s, y0 / s};
    r.start_offscreen(image_, origin_);
    draw();
    r.end_offscreen();
    cairo_surface_mark_dirty(image_);
    bounds_ = bounds;
    scale_ = s;
    key_ = key;
    valid_ = true;
    blit(r);
}

void CachedLayer::blit(Renderer& r) const {
    if (image_) r.draw_image(image_, origin_);
}

}  // namespace toolkit
