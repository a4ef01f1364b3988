/*
 * Wraps a content widget and adds a floating box beside it while the pointer is over the content.
 * Layout, drawing and input go straight to the content, with no node of its own in between.
 * on_event records hover and pointer position in TooltipState and asks for a redraw; overlay reads
 * that state and, when hovered, builds a TooltipOverlay that places and paints the tip. The tree's
 * child 0 belongs to the content and child 1 to the tip, an order that children, diff and overlay
 * must all keep.
 */
#pragma once
// A tooltip: content that, while the pointer rests on it, shows a second
// element in a box above, below or beside it (with a gap and padding), kept
// inside the window. The tooltip never takes the pointer from what lies under it.

#include <algorithm>

#include "elements/container.h"

namespace toolkit {

namespace tooltip {
enum class Position : std::uint8_t { Top, Bottom, Left, Right, FollowCursor };
}

struct TooltipState {
    bool is_hovered = false;
    // Last pointer position over the content. It is not updated once the pointer leaves, so it
    // means something only while is_hovered is true.
    Point cursor;
};

// Built anew by Tooltip::overlay whenever the tip is showing. It only refers to the tip widget and
// its tree, so both must outlive it; the anchor, pointer position and style are its own copies.
template <typename Message>
class TooltipOverlay final : public Overlay<Message> {
  public:
    TooltipOverlay(Widget<Message>& tip, Tree& tree, Rectangle anchor, Point cursor,
                   tooltip::Position position, float gap, float padding, bool snap,
                   const container::Style& style)
        : tip_(tip),
          tree_(tree),
          anchor_(anchor),
          cursor_(cursor),
          position_(position),
          gap_(gap),
          padding_(padding),
          snap_(snap),
          style_(style) {}

    Node layout(const Renderer& r, Size bounds) override {
        // Padding is taken off first so that the padded box can still fit: 200 wide with padding 5
        // leaves the tip at most 190. The floor at zero covers windows smaller than the padding.
        const Limits limits(Size{0.0f, 0.0f}, Size{std::fmax(bounds.width - 2 * padding_, 0.0f),
                                                   std::fmax(bounds.height - 2 * padding_, 0.0f)});
        Node content = tip_.layout(tree_, r, limits);
        content.move_to({padding_, padding_});
        const Size size = content.size().expand(2 * padding_, 2 * padding_);
        const Point c = anchor_.center();
        Point at;
        // The four sides centre the box on the anchor along the other axis. An anchor from x 10 to
        // 30 has its centre at 20, so a box 60 wide shown above it starts at -10 until snapping
        // moves it.
        switch (position_) {
            case tooltip::Position::Top:
                at = {c.x - size.width / 2, anchor_.y - gap_ - size.height};
                break;
            case tooltip::Position::Bottom:
                at = {c.x - size.width / 2, anchor_.bottom() + gap_};
                break;
            case tooltip::Position::Left:
                at = {anchor_.x - gap_ - size.width, c.y - size.height / 2};
                break;
            case tooltip::Position::Right:
                at = {anchor_.right() + gap_, c.y - size.height / 2};
                break;
            case tooltip::Position::FollowCursor:
                // Puts the box's bottom left corner at the pointer; the gap plays no part here.
                at = {cursor_.x, cursor_.y - size.height};
                break;
        }
        // Slides the box back inside the window rather than switching sides, so it may cover the
        // anchor. In a window 200 wide, a box of 60 is held between 0 and 140. The inner fmax
        // keeps the range valid for a box larger than the window, which then starts at 0.
        if (snap_) {
            at.x = std::clamp(at.x, 0.0f, std::fmax(bounds.width - size.width, 0.0f));
            at.y = std::clamp(at.y, 0.0f, std::fmax(bounds.height - size.height, 0.0f));
        }
        std::vector<Node> children;
        children.push_back(std::move(content));
        Node node(size, std::move(children));
        node.move_to(at);
        return node;
    }
    void draw(Renderer& r, const DrawStyle& s, Layout layout, Cursor cursor) override {
        draw_background(r, layout.bounds(), style_);
        // The tip inherits the surrounding text colour unless the box style sets its own.
        const DrawStyle inner{style_.text_color.value_or(s.text_color)};
        // The tip is drawn with an unbounded viewport, as the one around the content does not
        // apply to a box floating over the window.
        const Rectangle everything{0, 0, INFINITE, INFINITE};
        tip_.draw(tree_, r, inner, layout.child(0), cursor, everything);
    }
    // Reporting no hit anywhere keeps hover on the content even where the box covers it. Otherwise
    // showing the tip could end the hover that caused it.
    bool is_over(Layout, Point) const override { return false; }

