/*
 * Shows a closed list and, while it is open, supplies a menu as an overlay. Both work on one
 * PickListState held in the widget tree: a press on the list sets is_open, which makes overlay()
 * build a menu holding a reference to that state. The menu tracks hover and scroll there, and a
 * pick publishes the message and clears is_open, so the next overlay() call returns null. Drawing
 * records the status it used, and event handling compares against it to decide whether a redraw is
 * needed.
 */
#pragma once
// A pick list: shows the selected option (or a placeholder) with an arrow
// handle; a press opens a menu of the options as an overlay below it (above
// when there is more room there). Picking an option publishes it.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/numeric.h"
#include "elements/container.h"
#include "elements/style.h"

namespace toolkit {

struct PickListState {
    bool is_open = false;
    // Index into the options, empty when no row is highlighted.
    std::optional<std::size_t> hovered_option;
    // Distance the rows are shifted up, from zero to the height that does not fit in the menu.
    float menu_scroll = 0.0f;
    keyboard::Modifiers modifiers;
    // Written by draw and empty until then, so an event arriving before the first draw requests a
    // redraw.
    std::optional<pick_list::Status> last_status;
};

namespace pick_list {

struct Metrics {
    float text_size = DEFAULT_TEXT_SIZE;
    // A multiple of text_size, not a height in itself.
    float line_height = DEFAULT_LINE_HEIGHT;
    Padding padding = Padding::symmetric(5.0f, 10.0f);
    Font font = DEFAULT_FONT;
    std::optional<float> handle_size;  // an arrow of this size; none: the text size
    // When false, the handle takes no width from the label and a custom face receives no handle.
    bool handle = true;
};

// Where a closed list's arrow handle goes: its centre and size (none: no handle).
struct Handle {
    Point centre;
    float size = 0.0f;
};

// Draws a closed list's face (its background and border, then the arrow
// handle where one is given) over its bounds in the style of its status;
// without one the list fills its quad and draws the arrow.
using FaceFn = std::function<void(Renderer&, const Rectangle&, const Style&, Status,
                                  const std::optional<Handle>&)>;

// Draws the down-pointing arrow handle centred on the point.
void draw_arrow(Renderer& renderer, Point center, float size, Color color);
// Where the menu goes: below the anchor, or above it when that side has more room.
[[nodiscard]] Rectangle place_menu(const Rectangle& anchor, float wanted_height, Size window);

}  // namespace pick_list

// The menu owns its labels and pick function but only refers to the state, which must outlive it.
// Hover and scroll survive a rebuilt menu because they are kept there.
template <typename Message>
class PickListMenu final : public Overlay<Message> {
  public:
    PickListMenu(PickListState& state, std::vector<std::string> labels,
                 std::function<void(std::size_t, Shell<Message>&)> pick, Rectangle anchor,
                 pick_list::Metrics metrics, menu::Style style)
        : state_(state),
          labels_(std::move(labels)),
          pick_(std::move(pick)),
          anchor_(anchor),
          metrics_(metrics),
          style_(style) {}

