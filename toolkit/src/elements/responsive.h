/*
 * Delays building its content until layout has settled a size, then passes that size to the view
 * function and keeps the result. Layout must therefore run before the other methods can reach the
 * content; until then they do nothing or return an empty result. The content's state sits in the
 * tree as a single child, reconciled whenever the content is rebuilt.
 */
#pragma once
// A responsive element: its content is built from the size available to it,
// at layout time, and rebuilt only when that size changes.

#include <functional>
#include <optional>

#include "render/renderer.h"
#include "widget/element.h"

namespace toolkit {

template <typename Message>
class Responsive final : public Widget<Message> {
  public:
    explicit Responsive(std::function<Element<Message>(Size)> view) : view_(std::move(view)) {}
    Responsive&& width(Length w) && {
        width_ = w;
        return std::move(*this);
    }
    Responsive&& height(Length h) && {
        height_ = h;
        return std::move(*this);
    }

    LengthSize size() const override { return {width_, height_}; }
    Node layout(Tree& tree, const Renderer& r, const Limits& limits) override {
        // The content cannot influence this size, since it may not exist yet, so the intrinsic
        // size is zero.
        const Size size =
            limits.width(width_).height(height_).resolve(width_, height_, {0.0f, 0.0f});
        // A newly constructed element has no content and builds it even if the size matches an
        // earlier one.
        if (!content_ || size != content_size_) {
            content_ = view_(size);
            content_size_ = size;
            // The first build creates the child tree. Later ones diff against the existing child
            // instead of replacing it outright.
            if (tree.children.empty()) {
                tree.children.push_back(make_tree(content_->widget()));
            } else {
                tree.children.resize(1);
                diff_tree(tree.children[0], content_->widget());
            }
        }
        std::vector<Node> children;
        // The content may come out smaller than the size, but the node returned still takes all of
        // it.
        children.push_back(
            content_->widget().layout(tree.children[0], r, Limits({0.0f, 0.0f}, size)));
        return Node(size, std::move(children));
    }
    // The content is reconciled at layout time, once its size is known.
    void diff(Tree&) override {}

    void draw(Tree& tree, Renderer& r, const DrawStyle& s, Layout layout, Cursor cursor,
              const Rectangle& viewport) override {
        if (ready(tree, layout))
            content_->widget().draw(tree.children[0], r, s, layout.child(0), cursor, viewport);
    }
    Status on_event(Tree& tree, const Event& e, Layout layout, Cursor cursor, Renderer& r,
                    Clipboard& cb, Shell<Message>& shell, const Rectangle& viewport) override {
        if (!ready(tree, layout) || !content_->hears(e)) return Status::Ignored;
        return content_->widget().on_event(tree.children[0], e, layout.child(0), cursor, r, cb,
                                           shell, viewport);
    }
    Interaction mouse_interaction(const Tree& tree, Layout layout, Cursor cursor,
                                  const Rectangle& viewport, const Renderer& r) const override {
        if (!ready(tree, layout)) return Interaction::None;
        return content_->widget().mouse_interaction(tree.children[0], layout.child(0), cursor,
                                                    viewport, r);
    }
    void operate(Tree& tree, Layout layout, const Renderer& r, Operation& op) override {
        if (ready(tree, layout))
            content_->widget().operate(tree.children[0], layout.child(0), r, op);
    }
    std::unique_ptr<Overlay<Message>> overlay(Tree& tree, Layout layout, const Renderer& r,
                                              Vector tr) override {
        if (!ready(tree, layout)) return nullptr;
        return content_->widget().overlay(tree.children[0], layout.child(0), r, tr);
    }

  private:
    // Guards the access to the content, the tree's first child and the layout's first child, all
    // of which exist only once layout has run.
    bool ready(const Tree& tree, Layout layout) const {
        return content_ && !tree.children.empty() && layout.child_count() == 1;
    }

    std::function<Element<Message>(Size)> view_;
    std::optional<Element<Message>> content_;
    // Meaningful only while content_ is set, which is why layout tests that first.
    Size content_size_;
    Length width_ = Length::fill();
    Length height_ = Length::fill();
};

}  // namespace toolkit
