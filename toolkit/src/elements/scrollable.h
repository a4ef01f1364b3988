/*
 * Lays one child out without a height limit and shows it through a viewport shifted by an offset
 * kept in the widget tree. The layout node holds the content unscrolled; content_layout() applies
 * the offset whenever the content is drawn, queried or sent an event, so scrolling asks for a
 * redraw but not for a new layout. Events reach the content first, and the wheel and the scroller
 * act only on what it did not capture. The stored offset may be out of range after scroll_to() or
 * when the content shrinks, so it is clamped before it positions anything.
 */
#pragma once
// A vertical scrollable: content laid out with unbounded height, shown
// through a clipped viewport that the wheel or the scroller moves.

#include <algorithm>
#include <cmath>

#include "elements/style.h"
#include "render/renderer.h"
#include "widget/element.h"

namespace toolkit {

struct ScrollableState final : ScrollTarget {
    float y = 0.0f;             // the scroll offset; clamped to the content when used
    std::optional<float> grab;  // pointer y within the scroller while dragging it

    // NaN and infinity become 0; std::clamp would let a NaN through, and it would then spread to
    // each position computed from it. The content height is not known here, so a finite value is
    // stored as it is and clamped later.
    void scroll_to(float offset) override { y = std::isfinite(offset) ? offset : 0.0f; }
    float offset() const override { return y; }
};

namespace scrollable {
// Converts wheel lines to pixels: a delta of 2 lines moves the content by 120.
inline constexpr float LINE_PIXELS = 60.0f;
inline constexpr float RAIL_WIDTH = 8.0f;
// Largest offset for content of this height in a viewport of that height.
[[nodiscard]] inline float max_offset(float content, float viewport) {
    // Content that fits gives 0 and not a negative offset: 300 in a viewport of 400 gives 0, while
    // 1000 gives 600.
    return std::fmax(content - viewport, 0.0f);
}
}  // namespace scrollable

template <typename Message>
class Scrollable final : public Widget<Message> {
  public:
    // Only the width takes up the content's hint; the height stays at fill until height() is
    // called.
    explicit Scrollable(Element<Message> content) : content_(std::move(content)) {
        width_ = width_.enclose(content_.widget().size_hint().width);
    }
    Scrollable&& width(Length w) && {
        width_ = w;
        return std::move(*this);
    }
    Scrollable&& height(Length h) && {
        height_ = h;
        return std::move(*this);
    }
    Scrollable&& id(Id i) && {
        id_ = std::move(i);
        return std::move(*this);
    }

    LengthSize size() const override { return {width_, height_}; }
    Node layout(Tree& tree, const Renderer& r, const Limits& limits) override {
        const Limits l = limits.width(width_).height(height_);
        // The content keeps the width limits but may be as tall as it likes, which is what makes
        // its height exceed the viewport's.
        Limits content_limits({l.min().width, 0.0f}, {l.max().width, INFINITE});
        content_limits.compress(false, true);
        Node content = content_.widget().layout(tree.children[0], r, content_limits);
        // Reads the content's size before the node is moved into the child list below.
        const Size size = l.resolve(width_, height_, content.size());
        std::vector<Node> children;
        children.push_back(std::move(content));
        return Node(size, std::move(children));
    }
    Tag tag() const override { return Tag::of<ScrollableState>(); }
    std::unique_ptr<State> state() const override { return make_state<ScrollableState>(); }
    std::vector<Tree> children() const override {
        std::vector<Tree> t;
        t.push_back(make_tree(content_.widget()));
        return t;
    }
    void diff(Tree& tree) override {
        // Ensures that children[0] exists before it is diffed; the other methods index it without
        // a check.
        tree.children.resize(1);
        diff_tree(tree.children[0], content_.widget());
    }

    void draw(Tree& tree, Renderer& r, const DrawStyle& s, Layout layout, Cursor cursor,
              const Rectangle& viewport) override {
        const Rectangle bounds = layout.bounds();
        Rectangle visible;
        if (!bounds.intersection(viewport, visible)) return;
        auto& state = tree.state_as<ScrollableState>();
        const Layout content = content_layout(state, layout);
        // Clips the content to the visible part. No strip is reserved for the scroller, so it
        // covers the right edge of the content when it is drawn afterwards.
        r.with_layer(visible, [&] {
            content_.widget().draw(tree.children[0], r, s, content, content_cursor(layout, cursor),
                                   visible);
        });
        if (auto scroller = scroller_bounds(state, layout)) {
            const auto style =
                scrollable::standard(cursor.is_over(*scroller), state.grab.has_value());
            r.fill_quad({*scroller, Border{Color::TRANSPARENT, 0, Radius::all(style.radius)}, {}},
                        style.scroller);
        }
    }