    // Drawing, hit testing and scrolling all use this height, so they agree on where rows lie.
    // Text of 16 at line height 1.25 with 10 of vertical padding in total gives 30.
    [[nodiscard]] float option_height() const {
        return metrics_.text_size * metrics_.line_height + metrics_.padding.vertical();
    }
    // Asks for all rows plus the top and bottom border: ten rows of 30 with a border of 1 want
    // 302. The placement may grant less, and the rest is reached by scrolling.
    Node layout(const Renderer&, Size bounds) override {
        const float wanted =
            option_height() * static_cast<float>(labels_.size()) + 2.0f * style_.border.width;
        const Rectangle r = pick_list::place_menu(anchor_, wanted, bounds);
        Node node(r.size());
        node.move_to(r.position());
        return node;
    }
    void draw(Renderer& r, const DrawStyle&, Layout layout, Cursor) override {
        const Rectangle b = layout.bounds();
        r.fill_quad({b, style_.border, style_.shadow}, style_.background);
        // The rows get a layer with the menu's bounds because a scrolled row can stick out at the
        // top or bottom.
        r.with_layer(b, [&] {
            const float h = option_height();
            for (std::size_t i = 0; i < labels_.size(); ++i) {
                // With the menu at 100, a border of 1, rows of 30 and a scroll of 45, row 0 spans
                // 56 to 86 and is skipped, while row 1 spans 86 to 116 and is partly visible.
                const Rectangle row{
                    b.x, b.y + style_.border.width + h * static_cast<float>(i) - state_.menu_scroll,
                    b.width, h};
                if (!row.intersects(b)) continue;
                const bool hovered = state_.hovered_option == i;
                if (hovered) {
                    // The highlight is inset by the border width on both sides so that it does not
                    // paint over the side borders.
                    r.fill_quad({Rectangle{row.x + style_.border.width, row.y,
                                           row.width - 2 * style_.border.width, h},
                                 {},
                                 {}},
                                style_.selected_background);
                }
                const TextSpec text_spec{labels_[i],           metrics_.font,    metrics_.text_size,
                                         metrics_.line_height, Alignment::Start, Alignment::Center};
                // The infinite width keeps a long label from being wrapped to the menu's width.
                r.fill_text(text_spec, {row.x + metrics_.padding.left, row.y, INFINITE, h},
                            hovered ? style_.selected_text_color : style_.text_color);
            }
        });
    }
    Status on_event(const Event& e, Layout layout, Cursor cursor, Renderer&, Clipboard&,
                    Shell<Message>& shell) override {
        const Rectangle b = layout.bounds();
        // Reverses the row formula in draw, so the two must change together. With the menu at 100,
        // a border of 1, rows of 30 and a scroll of 45, a point at 120 gives 64, which falls in
        // row 2. Points above the first row or past the last give no option.
        const auto option_at = [&](Point p) -> std::optional<std::size_t> {
            const float h = option_height();
            const float y = p.y - b.y - style_.border.width + state_.menu_scroll;
            // The height test also keeps the division below from dividing by zero.
            if (y < 0.0f || h <= 0.0f) return std::nullopt;
            // A plain cast of a float outside the range of int would be undefined.
            const int i = saturating_int(y / h);
            return i >= 0 && static_cast<std::size_t>(i) < labels_.size()
                       ? std::optional(static_cast<std::size_t>(i))
                       : std::nullopt;
        };
        if (const auto* moved = std::get_if<mouse::CursorMoved>(&e)) {
            // Leaving the menu does not clear the highlight; the last row stays marked.
            if (b.contains(moved->position)) {
                const auto i = option_at(moved->position);
                if (i != state_.hovered_option) {
                    state_.hovered_option = i;
                    shell.request_redraw();
                }
            }
            return Status::Ignored;
        }
        if (const auto* wheel = std::get_if<mouse::WheelScrolled>(&e); wheel && cursor.is_over(b)) {
            const float total =
                option_height() * static_cast<float>(labels_.size()) + 2.0f * style_.border.width;
            // A wheel step in lines moves one option per line, while other deltas are used as
            // distances. Positive values scroll back towards the first option.
            const float dy = wheel->delta.unit == mouse::ScrollDelta::Unit::Lines
                                 ? wheel->delta.y * option_height()
                                 : wheel->delta.y;
            // The limit is floored at zero because clamp needs its upper bound to be no less than
            // its lower one. With 302 of content in a menu 152 high, the scroll stays between 0
            // and 150.
            state_.menu_scroll =
                std::clamp(state_.menu_scroll - dy, 0.0f, std::fmax(total - b.height, 0.0f));
            shell.request_redraw();
            // Captured even when the scroll is already at its end.
            return Status::Captured;
        }
        const auto* press = std::get_if<mouse::ButtonPressed>(&e);
        const bool left = press && press->button == mouse::Button::Left;
        if ((left || std::holds_alternative<touch::FingerPressed>(e)) && cursor.is_over(b)) {
            // The cursor has a position here because it was just found to be over the menu.
            if (const auto i = option_at(*cursor.position)) {
                pick_(*i, shell);
                state_.is_open = false;
                state_.hovered_option.reset();
                shell.request_redraw();
            }
            // A press that hits no option, such as one on the border, is captured too and leaves
            // the menu open.
            return Status::Captured;
        }
        return Status::Ignored;
    }
    Interaction mouse_interaction(Layout layout, Cursor cursor, const Renderer&) const override {
        return cursor.is_over(layout.bounds()) ? Interaction::Pointer : Interaction::None;
    }

