/*
 * Draws a window's frames into one ARGB32 image, in logical coordinates that a scale on the
 * context turns into device pixels. resize makes the image, context and painter together;
 * begin_frame, the drawing calls and end_frame then work on them. Backgrounds are written straight
 * into the pixels where the surface allows it, with Cairo's paint as the fallback. start_offscreen
 * sets the current context and painter aside on a stack, so the same drawing calls reach another
 * image until end_offscreen brings them back.
 */
#include "render/renderer.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/numeric.h"
#include "render/frame.h"
#include "render/image_pool.h"
#include "render/pixel_blit.h"
#include "render/shadow_cache.h"

namespace toolkit {
namespace {

// Rounds up so that a partly covered pixel is kept: 100.5 at scale 1.5 is 150.75, so 151. Products
// below 1, NaN and infinity all become 1.
int device_side(float logical, float scale) {
    const float v = logical * scale;
    if (!std::isfinite(v) || v < 1.0f) return 1;
    return std::min(MAX_SURFACE_SIDE, saturating_int(std::ceil(v)));
}

}  // namespace

// At scale 2 each side is held to 8192 logical units. The scale must be positive.
Size fit_logical(Size logical, float scale) {
    const float max = static_cast<float>(MAX_SURFACE_SIDE) / scale;
    return {std::min(logical.width, max), std::min(logical.height, max)};
}

Renderer::Renderer(Size logical, float scale, std::shared_ptr<TextEngine> text)
    : text_(std::move(text)), shadows_(std::make_shared<ShadowCache>()) {
    resize(logical, scale);
}

Renderer::~Renderer() {
    destroy_surface();
}

// Open offscreen targets are unwound first, so that cr_ and painter_ are the window's own again;
// the painter then goes before the context it draws on.
void Renderer::destroy_surface() {
    while (!targets_.empty()) end_offscreen();
    painter_.reset();
    if (cr_) cairo_destroy(cr_);
    if (surface_) cairo_surface_destroy(surface_);
    cr_ = nullptr;
    surface_ = nullptr;
}

void Renderer::create_surface() {
    surface_ = create_pooled_image(CAIRO_FORMAT_ARGB32, width_px_, height_px_);
    cr_ = cairo_create(surface_);
    painter_ = std::make_unique<Painter>(cr_, text_, shadows_);
}

void Renderer::resize(Size logical, float scale) {
    if (!std::isfinite(scale) || scale <= 0.0f) scale = 1.0f;
    const int w = device_side(logical.width, scale);
    const int h = device_side(logical.height, scale);
    logical_ = logical;
    scale_ = scale;
    // With the same device size the surface and its pixels stay, and a changed scale reaches the
    // context at the next begin_frame.
    if (surface_ && w == width_px_ && h == height_px_) return;
    destroy_surface();
    width_px_ = w;
    height_px_ = h;
    create_surface();
}

// Each way out leaves the context scaled by scale_ from the identity, with the clip set to the
// area if one is given. The clip is set before the scale because the area is in device pixels.
void Renderer::begin_frame(Color background, std::optional<PixelRect> area,
                           std::optional<PixelRect> covered) {
    cairo_reset_clip(cr_);
    cairo_identity_matrix(cr_);
    if (area) {
        cairo_rectangle(cr_, area->x, area->y, area->width, area->height);
        cairo_clip(cr_);
    }
    if (area && !covered && fill_pixels(background, *area)) {
        cairo_scale(cr_, scale_, scale_);
        return;
    }
    if (area && covered && fill_pixels_around(background, *area, *covered)) {
        cairo_scale(cr_, scale_, scale_);
        return;
    }
    cairo_save(cr_);
    // SOURCE replaces what the last frame left, alpha included; the default operator would blend a
    // translucent background into it.
    cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr_, background.r, background.g, background.b, background.a);
    if (covered && covered->width > 0 && covered->height > 0) {
        // The area less the covered box: four whole-pixel boxes at most.
        cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_EVEN_ODD);
        // Where the two boxes overlap, the even-odd rule counts two crossings and leaves the
        // pixels alone; the clip, if set, confines the rest.
        cairo_rectangle(cr_, 0, 0, width_px(), height_px());
        cairo_rectangle(cr_, covered->x, covered->y, covered->width, covered->height);
        cairo_fill(cr_);
    } else {
        cairo_paint(cr_);
    }
    cairo_restore(cr_);
    cairo_scale(cr_, scale_, scale_);
}

