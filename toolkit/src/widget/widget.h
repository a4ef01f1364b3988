#pragma once
// The widget contract every element implements, the shell through which a
// widget publishes messages during an event, and the overlay contract for
// content drawn above the tree (menus, tooltips).

#include <array>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "core/color.h"
#include "core/event.h"
#include "layout/limits.h"
#include "layout/node.h"
#include "widget/clipboard.h"
#include "widget/operation.h"
#include "widget/tree.h"

namespace toolkit {

class Renderer;
using mouse::Cursor;
using mouse::Interaction;

// What reaches the tree every frame with nothing new from the user: the
// window's frame notification and the word to a kept view's live parts.
[[nodiscard]] inline bool is_frame_notification(const Event& e) {
    return std::holds_alternative<window::RedrawRequested>(e) ||
           std::holds_alternative<window::LiveValuesMoved>(e);
}

// What a parent hands down to the children it draws.
struct DrawStyle {
    Color text_color = Color::WHITE;
};

// The areas a shell gathers during one event: the first few are held in
// place, as an event mostly brings none or one, so the shells nested at each
// level of the tree (maps, kept faces) allocate nothing to pass them on.
class ShellAreas {
  public:
    void push_back(const Rectangle& area) {
        if (size_ < HELD) {
            held_[size_++] = area;
            return;
        }
        if (size_ == HELD) more_.assign(held_.begin(), held_.end());
        more_.push_back(area);
        ++size_;
    }
    [[nodiscard]] std::span<const Rectangle> view() const {
        return size_ <= HELD ? std::span<const Rectangle>(held_.data(), size_)
                             : std::span<const Rectangle>(more_);
    }

  private:
    static constexpr std::size_t HELD = 4;
    std::array<Rectangle, HELD> held_{};
    std::size_t size_ = 0;
    std::vector<Rectangle> more_;  // all of them, once past the held ones
};

template <typename Message>
class Shell {
  public:
    explicit Shell(std::vector<Message>& messages) : messages_(&messages) {}

    void publish(Message message) { messages_->push_back(std::move(message)); }
    // The whole window is drawn again.
    void request_redraw() { redraw_ = true; }
    // Only this area (window coordinates) shows something new: a live display
    // asks for its own bounds, and the frame redraws just that part.
    void request_redraw(const Rectangle& area) {
        if (area.width > 0.0f && area.height > 0.0f) damage_.push_back(area);
    }
    // Within an area asked for, the part (in whole device pixels) the asking
    // widget paints over with opaque pixels and nothing of its own: what lies
    // beneath need not be painted first.
    void cover(const Rectangle& area) {
        if (area.width > 0.0f && area.height > 0.0f) covers_.push_back(area);
    }
    void invalidate_layout() { layout_invalid_ = true; }
    // A frame notification is wanted at the next frame even when nothing else
    // would bring one: a widget put off showing a value and must catch up.
    void request_frame() { frame_ = true; }
    [[nodiscard]] bool frame_requested() const { return frame_; }
    [[nodiscard]] bool redraw_requested() const { return redraw_; }
    [[nodiscard]] std::span<const Rectangle> damage() const { return damage_.view(); }
    [[nodiscard]] std::span<const Rectangle> covers() const { return covers_.view(); }
    [[nodiscard]] bool is_layout_invalid() const { return layout_invalid_; }
    // Take over the flags of a nested shell (used when messages are mapped).
    template <typename Other>
    void merge_flags(const Shell<Other>& other) {
        redraw_ = redraw_ || other.redraw_requested();
        for (const Rectangle& area : other.damage()) request_redraw(area);
        for (const Rectangle& area : other.covers()) cover(area);
        layout_invalid_ = layout_invalid_ || other.is_layout_invalid();
        frame_ = frame_ || other.frame_requested();
    }

  private:
    std::vector<Message>* messages_;
    ShellAreas damage_;
    ShellAreas covers_;
    bool redraw_ = false;
    bool layout_invalid_ = false;
    bool frame_ = false;
};

template <typename Message>
class Overlay {
  public:
    virtual ~Overlay() = default;
    // Lays the overlay out in absolute coordinates within the window's bounds.
    virtual Node layout(const Renderer& renderer, Size bounds) = 0;
    virtual void draw(Renderer& renderer, const DrawStyle& style, Layout layout, Cursor cursor) = 0;
    virtual Status on_event(const Event&, Layout, Cursor, Renderer&, Clipboard&, Shell<Message>&) {
        return Status::Ignored;
    }
    [[nodiscard]] virtual Interaction mouse_interaction(Layout, Cursor, const Renderer&) const {
        return Interaction::None;
    }
    [[nodiscard]] virtual bool is_over(Layout layout, Point p) const {
        return layout.bounds().contains(p);
    }
    virtual void operate(Layout, const Renderer&, Operation&) {}
};

template <typename Message>
class Widget {
  public:
    virtual ~Widget() = default;

