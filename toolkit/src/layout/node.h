#pragma once
// The result of layout: a tree of nodes, each with bounds relative to its
// parent, and a read-only view (`Layout`) that carries the absolute offset.

#include <cstddef>
#include <vector>

#include "layout/length.h"

namespace toolkit {

struct Node {
    Rectangle bounds;  // relative to the parent node
    std::vector<Node> children;

    Node() = default;
    explicit Node(Size size) : bounds{0.0f, 0.0f, size.width, size.height} {}
    Node(Size size, std::vector<Node> kids)
        : bounds{0.0f, 0.0f, size.width, size.height}, children(std::move(kids)) {}

    [[nodiscard]] Size size() const { return bounds.size(); }
    Node& move_to(Point p) {
        bounds.x = p.x;
        bounds.y = p.y;
        return *this;
    }
    Node& translate(Vector v) {
        bounds.x += v.x;
        bounds.y += v.y;
        return *this;
    }
    // Place the node inside space of the given size anchored at its current position.
    Node& align(Alignment horizontal, Alignment vertical, Size space) {
        bounds.x += align_offset(horizontal, space.width, bounds.width);
        bounds.y += align_offset(vertical, space.height, bounds.height);
        return *this;
    }
};

class Layout {
  public:
    Layout(const Node& node, Vector offset = {}) : node_(&node), offset_(offset) {}

    [[nodiscard]] Rectangle bounds() const { return node_->bounds.translate(offset_); }
    [[nodiscard]] std::size_t child_count() const { return node_->children.size(); }
    [[nodiscard]] Layout child(std::size_t i) const {
        const Rectangle b = bounds();
        return Layout(node_->children[i], {b.x, b.y});
    }
    [[nodiscard]] const Node& node() const { return *node_; }

  private:
    const Node* node_;
    Vector offset_;
};

}  // namespace toolkit
