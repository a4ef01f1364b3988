/*
 * Edits a single line of text inside a widget whose lasting data sits apart from it in the tree.
 * An event goes through on_event, which clamps the cursor, lets handle act on it and then compares
 * statuses; an edit leaves through publish_value. draw also writes state: it records the status
 * that on_event compares against and settles the scroll that later presses and drags are measured
 * with. An input without an on_input callback is disabled, and neither takes focus from a press
 * nor edits.
 */
#pragma once
// A one-line text input. The application owns the value: every edit
// publishes the new text and the next view hands it back. Focus comes from a
// press on the field or from a focus operation naming the field's id;
// Enter publishes the submit message. Copy, cut and paste use the clipboard.

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <optional>
#include <string>

#include "elements/style.h"
#include "elements/text_editing.h"
#include "render/renderer.h"
#include "widget/widget.h"

namespace toolkit {

// Kept in the widget tree, while the text itself lives in the widget. The two can disagree when a
// new view brings a shorter value, so on_event and draw both clamp the cursor before using it.
struct TextInputState final : Focusable {
    bool focused = false;
    bool dragging = false;
    text_editing::Cursor cursor;
    // Handed to the next mouse::Click, which is how a press comes to count as single, double or
    // triple.
    std::optional<mouse::Click> last_click;
    // Last modifiers seen from either a modifier change or a key press. Mouse presses read shift
    // from here.
    keyboard::Modifiers modifiers;
    float scroll = 0.0f;  // how far the text is shifted left to keep the caret in view
    // Status at the last draw, empty until then, so the first event before any draw asks for a
    // redraw.
    std::optional<text_input::Status> last_status;

    bool is_focused() const override { return focused; }
    void focus() override {
        // Only a field gaining focus moves its caret; focusing it again keeps the caret and
        // selection as they are.
        if (!focused)
            cursor.move_to(static_cast<std::size_t>(-1));  // caret to the end, clamped on use
        focused = true;
    }
    // The cursor and scroll stay as they are. Dragging must end here too, since the drag branch in
    // handle does not test for focus.
    void unfocus() override {
        focused = false;
        dragging = false;
    }
};

namespace text_input {
// Byte offset in value of the character boundary nearest to x (relative to the text start).
[[nodiscard]] std::size_t index_at(const Renderer& r, const TextSpec& text_spec, std::string_view value,
                                   float x);
// Width of the value's first `bytes` bytes.
[[nodiscard]] float prefix_width(const Renderer& r, const TextSpec& text_spec, std::string_view value,
                                 std::size_t bytes);
}  // namespace text_input

template <typename Message>
class TextInput final : public Widget<Message> {
  public:
    TextInput(std::string placeholder, std::string value)
        : placeholder_(std::move(placeholder)), value_(std::move(value)) {}

    TextInput&& id(Id i) && {
        id_ = std::move(i);
        return std::move(*this);
    }
    // Setting this enables the input. Without it current_status reports Disabled, presses do not
    // focus the field and keys are ignored.
    TextInput&& on_input(std::function<Message(std::string)> f) && {
        on_input_ = std::move(f);
        return std::move(*this);
    }
    TextInput&& on_submit(Message m) && {
        on_submit_ = std::move(m);
        return std::move(*this);
    }
    TextInput&& size(float s) && {
        text_size_ = s;
        return std::move(*this);
    }
    TextInput&& line_height(float h) && {
        line_height_ = h;
        return std::move(*this);
    }
    TextInput&& font(Font f) && {
        font_ = f;
        return std::move(*this);
    }
    TextInput&& padding(Padding p) && {
        padding_ = p;
        return std::move(*this);
    }
    TextInput&& width(Length w) && {
        width_ = w;
        return std::move(*this);
    }
    TextInput&& style(text_input::StyleFn f) && {
        style_ = std::move(f);
        return std::move(*this);
    }

    LengthSize size() const override { return {width_, Length::shrink()}; }
    // The height is one line, text size times line height, whatever the value holds. Padding is
    // taken off before resolving and added back after, so for a 20 high line and padding of 5 all
    // round the content asks for 20 and the node adds 10.
    Node layout(Tree&, const Renderer&, const Limits& limits) override {
        const float h = text_size_ * line_height_;
        const Size inner =
            limits.width(width_).shrink(padding_).resolve(width_, Length::shrink(), {0.0f, h});
        return Node(inner.expand(padding_.horizontal(), padding_.vertical()));
    }
    Tag tag() const override { return Tag::of<TextInputState>(); }
    std::unique_ptr<State> state() const override { return make_state<TextInputState>(); }

