#pragma once
// Row and column layout: children along one axis with spacing, filling
// children sharing what the others leave by their fill portions, and the
// cross axis aligned.

#include <functional>
#include <span>

#include "layout/limits.h"
#include "layout/node.h"

namespace toolkit::flex {

enum class Axis : unsigned char { Horizontal, Vertical };

struct Item {
    LengthSize size;                            // the child's lengths
    std::function<Node(const Limits&)> layout;  // lays the child out
};

[[nodiscard]] Node resolve(Axis axis, const Limits& limits, Length width, Length height,
                           const Padding& padding, float spacing, Alignment align_items,
                           std::span<const Item> items);

}  // namespace toolkit::flex