  private:
    PickListState& state_;
    std::vector<std::string> labels_;
    std::function<void(std::size_t, Shell<Message>&)> pick_;
    Rectangle anchor_;
    pick_list::Metrics metrics_;
    menu::Style style_;
};

template <typename Message, typename T>
class PickList final : public Widget<Message> {
  public:
    // Both functions must be callable: they are invoked without a check, and an empty
    // std::function throws. T must be copyable and comparable with ==.
    PickList(std::vector<T> options, std::optional<T> selected, std::function<Message(T)> on_select,
             std::function<std::string(const T&)> to_string)
        : options_(std::move(options)),
          selected_(std::move(selected)),
          on_select_(std::move(on_select)),
          to_string_(std::move(to_string)) {}

    PickList&& width(Length w) && {
        width_ = w;
        return std::move(*this);
    }
    PickList&& padding(Padding p) && {
        metrics_.padding = p;
        return std::move(*this);
    }
    PickList&& text_size(float s) && {
        metrics_.text_size = s;
        return std::move(*this);
    }
    PickList&& text_line_height(float h) && {
        metrics_.line_height = h;
        return std::move(*this);
    }
    PickList&& font(Font f) && {
        metrics_.font = f;
        return std::move(*this);
    }
    // Also turns the handle back on, so after no_handle() the later call wins.
    PickList&& handle_size(float s) && {
        metrics_.handle_size = s;
        metrics_.handle = true;
        return std::move(*this);
    }
    PickList&& no_handle() && {
        metrics_.handle = false;
        return std::move(*this);
    }
    PickList&& placeholder(std::string p) && {
        placeholder_ = std::move(p);
        return std::move(*this);
    }
    PickList&& style(pick_list::StyleFn f) && {
        style_ = std::move(f);
        return std::move(*this);
    }
    PickList&& menu_style(menu::StyleFn f) && {
        menu_style_ = std::move(f);
        return std::move(*this);
    }
    // A custom face replaces only the background, border and arrow; the label is still drawn over
    // it.
    PickList&& face(pick_list::FaceFn f) && {
        face_ = std::move(f);
        return std::move(*this);
    }

    LengthSize size() const override { return {width_, Length::shrink()}; }
    Node layout(Tree&, const Renderer& r, const Limits& limits) override {
        float widest = 0.0f;
        // Only a shrinking width needs the labels measured. Taking the widest option, not the
        // selected one, keeps the width steady when the selection changes.
        if (width_.kind() == Length::Kind::Shrink) {
            for (const T& o : options_) {
                const std::string label = to_string_(o);
                widest = std::fmax(widest, r.measure_text({label, metrics_.font, metrics_.text_size,
                                                           metrics_.line_height})
                                               .width);
            }
        }
        // Adds one text size of room for the handle and a gap as wide as the left padding. A
        // widest label of 100 with text of 16 and a left padding of 10 gives 126.
        const Size intrinsic{widest + metrics_.text_size + metrics_.padding.left,
                             metrics_.text_size * metrics_.line_height};
        // Padding is taken off the limits before resolving and added back to the node, so a fixed
        // or filling width includes it.
        const Size inner = limits.width(width_)
                               .shrink(metrics_.padding)
                               .resolve(width_, Length::shrink(), intrinsic);
        return Node(inner.expand(metrics_.padding.horizontal(), metrics_.padding.vertical()));
    }
    Tag tag() const override { return Tag::of<PickListState>(); }
    std::unique_ptr<State> state() const override { return make_state<PickListState>(); }

    void draw(Tree& tree, Renderer& r, const DrawStyle&, Layout layout, Cursor cursor,
              const Rectangle&) override {
        auto& state = tree.state_as<PickListState>();
        const Rectangle b = layout.bounds();
        const pick_list::Status status = current_status(state, b, cursor);
        // Kept for on_event, which compares the current status with the one last drawn.
        state.last_status = status;
        const pick_list::Style s = style_(status);
        const Padding& p = metrics_.padding;
        const float handle =
            metrics_.handle ? metrics_.handle_size.value_or(metrics_.text_size) : 0.0f;
        std::optional<pick_list::Handle> arrow;
        if (metrics_.handle) {
            // The centre lies half a handle in from the right padding: a right edge at 200,
            // padding of 10 and a handle of 16 put it at 182.
            arrow = pick_list::Handle{{b.right() - p.right - handle / 2.0f, b.center().y}, handle};
        }
        if (face_) {
            face_(r, b, s, status, arrow);
        } else {
            r.fill_quad({b, s.border, {}}, s.background);
            if (arrow) pick_list::draw_arrow(r, arrow->centre, arrow->size, s.handle_color);
        }
        const bool has_selection = selected_.has_value();
        const std::string label = has_selection ? to_string_(*selected_) : placeholder_;
        if (label.empty()) return;
        // The label ends before the handle, and the floor at zero keeps a very narrow list from
        // giving a negative width.
        const Rectangle text_box{b.x + p.left, b.y,
                                 std::fmax(b.width - p.horizontal() - handle, 0.0f), b.height};
        r.with_layer(text_box, [&] {
            r.fill_text({label, metrics_.font, metrics_.text_size, metrics_.line_height,
                         Alignment::Start, Alignment::Center},
                        text_box, has_selection ? s.text_color : s.placeholder_color);
        });
    }