// The area less the covered box, in at most four whole-pixel boxes.
bool Renderer::fill_pixels_around(Color colour, const PixelRect& area, const PixelRect& covered) {
    // The covered box is cut to the area first, so one lying outside it leaves no gap between the
    // bands. In a 100 by 100 area at the origin, a 40 by 50 box at (20, 30) gives bands of 100 by
    // 30, 100 by 20, 20 by 50 and 40 by 50.
    const int ax1 = area.x + area.width, ay1 = area.y + area.height;
    const int cx0 = std::clamp(covered.x, area.x, ax1);
    const int cx1 = std::clamp(covered.x + covered.width, cx0, ax1);
    const int cy0 = std::clamp(covered.y, area.y, ay1);
    const int cy1 = std::clamp(covered.y + covered.height, cy0, ay1);
    const PixelRect bands[] = {{area.x, area.y, area.width, cy0 - area.y},
                               {area.x, cy1, area.width, ay1 - cy1},
                               {area.x, cy0, cx0 - area.x, cy1 - cy0},
                               {cx1, cy0, ax1 - cx1, cy1 - cy0}};
    for (const PixelRect& band : bands) {
        if (band.width <= 0 || band.height <= 0) continue;
        if (!fill_pixels(colour, band)) return false;
    }
    return true;
}

// An area of the frame set to the background straight in the pixels: a
// frame of a few small areas spends more in Cairo's paint through a clip
// than in the pixels themselves.
bool Renderer::fill_pixels(Color colour, const PixelRect& area) {
    if (cairo_surface_get_type(surface_) != CAIRO_SURFACE_TYPE_IMAGE ||
        cairo_image_surface_get_format(surface_) != CAIRO_FORMAT_ARGB32) {
        return false;
    }
    const int x0 = std::clamp(area.x, 0, width_px_);
    const int y0 = std::clamp(area.y, 0, height_px_);
    const int x1 = std::clamp(area.x + area.width, x0, width_px_);
    const int y1 = std::clamp(area.y + area.height, y0, height_px_);
    // An area wholly off the surface counts as done, so the caller does not fall back to Cairo for
    // it.
    if (x1 <= x0 || y1 <= y0) return true;
    // Cairo must finish its pending drawing before the pixels are touched directly, and be told
    // afterwards which ones changed.
    cairo_surface_flush(surface_);
    unsigned char* data = cairo_image_surface_get_data(surface_);
    if (!data) return false;
    const int stride = cairo_image_surface_get_stride(surface_);
    // As Cairo stores a solid colour: premultiplied, the high bytes of 16-bit channels.
    const double a = std::clamp(static_cast<double>(colour.a), 0.0, 1.0);
    const auto byte = [](double v) {
        // For 0.5 this is 0.5 * 65535 + 0.5 = 32768, and the high byte is 128.
        return static_cast<std::uint32_t>(std::clamp(v, 0.0, 1.0) * 65535.0 + 0.5) >> 8;
    };
    const std::uint32_t pixel =
        byte(a) << 24 | byte(colour.r * a) << 16 | byte(colour.g * a) << 8 | byte(colour.b * a);
    for (int y = y0; y < y1; ++y) {
        auto* row =
            reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        fill_row(row + x0, x1 - x0, pixel);
    }
    cairo_surface_mark_dirty_rectangle(surface_, x0, y0, x1 - x0, y1 - y0);
    return true;
}

void Renderer::end_frame() {
    cairo_surface_flush(surface_);
}

void Renderer::draw_geometry(const Geometry& geometry, Point at) {
    draw_geometry(geometry, at, {});
}

