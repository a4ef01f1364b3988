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

#include <span>

#include "core/color.h"
#include "core/geometry.h"
#include "render/painter.h"
#include "render/target_pixels.h"

namespace toolkit {

// The polyline through points whose x never decreases, stroked with round
// caps and joins of the given width, as Cairo strokes that path (a lone
// point draws nothing, two equal points a dot). False, with nothing drawn,
// when the painter's target is not one TargetPixels::for_shapes accepts.
bool raster_graph_stroke(Painter& p, std::span<const Point> points, Color colour, float width);

// A column `column_width` wide from each point (its left edge at the point's
// x) down to `bottom`, for points whose x never decreases; a column whose
// point lies within half a pixel of the bottom is left out. The columns'
// union is filled once, as one path. False as above.
bool raster_graph_columns(Painter& p, std::span<const Point> points, float column_width,
                          float bottom, Color colour);

}  // namespace toolkit
