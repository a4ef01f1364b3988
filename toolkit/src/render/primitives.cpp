/*
 * Finds where a gradient's line starts and ends in a box, and fades a background through its
 * colour or stops.
 */
#include "render/primitives.h"

#include <cmath>

namespace toolkit {

void LinearGradient::endpoints(const Rectangle& box, Point& start, Point& end) const {
    const double a = static_cast<double>(angle) - static_cast<double>(PI) / 2.0;
    const Vector r{static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a))};
    // For a 200 by 100 box at pi/2, r is about (1, 0) and reach 100, so the line runs edge to
    // edge.
    const float reach =
        std::fmax(std::fabs(r.x * box.width / 2.0f), std::fabs(r.y * box.height / 2.0f));
    const Point c = box.center();
    start = c - r * reach;
    end = c + r * reach;
}

Background scale_alpha(const Background& background, float factor) {
    if (const auto* c = std::get_if<Color>(&background)) return c->scale_alpha(factor);
    LinearGradient g = std::get<LinearGradient>(background);
    for (std::size_t i = 0; i < g.count; ++i)
        g.stops[i].color = g.stops[i].color.scale_alpha(factor);
    return g;
}

}  // namespace toolkit
