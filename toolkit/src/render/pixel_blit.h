#pragma once
// Copying and compositing whole-pixel images straight in a target's pixels.
// Cairo's paint sets up a compositing pass per call that costs more than the
// pixels of a small area, and composites opaque pixels one by one; here an
// opaque run is a plain copy and a clear one is skipped. The results are the
// pixels Cairo's OVER and SOURCE give for an image placed on whole pixels.

#include <cstdint>
#include <vector>

#include "render/target_pixels.h"

namespace toolkit {

// Where each row of an image is opaque: one run of whole opaque pixels per
// row (the longest), empty where the row has none.
class OpaqueRows {
  public:
    OpaqueRows() = default;
    [[nodiscard]] static OpaqueRows of(cairo_surface_t* image);
    [[nodiscard]] bool empty() const { return runs_.empty(); }
    struct Run {
        int begin = 0;
        int end = 0;
    };
    [[nodiscard]] Run run(int y) const {
        return y >= 0 && static_cast<std::size_t>(y) < runs_.size() ? runs_[y] : Run{};
    }

  private:
    std::vector<Run> runs_;
};

// dst = src OVER dst for n premultiplied pixels, as Cairo's image
// compositor rounds it.
void over_row(std::uint32_t* dst, const std::uint32_t* src, int n);
// Sets n pixels to one value.
void fill_row(std::uint32_t* dst, int n, std::uint32_t value);

// Paints an ARGB32 image with its top-left at device pixel (x, y) under the
// context's operator (OVER or SOURCE) and clip, as cairo_paint would with
// the image as source; `opaque`, when given, tells which pixels of each
// row are opaque. False, drawing nothing, where the target or the operator
// asks for Cairo.
bool paint_image(cairo_t* cr, cairo_surface_t* image, int x, int y,
                 const OpaqueRows* opaque = nullptr);

// Copies an ARGB32 image's pixels to its box at device pixel (x, y), inside
// the clip, as a SOURCE fill of that box would; false, drawing nothing, where
// the target asks for Cairo.
bool copy_image(cairo_t* cr, cairo_surface_t* image, int x, int y);

// Sets a box of an image (its own pixel coordinates) to transparent; false,
// doing nothing, unless the image is plain ARGB32.
bool clear_image_box(cairo_surface_t* image, int x0, int y0, int x1, int y1);

}  // namespace toolkit
