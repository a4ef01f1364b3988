/*
 * Does the column's arithmetic without touching any widget: three_slot_side fixes the square's
 * side from the measured rows, then three_slot_place turns that side into offsets and a total
 * size.
 */
#include "widgets/three_slot_column.h"

#include <algorithm>
#include <cmath>

namespace trellis {
namespace {

// The side a column gets when nothing bounds it at all.
constexpr float UNBOUNDED_SIDE = 240.0f;

}  // namespace

float three_slot_side(float max_width, float max_height, float top_height, float bottom_height,
                      float spacing, float cap) {
    const float rest = max_height - top_height - bottom_height - 2.0f * spacing;
    const bool width_bounded = std::isfinite(max_width);
    const bool rest_bounded = std::isfinite(rest);
    float side = UNBOUNDED_SIDE;
    if (width_bounded && rest_bounded) {
        // Rows taller than the column make rest negative; the side then stops at 0.
        side = std::max(std::min(max_width, rest), 0.0f);
    } else if (width_bounded) {
        side = std::max(max_width, 0.0f);
    } else if (rest_bounded) {
        side = std::max(rest, 0.0f);
    }
    // Applied last, so the cap also limits the fallback: 240 with a cap of 200 gives 200.
    return std::isnan(cap) ? side : std::min(side, cap);
}

ThreeSlotPlacement three_slot_place(float side, float top_height, float bottom_height,
                                    float spacing) {
    ThreeSlotPlacement p;
    p.centre_y = top_height + spacing;
    // With rows 20 and 30, side 100 and spacing 5, the centre starts at 25, the bottom at 130, and
    // the height is 160.
    p.bottom_y = top_height + spacing + side + spacing;
    p.size = {side, top_height + bottom_height + side + 2.0f * spacing};
    return p;
}

}  // namespace trellis
