/*
 * Records drawing through a Painter onto an unbounded Cairo recording surface, then hands that
 * surface to a Geometry, which measures its ink and shares it among copies.
 */
#include "render/frame.h"

#include <cairo.h>

namespace toolkit {

Geometry::Geometry(cairo_surface_t* recording) : surface_(recording, cairo_surface_destroy) {
    double x = 0, y = 0, w = 0, h = 0;
    // x and y go negative when ink reaches left of or above the frame's origin.
    cairo_recording_surface_ink_extents(recording, &x, &y, &w, &h);
    extents_ = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(w),
                static_cast<float>(h)};
}

Geometry::Raster::~Raster() {
    if (image) cairo_surface_destroy(image);
}

Frame::Frame(const Renderer& renderer, Size size) : size_(size) {
    // Unbounded: strokes and shadows may reach past the frame's size.
    surface_ = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr);
    cr_ = cairo_create(surface_);
    painter_ = std::make_unique<Painter>(cr_, renderer.text_engine(), renderer.shadow_cache());
}

Frame::~Frame() {
    // The painter draws through cr_, so it goes before the context.
    painter_.reset();
    if (cr_) cairo_destroy(cr_);
    if (surface_) cairo_surface_destroy(surface_);
}

void Frame::fill_rectangle(Point top_left, Size size, Color color) {
    painter_->fill_quad(Quad{Rectangle::from(top_left, size), {}, {}}, color);
}

Geometry Frame::into_geometry() && {
    painter_.reset();
    cairo_destroy(cr_);
    cr_ = nullptr;
    cairo_surface_t* s = surface_;
    // The Geometry owns the surface from here; left set, ~Frame would release it a second time.
    surface_ = nullptr;
    return Geometry(s);
}

}  // namespace toolkit
