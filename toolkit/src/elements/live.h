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
//
// A paced live element shows a new picture at most once a period: a digest
// that moves sooner is taken at the first notification after the period, and
// one that moves last still shows, as it asks for a frame to catch up. One
// that follows its content's pictures (an animated display that draws a new
// picture only when one is due) takes a moved digest into the content's next
// picture instead of drawing one more; when the content stands still for two
// periods, it paces itself.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "render/renderer.h"
#include "runtime/frame_clock.h"
#include "widget/element.h"

namespace toolkit {

// How often a live element may show a new picture.
struct LivePace {
    using Clock = FrameClock;
    std::chrono::nanoseconds period{0};  // zero: at every notification
    // The content asks for its own pictures when they are due; a new digest
    // waits for the next of them.
    bool follow_content = false;
    std::function<Clock::time_point()> now = [] { return frame_now(); };

    // At most `per_second` pictures a second.
    [[nodiscard]] static LivePace per_second(double per_second, bool follow_content = false) {
        LivePace pace;
        pace.period = std::chrono::nanoseconds(static_cast<std::int64_t>(1e9 / per_second));
        pace.follow_content = follow_content;
        return pace;
    }
};

template <typename Message>
class Live final : public Widget<Message> {
  public:
    // `key` digests everything `build` reads that may change between updates.
    Live(std::function<std::uint64_t()> key, std::function<Element<Message>()> build,
         LivePace pace = {})
        : key_(std::move(key)),
          build_(std::move(build)),
          pace_(std::move(pace)),
          shown_(key_()),
          content_(build_()) {}

    // Room around the bounds for what the content draws past them (a
    // shadow under a raised button): a rebuild has it drawn again too.
    Live&& outset(float room) && { return std::move(*this).outset(room, room); }
    Live&& outset(float horizontal, float vertical) && {
        outset_x_ = horizontal;
        outset_y_ = vertical;
        return std::move(*this);
    }

    // The content draws the same within `room` of its bounds' edges whatever
    // it shows (a plot's rim): a rebuild redraws the bounds less that band.
    Live&& still_rim(float room) && {
        rim_ = room;
        return std::move(*this);
    }

    // What a rebuild can change lies inside the area `inside` gives for the
    // bounds at the window's scale (a plot's curves, not its labels): a
    // rebuild redraws that area instead of the bounds.
    Live&& changes_inside(std::function<Rectangle(const Rectangle&, float)> inside) && {
        changes_inside_ = std::move(inside);
        return std::move(*this);
    }

    // The content paints every pixel of what a rebuild redraws opaquely,
    // whatever lies beneath (a plot's well): what lies beneath is not
    // painted there first.
    Live&& opaque_inside() && {
        opaque_ = true;
        return std::move(*this);
    }

    // The content draws only its leaves (texts on no background of their
    // own): a rebuild redraws what the old and the new leaves cover, not the
    // whole place it has.
    Live&& leaves_only() && {
        leaves_only_ = true;
        return std::move(*this);
    }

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
        const bool frame = std::holds_alternative<window::RedrawRequested>(e);
        if (!frame && !std::holds_alternative<window::LiveValuesMoved>(e))
            return content_.widget().on_event(tree, e, inner(layout), cursor, r, cb, shell,
                                              viewport);
        if (!paced()) {
            refresh(tree, layout, r, shell, key_());
            if (!content_.hears_notifications()) return Status::Ignored;
            return content_.widget().on_event(tree, e, inner(layout), cursor, r, cb, shell,
                                              viewport);
        }
        // The content looks at the notification first: whether it draws a
        // new picture now decides when a followed digest is taken.
        std::vector<Message> local;
        Shell<Message> own(local);
        const Status status =
            content_.hears_notifications()
                ? content_.widget().on_event(tree, e, inner(layout), cursor, r, cb, own, viewport)
                : Status::Ignored;
        // The clock is read only when a picture or a new digest needs it.
        std::optional<LivePace::Clock::time_point> read;
        const auto now = [&] {
            if (!read) read = pace_.now();
            return *read;
        };
        const bool picture = own.redraw_requested() || !own.damage().empty();
        if (picture && pace_.follow_content) last_shown_ = now();
        const std::uint64_t key = key_();
        if (key != shown_) {
            if (due(now(), frame, picture)) {
                last_shown_ = now();
                refresh(tree, layout, r, shell, key);
            } else {
                shell.request_frame();
            }
        }
        for (auto& m : local) shell.publish(std::move(m));
        shell.merge_flags(own);
        return status;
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
    [[nodiscard]] bool paced() const { return pace_.period.count() > 0 || pace_.follow_content; }
    // Whether a moved digest may show now.
    [[nodiscard]] bool due(LivePace::Clock::time_point now, bool frame, bool picture) const {
        const auto since = [&](const auto& then) {
            return then ? now - *then : LivePace::Clock::duration::max();
        };
        if (!pace_.follow_content) return since(last_shown_) >= pace_.period;
        if (frame && picture) return true;
        // The content drew no picture for two periods (it stands still, or
        // no frames come to animate it): the digest shows without waiting.
        return since(last_shown_) >= 2 * pace_.period;
    }

