/*
 * Wraps one child in a box that adds room, alignment and a background, and passes events,
 * operations and overlays on to it. The retained tree and the layout node both hold exactly one
 * child, so the methods use index 0 in each. children() or diff() must therefore have prepared the
 * tree, and layout() the node, before the others run. Sizing and painting are left to positioned()
 * and draw_background_around_cover().
 */
#pragma once
// A container: one child with padding per side, alignment, size limits, an
// optional id for operations, and an appearance (background, border with
// per-corner radii, shadow, text colour handed down to the child).

#include <optional>

#include "elements/style.h"
#include "layout/function_ref.h"
#include "render/renderer.h"
#include "widget/element.h"

namespace toolkit {

// The node of content laid out within limits, padded and aligned inside the
// size the outer lengths resolve to.
Node positioned(const Limits& limits, Length width, Length height, const Padding& padding,
                Alignment align_x, Alignment align_y,
                FunctionRef<Node(const Limits&)> layout_content);

// Draws a container appearance over the bounds.
void draw_background(Renderer& renderer, const Rectangle& bounds, const container::Style& style);
// The background in the viewport but outside the renderer's opaque cover:
// clipped to the whole device pixels around it, which are painted exactly
// as by one unclipped pass.
void draw_background_around_cover(Renderer& renderer, const Rectangle& bounds,
                                  const Rectangle& viewport, const container::Style& style);

template <typename Message>
class Container final : public Widget<Message> {
  public:
    // The members' own initialisers have run by now, so the child's size hint is enclosed by
    // lengths that start as shrink. A later width() or height() replaces the result outright.
    explicit Container(Element<Message> content) : content_(std::move(content)) {
        const LengthSize hint = content_.widget().size_hint();
        width_ = width_.enclose(hint.width);
        height_ = height_.enclose(hint.height);
    }

    // The setters work on a temporary and return a reference to that same object, so a chain such
    // as Container(x).width(w).padding(8) makes no copies. The result must be moved from before
    // the full expression ends.
    Container&& width(Length w) && {
        width_ = w;
        return std::move(*this);
    }
    Container&& height(Length h) && {
        height_ = h;
        return std::move(*this);
    }
    Container&& max_width(float w) && {
        max_width_ = w;
        return std::move(*this);
    }
    Container&& max_height(float h) && {
        max_height_ = h;
        return std::move(*this);
    }
    Container&& padding(Padding p) && {
        padding_ = p;
        return std::move(*this);
    }
    // Both padding overloads write the same field and replace all four sides, so the last call
    // wins.
    Container&& padding(float p) && {
        padding_ = Padding::all(p);
        return std::move(*this);
    }
    Container&& align_x(Alignment a) && {
        align_x_ = a;
        return std::move(*this);
    }
    Container&& align_y(Alignment a) && {
        align_y_ = a;
        return std::move(*this);
    }
    // Shares its field with align_x(), so whichever is called last decides.
    Container&& center_x() && {
        align_x_ = Alignment::Center;
        return std::move(*this);
    }
    Container&& center_y() && {
        align_y_ = Alignment::Center;
        return std::move(*this);
    }
    Container&& style(container::Style s) && {
        style_ = s;
        return std::move(*this);
    }
    Container&& id(Id i) && {
        id_ = std::move(i);
        return std::move(*this);
    }
    Container&& clip(bool c) && {
        clip_ = c;
        return std::move(*this);
    }

    // Reports the lengths alone; the maximum sizes come in only during layout().
    LengthSize size() const override { return {width_, height_}; }
    // The maximum applies to the whole box, padding included: a max_width of 200 with 10 on each
    // side leaves the content at most 180.
    Node layout(Tree& tree, const Renderer& r, const Limits& limits) override {
        return positioned(limits.max_width(max_width_).max_height(max_height_), width_, height_,
                          padding_, align_x_, align_y_, [&](const Limits& l) {
                              return content_.widget().layout(tree.children[0], r, l);
                          });
    }
    void draw(Tree& tree, Renderer& r, const DrawStyle& s, Layout layout, Cursor cursor,
              const Rectangle& viewport) override {
        const Rectangle bounds = layout.bounds();
        Rectangle visible;
        // A box wholly outside the viewport draws nothing, not even a shadow that would reach into
        // it.
        if (!bounds.intersection(viewport, visible)) return;
        // The background gets the whole viewport rather than the visible part, since a shadow may
        // fall outside the bounds. It is painted before the content and outside the content's
        // clip.
        draw_background_around_cover(r, bounds, viewport, style_);
        // A text colour in the style replaces the inherited one for the child; otherwise the
        // parent's is handed down.
        const DrawStyle inner{style_.text_color.value_or(s.text_color)};
        // Clipped content gets the visible part as its viewport too, so it can skip what the clip
        // would hide. Unclipped content may draw past the bounds and keeps the full viewport.
        if (clip_) {
            r.with_layer(visible, [&] {
                content_.widget().draw(tree.children[0], r, inner, layout.child(0), cursor,
                                       visible);
            });
        } else {
            content_.widget().draw(tree.children[0], r, inner, layout.child(0), cursor, viewport);
        }
    }
    std::vector<Tree> children() const override {
        std::vector<Tree> t;
        t.push_back(make_tree(content_.widget()));
        return t;
    }
    void diff(Tree& tree) override {
        // Makes sure index 0 exists, whatever number of children the retained tree had before.
        tree.children.resize(1);
        diff_tree(tree.children[0], content_.widget());
    }
    bool hears_notifications() const override { return content_.hears_notifications(); }
    Status on_event(Tree& tree, const Event& e, Layout layout, Cursor cursor, Renderer& r,
                    Clipboard& cb, Shell<Message>& shell, const Rectangle& viewport) override {
        // The child is spared events it does not hear. Those it does hear go to it with the
        // caller's shell, so its messages and redraw requests need no forwarding.
        if (!content_.hears(e)) return Status::Ignored;
        return content_.widget().on_event(tree.children[0], e, layout.child(0), cursor, r, cb,
                                          shell, viewport);
    }
    Interaction mouse_interaction(const Tree& tree, Layout layout, Cursor cursor,
                                  const Rectangle& viewport, const Renderer& r) const override {
        return content_.widget().mouse_interaction(tree.children[0], layout.child(0), cursor,
                                                   viewport, r);
    }
    void operate(Tree& tree, Layout layout, const Renderer& r, Operation& op) override {
        // The operation gets a pointer to the id held by this widget, or null when none was set,
        // and reaches the child through the callback.
        op.container(id_ ? &*id_ : nullptr, layout.bounds(), [&](Operation& inner) {
            content_.widget().operate(tree.children[0], layout.child(0), r, inner);
        });
    }
    std::unique_ptr<Overlay<Message>> overlay(Tree& tree, Layout layout, const Renderer& r,
                                              Vector tr) override {
        return content_.widget().overlay(tree.children[0], layout.child(0), r, tr);
    }

  private:
    Element<Message> content_;
    Length width_ = Length::shrink();
    Length height_ = Length::shrink();
    // Without a call to max_width() or max_height(), only the parent's limits and the lengths
    // bound the box.
    float max_width_ = INFINITE;
    float max_height_ = INFINITE;
    Padding padding_;
    Alignment align_x_ = Alignment::Start;
    Alignment align_y_ = Alignment::Start;
    container::Style style_;
    std::optional<Id> id_;
    bool clip_ = false;
};

}  // namespace toolkit