  private:
    Widget<Message>& tip_;
    Tree& tree_;
    Rectangle anchor_;
    Point cursor_;
    tooltip::Position position_;
    float gap_;
    float padding_;
    bool snap_;
    container::Style style_;
};

template <typename Message>
class Tooltip final : public Widget<Message> {
  public:
    Tooltip(Element<Message> content, Element<Message> tip, tooltip::Position position)
        : content_(std::move(content)), tip_(std::move(tip)), position_(position) {}

    Tooltip&& gap(float g) && {
        gap_ = g;
        return std::move(*this);
    }
    Tooltip&& padding(float p) && {
        padding_ = p;
        return std::move(*this);
    }
    Tooltip&& snap_within_viewport(bool s) && {
        snap_ = s;
        return std::move(*this);
    }
    Tooltip&& style(container::Style s) && {
        style_ = s;
        return std::move(*this);
    }

    LengthSize size() const override { return content_.widget().size(); }
    LengthSize size_hint() const override { return content_.widget().size_hint(); }
    Node layout(Tree& tree, const Renderer& r, const Limits& limits) override {
        // Returns the content's own node unwrapped, which is why the other methods pass their
        // layout on unchanged instead of taking a child of it.
        return content_.widget().layout(tree.children[0], r, limits);
    }
    void draw(Tree& tree, Renderer& r, const DrawStyle& s, Layout layout, Cursor cursor,
              const Rectangle& viewport) override {
        content_.widget().draw(tree.children[0], r, s, layout, cursor, viewport);
    }
    Tag tag() const override { return Tag::of<TooltipState>(); }
    std::unique_ptr<State> state() const override { return make_state<TooltipState>(); }
    std::vector<Tree> children() const override {
        std::vector<Tree> t;
        t.push_back(make_tree(content_.widget()));
        t.push_back(make_tree(tip_.widget()));
        return t;
    }
    void diff(Tree& tree) override {
        // Guarantees both slots exist before they are indexed below.
        tree.children.resize(2);
        diff_tree(tree.children[0], content_.widget());
        diff_tree(tree.children[1], tip_.widget());
    }
    Status on_event(Tree& tree, const Event& e, Layout layout, Cursor cursor, Renderer& r,
                    Clipboard& cb, Shell<Message>& shell, const Rectangle& viewport) override {
        auto& state = tree.state_as<TooltipState>();
        const bool over = cursor.is_over(layout.bounds());
        // The position is read only when the pointer is over the content, so the dereference
        // relies on that test coming first. Movement within the content also requests a redraw,
        // whichever position is chosen.
        if (over != state.is_hovered || (over && state.cursor != *cursor.position)) {
            state.is_hovered = over;
            if (over) state.cursor = *cursor.position;
            shell.request_redraw();
        }
        // Comes after the hover update, so that hover is tracked even for events the content does
        // not listen to.
        if (!content_.hears(e)) return Status::Ignored;
        return content_.widget().on_event(tree.children[0], e, layout, cursor, r, cb, shell,
                                          viewport);
    }
    Interaction mouse_interaction(const Tree& tree, Layout layout, Cursor cursor,
                                  const Rectangle& viewport, const Renderer& r) const override {
        return content_.widget().mouse_interaction(tree.children[0], layout, cursor, viewport, r);
    }
    void operate(Tree& tree, Layout layout, const Renderer& r, Operation& op) override {
        content_.widget().operate(tree.children[0], layout, r, op);
    }
    std::unique_ptr<Overlay<Message>> overlay(Tree& tree, Layout layout, const Renderer& r,
                                              Vector tr) override {
        std::vector<std::unique_ptr<Overlay<Message>>> overlays;
        // The content may have an overlay of its own, which is kept alongside the tip rather than
        // replaced by it.
        if (auto inner = content_.widget().overlay(tree.children[0], layout, r, tr))
            overlays.push_back(std::move(inner));
        const auto& state = tree.state_as<TooltipState>();
        if (state.is_hovered) {
            overlays.push_back(std::make_unique<TooltipOverlay<Message>>(
                tip_.widget(), tree.children[1], layout.bounds().translate(tr), state.cursor,
                position_, gap_, padding_, snap_, style_));
        }
        return OverlayGroup<Message>::of(std::move(overlays));
    }

  private:
    Element<Message> content_;
    Element<Message> tip_;
    tooltip::Position position_;
    float gap_ = 0.0f;
    float padding_ = 5.0f;
    bool snap_ = true;
    container::Style style_;
};

}  // namespace toolkit
