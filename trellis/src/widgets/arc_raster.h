// Round-capped arcs and lines of a few pixels' width (the knobs' value arc,
// pointer and modulation ring), rasterised straight into the target's pixels
// instead of through Cairo's stroker and scan converter, which spend a
// hundred thousand instructions on an arc of a knob's size.
//
// The shape is every point within half the width of the centre line (an arc
// of the true circle, or a segment). A pixel's coverage is the covered width
// along fifteen lines across it, as Cairo's scan converter measures it. Along
// the arc's sides a pixel takes the distance from its centre to the centre
// line and the direction away from it and measures the straight edge there;
// around the round caps, where the edge bends too sharply for that, and
// along the segment, each line's chord through the shape is measured
// exactly. The colour goes over the pixels with Cairo's own 8-bit arithmetic.
#pragma once

#include "core/color.h"
#include "core/geometry.h"
#include "render/painter.h"
#include "widgets/graph_raster.h"

namespace trellis {

// The arc of the circle of `radius` at (cx, cy) between the knob angles a
// and b (clockwise from 12 o'clock, either order), stroked with round caps,
// as stroke_arc draws it. False, with nothing drawn, when the painter's
// target is not one PixelTarget accepts.
bool raster_arc(toolkit::Painter& p, toolkit::Color colour, float cx, float cy, float radius,
                float a, float b, float width);
// The same on a target taken from the painter before (a knob's value arc,
// pointer and ring share one, as nothing changes the painter between them).
bool raster_arc(const PixelTarget& t, toolkit::Color colour, float cx, float cy, float radius,
                float a, float b, float width);

// The segment from `from` to `to` stroked with round caps, as stroke_line
// draws it. False as above.
bool raster_line(toolkit::Painter& p, toolkit::Color colour, toolkit::Point from, toolkit::Point to,
                 float width);
bool raster_line(const PixelTarget& t, toolkit::Color colour, toolkit::Point from,
                 toolkit::Point to, float width);

// The disc of `radius` at (cx, cy), as fill_circle fills it; with `within`,
// only its part inside that box, as fill_circle under push_clip(*within)
// draws it. False as above.
bool raster_disc(toolkit::Painter& p, toolkit::Color colour, float cx, float cy, float radius,
                 const toolkit::Rectangle* within = nullptr);

// The whole circle of `radius` at (cx, cy) stroked `width` wide, as
// stroke_arc draws it from 0 to a full turn: the ring between the radii half
// the width either side. False as above.
bool raster_ring(toolkit::Painter& p, toolkit::Color colour, float cx, float cy, float radius,
                 float width);

}  // namespace trellis