    // The lengths the widget asks for, and the hint rows and columns read when
    // it is pushed into them (usually the same).
    [[nodiscard]] virtual LengthSize size() const = 0;
    [[nodiscard]] virtual LengthSize size_hint() const { return size(); }
    virtual Node layout(Tree& tree, const Renderer& renderer, const Limits& limits) = 0;
    // Drawing may update caches held in the widget's state.
    virtual void draw(Tree& tree, Renderer& renderer, const DrawStyle& style, Layout layout,
                      Cursor cursor, const Rectangle& viewport) = 0;

    [[nodiscard]] virtual Tag tag() const { return Tag::stateless(); }
    [[nodiscard]] virtual std::unique_ptr<State> state() const { return nullptr; }
    [[nodiscard]] virtual std::vector<Tree> children() const { return {}; }
    // Reconcile the retained node with this (new) widget's children.
    virtual void diff(Tree& tree) { tree.children.clear(); }

    // Whether the widget, or one within it, may act on a frame notification.
    // One that says no is not handed them, nor is anything within it, so a
    // notification walks only the parts of the tree that may answer it. It
    // is asked once, when the widget's element is made, and must hold for
    // the widget's life: a container answers for the children it was built
    // with. A widget that does not override on_event is known to be deaf
    // without asking.
    [[nodiscard]] virtual bool hears_notifications() const { return true; }

    // Every widget sees every event, wherever the pointer is (frame
    // notifications only where someone may hear them).
    virtual Status on_event(Tree&, const Event&, Layout, Cursor, Renderer&, Clipboard&,
                            Shell<Message>&, const Rectangle& /*viewport*/) {
        return Status::Ignored;
    }
    [[nodiscard]] virtual Interaction mouse_interaction(const Tree&, Layout, Cursor,
                                                        const Rectangle& /*viewport*/,
                                                        const Renderer&) const {
        return Interaction::None;
    }
    virtual void operate(Tree&, Layout, const Renderer&, Operation&) {}
    virtual std::unique_ptr<Overlay<Message>> overlay(Tree&, Layout, const Renderer&,
                                                      Vector /*translation*/) {
        return nullptr;
    }
};

// Several overlays shown at once (the children's overlays of a container).
template <typename Message>
class OverlayGroup final : public Overlay<Message> {
  public:
    explicit OverlayGroup(std::vector<std::unique_ptr<Overlay<Message>>> children)
        : children_(std::move(children)) {}

    // A group of none is no overlay; a group of one is that overlay.
    static std::unique_ptr<Overlay<Message>> of(
        std::vector<std::unique_ptr<Overlay<Message>>> children) {
        if (children.empty()) return nullptr;
        if (children.size() == 1) return std::move(children.front());
        return std::make_unique<OverlayGroup>(std::move(children));
    }

    Node layout(const Renderer& renderer, Size bounds) override {
        std::vector<Node> nodes;
        nodes.reserve(children_.size());
        for (auto& c : children_) nodes.push_back(c->layout(renderer, bounds));
        return Node(bounds, std::move(nodes));
    }
    void draw(Renderer& renderer, const DrawStyle& style, Layout layout, Cursor cursor) override {
        for (std::size_t i = 0; i < children_.size(); ++i)
            children_[i]->draw(renderer, style, layout.child(i), cursor);
    }
    Status on_event(const Event& e, Layout layout, Cursor cursor, Renderer& r, Clipboard& c,
                    Shell<Message>& shell) override {
        Status s = Status::Ignored;
        for (std::size_t i = 0; i < children_.size(); ++i) {
            s = merge(s, children_[i]->on_event(e, layout.child(i), cursor, r, c, shell));
        }
        return s;
    }
    Interaction mouse_interaction(Layout layout, Cursor cursor, const Renderer& r) const override {
        Interaction best = Interaction::None;
        for (std::size_t i = 0; i < children_.size(); ++i) {
            best = std::max(best, children_[i]->mouse_interaction(layout.child(i), cursor, r));
        }
        return best;
    }
    bool is_over(Layout layout, Point p) const override {
        for (std::size_t i = 0; i < children_.size(); ++i) {
            if (children_[i]->is_over(layout.child(i), p)) return true;
        }
        return false;
    }
    void operate(Layout layout, const Renderer& r, Operation& op) override {
        for (std::size_t i = 0; i < children_.size(); ++i)
            children_[i]->operate(layout.child(i), r, op);
    }

  private:
    std::vector<std::unique_ptr<Overlay<Message>>> children_;
};

}  // namespace toolkit
