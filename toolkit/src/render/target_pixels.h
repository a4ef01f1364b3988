#pragma once
// The pixels a Cairo context draws into, for the code that writes them
// directly instead of through Cairo's compositor (image blits, shape
// rasterisers), and the 8-bit arithmetic they share with Cairo's.

#include <cstdint>
#include <optional>

#include "core/color.h"

using cairo_t = struct _cairo;
using cairo_surface_t = struct _cairo_surface;

namespace toolkit {

// The pixels a context draws into, when they can be written directly: an
// ARGB32 image without device offset, drawn unrotated and unskewed, clipped
// by nothing or by one box of whole device pixels. The box is in device
// pixels and inside the image; user coordinates reach it through the
// context's scale and offset.
class TargetPixels {
  public:
    [[nodiscard]] static std::optional<TargetPixels> of(cairo_t* cr);
    // The same where shapes in user coordinates are drawn over the pixels
    // as Cairo draws them: under OVER, antialiased, at one scale on both
    // axes.
    [[nodiscard]] static std::optional<TargetPixels> for_shapes(cairo_t* cr);
    // An image surface's own pixels, all of them; none unless plain ARGB32.
    [[nodiscard]] static std::optional<TargetPixels> of_image(cairo_surface_t* image);

    [[nodiscard]] std::uint32_t* row(int y) const {
        return reinterpret_cast<std::uint32_t*>(data_ + static_cast<std::ptrdiff_t>(y) * stride_);
    }
    [[nodiscard]] long stride() const { return stride_ / 4; }  // in pixels
    // The drawable device box: clip and image together, half-open.
    [[nodiscard]] int x0() const { return x0_; }
    [[nodiscard]] int y0() const { return y0_; }
    [[nodiscard]] int x1() const { return x1_; }
    [[nodiscard]] int y1() const { return y1_; }
    // User coordinates on the device (for_shapes: one scale for both axes).
    [[nodiscard]] double device_x(float x) const { return scale_ * x + ox_; }
    [[nodiscard]] double device_y(float y) const { return scale_ * y + oy_; }
    [[nodiscard]] double scale() const { return scale_; }
    // Tells Cairo the box's pixels were written.
    void mark_dirty(int x0, int y0, int x1, int y1) const;

  private:
    cairo_surface_t* surface_ = nullptr;
    unsigned char* data_ = nullptr;
    int stride_ = 0;  // in bytes
    int x0_ = 0, y0_ = 0, x1_ = 0, y1_ = 0;
    double scale_ = 1.0, ox_ = 0.0, oy_ = 0.0;
};

// A solid colour as Cairo stores it for its image compositor: premultiplied
// 8-bit channels, the high bytes of its 16-bit ones.
[[nodiscard]] std::uint32_t cairo_source_pixel(Color c);

// Two 8-bit channels (bits 0-7 and 16-23) times a factor in 0..255, rounded as
// Cairo's span fills (half = 0x7f) or Pixman's compositing (half = 0x80) round them.
[[nodiscard]] inline std::uint32_t mul_channel_pair(std::uint32_t x, std::uint32_t a,
                                                    std::uint32_t half) {
    const std::uint32_t t = (x & 0x00ff00ffu) * a + half * 0x00010001u;
    return ((t + ((t >> 8) & 0x00ff00ffu)) >> 8) & 0x00ff00ffu;
}

}  // namespace toolkit
