/*
 * Lays children out along one axis and hands the widget calls on to them. Adding a child folds its
 * size hint into the container's own lengths before storing it, so size() already reflects the
 * children when a parent asks. Layout passes the children to flex::resolve through a small adapter
 * that pairs each child with its retained tree node. Drawing, events, diffing and overlays go
 * through the shared Children helpers, which take the same child list and tree.
 */
#pragma once
// Rows and columns: children along one axis with spacing and padding,
// aligned on the cross axis. Pushing a filling child into a shrinking row
// or column makes it fill (the flex rule).

#include <algorithm>

#include "elements/children.h"
#include "layout/flex.h"

namespace toolkit {

// One template serves both directions: AXIS is only handed to flex::resolve, and the rest of the
// class does not depend on it.
template <typename Message, flex::Axis AXIS>
class Linear final : public Widget<Message> {
  public:
    Linear() = default;
    // Goes through add() instead of moving the vector in whole, so that the hint of each child is
    // counted.
    explicit Linear(std::vector<Element<Message>> children) {
        for (auto& c : children) add(std::move(c));
    }

    Linear&& push(Element<Message> child) && {
        add(std::move(child));
        return std::move(*this);
    }
    Linear& push(Element<Message> child) & {
        add(std::move(child));
        return *this;
    }

  private:
    // The hint must be read before the move, since child is moved-from afterwards. Both lengths
    // are enclosed, so a filling child can affect the cross axis as well as the main one.
    void add(Element<Message> child) {
        const LengthSize hint = child.widget().size_hint();
        width_ = width_.enclose(hint.width);
        height_ = height_.enclose(hint.height);
        children_.push_back(std::move(child));
    }

  public:
    Linear&& spacing(float s) && {
        spacing_ = s;
        return std::move(*this);
    }
    Linear&& padding(Padding p) && {
        padding_ = p;
        return std::move(*this);
    }
    Linear&& padding(float p) && {
        padding_ = Padding::all(p);
        return std::move(*this);
    }
    // Replaces what the hints have built up so far. A child pushed later is still enclosed into
    // the new value, so the order of width() and push() can matter.
    Linear&& width(Length w) && {
        width_ = w;
        return std::move(*this);
    }
    Linear&& height(Length h) && {
        height_ = h;
        return std::move(*this);
    }
    Linear&& align_items(Alignment a) && {
        align_ = a;
        return std::move(*this);
    }

    LengthSize size() const override { return {width_, height_}; }

    Node layout(Tree& tree, const Renderer& r, const Limits& limits) override {
        const Items items(children_, tree, r);
        return flex::resolve(AXIS, limits, width_, height_, padding_, spacing_, align_, items);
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
        return Children<Message>::mouse_interaction(tree, children_, layout, cursor, viewport, r);
    }
    void operate(Tree& tree, Layout layout, const Renderer& r, Operation& op) override {
        Children<Message>::operate(tree, children_, layout, r, op);
    }
    std::unique_ptr<Overlay<Message>> overlay(Tree& tree, Layout layout, const Renderer& r,
                                              Vector tr) override {
        return Children<Message>::overlay(tree, children_, layout, r, tr);
    }

  private:
    // The children with retained nodes, as the layout sees them.
    class Items final : public flex::Items {
      public:
        // The count is the smaller of the two lists, so an index below it is valid in both. With 3
        // children and 2 tree nodes it is 2, and the third child is left out of the layout.
        Items(std::vector<Element<Message>>& children, Tree& tree, const Renderer& r)
            : children_(children),
              tree_(tree),
              r_(r),
              count_(std::min(children.size(), tree.children.size())) {}
        std::size_t count() const override { return count_; }
        LengthSize size(std::size_t i) const override { return children_[i].widget().size(); }
        Node layout(std::size_t i, const Limits& limits) const override {
            return children_[i].widget().layout(tree_.children[i], r_, limits);
        }

      private:
        // References only, so the adapter must not outlive the layout() call that creates it.
        std::vector<Element<Message>>& children_;
        Tree& tree_;
        const Renderer& r_;
        std::size_t count_;
    };

    std::vector<Element<Message>> children_;
    Length width_ = Length::shrink();
    Length height_ = Length::shrink();
    Padding padding_;
    float spacing_ = 0.0f;
    Alignment align_ = Alignment::Start;
};

template <typename Message>
using Row = Linear<Message, flex::Axis::Horizontal>;
template <typename Message>
using Column = Linear<Message, flex::Axis::Vertical>;

}  // namespace toolkit
