// A column of exactly three children: a top row, a square centre and a bottom
// row. The centre square takes as much of the width and of the height the two
// rows leave as it can, up to a cap, and both rows are laid out at the
// square's width, so a pad stays square and the rows above and below it line
// up with its edges. It has no state and draws nothing of its own.
#pragma once

#include <array>
#include <utility>
#include <vector>

#include "elements/children.h"

namespace trellis {

// The centre square's side for the widest and tallest the column may be (W, H),
// the two rows' heights, the spacing and the cap. A bound that is infinite or
// NaN does not limit; with neither bound the side is 240. A NaN cap is no cap.
[[nodiscard]] float three_slot_side(float max_width, float max_height, float top_height,
                                    float bottom_height, float spacing, float cap);

// Where the three children sit in a column whose centre side is `side`: the
// centre at ht + s, the bottom at ht + s + side + s; the column's size.
struct ThreeSlotPlacement {
    float centre_y = 0.0f;
    float bottom_y = 0.0f;
    toolkit::Size size;
};
[[nodiscard]] ThreeSlotPlacement three_slot_place(float side, float top_height, float bottom_height,
                                                  float spacing);

template <typename Message>
class ThreeSlotColumn final : public toolkit::Widget<Message> {
  public:
    using Children = toolkit::Children<Message>;

    ThreeSlotColumn(toolkit::Element<Message> top, toolkit::Element<Message> centre,
                    toolkit::Element<Message> bottom, float spacing, float cap)
        : spacing_(spacing), cap_(cap) {
        children_.reserve(3);
        children_.push_back(std::move(top));
        children_.push_back(std::move(centre));
        children_.push_back(std::move(bottom));
    }

    [[nodiscard]] float spacing() const { return spacing_; }
    [[nodiscard]] float cap() const { return cap_; }

    toolkit::LengthSize size() const override {
        return {toolkit::Length::shrink(), toolkit::Length::fill()};
    }

    toolkit::Node layout(toolkit::Tree& tree, const toolkit::Renderer& r,
                         const toolkit::Limits& limits) override {
        using toolkit::Limits;
        using toolkit::Size;
        if (tree.children.size() != 3) return toolkit::Node(Size{0.0f, 0.0f});
        const Size max = limits.max();
        const Limits loose({0.0f, 0.0f}, max);
        const float ht = top().layout(tree.children[0], r, loose).size().height;
        const float hb = bottom().layout(tree.children[2], r, loose).size().height;
        const float c = three_slot_side(max.width, max.height, ht, hb, spacing_, cap_);
        const ThreeSlotPlacement at = three_slot_place(c, ht, hb, spacing_);

        std::vector<toolkit::Node> nodes;
        nodes.reserve(3);
        nodes.push_back(top().layout(tree.children[0], r, Limits({c, 0.0f}, {c, ht})));
        nodes.push_back(centre().layout(tree.children[1], r, Limits({c, 0.0f}, {c, c})));
        nodes.push_back(bottom().layout(tree.children[2], r, Limits({c, 0.0f}, {c, hb})));
        nodes[0].move_to({0.0f, 0.0f});
        nodes[1].move_to({0.0f, at.centre_y});
        nodes[2].move_to({0.0f, at.bottom_y});
        return toolkit::Node(at.size, std::move(nodes));
    }

    void draw(toolkit::Tree& tree, toolkit::Renderer& r, const toolkit::DrawStyle& style,
              toolkit::Layout layout, toolkit::Cursor cursor,
              const toolkit::Rectangle& viewport) override {
        Children::draw(tree, children_, r, style, layout, cursor, viewport);
    }

    std::vector<toolkit::Tree> children() const override { return Children::trees(children_); }
    // Extra nodes go, the first three are reconciled in order, missing ones
    // are made: the node always ends with exactly three children.
    void diff(toolkit::Tree& tree) override { Children::diff(tree, children_); }

    // Every child sees every event, even one an earlier child captured.
    toolkit::Status on_event(toolkit::Tree& tree, const toolkit::Event& e, toolkit::Layout layout,
                             toolkit::Cursor cursor, toolkit::Renderer& r, toolkit::Clipboard& cb,
                             toolkit::Shell<Message>& shell,
                             const toolkit::Rectangle& viewport) override {
        return Children::on_event(tree, children_, e, layout, cursor, r, cb, shell, viewport);
    }
    toolkit::mouse::Interaction mouse_interaction(const toolkit::Tree& tree, toolkit::Layout layout,
                                                  toolkit::Cursor cursor,
                                                  const toolkit::Rectangle& viewport,
                                                  const toolkit::Renderer& r) const override {
        return Children::mouse_interaction(tree, children_, layout, cursor, viewport, r);
    }
    void operate(toolkit::Tree& tree, toolkit::Layout layout, const toolkit::Renderer& r,
                 toolkit::Operation& op) override {
        Children::operate(tree, children_, layout, r, op);
    }
    std::unique_ptr<toolkit::Overlay<Message>> overlay(toolkit::Tree& tree, toolkit::Layout layout,
                                                       const toolkit::Renderer& r,
                                                       toolkit::Vector translation) override {
        return Children::overlay(tree, children_, layout, r, translation);
    }

  private:
    toolkit::Widget<Message>& top() { return children_[0].widget(); }
    toolkit::Widget<Message>& centre() { return children_[1].widget(); }
    toolkit::Widget<Message>& bottom() { return children_[2].widget(); }

    std::vector<toolkit::Element<Message>> children_;
    float spacing_;
    float cap_;
};

}  // namespace trellis