    void draw(Tree& tree, Renderer& r, const DrawStyle&, Layout layout, Cursor cursor,
              const Rectangle&) override {
        auto& state = tree.state_as<TextInputState>();
        // Must come before any prefix is measured or any selection end is read, as the value may
        // have changed since the last event.
        state.cursor.clamp(value_);
        const Rectangle b = layout.bounds();
        const text_input::Status status = current_status(state, b, cursor);
        state.last_status = status;
        const text_input::Style s = style_(status);
        r.fill_quad({b, s.border, {}}, s.background);
        const Rectangle text_box = text_bounds(b);
        const TextSpec text_spec = value_spec(value_);
        const bool focused = state.focused && on_input_;
        // Runs before x0 is computed so that the selection, text and caret below all share the new
        // scroll.
        keep_caret_visible(r, state, text_box);
        r.with_layer(text_box, [&] {
            const float x0 = text_box.x - state.scroll;
            // Painted before the text so that the glyphs lie on top of the highlight. A selection
            // replaces the caret; the two are not shown together.
            if (focused && state.cursor.has_selection()) {
                const float a = text_input::prefix_width(r, text_spec, value_, state.cursor.start());
                const float z = text_input::prefix_width(r, text_spec, value_, state.cursor.end());
                r.fill_quad({Rectangle{x0 + a, text_box.y, z - a, text_box.height}, {}, {}},
                            s.selection);
            }
            if (value_.empty()) {
                // Drawn at the box edge rather than at x0, as scroll belongs to the value and not
                // to the placeholder.
                r.fill_text(value_spec(placeholder_),
                            {text_box.x, text_box.y, INFINITE, text_box.height}, s.placeholder);
            } else {
                r.fill_text(text_spec, {x0, text_box.y, INFINITE, text_box.height}, s.value);
            }
            if (focused && !state.cursor.has_selection()) {
                const float x =
                    x0 + text_input::prefix_width(r, text_spec, value_, state.cursor.position);
                // Rounded to a whole coordinate, so that the one unit wide bar does not straddle
                // two.
                r.fill_quad({Rectangle{std::round(x), text_box.y, 1.0f, text_box.height}, {}, {}},
                            s.value);
            }
        });
    }

    Status on_event(Tree& tree, const Event& e, Layout layout, Cursor cursor, Renderer& r,
                    Clipboard& clipboard, Shell<Message>& shell, const Rectangle&) override {
        auto& state = tree.state_as<TextInputState>();
        state.cursor.clamp(value_);
        const Rectangle b = layout.bounds();
        const Status status = handle(state, e, b, cursor, r, clipboard, shell);
        // Compared after handle has run, so focus changes count as well as hover. This is what
        // repaints the field when the pointer enters or leaves, events that handle itself ignores.
        if (current_status(state, b, cursor) != state.last_status) shell.request_redraw();
        return status;
    }

    Interaction mouse_interaction(const Tree&, Layout layout, Cursor cursor, const Rectangle&,
                                  const Renderer&) const override {
        if (!cursor.is_over(layout.bounds())) return Interaction::None;
        return on_input_ ? Interaction::Text : Interaction::NotAllowed;
    }
    void operate(Tree& tree, Layout, const Renderer&, Operation& op) override {
        // Passes a null id when none was set; the field is still offered to the operation as
        // focusable.
        op.focusable(tree.state_as<TextInputState>(), id_ ? &*id_ : nullptr);
    }

