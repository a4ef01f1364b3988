#pragma once
// The renderer: a Cairo image surface of the window's size in device pixels
// (logical size times scale), drawn in logical coordinates. The window shell
// presents the surface; tests read its pixels back or save it as PNG.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "render/painter.h"

using cairo_surface_t = struct _cairo_surface;

namespace toolkit {

class Geometry;
class ShadowCache;

// The most device pixels a side of a surface holds.
inline constexpr int MAX_SURFACE_SIDE = 16384;

// A logical size lowered to what a surface's pixels hold at the scale, so a
// layout at it never reaches past them.
[[nodiscard]] Size fit_logical(Size logical, float scale);

class Renderer {
  public:
    explicit Renderer(Size logical = {900.0f, 580.0f}, float scale = 1.0f,
                      std::shared_ptr<TextEngine> text = TextEngine::shared());
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Resizes the surface; a non-finite or non-positive scale counts as 1.
    void resize(Size logical, float scale);
    [[nodiscard]] Size logical_size() const { return logical_; }
    [[nodiscard]] float scale() const { return scale_; }
    [[nodiscard]] int width_px() const { return width_px_; }
    [[nodiscard]] int height_px() const { return height_px_; }
    [[nodiscard]] cairo_surface_t* surface() const { return surface_; }

    // Starts a frame: resets clips and transforms and fills with the colour.
    // With an area, the frame draws inside it alone and keeps every pixel
    // outside as the last frame left it.
    // Starts a frame, or the redraw of one area of it, over the background;
    // pixels inside `covered` (opaque ones a widget paints itself) are left
    // for it instead of being painted twice.
    void begin_frame(Color background, std::optional<PixelRect> area = std::nullopt,
                     std::optional<PixelRect> covered = std::nullopt);
    // Sets an area of the frame to a colour in its pixels; false where the
    // surface is not plain ARGB32 pixels.
    bool fill_pixels(Color colour, const PixelRect& area);
    // The same for the area less a covered box.
    bool fill_pixels_around(Color colour, const PixelRect& area, const PixelRect& covered);
    void end_frame();

    void fill_quad(const Quad& quad, const Background& background) {
        painter_->fill_quad(quad, background);
    }
    void fill_path(const Path& path, const Fill& fill) { painter_->fill_path(path, fill); }
    void stroke_path(const Path& path, const Stroke& stroke) {
        painter_->stroke_path(path, stroke);
    }
    void fill_text(const TextSpec& text, const Rectangle& box, Color color) {
        painter_->fill_text(text, box, color);
    }
    void draw_geometry(const Geometry& geometry, Point at = {});
    // The same, but a raster that must be made anew is drawn by `redraw` (the
    // drawing the geometry recorded, in the geometry's coordinates) instead of
    // replaying the recording: a replay composites each gradient fill one row
    // at a time, which costs more than the whole drawing.
    void draw_geometry(const Geometry& geometry, Point at,
                       const std::function<void(Painter&)>& redraw);

    // Layers clip everything drawn until they end; they nest.
    void start_layer(const Rectangle& clip) { painter_->push_clip(clip); }
    void end_layer() { painter_->pop(); }
    void start_translation(Vector v) { painter_->push_translation(v); }
    void end_translation() { painter_->pop(); }
    template <typename F>
    void with_layer(const Rectangle& clip, F&& f) {
        start_layer(clip);
        f();
        end_layer();
    }
    template <typename F>
    void with_translation(Vector v, F&& f) {
        start_translation(v);
        f();
        end_translation();
    }

    // Draws into an offscreen image (device pixels at this renderer's scale)
    // until end_offscreen; `origin` is the logical point at the image's top-left.
    void start_offscreen(cairo_surface_t* image, Point origin);
    void end_offscreen();
    // Paints a device-pixel image with its top-left at the logical point.
    void draw_image(cairo_surface_t* image, Point origin);

    [[nodiscard]] Size measure_text(const TextSpec& text, float max_width = INFINITE) const {
        return text_->measure(text, max_width);
    }
    [[nodiscard]] TextEngine& text() const { return *text_; }
    [[nodiscard]] const std::shared_ptr<TextEngine>& text_engine() const { return text_; }
    [[nodiscard]] const std::shared_ptr<ShadowCache>& shadow_cache() const { return shadows_; }
    [[nodiscard]] Painter& painter() { return *painter_; }

    // Part of the window (whole device pixels) a widget drawn later in this
    // frame paints over with opaque pixels; containers beneath leave it
    // unpainted. None while drawing offscreen, whose pictures are kept.
    void set_opaque_cover(std::optional<Rectangle> cover) { cover_ = cover; }
    [[nodiscard]] std::optional<Rectangle> opaque_cover() const {
        if (targets_.empty()) return cover_;
        if (layer_cover_ && targets_.size() == layer_cover_depth_) return layer_cover_;
        return std::nullopt;
    }
    // The same for the offscreen image drawn into now (a cached layer whose
    // area is repaired under a widget that paints it opaquely), until unset;
    // images drawn offscreen inside it see none.
    void set_layer_cover(std::optional<Rectangle> cover) {
        layer_cover_ = cover;
        layer_cover_depth_ = targets_.size();
    }

    // A device pixel, un-premultiplied; transparent outside the surface.
    [[nodiscard]] Color pixel(int x, int y) const;
    // Writes the surface as PNG; false when the file cannot be written.
    [[nodiscard]] bool save_png(const std::string& path) const;

  private:
    void create_surface();
    void destroy_surface();

    Size logical_;
    float scale_ = 1.0f;
    int width_px_ = 0;
    int height_px_ = 0;
    std::shared_ptr<TextEngine> text_;
    std::shared_ptr<ShadowCache> shadows_;
    cairo_surface_t* surface_ = nullptr;
    cairo_t* cr_ = nullptr;
    std::unique_ptr<Painter> painter_;
    struct Target {
        cairo_t* cr;
        std::unique_ptr<Painter> painter;
    };
    std::vector<Target> targets_;  // the drawing targets set aside by start_offscreen
    std::optional<Rectangle> cover_;
    std::optional<Rectangle> layer_cover_;
    std::size_t layer_cover_depth_ = 0;
};

}  // namespace toolkit
