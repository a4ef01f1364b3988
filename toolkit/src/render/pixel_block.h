#pragma once
// The finished pixels of an area of a drawing target, kept to be put back
// later in place of drawing the same thing again. An area whose pixels
// depend only on what its owner draws there (its owner paints it opaque
// first) can be restored exactly at the same sub-pixel offset and scale.

#include <memory>

#include "core/geometry.h"

using cairo_t = struct _cairo;
using cairo_surface_t = struct _cairo_surface;

namespace toolkit {

// Where a logical area falls on the device: the whole device pixels inside
// it, with the sub-pixel offset and scale that decide what they hold.
struct DevicePlacement {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    double fx = 0.0;  // fractional device position of the area's top-left
    double fy = 0.0;
    double scale = 0.0;
    // Same size, sub-pixel offset and scale: the same pixels, moved whole.
    [[nodiscard]] bool matches(const DevicePlacement& other) const;
};

class PixelBlock {
  public:
    PixelBlock() = default;
    ~PixelBlock();
    PixelBlock(PixelBlock&& other) noexcept;
    PixelBlock& operator=(PixelBlock&& other) noexcept;
    PixelBlock(const PixelBlock&) = delete;
    PixelBlock& operator=(const PixelBlock&) = delete;

    // The placement of a logical area under the context's transform; none
    // when the transform scales the axes differently or turns them.
    [[nodiscard]] static bool place(cairo_t* cr, const Rectangle& area, DevicePlacement& out);
    // Copies the target's pixels under the area as drawn so far. Empty when
    // the target is not an image or the clip hides part of the area.
    [[nodiscard]] static PixelBlock read(cairo_t* cr, const Rectangle& area);
    // Puts the pixels back over the same area (the clip still applies);
    // false, drawing nothing, when the area's placement differs.
    bool write(cairo_t* cr, const Rectangle& area) const;
    // The same, and false too unless the pixels cover every device pixel
    // that `needed` touches.
    bool write_covering(cairo_t* cr, const Rectangle& area, const Rectangle& needed) const;

    [[nodiscard]] bool empty() const { return image_ == nullptr; }
    [[nodiscard]] const DevicePlacement& placement() const { return placement_; }

  private:
    cairo_surface_t* image_ = nullptr;
    DevicePlacement placement_;
};

}  // namespace toolkit