  private:
    // The one source of font, size and line height for drawing, measuring and hit-testing. If
    // these used different specs, the caret would drift away from the glyphs.
    [[nodiscard]] TextSpec value_spec(std::string_view text) const {
        return {text, font_, text_size_, line_height_, Alignment::Start, Alignment::Center};
    }
    // Floored at zero when padding exceeds the bounds: a width of 6 with 5 of padding on both
    // sides gives 0, not -4.
    [[nodiscard]] Rectangle text_bounds(const Rectangle& b) const {
        return {b.x + padding_.left, b.y + padding_.top,
                std::fmax(b.width - padding_.horizontal(), 0.0f),
                std::fmax(b.height - padding_.vertical(), 0.0f)};
    }
    text_input::Status current_status(const TextInputState& state, const Rectangle& b,
                                      Cursor cursor) const {
        // The order sets precedence: disabled wins over focused, and focused wins over hovered.
        if (!on_input_) return text_input::Status::Disabled;
        if (state.focused) return text_input::Status::Focused;
        return cursor.is_over(b) ? text_input::Status::Hovered : text_input::Status::Active;
    }
    // Moves the scroll only as far as needed. With a box 100 wide, scroll 0 and the caret at 130,
    // scroll becomes 31, which puts the caret at 99 and leaves one unit for its bar. A caret left
    // of the view becomes the left edge.
    void keep_caret_visible(const Renderer& r, TextInputState& state, const Rectangle& box) const {
        const float caret =
            text_input::prefix_width(r, value_spec(value_), value_, state.cursor.position);
        if (caret - state.scroll > box.width) state.scroll = caret - box.width + 1.0f;
        if (caret - state.scroll < 0.0f) state.scroll = caret;
        const float total = r.measure_text(value_spec(value_)).width;
        // Pulls the text back after deletions. If the total width falls to 80 in a box of 100, the
        // upper limit is 0 and the text returns to the left edge. The inner fmax also keeps the
        // clamp range valid for short text.
        state.scroll = std::clamp(state.scroll, 0.0f, std::fmax(total - box.width + 1.0f, 0.0f));
    }
    // Every edit goes through here. It does not compare old and new text, so Backspace at the
    // start of the value still publishes.
    void publish_value(Shell<Message>& shell, std::string value) {
        if (!on_input_) return;
        value_ = value;  // so further events in this batch edit the new text
        shell.publish(on_input_(std::move(value)));
    }
    // Adds the scroll back to turn a window position into an offset from the start of the text.
    // Points beyond either end resolve to the first or last boundary.
    std::size_t index_under(const Renderer& r, const TextInputState& state, const Rectangle& b,
                            Point p) const {
        const Rectangle box = text_bounds(b);
        return text_input::index_at(r, value_spec(value_), value_, p.x - box.x + state.scroll);
    }

