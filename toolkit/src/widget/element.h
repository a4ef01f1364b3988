#pragma once
// An element owns one widget. `map` turns an element publishing child
// messages into one publishing the parent's, so nested views compose.

#include <concepts>
#include <functional>
#include <memory>
#include <span>
#include <type_traits>

#include "widget/widget.h"

namespace toolkit {

// Whether a widget type keeps the base's on_event, which ignores every event.
template <typename W, typename Message>
constexpr bool ignores_every_event() {
    if constexpr (requires { &W::on_event; }) {
        return std::is_same_v<decltype(&W::on_event), decltype(&Widget<Message>::on_event)>;
    } else {
        return false;  // overloaded or hidden: assume it acts
    }
}

template <typename Message>
class Element {
  public:
    Element() = default;
    explicit Element(std::unique_ptr<Widget<Message>> widget)
        : widget_(std::move(widget)), hears_(widget_ && widget_->hears_notifications()) {}
    template <typename W>
    requires std::derived_from<std::remove_cvref_t<W>, Widget<Message>> Element(
        W&& widget)  // NOLINT: widgets convert to elements implicitly, as views expect
        : widget_(std::make_unique<std::remove_cvref_t<W>>(std::forward<W>(widget))),
          hears_(!ignores_every_event<std::remove_cvref_t<W>, Message>() &&
                 widget_->hears_notifications()) {}

    [[nodiscard]] Widget<Message>& widget() { return *widget_; }
    [[nodiscard]] const Widget<Message>& widget() const { return *widget_; }
    [[nodiscard]] explicit operator bool() const { return widget_ != nullptr; }
    // Whether the widget may act on a frame notification, as it answered
    // when the element was made.
    [[nodiscard]] bool hears_notifications() const { return hears_; }
    // Whether the event needs handing to the widget: every event but a frame
    // notification the widget cannot hear.
    [[nodiscard]] bool hears(const Event& e) const { return hears_ || !is_frame_notification(e); }

    template <typename F>
    auto map(F f) &&;

  private:
    std::unique_ptr<Widget<Message>> widget_;
    bool hears_ = false;
};

// A fresh retained node for a widget: its tag, a new state and its children.
template <typename Message>
Tree make_tree(const Widget<Message>& widget) {
    Tree t;
    t.tag = widget.tag();
    t.state = widget.state();
    t.children = widget.children();
    return t;
}

// Keep the node when the widget is of the same kind (tag); otherwise the old
// state is dropped and a new one made.
template <typename Message>
void diff_tree(Tree& tree, Widget<Message>& widget) {
    if (tree.tag == widget.tag()) {
        widget.diff(tree);
    } else {
        tree = make_tree(widget);
    }
}

// Reconcile child nodes by position: extra nodes are dropped, the common
// prefix is diffed, new children get new nodes.
template <typename Message>
void diff_children(Tree& tree, std::span<Element<Message>> children) {
    if (tree.children.size() > children.size()) tree.children.resize(children.size());
    for (std::size_t i = 0; i < tree.children.size(); ++i)
        diff_tree(tree.children[i], children[i].widget());
    for (std::size_t i = tree.children.size(); i < children.size(); ++i) {
        tree.children.push_back(make_tree(children[i].widget()));
    }
}

template <typename Message>
std::vector<Tree> children_trees(std::span<const Element<Message>> children) {
    std::vector<Tree> out;
    out.reserve(children.size());
    for (const auto& c : children) out.push_back(make_tree(c.widget()));
    return out;
}

template <typename A, typename B>
class MapOverlay final : public Overlay<B> {
  public:
    MapOverlay(std::unique_ptr<Overlay<A>> inner, std::function<B(A)> f)
        : inner_(std::move(inner)), f_(std::move(f)) {}
    Node layout(const Renderer& r, Size bounds) override { return inner_->layout(r, bounds); }
    void draw(Renderer& r, const DrawStyle& s, Layout l, Cursor c) override {
        inner_->draw(r, s, l, c);
    }
    Status on_event(const Event& e, Layout l, Cursor c, Renderer& r, Clipboard& cb,
                    Shell<B>& shell) override {
        std::vector<A> local;
        Shell<A> inner_shell(local);
        const Status s = inner_->on_event(e, l, c, r, cb, inner_shell);
        for (auto& m : local) shell.publish(f_(std::move(m)));
        shell.merge_flags(inner_shell);
        return s;
    }
    Interaction mouse_interaction(Layout l, Cursor c, const Renderer& r) const override {
        return inner_->mouse_interaction(l, c, r);
    }
    bool is_over(Layout l, Point p) const override { return inner_->is_over(l, p); }
    void operate(Layout l, const Renderer& r, Operation& op) override { inner_->operate(l, r, op); }

  private:
    std::unique_ptr<Overlay<A>> inner_;
    std::function<B(A)> f_;
};

// Wraps an element of child messages; the retained node is the child's own.
template <typename A, typename B>
class Map final : public Widget<B> {
  public:
    Map(Element<A> inner, std::function<B(A)> f) : inner_(std::move(inner)), f_(std::move(f)) {}

    LengthSize size() const override { return inner_.widget().size(); }
    LengthSize size_hint() const override { return inner_.widget().size_hint(); }
    Node layout(Tree& t, const Renderer& r, const Limits& l) override {
        return inner_.widget().layout(t, r, l);
    }
    void draw(Tree& t, Renderer& r, const DrawStyle& s, Layout l, Cursor c,
              const Rectangle& v) override {
        inner_.widget().draw(t, r, s, l, c, v);
    }
    Tag tag() const override { return inner_.widget().tag(); }
    std::unique_ptr<State> state() const override { return inner_.widget().state(); }
    std::vector<Tree> children() const override { return inner_.widget().children(); }
    void diff(Tree& t) override { inner_.widget().diff(t); }
    bool hears_notifications() const override { return inner_.hears_notifications(); }
    Status on_event(Tree& t, const Event& e, Layout l, Cursor c, Renderer& r, Clipboard& cb,
                    Shell<B>& shell, const Rectangle& v) override {
        if (!inner_.hears(e)) return Status::Ignored;
        std::vector<A> local;
        Shell<A> inner_shell(local);
        const Status s = inner_.widget().on_event(t, e, l, c, r, cb, inner_shell, v);
        for (auto& m : local) shell.publish(f_(std::move(m)));
        shell.merge_flags(inner_shell);
        return s;
    }
    Interaction mouse_interaction(const Tree& t, Layout l, Cursor c, const Rectangle& v,
                                  const Renderer& r) const override {
        return inner_.widget().mouse_interaction(t, l, c, v, r);
    }
    void operate(Tree& t, Layout l, const Renderer& r, Operation& op) override {
        inner_.widget().operate(t, l, r, op);
    }
    std::unique_ptr<Overlay<B>> overlay(Tree& t, Layout l, const Renderer& r, Vector tr) override {
        auto inner = inner_.widget().overlay(t, l, r, tr);
        if (!inner) return nullptr;
        return std::make_unique<MapOverlay<A, B>>(std::move(inner), f_);
    }

  private:
    Element<A> inner_;
    std::function<B(A)> f_;
};

template <typename Message>
template <typename F>
auto Element<Message>::map(F f) && {
    using B = std::invoke_result_t<F, Message>;
    return Element<B>(std::make_unique<Map<Message, B>>(std::move(*this),
                                                        std::function<B(Message)>(std::move(f))));
}

}  // namespace toolkit