    Status on_event(Tree& tree, const Event& e, Layout layout, Cursor cursor, Renderer& r,
                    Clipboard& cb, Shell<Message>& shell, const Rectangle& viewport) override {
        auto& state = tree.state_as<ScrollableState>();
        const Rectangle bounds = layout.bounds();
        // The content may have shrunk since the offset was stored. With 600 left over and a
        // maximum of 200, scrolling up by 60 would give 540, which clamps to 200, and the content
        // would not move.
        clamp_offset(state, layout);
        Rectangle visible;
        // Unlike draw(), this does not return early: the event still goes to the content, and a
        // drag can still end.
        if (!bounds.intersection(viewport, visible)) visible = {};
        const Status inner =
            content_.widget().on_event(tree.children[0], e, content_layout(state, layout),
                                       content_cursor(layout, cursor), r, cb, shell, visible);
        if (inner == Status::Captured) return inner;

        const float content_height = layout.child(0).bounds().height;
        if (const auto* wheel = std::get_if<mouse::WheelScrolled>(&e)) {
            if (!cursor.is_over(bounds)) return Status::Ignored;
            const float dy = wheel->delta.unit == mouse::ScrollDelta::Unit::Lines
                                 ? wheel->delta.y * scrollable::LINE_PIXELS
                                 : wheel->delta.y;
            const float before = state.y;
            // A positive delta lowers the offset: from 100, one line gives 40 and two lines stop
            // at 0.
            state.y = std::clamp(state.y - dy, 0.0f,
                                 scrollable::max_offset(content_height, bounds.height));
            if (state.y != before) shell.request_redraw();
            // Captured even when the offset did not change, so an enclosing scrollable does not
            // start moving once this one reaches its end.
            return Status::Captured;
        }
        if (const auto* p = std::get_if<mouse::ButtonPressed>(&e);
            p && p->button == mouse::Button::Left) {
            const auto scroller = scroller_bounds(state, layout);
            if (scroller && cursor.is_over(*scroller)) {
                // Remembers where the scroller was caught, so that the first move does not make
                // its top jump to the pointer.
                state.grab = cursor.position->y - scroller->y;
                shell.request_redraw();
                return Status::Captured;
            }
        }
        // Does not ask where the cursor is, because the pointer may have left the scroller during
        // the drag.
        if (std::holds_alternative<mouse::ButtonReleased>(e) && state.grab) {
            state.grab.reset();
            shell.request_redraw();
            return Status::Captured;
        }
        if (const auto* moved = std::get_if<mouse::CursorMoved>(&e); moved && state.grab) {
            const auto scroller = scroller_bounds(state, layout);
            const float travel = bounds.height - (scroller ? scroller->height : 0.0f);
            const float max = scrollable::max_offset(content_height, bounds.height);
            // Guards the division when the scroller leaves no room to move; the offset then stays
            // as it is.
            if (travel > 0.0f) {
                // Turns the scroller's top back into an offset, the reverse of scroller_bounds().
                // With a viewport of 200 and content of 1000 the scroller is 40 high, travel is
                // 160 and max is 800, so a top of 80 gives 400.
                const float top = moved->position.y - *state.grab - bounds.y;
                state.y = std::clamp(top / travel * max, 0.0f, max);
                shell.request_redraw();
            }
            return Status::Captured;
        }
        return Status::Ignored;
    }

    Interaction mouse_interaction(const Tree& tree, Layout layout, Cursor cursor,
                                  const Rectangle& viewport, const Renderer& r) const override {
        const auto& state = tree.state_as<ScrollableState>();
        Rectangle visible;
        if (!layout.bounds().intersection(viewport, visible)) return Interaction::None;
        return content_.widget().mouse_interaction(tree.children[0], content_layout(state, layout),
                                                   content_cursor(layout, cursor), visible, r);
    }
    void operate(Tree& tree, Layout layout, const Renderer& r, Operation& op) override {
        auto& state = tree.state_as<ScrollableState>();
        const Id* id = id_ ? &*id_ : nullptr;
        // The operation receives the state and may set a new offset, so clamping comes after it
        // and the content is then visited at its new place.
        op.scrollable(state, id, layout.bounds(), layout.child(0).bounds());
        clamp_offset(state, layout);
        op.container(id, layout.bounds(), [&](Operation& inner) {
            content_.widget().operate(tree.children[0], content_layout(state, layout), r, inner);
        });
    }
    std::unique_ptr<Overlay<Message>> overlay(Tree& tree, Layout layout, const Renderer& r,
                                              Vector tr) override {
        auto& state = tree.state_as<ScrollableState>();
        return content_.widget().overlay(tree.children[0], content_layout(state, layout), r, tr);
    }

  private:
    static void clamp_offset(ScrollableState& state, Layout layout) {
        state.y = std::clamp(
            state.y, 0.0f,
            scrollable::max_offset(layout.child(0).bounds().height, layout.bounds().height));
    }
    // Moves the content up by the offset: a viewport at y 50 with an offset of 30 puts it at y 20.
    // The state is const, so a copy is clamped; draw(), mouse_interaction() and overlay() rely on
    // this because they do not call clamp_offset().
    static Layout content_layout(const ScrollableState& state, Layout layout) {
        const Rectangle b = layout.bounds();
        const float max = scrollable::max_offset(layout.child(0).bounds().height, b.height);
        return Layout(layout.node().children[0], {b.x, b.y - std::clamp(state.y, 0.0f, max)});
    }
    // Content under the viewport sees the pointer; content scrolled out of view does not.
    static Cursor content_cursor(Layout layout, Cursor cursor) {
        // Without this, content scrolled above the viewport could react to a pointer that is over
        // some other widget there.
        return cursor.is_over(layout.bounds()) ? cursor : Cursor::unavailable();
    }
    static std::optional<Rectangle> scroller_bounds(const ScrollableState& state, Layout layout) {
        const Rectangle b = layout.bounds();
        const float content = layout.child(0).bounds().height;
        // The negated test also rejects NaN heights. Past it, content is taller than the viewport,
        // so max is above zero for the division below.
        if (!(content > b.height) || b.height <= 0.0f) return std::nullopt;
        // The height is the visible share of the viewport, but at least 12: a viewport of 100 over
        // content of 2000 gives 5, which is raised to 12.
        const float h = std::fmax(b.height * b.height / content, 12.0f);
        const float max = scrollable::max_offset(content, b.height);
        const float y = b.y + (b.height - h) * std::clamp(state.y, 0.0f, max) / max;
        return Rectangle{b.right() - scrollable::RAIL_WIDTH, y, scrollable::RAIL_WIDTH, h};
    }

    Element<Message> content_;
    Length width_ = Length::shrink();
    Length height_ = Length::fill();
    std::optional<Id> id_;
};

}  // namespace toolkit
