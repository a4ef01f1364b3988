// Round-capped arcs and lines of a few pixels' width, discs and rings,
// rasterised straight into the target's pixels instead of through Cairo's
// stroker and scan converter, which spend a hundred thousand instructions on
// an arc a few dozen pixels across.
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

#include <cstddef>
#include <memory>
#include <vector>

#include "core/color.h"
#include "core/geometry.h"
#include "render/painter.h"
#include "render/target_pixels.h"

namespace toolkit {

// What arcs drawn again and again on the same circles (an arc whose end
// follows a value) keep of each circle: the ring's coverage at each pixel it
// touches inside the target's box, in the order of their angles, and the
// levels last measured around the ends. Whoever draws the arcs holds one and
// passes it to each draw. A circle drawn whole device pixels away (into an
// image of part of the target) is the same circle. It keeps a few circles,
// the least recently drawn making room, and none with more than a bounded
// number of pixels on the target: such a circle's arcs are measured anew
// each time.
class ArcRings {
  public:
    ArcRings();
    ~ArcRings();
    ArcRings(ArcRings&&) noexcept;
    ArcRings& operator=(ArcRings&&) noexcept;

    // The circles kept, and their pixels in all.
    [[nodiscard]] std::size_t circles() const { return rings_.size(); }
    [[nodiscard]] std::size_t pixels() const;

    struct Ring;

  private:
    friend struct ArcRingsAccess;
    std::vector<std::unique_ptr<Ring>> rings_;
};

// The arc of the circle of `radius` at (cx, cy) between the angles a and b
// (radians from 3 o'clock, growing clockwise with y down, as Path::arc
// takes them; either order, less than a turn apart), stroked `width` wide
// with round caps (equal angles draw the caps' dot there, as Cairo strokes
// an arc of no angle); with `rings`, what it measures of its circle is kept
// there for the next arcs on it. False, with nothing drawn, when the
// painter's target is not one TargetPixels::for_shapes accepts, a number
// is not finite, the radius is not positive, the angles lie a turn or more
// apart, or the arc goes more than half a turn round to ends less than two
// caps' reach (twice half the width and a pixel) apart on the device, where
// the caps would meet: the caller strokes those through Cairo.
bool raster_arc(Painter& p, Color colour, float cx, float cy, float radius, float a, float b,
                float width, ArcRings* rings = nullptr);
// The same on a target taken from the painter before (shapes drawn one after
// another with nothing changing the painter between them share one).
bool raster_arc(const TargetPixels& t, Color colour, float cx, float cy, float radius, float a,
                float b, float width, ArcRings* rings = nullptr);

// The segment from `from` to `to` stroked with round caps, as Cairo strokes
// it. False as above.
bool raster_line(Painter& p, Color colour, Point from, Point to, float width);
bool raster_line(const TargetPixels& t, Color colour, Point from, Point to, float width);

// The disc of `radius` at (cx, cy), as Cairo fills it; with `within`, only
// its part inside that box, as a fill clipped to that box draws it. False as
// above.
bool raster_disc(Painter& p, Color colour, float cx, float cy, float radius,
                 const Rectangle* within = nullptr);

// The whole circle of `radius` at (cx, cy) stroked `width` wide: the ring
// between the radii half the width either side. False as above.
bool raster_ring(Painter& p, Color colour, float cx, float cy, float radius, float width);

}  // namespace toolkit