// Draws the geometry into an image at its exact scale and sub-pixel offset, keeps that image in
// the geometry, and blits it at whole device pixels for as long as both stay the same.
void Renderer::draw_geometry(const Geometry& geometry, Point at,
                             const std::function<void(Painter&)>& redraw) {
    if (!geometry.surface()) return;
    const Rectangle& e = geometry.extents();
    if (e.width <= 0.0f || e.height <= 0.0f) return;
    double dx = at.x + e.x, dy = at.y + e.y, sx = 1.0, sy = 0.0;
    cairo_user_to_device(cr_, &dx, &dy);
    cairo_user_to_device_distance(cr_, &sx, &sy);
    // Only the x axis is measured, so the raster uses one scale for both axes.
    const double s = std::hypot(sx, sy);
    const double fx = dx - std::floor(dx);
    const double fy = dy - std::floor(dy);
    Geometry::Raster& raster = geometry.raster();
    // Drawn again for any other sub-pixel offset, however small: Cairo works
    // a path out from the exact offset before rounding it to its grid, so a
    // raster kept for a nearby offset can differ by a level at a few pixels.
    const bool stale =
        !raster.image || std::fabs(raster.scale - s) > 1e-6 || raster.fx != fx || raster.fy != fy;
    if (stale) {
        // The fraction pushes the drawing right and down, so it counts towards the size: a width
        // of 10 at scale 1.5 with fx 0.25 gives ceil(15.25) + 1 = 17.
        const int w = saturating_int(std::ceil(e.width * s + fx) + 1.0);
        const int h = saturating_int(std::ceil(e.height * s + fy) + 1.0);
        // Past the limit nothing is drawn, and an earlier raster stays as it was.
        if (w > MAX_SURFACE_SIDE || h > MAX_SURFACE_SIDE) return;
        if (raster.image) cairo_surface_destroy(raster.image);
        raster.image = create_pooled_image(CAIRO_FORMAT_ARGB32, w, h);
        cairo_t* cr = cairo_create(raster.image);
        // These act on a point in reverse order: the extents' top-left moves to the origin, is
        // scaled, then lands at (fx, fy).
        cairo_translate(cr, fx, fy);
        cairo_scale(cr, s, s);
        cairo_translate(cr, -e.x, -e.y);
        if (redraw) {
            Painter p(cr, text_, shadows_);
            redraw(p);
        } else {
            cairo_set_source_surface(cr, geometry.surface(), 0, 0);
            cairo_paint(cr);
        }
        cairo_destroy(cr);
        raster.scale = s;
        raster.fx = fx;
        raster.fy = fy;
    }
    cairo_save(cr_);
    cairo_identity_matrix(cr_);
    // The raster already holds the fraction left by floor, so rounding to nearest here could shift
    // it by a pixel.
    const int x = image_position(std::floor(dx)), y = image_position(std::floor(dy));
    if (!paint_image(cr_, raster.image, x, y)) {
        cairo_set_source_surface(cr_, raster.image, x, y);
        cairo_paint(cr_);
    }
    cairo_restore(cr_);
}

// The image stays the caller's; the new context takes a reference of its own.
void Renderer::start_offscreen(cairo_surface_t* image, Point origin) {
    targets_.push_back({cr_, std::move(painter_)});
    cr_ = cairo_create(image);
    // Shifted by the whole device pixels the image is blitted at, not by the
    // origin scaled: a logical origin a whole number of device pixels from
    // the window's corner is rarely exact in a float, and a drawing must meet
    // the same sub-pixel placements in the image as in the window.
    cairo_translate(cr_, -std::round(static_cast<double>(origin.x) * scale_),
                    -std::round(static_cast<double>(origin.y) * scale_));
    cairo_scale(cr_, scale_, scale_);
    painter_ = std::make_unique<Painter>(cr_, text_, shadows_);
}

// Undoes the latest start_offscreen, dropping the painter before its context. With no target open
// it does nothing, so the window's own context cannot be destroyed here.
void Renderer::end_offscreen() {
    if (targets_.empty()) return;
    painter_.reset();
    cairo_destroy(cr_);
    cr_ = targets_.back().cr;
    painter_ = std::move(targets_.back().painter);
    targets_.pop_back();
}

void Renderer::draw_image(cairo_surface_t* image, Point origin) {
    double x = origin.x, y = origin.y;
    cairo_user_to_device(cr_, &x, &y);
    cairo_save(cr_);
    cairo_identity_matrix(cr_);
    // Rounds to the nearest pixel, as start_offscreen does with its origin, so a picture made
    // there lands where the window would have drawn it.
    const int ix = image_position(std::round(x)), iy = image_position(std::round(y));
    if (!paint_image(cr_, image, ix, iy)) {
        cairo_set_source_surface(cr_, image, ix, iy);
        cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_NEAREST);
        cairo_paint(cr_);
    }
    cairo_restore(cr_);
}

Color Renderer::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_px_ || y >= height_px_) return Color::TRANSPARENT;
    cairo_surface_flush(surface_);
    const unsigned char* data = cairo_image_surface_get_data(surface_);
    const int stride = cairo_image_surface_get_stride(surface_);
    std::uint32_t v = 0;
    // Copied into a whole word, so that the shifts below find the channels in either byte order.
    std::copy_n(data + y * stride + x * 4, 4, reinterpret_cast<unsigned char*>(&v));
    const float a = static_cast<float>((v >> 24) & 0xFF) / 255.0f;
    // Leaves early because channel divides by the alpha.
    if (a <= 0.0f) return Color::TRANSPARENT;
    const auto channel = [&](int shift) {
        // Red 64 under alpha 128 comes back as 0.5; the cap holds a channel stored above its alpha
        // to 1.
        return std::fmin(static_cast<float>((v >> shift) & 0xFF) / 255.0f / a, 1.0f);
    };
    return {channel(16), channel(8), channel(0), a};
}

bool Renderer::save_png(const std::string& path) const {
    cairo_surface_flush(surface_);
    return cairo_surface_write_to_png(surface_, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

}  // namespace toolkit
