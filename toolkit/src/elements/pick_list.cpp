/*
 * Draws the arrow handle and works out the menu rectangle, neither keeping any state.
 */
#include "elements/pick_list.h"

namespace toolkit::pick_list {

void draw_arrow(Renderer& renderer, Point c, float size, Color color) {
    // A chevron a little wider than high, stroked to read at small sizes.
    const float w = size * 0.5f;
    const float h = size * 0.25f;
    Path path;
    path.move_to({c.x - w, c.y - h / 1.0f}).line_to({c.x, c.y + h}).line_to({c.x + w, c.y - h});
    Stroke stroke;
    stroke.paint = color;
    stroke.width = std::fmax(size / 8.0f, 1.0f);
    stroke.cap = LineCap::Round;
    stroke.join = LineJoin::Round;
    renderer.stroke_path(path, stroke);
}

// The menu keeps the anchor's width and is cut to the chosen side. In a window 600 high, an anchor
// from 500 to 530 leaves 70 below, so a wanted 200 goes above, from 300 to 500.
Rectangle place_menu(const Rectangle& anchor, float wanted_height, Size window) {
    const float below = std::fmax(window.height - anchor.bottom(), 0.0f);
    const float above = std::fmax(anchor.y, 0.0f);
    if (wanted_height <= below || below >= above) {
        return {anchor.x, anchor.bottom(), anchor.width, std::fmin(wanted_height, below)};
    }
    const float h = std::fmin(wanted_height, above);
    return {anchor.x, anchor.y - h, anchor.width, h};
}

}  // namespace toolkit::pick_list
