#pragma once
// Draws primitives onto a Cairo context in logical coordinates: quads with
// per-corner radii, borders, gradients and blurred shadows; filled and
// stroked paths; text. The renderer and canvas frames both draw through it.

#include <memory>

#include "render/path.h"
#include "render/primitives.h"
#include "render/text_engine.h"

using cairo_t = struct _cairo;

namespace toolkit {

class ShadowCache;

class Painter {
  public:
    Painter(cairo_t* cr, std::shared_ptr<TextEngine> text, std::shared_ptr<ShadowCache> shadows);

    void fill_quad(const Quad& quad, const Background& background);
    void fill_path(const Path& path, const Fill& fill);
    void stroke_path(const Path& path, const Stroke& stroke);
    void fill_text(const TextSpec& text, const Rectangle& box, Color color);

    void push_clip(const Rectangle& clip);
    void push_translation(Vector v);
    void pop();  // undoes the last push

    [[nodiscard]] cairo_t* context() const { return cr_; }
    [[nodiscard]] TextEngine& text() const { return *text_; }
    [[nodiscard]] const std::shared_ptr<TextEngine>& text_engine() const { return text_; }

  private:
    void draw_shadow(const Quad& quad);

    cairo_t* cr_;
    std::shared_ptr<TextEngine> text_;
    std::shared_ptr<ShadowCache> shadows_;
};

}  // namespace toolkit
