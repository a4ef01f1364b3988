/*
 * Sizes and places children along one axis in up to three measuring passes, then a placing pass.
 * Children with their own main size go first and use up the available length; those that fill a
 * shrinking cross axis wait until the cross extent is known; those that fill the main axis divide
 * the rest. The order matters because each pass reads the available length and cross extent left
 * by the one before. AxisOps lets the same code serve rows and columns.
 */
#include "layout/flex.h"

#include <array>
#include <cmath>
#include <memory>
#include <vector>

namespace toolkit::flex {
namespace {

// Translates between width and height and main and cross. For a column, pack(10, 4) gives a width
// of 4 and a height of 10, and main of that size gives back 10.
struct AxisOps {
    Axis axis;
    [[nodiscard]] float main(Size s) const { return axis == Axis::Horizontal ? s.width : s.height; }
    [[nodiscard]] float cross(Size s) const {
        return axis == Axis::Horizontal ? s.height : s.width;
    }
    [[nodiscard]] Size pack(float main, float cross) const {
        return axis == Axis::Horizontal ? Size{main, cross} : Size{cross, main};
    }
    [[nodiscard]] Length main(const LengthSize& l) const {
        return axis == Axis::Horizontal ? l.width : l.height;
    }
    [[nodiscard]] Length cross(const LengthSize& l) const {
        return axis == Axis::Horizontal ? l.height : l.width;
    }
};

Limits child_limits(const AxisOps& ax, Size min, Size max, bool main_compress) {
    Limits l(min, max);
    // Uses pack to carry a flag to the right dimension: a compressed column yields a height of 1,
    // so only the height is compressed. The cross axis is not compressed for children.
    const Size c = ax.pack(main_compress ? 1.0f : 0.0f, 0.0f);
    l.compress(c.width != 0.0f, c.height != 0.0f);
    return l;
}

}  // namespace

Node resolve(Axis axis, const Limits& outer, Length width, Length height, const Padding& padding,
             float spacing, Alignment align_items, const Items& children) {
    const AxisOps ax{axis};
    // The children's lengths, asked for once each; most rows and columns
    // hold a few children, whose lengths stay on the stack.
    const std::size_t count = children.count();
    constexpr std::size_t KEPT = 16;
    std::array<LengthSize, KEPT> kept;
    std::unique_ptr<LengthSize[]> more;
    LengthSize* sizes = kept.data();
    if (count > KEPT) {
        more = std::make_unique<LengthSize[]>(count);
        sizes = more.get();
    }
    for (std::size_t i = 0; i < count; ++i) sizes[i] = children.size(i);

    const Limits limits = outer.width(width).height(height).shrink(padding);
    // The zero case is needed because count is unsigned, and count - 1 would wrap to a huge
    // number.
    const float total_spacing = count == 0 ? 0.0f : spacing * static_cast<float>(count - 1);
    const float max_cross = ax.cross(limits.max());
    const bool main_compress =
        axis == Axis::Horizontal ? limits.compress_width() : limits.compress_height();
    bool cross_compress =
        axis == Axis::Horizontal ? limits.compress_height() : limits.compress_width();
    const Length own_main = axis == Axis::Horizontal ? width : height;
    const Length own_cross = axis == Axis::Horizontal ? height : width;

    float cross = max_cross;
    // A shrinking container starts at zero and grows to its largest child; otherwise the cross
    // extent starts at the full maximum.
    if (own_cross.kind() == Length::Kind::Shrink) {
        cross = 0.0f;
        cross_compress = true;
    }
    float available = ax.main(limits.max()) - total_spacing;
    unsigned fill_main_sum = 0;
    bool some_fill_cross = false;
    std::vector<Node> nodes(count);

    // First the children that do not fill along the main axis (or must shrink).
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned fm = ax.main(sizes[i]).fill_factor();
        const unsigned fc = ax.cross(sizes[i]).fill_factor();
        if ((main_compress || fm == 0) && (!cross_compress || fc == 0)) {
            const Size max = ax.pack(available, fc == 0 ? max_cross : cross);
            nodes[i] = children.layout(i, child_limits(ax, {0.0f, 0.0f}, max, main_compress));
            // Each child measured here leaves less for the next, so earlier children have first
            // claim on the space.
            available -= ax.main(nodes[i].size());
            cross = std::fmax(cross, ax.cross(nodes[i].size()));
        } else {
            // When the main axis is not compressed, every child with a main portion lands here, so
            // the sum is complete before it is used as a divisor.
            fill_main_sum += fm;
            some_fill_cross = some_fill_cross || fc != 0;
        }
    }

