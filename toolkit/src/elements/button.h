/*
 * Wraps one content element and turns a left press or touch and its release into a message. Events
 * are offered to the content first, and one it captures never reaches the button's own handling.
 * The pressed flag and the last painted status live in the tree's ButtonState, which drawing and
 * event handling share: draw records the status it paints, and on_event asks for a redraw once the
 * current status differs from it.
 */
#pragma once
// A button: content with padding and an appearance chosen by status (active,
// hovered, pressed, disabled). A press and a release over it publish its
// message; without a message it is disabled.

#include <optional>

#include "elements/container.h"
#include "elements/style.h"

namespace toolkit {

struct ButtonState {
    // Set by a press over the button and cleared by a release anywhere, so it stays true while the
    // pointer is dragged outside.
    bool is_pressed = false;
    // Empty until the first draw, and so unequal to every status until then.
    std::optional<button::Status> last_status;  // to redraw when the look changes
};

// The content owns slot 0 of both the tree's children and the layout's children; layout, children
// and diff have to agree on that single slot.
template <typename Message>
class Button final : public Widget<Message> {
  public:
    explicit Button(Element<Message> content) : content_(std::move(content)) {
        // Reads content_, not the parameter, which has already been moved from. The hint adjusts
        // the shrink defaults, and a later width() or height() replaces the result.
        const LengthSize hint = content_.widget().size_hint();
        width_ = width_.enclose(hint.width);
        height_ = height_.enclose(hint.height);
    }

    // The setters work on an rvalue and return a reference to the same object, so a chain must be
    // consumed within its full expression; a named button needs std::move.
    Button&& on_press(Message m) && {
        on_press_ = std::move(m);
        return std::move(*this);
    }
    Button&& on_press_maybe(std::optional<Message> m) && {
        // An empty optional also clears a message set earlier, which disables the button.
        on_press_ = std::move(m);
        return std::move(*this);
    }
    Button&& width(Length w) && {
        width_ = w;
        return std::move(*this);
    }
    Button&& height(Length h) && {
        height_ = h;
        return std::move(*this);
    }
    Button&& padding(Padding p) && {
        padding_ = p;
        return std::move(*this);
    }
    Button&& padding(float p) && {
        padding_ = Padding::all(p);
        return std::move(*this);
    }
    Button&& style(button::StyleFn f) && {
        style_ = std::move(f);
        return std::move(*this);
    }
    Button&& clip(bool c) && {
        clip_ = c;
        return std::move(*this);
    }

    LengthSize size() const override { return {width_, height_}; }
    Node layout(Tree& tree, const Renderer& r, const Limits& limits) override {
        return positioned(
            limits, width_, height_, padding_, Alignment::Start, Alignment::Start,
            [&](const Limits& l) { return content_.widget().layout(tree.children[0], r, l); });
    }
    Tag tag() const override { return Tag::of<ButtonState>(); }
    std::unique_ptr<State> state() const override { return make_state<ButtonState>(); }
    std::vector<Tree> children() const override {
        std::vector<Tree> t;
        t.push_back(make_tree(content_.widget()));
        return t;
    }
    void diff(Tree& tree) override {
        // Guarantees that slot 0 exists before it is compared with the content.
        tree.children.resize(1);
        diff_tree(tree.children[0], content_.widget());
    }

    // The order of the tests matters: a missing message wins over hovering, and a held button
    // shows Pressed only while the cursor is over it. Dragged off it looks Active, and dragged
    // back it looks Pressed again.
    [[nodiscard]] button::Status status(const Tree& tree, Layout layout, Cursor cursor) const {
        if (!on_press_) return button::Status::Disabled;
        if (!cursor.is_over(layout.bounds())) return button::Status::Active;
        return tree.state_as<ButtonState>().is_pressed ? button::Status::Pressed
                                                       : button::Status::Hovered;
    }