    // The content's own nodes, placed where the parent put this element.
    Layout inner(Layout layout) const {
        const Rectangle b = layout.bounds();
        return Layout(node_, {b.x - node_.bounds.x, b.y - node_.bounds.y});
    }

    // Builds the content again for a digest just read, when it moved.
    void refresh(Tree& tree, Layout layout, const Renderer& r, Shell<Message>& shell,
                 std::uint64_t key) {
        if (key == shown_) return;
        shown_ = key;
        content_ = build_();
        diff_tree(tree, content_.widget());
        // The old nodes are read only for the leaves they held.
        const Node before = leaves_only_ ? std::move(node_) : Node(node_.size());
        node_ = content_.widget().layout(tree, r, limits_);
        if (node_.size() != before.size()) {
            shell.invalidate_layout();
            shell.request_redraw();
            return;
        }
        const Rectangle b = layout.bounds();
        Rectangle area = b;
        if (rim_ > 0.0f && b.width > 2.0f * rim_ && b.height > 2.0f * rim_) {
            area = {b.x + rim_, b.y + rim_, b.width - 2.0f * rim_, b.height - 2.0f * rim_};
        }
        if (changes_inside_) area = changes_inside_(b, r.scale());
        if (leaves_only_) {
            std::optional<Rectangle> leaves;
            add_leaves(before, {b.x, b.y}, leaves);
            add_leaves(node_, {b.x, b.y}, leaves);
            if (!leaves) return;
            area = *leaves;
        }
        const Rectangle redrawn{area.x - outset_x_, area.y - outset_y_,
                                area.width + 2.0f * outset_x_, area.height + 2.0f * outset_y_};
        shell.request_redraw(redrawn);
        if (opaque_ && !leaves_only_) shell.cover(redrawn);
    }

    // The union of the leaves of a laid-out node whose own top left lies at `at`.
    static void add_leaves(const Node& node, Point at, std::optional<Rectangle>& out) {
        if (node.children.empty()) {
            const Rectangle r{at.x, at.y, node.bounds.width, node.bounds.height};
            if (!(r.width > 0.0f && r.height > 0.0f)) return;
            out = out ? out->bounding(r) : r;
            return;
        }
        for (const Node& child : node.children)
            add_leaves(child, {at.x + child.bounds.x, at.y + child.bounds.y}, out);
    }

    std::function<std::uint64_t()> key_;
    std::function<Element<Message>()> build_;
    LivePace pace_;
    std::optional<LivePace::Clock::time_point> last_shown_;  // the last new picture
    std::uint64_t shown_;
    Element<Message> content_;
    Limits limits_;
    Node node_;
    float outset_x_ = 0.0f;
    float rim_ = 0.0f;
    bool opaque_ = false;
    float outset_y_ = 0.0f;
    bool leaves_only_ = false;
    std::function<Rectangle(const Rectangle&, float)> changes_inside_;
};

}  // namespace toolkit
