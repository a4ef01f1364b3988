#pragma once
// Canvas drawing: a Frame records paths, quads and text into reusable
// Geometry; a Cache keeps the geometry until it is cleared or the size
// changes, so static parts of a widget are built once.

#include <memory>
#include <optional>

#include "render/renderer.h"

namespace toolkit {

class Geometry {
  public:
    Geometry() = default;
    explicit Geometry(cairo_surface_t* recording);  // takes ownership
    [[nodiscard]] cairo_surface_t* surface() const { return surface_.get(); }
    // The area the recorded drawing covers, relative to the frame's origin.
    [[nodiscard]] const Rectangle& extents() const { return extents_; }

    // The drawing rasterised for one scale and sub-pixel offset, shared by
    // every copy of the geometry, so a static drawing is rasterised once.
    struct Raster {
        Raster() = default;
        ~Raster();
        Raster(const Raster&) = delete;
        Raster& operator=(const Raster&) = delete;
        cairo_surface_t* image = nullptr;
        double scale = 0.0;
        double fx = -1.0;
        double fy = -1.0;
    };
    [[nodiscard]] Raster& raster() const { return *raster_; }

  private:
    std::shared_ptr<cairo_surface_t> surface_;
    Rectangle extents_;
    std::shared_ptr<Raster> raster_ = std::make_shared<Raster>();
};

class Frame {
  public:
    Frame(const Renderer& renderer, Size size);
    ~Frame();
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;

    [[nodiscard]] Size size() const { return size_; }
    [[nodiscard]] Point center() const { return {size_.width / 2.0f, size_.height / 2.0f}; }

    void fill(const Path& path, const Fill& fill) { painter_->fill_path(path, fill); }
    void stroke(const Path& path, const Stroke& stroke) { painter_->stroke_path(path, stroke); }
    void fill_rectangle(Point top_left, Size size, Color color);
    void fill_quad(const Quad& quad, const Background& background) {
        painter_->fill_quad(quad, background);
    }
    void fill_text(const TextSpec& text, const Rectangle& box, Color color) {
        painter_->fill_text(text, box, color);
    }
    template <typename F>
    void with_clip(const Rectangle& clip, F&& f) {
        painter_->push_clip(clip);
        f(*this);
        painter_->pop();
    }
    template <typename F>
    void with_translation(Vector v, F&& f) {
        painter_->push_translation(v);
        f(*this);
        painter_->pop();
    }
    [[nodiscard]] Painter& painter() { return *painter_; }

    [[nodiscard]] Geometry into_geometry() &&;

  private:
    Size size_;
    cairo_surface_t* surface_ = nullptr;
    cairo_t* cr_ = nullptr;
    std::unique_ptr<Painter> painter_;
};

class Cache {
  public:
    // The cached geometry, or the result of draw(frame) recorded anew when the
    // cache was cleared or the size changed.
    template <typename F>
    Geometry draw(const Renderer& renderer, Size size, F&& draw) {
        if (geometry_ && size == size_) return *geometry_;
        Frame frame(renderer, size);
        draw(frame);
        geometry_ = std::move(frame).into_geometry();
        size_ = size;
        return *geometry_;
    }
    void clear() { geometry_.reset(); }
    [[nodiscard]] bool is_empty() const { return !geometry_.has_value(); }

  private:
    std::optional<Geometry> geometry_;
    Size size_;
};

}  // namespace toolkit
