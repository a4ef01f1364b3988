/*
 * Keeps a drawn picture of part of a window in a Cairo image so that later frames can show it
 * again. prepare() draws the whole picture and records the key, bounds and scale it was drawn for,
 * which fits() compares against. repair() hands the areas gathered by stale() to repair_image(),
 * which redraws just those pixels, and blit() shows the result. repair() needs the image of an
 * earlier successful prepare(), so callers ask fits() first.
 */
#include "elements/cached.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "core/numeric.h"
#include "render/image_pool.h"
#include "render/pixel_blit.h"

namespace toolkit {

CachedLayer::~CachedLayer() {
    if (image_) cairo_surface_destroy(image_);
}

// The scale is compared exactly, so the slightest change means a full redraw. Waiting stale areas
// do not count against a fit; the caller repairs them before the blit.
bool CachedLayer::fits(std::uint64_t key, const Rectangle& bounds, float scale) const {
    return valid_ && image_ && key == key_ && bounds == bounds_ && scale == scale_;
}

void CachedLayer::render(Renderer& r, std::uint64_t key, const Rectangle& bounds,
                         const std::function<void()>& draw) {
    if (prepare(r, key, bounds, draw)) {
        blit(r);
    } else {
        draw();
    }
}

bool CachedLayer::prepare(Renderer& r, std::uint64_t key, const Rectangle& bounds,
                          const std::function<void()>& draw) {
    const float s = r.scale();
    // The image covers whole device pixels, so the blit needs no resampling.
    const float x0 = std::floor(bounds.x * s);
    // With a top of 10.3, a bottom of 20.2 and a scale of 1.5, the edges 15.45 and 30.3 become 15
    // and 31: 16 pixels, with the origin at 15 / 1.5 = 10.
    const float y0 = std::floor(bounds.y * s);
    const int w = saturating_int(std::ceil(bounds.right() * s) - x0);
    const int h = saturating_int(std::ceil(bounds.bottom() * s) - y0);
    stale_.clear();
    if (w <= 0 || h <= 0 || w > 16384 || h > 16384) {
        valid_ = false;
        return false;
    }
    // An image of the same size is reused, and must then be cleared because it still holds the
    // previous picture.
    if (!image_ || w != width_ || h != height_) {
        if (image_) cairo_surface_destroy(image_);
        image_ = create_pooled_image(CAIRO_FORMAT_ARGB32, w, h);
        width_ = w;
        height_ = h;
    } else if (!clear_image_box(image_, 0, 0, w, h)) {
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
    return true;
}

void repair_image(Renderer& r, cairo_surface_t* image, Point origin,
                  const std::vector<Rectangle>& areas,
                  const std::function<void(const Rectangle&)>& draw,
                  std::optional<Rectangle> cover) {
    const float s = r.scale();
    // The origin was a whole pixel divided by the scale, so the product may land just below it; a
    // plain cast would then be one pixel off.
    const int ox = static_cast<int>(std::lround(origin.x * s));
    const int oy = static_cast<int>(std::lround(origin.y * s));
    const int width = cairo_image_surface_get_width(image);
    const int height = cairo_image_surface_get_height(image);
    r.start_offscreen(image, origin);
    cairo_t* cr = r.painter().context();
    for (const Rectangle& area : areas) {
        // The whole device pixels the area touches, inside the image.
        const int x0 = std::max(0, static_cast<int>(std::floor(area.x * s)) - ox);
        const int y0 = std::max(0, static_cast<int>(std::floor(area.y * s)) - oy);
        const int x1 = std::min(width, static_cast<int>(std::ceil(area.right() * s)) - ox);
        const int y1 = std::min(height, static_cast<int>(std::ceil(area.bottom() * s)) - oy);
        // An area outside the image, or an empty one, ends up with its edges crossed or equal.
        if (x1 <= x0 || y1 <= y0) continue;
        // Wholly inside the cover: the widget there paints every pixel.
        const bool covered = cover && static_cast<double>(x0 + ox) >= std::ceil(cover->x * s) &&
                             static_cast<double>(y0 + oy) >= std::ceil(cover->y * s) &&
                             static_cast<double>(x1 + ox) <= std::floor(cover->right() * s) &&
                             static_cast<double>(y1 + oy) <= std::floor(cover->bottom() * s);
        // Cleared straight in the pixels: Cairo's paint under a clip costs
        // more than the pixels of a small area.
        const bool cleared = covered || clear_image_box(image, x0, y0, x1, y1);
        cairo_save(cr);
        cairo_matrix_t user;
        cairo_get_matrix(cr, &user);
        // The clip is set in device pixels. It stays put when the window matrix returns below, so
        // draw() can work in window coordinates.
        cairo_identity_matrix(cr);
        cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
        cairo_clip(cr);
        if (!cleared) {
            cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
            cairo_paint(cr);
            cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        }
        cairo_set_matrix(cr, &user);
        if (covered) r.set_layer_cover(cover);
        draw(Rectangle{static_cast<float>(x0 + ox) / s, static_cast<float>(y0 + oy) / s,
                       static_cast<float>(x1 - x0) / s, static_cast<float>(y1 - y0) / s});
        // The cover holds for this area alone; left set, it would keep later drawing from painting
        // beneath it.
        r.set_layer_cover(std::nullopt);
        cairo_restore(cr);
    }
    r.end_offscreen();
    cairo_surface_mark_dirty(image);
}

void CachedLayer::repair(Renderer& r, const std::function<void(const Rectangle&)>& draw,
                         std::optional<Rectangle> cover) {
    if (stale_.empty()) return;
    std::vector<Rectangle> areas;
    // The list is emptied before drawing, so an area marked during the repair waits for the next
    // one.
    areas.swap(stale_);
    repair_image(r, image_, origin_, areas, draw, cover);
}

void CachedLayer::blit(Renderer& r) const {
    if (image_) r.draw_image(image_, origin_);
}

}  // namespace toolkit