    Status handle(TextInputState& state, const Event& e, const Rectangle& b, Cursor cursor,
                  Renderer& r, Clipboard& clipboard, Shell<Message>& shell) {
        using keyboard::Named;
        // Tracked before the focus test, so that shift is known for a press that arrives while the
        // field is unfocused.
        if (const auto* m = std::get_if<keyboard::ModifiersChanged>(&e)) {
            state.modifiers = m->modifiers;
            return Status::Ignored;
        }
        const auto* press = std::get_if<mouse::ButtonPressed>(&e);
        if ((press && press->button == mouse::Button::Left) ||
            std::holds_alternative<touch::FingerPressed>(e)) {
            // A press elsewhere drops focus but stays Ignored, which leaves it for whatever was
            // pressed. Redraw is requested only if there was focus to lose.
            if (!cursor.is_over(b) || !on_input_) {
                if (state.focused) shell.request_redraw();
                state.unfocus();
                return Status::Ignored;
            }
            const Point p = *cursor.position;
            const mouse::Click click(p, mouse::Button::Left, state.last_click);
            state.last_click = click;
            state.focused = true;
            const std::size_t at = index_under(r, state, b, p);
            switch (click.kind()) {
                case mouse::Click::Kind::Single:
                    if (state.modifiers.shift()) {
                        // Moves only the caret end, so the selection stretches from its existing
                        // anchor to the press. The plain press below collapses it instead.
                        state.cursor.position = at;
                    } else {
                        state.cursor.move_to(at);
                    }
                    state.dragging = true;
                    break;
                case mouse::Click::Kind::Double:
                    // Dragging is not started for double and triple presses, so small pointer
                    // movements before the release leave the word or line selected.
                    state.cursor.select(text_editing::word_start(value_, at),
                                        text_editing::word_end(value_, at));
                    break;
                case mouse::Click::Kind::Triple:
                    state.cursor.select(0, value_.size());
                    break;
            }
            shell.request_redraw();
            return Status::Captured;
        }
        if (std::holds_alternative<mouse::ButtonReleased>(e) ||
            std::holds_alternative<touch::FingerLifted>(e)) {
            state.dragging = false;
            return Status::Ignored;
        }
        // There is no bounds test, so a drag carries on outside the field; the caret then goes to
        // the nearest end and draw scrolls to follow it.
        if (const auto* moved = std::get_if<mouse::CursorMoved>(&e); moved && state.dragging) {
            state.cursor.position = index_under(r, state, b, moved->position);
            shell.request_redraw();
            return Status::Captured;
        }
        if (!state.focused || !on_input_) return Status::Ignored;

        if (std::holds_alternative<keyboard::KeyReleased>(e)) return Status::Ignored;
        const auto* key = std::get_if<keyboard::KeyPressed>(&e);
        if (!key) return Status::Ignored;
        state.modifiers = key->modifiers;
        const bool shift = key->modifiers.shift();
        auto& c = state.cursor;
        // Requested once for all the branches below, since caret moves and selection changes leave
        // the status the same and on_event would not notice them.
        shell.request_redraw();
        if (key->modifiers.command() && !key->key.character.empty()) {
            const char k =
                static_cast<char>(std::tolower(static_cast<unsigned char>(key->key.character[0])));
            switch (k) {
                case 'a':
                    c.select(0, value_.size());
                    return Status::Captured;
                case 'c':
                    if (c.has_selection()) clipboard.write(text_editing::selected(value_, c));
                    return Status::Captured;
                case 'x':
                    if (c.has_selection()) {
                        // The copy must be taken before the edit, while the cursor still spans the
                        // selected text. Inserting an empty string over the selection then removes
                        // it.
                        clipboard.write(text_editing::selected(value_, c));
                        publish_value(shell, text_editing::insert(value_, c, {}));
                    }
                    return Status::Captured;
                case 'v':
                    if (auto pasted = clipboard.read()) {
                        std::string line = *pasted;
                        // Keeps the value on one line: "a\nb" is pasted as "a b".
                        std::replace(line.begin(), line.end(), '\n', ' ');
                        publish_value(shell, text_editing::insert(value_, c, line));
                    }
                    return Status::Captured;
                default:
                    // Other command combinations stop here, so that their character is not typed
                    // as text below.
                    return Status::Ignored;
            }
        }
        switch (key->key.named) {
            case Named::Enter:
                if (on_submit_) shell.publish(*on_submit_);
                return Status::Captured;
            case Named::Backspace:
                publish_value(shell, text_editing::backspace(value_, c));
                return Status::Captured;
            case Named::Delete:
                publish_value(shell, text_editing::delete_forward(value_, c));
                return Status::Captured;
            case Named::ArrowLeft:
            case Named::ArrowRight: {
                const bool left = key->key.named == Named::ArrowLeft;
                std::size_t to = c.position;
                // Without shift, an arrow collapses a selection to its edge instead of stepping.
                // With bytes 2 to 5 selected, Left goes to 2 and Right to 5.
                if (!shift && c.has_selection()) {
                    to = left ? c.start() : c.end();
                } else {
                    to = left ? text_editing::previous_boundary(value_, c.position)
                              : text_editing::next_boundary(value_, c.position);
                }
                if (shift) {
                    c.position = to;
                } else {
                    c.move_to(to);
                }
                return Status::Captured;
            }
            case Named::Home:
            case Named::End: {
                const std::size_t to = key->key.named == Named::Home ? 0 : value_.size();
                if (shift) {
                    c.position = to;
                } else {
                    c.move_to(to);
                }
                return Status::Captured;
            }
            case Named::Escape:
                state.unfocus();
                return Status::Captured;
            case Named::Tab:
            case Named::ArrowUp:
            case Named::ArrowDown:
                // Returned before the text test, so a Tab that carries text is not inserted and
                // the key stays free for others.
                return Status::Ignored;
            default:
                break;
        }
        // Rejects control characters by the first byte. The cast matters for UTF-8: the lead byte
        // of "é" is 0xC3, which would be negative as a signed char and fail the test.
        if (!key->text.empty() && !key->modifiers.alt() &&
            static_cast<unsigned char>(key->text[0]) >= 0x20 && key->text[0] != 0x7F) {
            publish_value(shell, text_editing::insert(value_, c, key->text));
            return Status::Captured;
        }
        return Status::Ignored;
    }

    std::string placeholder_;
    // Starts as the application's value; publish_value then overwrites it until the next view
    // builds a new widget.
    std::string value_;
    std::optional<Id> id_;
    std::function<Message(std::string)> on_input_;
    std::optional<Message> on_submit_;
    float text_size_ = DEFAULT_TEXT_SIZE;
    float line_height_ = DEFAULT_LINE_HEIGHT;
    Font font_ = DEFAULT_FONT;
    Padding padding_ = Padding::all(5.0f);
    Length width_ = Length::fill();
    text_input::StyleFn style_ = text_input::standard;
};

}  // namespace toolkit
