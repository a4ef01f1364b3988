/*
 * Saves a rectangle of finished pixels from an image target and puts it back later without
 * redrawing it. Reading and writing both turn the user-space area into whole device pixels through
 * place, and a write goes ahead only if size, scale and sub-pixel offset match those recorded at
 * the read. A refused read gives a block without an image, which every write then rejects. The
 * block owns its image, so moving it transfers that ownership.
 */
#include "render/pixel_block.h"

#include <cairo.h>

#include <cmath>
#include <cstring>
#include <utility>

#include "render/image_pool.h"
#include "render/pixel_blit.h"

namespace toolkit {
namespace {

// Absorbs the rounding error that coordinate transforms leave in values that should be equal.
constexpr double TOLERANCE = 1e-6;

bool near(double a, double b) {
    return std::fabs(a - b) <= TOLERANCE;
}

// Whether the clip leaves every pixel of the device rectangle drawable. The
// clips drawn here are rectangles, so their extents are the clip itself.
bool clip_holds(cairo_t* cr, const DevicePlacement& d) {
    // Cairo reports the extents in user space, so both corners are taken to device space before
    // comparing.
    double x0 = 0.0, y0 = 0.0, x1 = 0.0, y1 = 0.0;
    cairo_clip_extents(cr, &x0, &y0, &x1, &y1);
    cairo_user_to_device(cr, &x0, &y0);
    cairo_user_to_device(cr, &x1, &y1);
    return std::fmin(x0, x1) <= d.x + TOLERANCE && std::fmin(y0, y1) <= d.y + TOLERANCE &&
           std::fmax(x0, x1) >= d.x + d.width - TOLERANCE &&
           std::fmax(y0, y1) >= d.y + d.height - TOLERANCE;
}

}  // namespace

// The position is left out on purpose of the comparison: a block read at x = 10.25 may be written
// at 42.25, but not at 42.5, where edges would fall differently within pixels.
bool DevicePlacement::matches(const DevicePlacement& o) const {
    return width == o.width && height == o.height && near(fx, o.fx) && near(fy, o.fy) &&
           near(scale, o.scale);
}

PixelBlock::~PixelBlock() {
    if (image_) cairo_surface_destroy(image_);
}

// Leaves the source without an image, so its destructor does not release the surface now held
// here.
PixelBlock::PixelBlock(PixelBlock&& other) noexcept
    : image_(std::exchange(other.image_, nullptr)), placement_(other.placement_) {}

PixelBlock& PixelBlock::operator=(PixelBlock&& other) noexcept {
    if (this != &other) {
        if (image_) cairo_surface_destroy(image_);
        image_ = std::exchange(other.image_, nullptr);
        placement_ = other.placement_;
    }
    return *this;
}

bool PixelBlock::place(cairo_t* cr, const Rectangle& area, DevicePlacement& out) {
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    // Accepts only translation with one positive scale; rotation, skew, mirroring or uneven
    // scaling would not map the area to an upright box of the same proportions.
    if (m.xy != 0.0 || m.yx != 0.0 || m.xx <= 0.0 || !near(m.xx, m.yy)) return false;
    double x0 = area.x, y0 = area.y, x1 = area.x + area.width, y1 = area.y + area.height;
    cairo_user_to_device(cr, &x0, &y0);
    cairo_user_to_device(cr, &x1, &y1);
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1))
        return false;
    // Rounds inward, so only pixels wholly within the area count: 10.25 to 20.75 becomes 11 to 20,
    // a width of 9 with fx = 0.25.
    const double left = std::ceil(x0), top = std::ceil(y0);
    const double right = std::floor(x1), bottom = std::floor(y1);
    // Refuses empty and very large boxes before the conversions to int below; out is not changed
    // on any refusal.
    if (right <= left || bottom <= top || right - left > 16384.0 || bottom - top > 16384.0)
        return false;
    out.x = static_cast<int>(left);
    out.y = static_cast<int>(top);
    out.width = static_cast<int>(right - left);
    out.height = static_cast<int>(bottom - top);
    out.fx = x0 - std::floor(x0);
    out.fy = y0 - std::floor(y0);
    out.scale = m.xx;
    return true;
}