    // Children that fill the cross axis of a shrinking container take the
    // cross extent the others settled on.
    if (cross_compress && some_fill_cross) {
        for (std::size_t i = 0; i < count; ++i) {
            const unsigned fm = ax.main(sizes[i]).fill_factor();
            const unsigned fc = ax.cross(sizes[i]).fill_factor();
            if ((main_compress || fm == 0) && fc != 0) {
                // The result does not feed back into cross, so these children follow the extent
                // without widening it.
                nodes[i] = children.layout(
                    i, child_limits(ax, {0.0f, 0.0f}, ax.pack(available, cross), main_compress));
                available -= ax.main(nodes[i].size());
            }
        }
    }

    const float remaining =
        own_main.kind() == Length::Kind::Shrink ? 0.0f : std::fmax(available, 0.0f);

    // Filling children share what is left by their portions.
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned fm = ax.main(sizes[i]).fill_factor();
        const unsigned fc = ax.cross(sizes[i]).fill_factor();
        if (!main_compress && fm != 0) {
            // With 300 remaining and portions 1 and 2, the shares are 100 and 200. Remaining is
            // not reduced as children are measured, so space one child leaves unused is not passed
            // on to the others.
            float max_main = remaining * static_cast<float>(fm) / static_cast<float>(fill_main_sum);
            if (std::isnan(max_main)) max_main = INFINITE;
            // A finite share is both minimum and maximum, which holds the child to it. With an
            // infinite share the minimum drops to zero, so that the child is not forced to be
            // endless.
            const float min_main = std::isinf(max_main) ? 0.0f : max_main;
            const Size min = ax.pack(min_main, 0.0f);
            const Size max = ax.pack(max_main, fc == 0 ? max_cross : cross);
            nodes[i] = children.layout(i, child_limits(ax, min, max, main_compress));
            cross = std::fmax(cross, ax.cross(nodes[i].size()));
        }
    }

    const Size pad = ax.pack(axis == Axis::Horizontal ? padding.left : padding.top,
                             axis == Axis::Horizontal ? padding.top : padding.left);
    const float pad_main = ax.main(pad);
    const float pad_cross = ax.cross(pad);
    float main = pad_main;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (i > 0) main += spacing;
        const Size at = ax.pack(main, pad_cross);
        nodes[i].move_to({at.width, at.height});
        if (axis == Axis::Horizontal) {
            // The main axis gets Start and no space, so only the cross position shifts. A child 20
            // high centred in a cross extent of 40 moves down by 10.
            nodes[i].align(Alignment::Start, align_items, {0.0f, cross});
        } else {
            nodes[i].align(align_items, Alignment::Start, {cross, 0.0f});
        }
        main += ax.main(nodes[i].size());
    }

    // Leading padding is removed because the size is resolved inside the padding, which is added
    // back on the next lines. With padding 5, spacing 10 and children of 30 and 50, main ends at
    // 95 and the intrinsic length is 90.
    const Size intrinsic = ax.pack(main - pad_main, cross);
    const Size size = limits.resolve(width, height, intrinsic);
    return Node(size.expand(padding.horizontal(), padding.vertical()), std::move(nodes));
}

}  // namespace toolkit::flex
