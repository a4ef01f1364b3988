#pragma once
// A live element: content that shows values changing while the view around
// it is kept between frames (what another thread publishes, or what an
// update moved without building a new view, see Program::live_key). On every
// frame notification, and when told that live values moved, it reads a
// digest of those values; when the digest moved it builds its content again,
// reconciles the retained state of what stays, lays it out in the space it
// had and asks for a redraw of its own bounds alone. Only a new size falls
// back to laying out and drawing the whole window. It adds no node to the
// retained tree: the content's tag, state and children are its own, so
// wrapping a widget keeps its state across views that wrap it or not.

#include <cstdint>
#include <functional>
#include <utility>

#include "render/renderer.h"
#include "widget/element.h"

namespace toolkit {

template <typename Message>
class Live final : public Widget<Message> {
  public:
    // `key` digests everything `build` reads that may change between updates.
    Live(std::function<std::uint64_t()> key, std::function<Element<Message>()> build)
        : key_(std::move(key)), build_(std::move(build)), shown_(key_()), content_(build_()) {}

    LengthSize size() const override { return content_.widget().size(); }
    LengthSize size_hint() const override { return content_.widget().size_hint(); }
    Node layout(Tree& tree, const Renderer& r, const Limits& limits) override {
        limits_ = limits;
        node_ = content_.widget().layout(tree, r, limits);
        // The parent's copy shows the content as laid out now; what a later
        // rebuild lays out stays here, where drawing and events read it.
        return node_;
    }
    Tag tag() const override { return content_.widget().tag(); }
    std::unique_ptr<State> state() const override { return content_.widget().state(); }
    std::vector<Tree> children() const override { return content_.widget().children(); }
    void diff(Tree& tree) override { content_.widget().diff(tree); }

    void draw(Tree& tree, Renderer& r, const DrawStyle& s, Layout layout, Cursor cursor,
              const Rectangle& viewport) override {
        content_.widget().draw(tree, r, s, inner(layout), cursor, viewport);
    }
    Status on_event(Tree& tree, const Event& e, Layout layout, Cursor cursor, Renderer& r,
                    Clipboard& cb, Shell<Message>& shell, const Rectangle& viewport) override {
        if (std::holds_alternative<window::RedrawRequested>(e) ||
            std::holds_alternative<window::LiveValuesMoved>(e))
            refresh(tree, layout, r, shell);
        return content_.widget().on_event(tree, e, inner(layout), cursor, r, cb, shell, viewport);
    }
    Interaction mouse_interaction(const Tree& tree, Layout layout, Cursor cursor,
                                  const Rectangle& viewport, const Renderer& r) const override {
        return content_.widget().mouse_interaction(tree, inner(layout), cursor, viewport, r);
    }
    void operate(Tree& tree, Layout layout, const Renderer& r, Operation& op) override {
        content_.widget().operate(tree, inner(layout), r, op);
    }
    std::unique_ptr<Overlay<Message>> overlay(Tree& tree, Layout layout, const Renderer& r,
                                              Vector tr) override {
        return content_.widget().overlay(tree, inner(layout), r, tr);
    }

  private:
    // The content's own nodes, placed where the parent put this element.
    Layout inner(Layout layout) const {
        const Rectangle b = layout.bounds();
        return Layout(node_, {b.x - node_.bounds.x, b.y - node_.bounds.y});
    }

    void refresh(Tree& tree, Layout layout, const Renderer& r, Shell<Message>& shell) {
        const std::uint64_t now = key_();
        if (now == shown_) return;
        shown_ = now;
        content_ = build_();
        diff_tree(tree, content_.widget());
        const Size before = node_.size();
        node_ = content_.widget().layout(tree, r, limits_);
        if (node_.size() != before) {
            shell.invalidate_layout();
            shell.request_redraw();
        } else {
            shell.request_redraw(layout.bounds());
        }
    }

    std::function<std::uint64_t()> key_;
    std::function<Element<Message>()> build_;
    std::uint64_t shown_;
    Element<Message> content_;
    Limits limits_;
    Node node_;
};

}  // namespace toolkit
