#pragma once
// Row and column layout: children along one axis with spacing, filling
// children sharing what the others leave by their fill portions, and the
// cross axis aligned.

#include <cstddef>

#include "layout/limits.h"
#include "layout/node.h"

namespace toolkit::flex {

enum class Axis : unsigned char { Horizontal, Vertical };

// The children to lay out, in order: each one's lengths and its layout
// within given limits. A layout asks each child for its lengths once.
class Items {
  public:
    [[nodiscard]] virtual std::size_t count() const = 0;
    [[nodiscard]] virtual LengthSize size(std::size_t i) const = 0;
    [[nodiscard]] virtual Node layout(std::size_t i, const Limits& limits) const = 0;

  protected:
    ~Items() = default;
};

[[nodiscard]] Node resolve(Axis axis, const Limits& limits, Length width, Length height,
                           const Padding& padding, float spacing, Alignment align_items,
                           const Items& items);

}  // namespace toolkit::flex