    void draw(Tree& tree, Renderer& r, const DrawStyle&, Layout layout, Cursor cursor,
              const Rectangle& viewport) override {
        const Rectangle bounds = layout.bounds();
        if (!bounds.intersects(viewport)) return;
        const button::Status st = status(tree, layout, cursor);
        // Recorded only past the viewport test, so it names a status that was really painted.
        tree.state_as<ButtonState>().last_status = st;
        const button::Style s = style_(st);
        draw_background(r, bounds,
                        container::Style{std::nullopt, s.background, s.border, s.shadow});
        // The content takes its text colour from the button's style, not from the style passed to
        // draw.
        const DrawStyle inner{s.text_color};
        if (clip_) {
            r.with_layer(bounds, [&] {
                content_.widget().draw(tree.children[0], r, inner, layout.child(0), cursor, bounds);
            });
        } else {
            content_.widget().draw(tree.children[0], r, inner, layout.child(0), cursor, viewport);
        }
    }

    Status on_event(Tree& tree, const Event& e, Layout layout, Cursor cursor, Renderer& r,
                    Clipboard& cb, Shell<Message>& shell, const Rectangle& viewport) override {
        if (content_.hears(e) &&
            content_.widget().on_event(tree.children[0], e, layout.child(0), cursor, r, cb, shell,
                                       viewport) == Status::Captured) {
            // Leaves before any state change or redraw check, so a control nested in the content
            // can be clicked without pressing the button.
            return Status::Captured;
        }
        auto& state = tree.state_as<ButtonState>();
        const Rectangle bounds = layout.bounds();
        Status result = Status::Ignored;
        const auto* pressed = std::get_if<mouse::ButtonPressed>(&e);
        const auto* released = std::get_if<mouse::ButtonReleased>(&e);
        if ((pressed && pressed->button == mouse::Button::Left) ||
            std::holds_alternative<touch::FingerPressed>(e)) {
            // Touches are tested with the cursor too, not with the event's own position, so the
            // cursor must already stand at the finger.
            if (on_press_ && cursor.is_over(bounds)) {
                state.is_pressed = true;
                result = Status::Captured;
            }
        } else if ((released && released->button == mouse::Button::Left) ||
                   std::holds_alternative<touch::FingerLifted>(e)) {
            // A release counts only after a press that began here. It is captured even outside the
            // bounds, where it cancels the click without publishing.
            if (on_press_ && state.is_pressed) {
                state.is_pressed = false;
                if (cursor.is_over(bounds)) shell.publish(*on_press_);
                result = Status::Captured;
            }
        } else if (std::holds_alternative<touch::FingerLost>(e)) {
            // A lost touch drops the press without a message, and the event stays Ignored.
            state.is_pressed = false;
        }
        // Must follow the changes to is_pressed, since status() reads it. Moving the cursor onto
        // the button turns Active into Hovered and so requests a redraw, while moves within it
        // request none.
        if (status(tree, layout, cursor) != state.last_status) shell.request_redraw();
        return result;
    }

    Interaction mouse_interaction(const Tree& tree, Layout layout, Cursor cursor,
                                  const Rectangle& viewport, const Renderer& r) const override {
        // An enabled button answers for its whole area, hiding any shape the content wants; a
        // disabled one lets the content choose.
        if (on_press_ && cursor.is_over(layout.bounds())) return Interaction::Pointer;
        return content_.widget().mouse_interaction(tree.children[0], layout.child(0), cursor,
                                                   viewport, r);
    }
    void operate(Tree& tree, Layout layout, const Renderer& r, Operation& op) override {
        op.container(nullptr, layout.bounds(), [&](Operation& inner) {
            content_.widget().operate(tree.children[0], layout.child(0), r, inner);
        });
    }
    std::unique_ptr<Overlay<Message>> overlay(Tree& tree, Layout layout, const Renderer& r,
                                              Vector tr) override {
        return content_.widget().overlay(tree.children[0], layout.child(0), r, tr);
    }

  private:
    Element<Message> content_;
    std::optional<Message> on_press_;
    Length width_ = Length::shrink();
    Length height_ = Length::shrink();
    Padding padding_ = Padding::symmetric(5.0f, 10.0f);
    button::StyleFn style_ = button::primary;
    bool clip_ = false;
};

}  // namespace toolkit
