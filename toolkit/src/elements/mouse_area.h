/*
 * Wraps one content widget and adds messages for mouse and touch input while leaving its layout
 * and drawing alone. An event the content hears goes to it first; if the content captures it,
 * nothing more happens, otherwise it is matched against the area's bounds and the handlers that
 * were set. The hover flag lives in the widget tree, so entering and leaving can be told apart
 * from plain movement. The area uses the content's own node as its layout, which is why both are
 * handed the same one.
 */
#pragma once
// A mouse area: content that publishes messages for presses, releases,
// pointer movement (position relative to the area) and entering or leaving.

#include <functional>
#include <optional>

#include "elements/container.h"

namespace toolkit {

// Remembers whether the pointer was over the area at the last move or leave event handled here. It
// starts false, so a first move inside counts as entering.
struct MouseAreaState {
    bool is_hovered = false;
};

template <typename Message>
class MouseArea final : public Widget<Message> {
  public:
    explicit MouseArea(Element<Message> content) : content_(std::move(content)) {}

    // The setters work on a temporary and return a reference to that same object, so a chain must
    // be moved to its destination within one expression.
    MouseArea&& on_press(Message m) && {
        on_press_ = std::move(m);
        return std::move(*this);
    }
    MouseArea&& on_release(Message m) && {
        on_release_ = std::move(m);
        return std::move(*this);
    }
    MouseArea&& on_right_press(Message m) && {
        on_right_press_ = std::move(m);
        return std::move(*this);
    }
    MouseArea&& on_enter(Message m) && {
        on_enter_ = std::move(m);
        return std::move(*this);
    }
    MouseArea&& on_exit(Message m) && {
        on_exit_ = std::move(m);
        return std::move(*this);
    }
    MouseArea&& on_move(std::function<Message(Point)> f) && {
        on_move_ = std::move(f);
        return std::move(*this);
    }
    MouseArea&& interaction(Interaction i) && {
        interaction_ = i;
        return std::move(*this);
    }

    LengthSize size() const override { return content_.widget().size(); }
    LengthSize size_hint() const override { return content_.widget().size_hint(); }
    Node layout(Tree& tree, const Renderer& r, const Limits& limits) override {
        return content_.widget().layout(tree.children[0], r, limits);
    }
    void draw(Tree& tree, Renderer& r, const DrawStyle& s, Layout layout, Cursor cursor,
              const Rectangle& viewport) override {
        content_.widget().draw(tree.children[0], r, s, layout, cursor, viewport);
    }
    Tag tag() const override { return Tag::of<MouseAreaState>(); }
    std::unique_ptr<State> state() const override { return make_state<MouseAreaState>(); }
    std::vector<Tree> children() const override {
        std::vector<Tree> t;
        t.push_back(make_tree(content_.widget()));
        return t;
    }
    // Resizing first guarantees that children[0] exists, which the forwarding methods index
    // without a check.
    void diff(Tree& tree) override {
        tree.children.resize(1);
        diff_tree(tree.children[0], content_.widget());
    }
    bool hears_notifications() const override { return content_.hears_notifications(); }

    Status on_event(Tree& tree, const Event& e, Layout layout, Cursor cursor, Renderer& r,
                    Clipboard& cb, Shell<Message>& shell, const Rectangle& viewport) override {
        // A capture by the content returns before any hover update or message of the area.
        if (content_.hears(e) &&
            content_.widget().on_event(tree.children[0], e, layout, cursor, r, cb, shell,
                                       viewport) == Status::Captured) {
            return Status::Captured;
        }
        auto& state = tree.state_as<MouseAreaState>();
        const Rectangle bounds = layout.bounds();
        const bool over = cursor.is_over(bounds);
        if (std::holds_alternative<mouse::CursorMoved>(e) ||
            std::holds_alternative<mouse::CursorLeft>(e)) {
            // Only a change publishes: starting from false, moves outside, inside and inside again
            // give one enter message, on the second move.
            if (over != state.is_hovered) {
                state.is_hovered = over;
                if (over && on_enter_) shell.publish(*on_enter_);
                if (!over && on_exit_) shell.publish(*on_exit_);
            }
            // The position can be dereferenced because the cursor is known to be over the bounds.
            // On the move that enters, this message follows the enter message.
            if (over && on_move_) shell.publish(on_move_(*cursor.position_in(bounds)));
            // Movement is never captured here, even after publishing.
            return Status::Ignored;
        }
        // From here on the pointer must be over the area, so a release outside it publishes
        // nothing.
        if (!over) return Status::Ignored;
        if (const auto* p = std::get_if<mouse::ButtonPressed>(&e)) {
            if (p->button == mouse::Button::Left && on_press_) {
                shell.publish(*on_press_);
                return Status::Captured;
            }
            if (p->button == mouse::Button::Right && on_right_press_) {
                shell.publish(*on_right_press_);
                return Status::Captured;
            }
        }
        // A finger press shares the left button's message.
        if (std::holds_alternative<touch::FingerPressed>(e) && on_press_) {
            shell.publish(*on_press_);
            return Status::Captured;
        }
        const auto* rel = std::get_if<mouse::ButtonReleased>(&e);
        // The release is not paired with a press: one that began elsewhere still publishes if it
        // ends over the area.
        if (((rel && rel->button == mouse::Button::Left) ||
             std::holds_alternative<touch::FingerLifted>(e)) &&
            on_release_) {
            shell.publish(*on_release_);
            return Status::Captured;
        }
        return Status::Ignored;
    }

    Interaction mouse_interaction(const Tree& tree, Layout layout, Cursor cursor,
                                  const Rectangle& viewport, const Renderer& r) const override {
        const Interaction content =
            content_.widget().mouse_interaction(tree.children[0], layout, cursor, viewport, r);
        // The area's own interaction is a fallback, used only when the content asks for none.
        if (content == Interaction::None && interaction_ && cursor.is_over(layout.bounds()))
            return *interaction_;
        return content;
    }
    void operate(Tree& tree, Layout layout, const Renderer& r, Operation& op) override {
        content_.widget().operate(tree.children[0], layout, r, op);
    }
    std::unique_ptr<Overlay<Message>> overlay(Tree& tree, Layout layout, const Renderer& r,
                                              Vector tr) override {
        return content_.widget().overlay(tree.children[0], layout, r, tr);
    }

  private:
    Element<Message> content_;
    // An unset message also means that its event is not captured.
    std::optional<Message> on_press_;
    std::optional<Message> on_release_;
    std::optional<Message> on_right_press_;
    std::optional<Message> on_enter_;
    std::optional<Message> on_exit_;
    std::function<Message(Point)> on_move_;
    std::optional<Interaction> interaction_;
};

}  // namespace toolkit
