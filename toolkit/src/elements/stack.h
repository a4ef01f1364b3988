/*
 * Draws children over one another in a box whose size comes from the first. Layout resolves that
 * size from child 0 and gives it to the others as their maximum, so the order of push() decides
 * both the size and what covers what. Drawing, events, diffing and overlays go through the shared
 * Children helpers, while the pointer shape is searched for here, from the last child down.
 */
#pragma once
// A stack: children drawn on top of each other, the first one setting the
// size and the others laid out within it.

#include "elements/children.h"

namespace toolkit {

template <typename Message>
class Stack final : public Widget<Message> {
  public:
    Stack() = default;
    Stack&& push(Element<Message> child) && {
        add(std::move(child));
        return std::move(*this);
    }
    Stack& push(Element<Message> child) & {
        add(std::move(child));
        return *this;
    }
    // Overrides the length gathered from the hints; a later push() encloses its hint into this new
    // value.
    Stack&& width(Length w) && {
        width_ = w;
        return std::move(*this);
    }
    Stack&& height(Length h) && {
        height_ = h;
        return std::move(*this);
    }

    LengthSize size() const override { return {width_, height_}; }
    Node layout(Tree& tree, const Renderer& r, const Limits& limits) override {
        const Limits l = limits.width(width_).height(height_);
        // Needed because the code below reads children_[0]; an empty stack is resolved as if its
        // content had no size.
        if (children_.empty()) return Node(l.resolve(width_, height_, {0.0f, 0.0f}));
        std::vector<Node> nodes;
        nodes.reserve(children_.size());
        nodes.push_back(children_[0].widget().layout(tree.children[0], r, l));
        const Size size = l.resolve(width_, height_, nodes[0].size());
        // The minimum is zero, so a later child may be smaller than the box. If the stack resolves
        // to 100 by 50, the limits offered are 0 to 100 and 0 to 50.
        const Limits inner({0.0f, 0.0f}, size);
        for (std::size_t i = 1; i < children_.size(); ++i) {
            nodes.push_back(children_[i].widget().layout(tree.children[i], r, inner));
        }
        // Nodes are in the order of children_, which the other methods need to match a child to
        // its node by index.
        return Node(size, std::move(nodes));
    }
    void draw(Tree& tree, Renderer& r, const DrawStyle& s, Layout layout, Cursor cursor,
              const Rectangle& viewport) override {
        Children<Message>::draw(tree, children_, r, s, layout, cursor, viewport);
    }
    std::vector<Tree> children() const override { return Children<Message>::trees(children_); }
    void diff(Tree& tree) override { Children<Message>::diff(tree, children_); }
    bool hears_notifications() const override { return Children<Message>::hear(children_); }
    Status on_event(Tree& tree, const Event& e, Layout layout, Cursor cursor, Renderer& r,
                    Clipboard& cb, Shell<Message>& shell, const Rectangle& viewport) override {
        return Children<Message>::on_event(tree, children_, e, layout, cursor, r, cb, shell,
                                           viewport);
    }
    Interaction mouse_interaction(const Tree& tree, Layout layout, Cursor cursor,
                                  const Rectangle& viewport, const Renderer& r) const override {
        // The topmost child that wants a cursor shape decides.
        const std::size_t n = Children<Message>::count(tree, children_, layout);
        // The decrement sits in the test, so the body sees n - 1 down to 0 and is skipped when n
        // is 0. A condition of i >= 0 would never fail for an unsigned index.
        for (std::size_t i = n; i-- > 0;) {
            const Interaction it = children_[i].widget().mouse_interaction(
                tree.children[i], layout.child(i), cursor, viewport, r);
            if (it != Interaction::None) return it;
        }
        return Interaction::None;
    }
    void operate(Tree& tree, Layout layout, const Renderer& r, Operation& op) override {
        Children<Message>::operate(tree, children_, layout, r, op);
    }
    std::unique_ptr<Overlay<Message>> overlay(Tree& tree, Layout layout, const Renderer& r,
                                              Vector tr) override {
        return Children<Message>::overlay(tree, children_, layout, r, tr);
    }

  private:
    // Hints of later children count too, not just the first one's, so a filling child on top can
    // make the stack fill. The hint is read before child is moved away.
    void add(Element<Message> child) {
        const LengthSize hint = child.widget().size_hint();
        width_ = width_.enclose(hint.width);
        height_ = height_.enclose(hint.height);
        children_.push_back(std::move(child));
    }
    std::vector<Element<Message>> children_;
    Length width_ = Length::shrink();
    Length height_ = Length::shrink();
};

}  // namespace toolkit