    Status on_event(Tree& tree, const Event& e, Layout layout, Cursor cursor, Renderer&, Clipboard&,
                    Shell<Message>& shell, const Rectangle&) override {
        auto& state = tree.state_as<PickListState>();
        const Rectangle b = layout.bounds();
        if (const auto* m = std::get_if<keyboard::ModifiersChanged>(&e))
            state.modifiers = m->modifiers;
        const auto* press = std::get_if<mouse::ButtonPressed>(&e);
        Status result = Status::Ignored;
        if ((press && press->button == mouse::Button::Left) ||
            std::holds_alternative<touch::FingerPressed>(e)) {
            // The cursor's place does not matter here, so a press on the list itself also closes
            // it instead of opening it again.
            if (state.is_open) {
                // Any press while open closes the menu (a pick was handled by the menu).
                state.is_open = false;
                result = Status::Captured;
            } else if (cursor.is_over(b)) {
                state.is_open = true;
                // Each opening starts at the top with the selected option highlighted, whatever
                // the last one left behind.
                state.menu_scroll = 0.0f;
                state.hovered_option = selected_index();
                result = Status::Captured;
            }
        }
        // Opening and closing change the status as well, so this one test covers them along with
        // hover.
        if (current_status(state, b, cursor) != state.last_status) shell.request_redraw();
        return result;
    }

    Interaction mouse_interaction(const Tree&, Layout layout, Cursor cursor, const Rectangle&,
                                  const Renderer&) const override {
        return cursor.is_over(layout.bounds()) ? Interaction::Pointer : Interaction::None;
    }

    std::unique_ptr<Overlay<Message>> overlay(Tree& tree, Layout layout, const Renderer&,
                                              Vector tr) override {
        auto& state = tree.state_as<PickListState>();
        if (!state.is_open) return nullptr;
        // Labels keep the order of the options, so a row index in the menu is also an option
        // index.
        std::vector<std::string> labels;
        labels.reserve(options_.size());
        for (const T& o : options_) labels.push_back(to_string_(o));
        // The closure copies the options and the callback, so it does not depend on this widget
        // staying alive. The index is in range because the menu reports only rows that have a
        // label.
        auto pick = [options = options_, on_select = on_select_](std::size_t i,
                                                                 Shell<Message>& shell) {
            shell.publish(on_select(options[i]));
        };
        // The anchor is the list's bounds shifted by the translation passed in.
        return std::make_unique<PickListMenu<Message>>(state, std::move(labels), std::move(pick),
                                                       layout.bounds().translate(tr), metrics_,
                                                       menu_style_());
    }

  private:
    // With equal options the first one wins. A selection that is not among the options gives none,
    // and the menu then opens without a highlight.
    std::optional<std::size_t> selected_index() const {
        if (!selected_) return std::nullopt;
        for (std::size_t i = 0; i < options_.size(); ++i) {
            if (options_[i] == *selected_) return i;
        }
        return std::nullopt;
    }
    // Being open takes precedence over hover.
    static pick_list::Status current_status(const PickListState& state, const Rectangle& b,
                                            Cursor cursor) {
        if (state.is_open) return pick_list::Status::Opened;
        return cursor.is_over(b) ? pick_list::Status::Hovered : pick_list::Status::Active;
    }

    std::vector<T> options_;
    // A pick does not change this; it only publishes a message, and the shown label follows the
    // value given at construction.
    std::optional<T> selected_;
    std::function<Message(T)> on_select_;
    std::function<std::string(const T&)> to_string_;
    Length width_ = Length::shrink();
    pick_list::Metrics metrics_;
    std::string placeholder_;
    pick_list::StyleFn style_ = pick_list::standard;
    menu::StyleFn menu_style_ = menu::standard;
    pick_list::FaceFn face_;
};

}  // namespace toolkit
