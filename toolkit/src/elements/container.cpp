/*
 * Lays out one padded, aligned child and paints the background behind it. positioned() builds the
 * node, while the two drawing functions share one painting routine, either in a single pass or in
 * clipped bands around an opaque cover.
 */
#include "elements/container.h"

#include <cmath>

namespace toolkit {

Node positioned(const Limits& outer, Length width, Length height, const Padding& padding,
                Alignment align_x, Alignment align_y,
                FunctionRef<Node(const Limits&)> layout_content) {
    const Limits limits = outer.width(width).height(height);
    Node content = layout_content(limits.shrink(padding).loose());
    // The box resolves its size without the padding, which is added back at the end: 100 by 40
    // with 8 on each side gives a node of 116 by 56.
    const Size inner = limits.shrink(padding).resolve(width, height, content.size());
    content.move_to({padding.left, padding.top});
    content.align(align_x, align_y, inner);
    std::vector<Node> children;
    children.push_back(std::move(content));
    return Node(inner.expand(padding.horizontal(), padding.vertical()), std::move(children));
}

void draw_background(Renderer& renderer, const Rectangle& bounds, const container::Style& style) {
    const bool has_border = style.border.width > 0.0f && style.border.color.a > 0.0f;
    const bool has_shadow = style.shadow.color.a > 0.0f;
    // A border needs both width and a visible colour. With only a border or shadow, the quad is
    // still drawn, over a transparent fill.
    if (!style.background && !has_border && !has_shadow) return;
    renderer.fill_quad(Quad{bounds, style.border, style.shadow},
                       style.background.value_or(Color::TRANSPARENT));
}

void draw_background_around_cover(Renderer& renderer, const Rectangle& bounds,
                                  const Rectangle& viewport, const container::Style& style) {
    const std::optional<Rectangle> cover = renderer.opaque_cover();
    Rectangle hidden;
    if (!cover || !viewport.intersection(*cover, hidden)) {
        draw_background(renderer, bounds, style);
        return;
    }
    // The bands above and below the cover, then beside it.
    const Rectangle bands[] = {
        {viewport.x, viewport.y, viewport.width, hidden.y - viewport.y},
        {viewport.x, hidden.bottom(), viewport.width, viewport.bottom() - hidden.bottom()},
        {viewport.x, hidden.y, hidden.x - viewport.x, hidden.height},
        {hidden.right(), hidden.y, viewport.right() - hidden.right(), hidden.height},
    };
    // For a viewport of 100 by 80 and a hidden part of 50 by 40 at (20, 10), the bands are 100 by
    // 10, 100 by 30, 20 by 40 and 30 by 40, with no overlap. Each draws the full bounds under its
    // clip, so borders and corners stay where one pass would put them.
    for (const Rectangle& band : bands) {
        if (band.width <= 0.0f || band.height <= 0.0f) continue;
        renderer.with_layer(band, [&] { draw_background(renderer, bounds, style); });
    }
}

}  // namespace toolkit
