// Curves and fills of function plots (y a function of x), rasterised here
// column by column straight into the target's pixels instead of through
// Cairo's stroker and scan converter. A plot redrawn on every frame spends
// most of its time there: a stroke of hundreds of short segments becomes a
// polygon of thousands of edges that the scan converter steps row by row,
// while a stroke of a curve that is a function of x has one top and one
// bottom over each x, each worked out once for the whole curve from the
// segments' bands and round ends, so each column's coverage follows from
// those two outlines over that column alone.
//
// Each pixel's coverage is the shape's width along fifteen lines across it,
// averaged, as Cairo measures rows where edges begin or end, so the two
// roads shade edges alike within a level or two; the colour goes over the
// pixels with Cairo's own 8-bit arithmetic.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "core/color.h"
#include "core/geometry.h"
#include "render/painter.h"

namespace trellis {

// The pixels a painter draws into, with the transform and clip that place
// user coordinates on them. None unless the target is an ARGB32 image drawn
// over, antialiased, unrotated at one scale on both axes, under no clip or
// one of whole pixels.
class PixelTarget {
  public:
    [[nodiscard]] static std::optional<PixelTarget> of(toolkit::Painter& p);

    [[nodiscard]] double device_x(float x) const { return scale_ * x + ox_; }
    [[nodiscard]] double device_y(float y) const { return scale_ * y + oy_; }
    [[nodiscard]] double scale() const { return scale_; }
    // The drawable device box: clip and surface together, half-open.
    [[nodiscard]] int left() const { return x0_; }
    [[nodiscard]] int top() const { return y0_; }
    [[nodiscard]] int right() const { return x1_; }
    [[nodiscard]] int bottom() const { return y1_; }
    [[nodiscard]] std::uint32_t* row(int y) const { return data_ + static_cast<long>(y) * stride_; }
    [[nodiscard]] long stride() const { return stride_; }  // in pixels
    // Tells Cairo which pixels were written behind its back.
    void mark_dirty(int x0, int y0, int x1, int y1) const;

  private:
    void* surface_ = nullptr;
    std::uint32_t* data_ = nullptr;
    long stride_ = 0;  // in pixels
    double scale_ = 1.0, ox_ = 0.0, oy_ = 0.0;
    int x0_ = 0, y0_ = 0, x1_ = 0, y1_ = 0;
};

// A solid colour as Cairo stores it for its image compositor: premultiplied
// 8-bit channels, the high bytes of its 16-bit ones.
[[nodiscard]] std::uint32_t cairo_source_pixel(toolkit::Color c);

// Two 8-bit channels (bits 0-7 and 16-23) times a factor in 0..255, rounded as
// Cairo's span fills (half = 0x7f) or Pixman's compositing (half = 0x80) round them.
[[nodiscard]] inline std::uint32_t mul_channel_pair(std::uint32_t x, std::uint32_t a,
                                                    std::uint32_t half) {
    const std::uint32_t t = (x & 0x00ff00ffu) * a + half * 0x00010001u;
    return ((t + ((t >> 8) & 0x00ff00ffu)) >> 8) & 0x00ff00ffu;
}

// The polyline through points whose x never decreases, stroked with round
// caps and joins of the given width, as stroke_points draws it (a lone point
// draws nothing, two equal points a dot). False, with
// nothing drawn, when the painter's target is not one PixelTarget accepts.
bool raster_graph_stroke(toolkit::Painter& p, std::span<const toolkit::Point> points,
                         toolkit::Color colour, float width);

// A column `column_width` wide from each point (its left edge at the point's
// x) down to `bottom`, for points whose x never decreases; a column whose
// point lies within half a pixel of the bottom is left out. The columns'
// union is filled once, as one path. False as above.
bool raster_graph_columns(toolkit::Painter& p, std::span<const toolkit::Point> points,
                          float column_width, float bottom, toolkit::Color colour);

}  // namespace trellis