PixelBlock PixelBlock::read(cairo_t* cr, const Rectangle& area) {
    PixelBlock block;
    DevicePlacement d;
    cairo_surface_t* target = cairo_get_target(cr);
    if (!place(cr, area, d) || cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE ||
        cairo_image_surface_get_format(target) != CAIRO_FORMAT_ARGB32) {
        return block;
    }
    double ox = 0.0, oy = 0.0;
    cairo_surface_get_device_offset(target, &ox, &oy);
    const int tw = cairo_image_surface_get_width(target);
    const int th = cairo_image_surface_get_height(target);
    // The box must lie fully on the target, or the row copies would read outside its memory. It
    // must also lie inside the clip, since drawing could not have reached pixels beyond it.
    if (ox != 0.0 || oy != 0.0 || d.x < 0 || d.y < 0 || d.x + d.width > tw || d.y + d.height > th ||
        !clip_holds(cr, d)) {
        return block;
    }
    cairo_surface_t* image =
        create_pooled_image(CAIRO_FORMAT_ARGB32, d.width, d.height, ImageContents::Unspecified);
    if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(image);
        return block;
    }
    // Pending drawing has to reach memory before the pixels are read directly.
    cairo_surface_flush(target);
    const unsigned char* from = cairo_image_surface_get_data(target);
    const int from_stride = cairo_image_surface_get_stride(target);
    unsigned char* to = cairo_image_surface_get_data(image);
    const int to_stride = cairo_image_surface_get_stride(image);
    for (int row = 0; row < d.height; ++row) {
        // Each side uses its own stride, as rows may be padded differently.
        std::memcpy(to + row * to_stride, from + (d.y + row) * from_stride + d.x * 4,
                    static_cast<std::size_t>(d.width) * 4);
    }
    cairo_surface_mark_dirty(image);
    block.image_ = image;
    block.placement_ = d;
    return block;
}

bool PixelBlock::write(cairo_t* cr, const Rectangle& area) const {
    // An empty needed rectangle skips the coverage test.
    return write_covering(cr, area, {});
}

bool PixelBlock::write_covering(cairo_t* cr, const Rectangle& area, const Rectangle& needed) const {
    DevicePlacement d;
    if (!image_ || !place(cr, area, d) || !d.matches(placement_)) return false;
    if (needed.width > 0.0f && needed.height > 0.0f) {
        double x0 = needed.x, y0 = needed.y, x1 = needed.x + needed.width,
               y1 = needed.y + needed.height;
        cairo_user_to_device(cr, &x0, &y0);
        cairo_user_to_device(cr, &x1, &y1);
        // The needed area is rounded outward while the block was rounded inward. A block over 11
        // to 20 covers a need of 11 to 19.5, but one starting at 10.25 touches pixel 10 and is
        // refused.
        if (std::floor(x0 + TOLERANCE) < d.x || std::floor(y0 + TOLERANCE) < d.y ||
            std::ceil(x1 - TOLERANCE) > d.x + d.width ||
            std::ceil(y1 - TOLERANCE) > d.y + d.height) {
            return false;
        }
    }
    cairo_save(cr);
    // The placement is already in device pixels, so the transform must not apply again.
    cairo_identity_matrix(cr);
    // A false result has drawn nothing, so Cairo can fill the same box. SOURCE makes it replace
    // the pixels, as the direct copy does, instead of blending them.
    if (!copy_image(cr, image_, d.x, d.y)) {
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(cr, image_, d.x, d.y);
        cairo_rectangle(cr, d.x, d.y, d.width, d.height);
        cairo_fill(cr);
    }
    cairo_restore(cr);
    return true;
}

}  // namespace toolkit
