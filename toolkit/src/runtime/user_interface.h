#pragma once
// One built view: the root element, its retained tree and its layout.
// Events go to the overlay (if any) and to the whole tree; every widget sees
// every event, and a capture only marks the event's status.

#include <optional>
#include <span>
#include <vector>

#include "render/renderer.h"
#include "widget/element.h"

namespace toolkit {

// A frame notification (is_frame_notification) neither shows nor hides an
// overlay: a widget whose overlay comes or goes does so on input and asks
// for the whole window to be drawn again.

template <typename Message>
class UserInterface {
  public:
    struct UpdateResult {
        std::vector<Status> statuses;  // one per event
        bool redraw = false;
        std::vector<Rectangle> damage;  // the areas asked for when not all of it
        std::vector<Rectangle> covers;  // parts of them their widgets paint opaquely
        bool frame = false;             // a widget wants a frame notification next frame
    };

    // Builds the interface from a new root, reconciling the retained tree of
    // the previous one (by position and tag) and laying it out.
    UserInterface(Element<Message> root, Size bounds, Tree cache, const Renderer& renderer)
        : root_(std::move(root)), tree_(std::move(cache)), bounds_(bounds) {
        diff_tree(tree_, root_.widget());
        relayout(renderer);
    }

    UpdateResult update(std::span<const Event> events, Cursor cursor, Renderer& renderer,
                        Clipboard& clipboard, std::vector<Message>& messages) {
        UpdateResult result;
        result.statuses.reserve(events.size());
        for (const Event& event : events) {
            Shell<Message> shell(messages);
            Status status = Status::Ignored;
            Cursor base_cursor = cursor;
            const bool notification = is_frame_notification(event);
            // A frame notification with no overlay known to show needs no
            // walk of the whole tree to find none.
            std::unique_ptr<Overlay<Message>> overlay;
            if (!notification || overlay_shown_ != false)
                overlay = root_.widget().overlay(tree_, Layout(base_), renderer, {});
            if (overlay) {
                const Node node = overlay->layout(renderer, bounds_);
                status = overlay->on_event(event, Layout(node), cursor, renderer, clipboard, shell);
                // The overlay hides what lies under it from the pointer.
                if (cursor.position && overlay->is_over(Layout(node), *cursor.position))
                    base_cursor = Cursor::unavailable();
            }
            if (shell.is_layout_invalid()) relayout(renderer);
            const Rectangle viewport{0.0f, 0.0f, bounds_.width, bounds_.height};
            Shell<Message> base_shell(messages);
            if (root_.hears(event)) {
                status = merge(status,
                               root_.widget().on_event(tree_, event, Layout(base_), base_cursor,
                                                       renderer, clipboard, base_shell, viewport));
            }
            if (base_shell.is_layout_invalid()) relayout(renderer);
            const bool whole = shell.redraw_requested() || base_shell.redraw_requested() ||
                               shell.is_layout_invalid() || base_shell.is_layout_invalid();
            // What a notification found stays true after it unless the tree
            // changed enough to ask for a whole redraw; after input, unknown.
            if (notification && !whole) {
                overlay_shown_ = overlay != nullptr;
            } else {
                overlay_shown_.reset();
            }
            result.redraw = result.redraw || whole;
            result.frame = result.frame || shell.frame_requested() || base_shell.frame_requested();
            for (const auto* sh : {&shell, &base_shell}) {
                result.damage.insert(result.damage.end(), sh->damage().begin(), sh->damage().end());
                result.covers.insert(result.covers.end(), sh->covers().begin(), sh->covers().end());
            }
            result.statuses.push_back(status);
        }
        return result;
    }

    // Whether an overlay (a menu, a tooltip) shows above the tree.
    [[nodiscard]] bool has_overlay(const Renderer& renderer) {
        if (!overlay_shown_)
            overlay_shown_ = root_.widget().overlay(tree_, Layout(base_), renderer, {}) != nullptr;
        return *overlay_shown_;
    }

    // Draws the tree alone within an area, with no overlay up.
    void draw_area(Renderer& renderer, const DrawStyle& style, Cursor cursor,
                   const Rectangle& area) {
        root_.widget().draw(tree_, renderer, style, Layout(base_), cursor, area);
    }

    // Draws the tree and its overlay; returns the cursor shape to show. An
    // area limits the widgets' drawing to what it touches.
    Interaction draw(Renderer& renderer, const DrawStyle& style, Cursor cursor,
                     std::optional<Rectangle> area = std::nullopt) {
        const Rectangle viewport =
            area.value_or(Rectangle{0.0f, 0.0f, bounds_.width, bounds_.height});
        Cursor base_cursor = cursor;
        auto overlay = root_.widget().overlay(tree_, Layout(base_), renderer, {});
        overlay_shown_ = overlay != nullptr;
        std::optional<Node> overlay_node;
        if (overlay) {
            overlay_node = overlay->layout(renderer, bounds_);
            if (cursor.position && overlay->is_over(Layout(*overlay_node), *cursor.position)) {
                base_cursor = Cursor::unavailable();
            }
        }
        root_.widget().draw(tree_, renderer, style, Layout(base_), base_cursor, viewport);
        const Rectangle window{0.0f, 0.0f, bounds_.width, bounds_.height};
        Interaction interaction =
            root_.widget().mouse_interaction(tree_, Layout(base_), base_cursor, window, renderer);
        if (overlay) {
            overlay->draw(renderer, style, Layout(*overlay_node), cursor);
            interaction = std::max(
                interaction, overlay->mouse_interaction(Layout(*overlay_node), cursor, renderer));
        }
        return interaction;
    }

    // The cursor shape for the pointer, without drawing.
    Interaction mouse_interaction(const Renderer& renderer, Cursor cursor) {
        const Rectangle viewport{0.0f, 0.0f, bounds_.width, bounds_.height};
        Cursor base_cursor = cursor;
        Interaction interaction = Interaction::None;
        if (auto overlay = root_.widget().overlay(tree_, Layout(base_), renderer, {})) {
            const Node node = overlay->layout(renderer, bounds_);
            if (cursor.position && overlay->is_over(Layout(node), *cursor.position)) {
                base_cursor = Cursor::unavailable();
            }
            interaction = overlay->mouse_interaction(Layout(node), cursor, renderer);
        }
        return std::max(interaction, root_.widget().mouse_interaction(
                                         tree_, Layout(base_), base_cursor, viewport, renderer));
    }

    void operate(const Renderer& renderer, Operation& operation) {
        overlay_shown_.reset();
        root_.widget().operate(tree_, Layout(base_), renderer, operation);
        if (auto overlay = root_.widget().overlay(tree_, Layout(base_), renderer, {})) {
            const Node node = overlay->layout(renderer, bounds_);
            overlay->operate(Layout(node), renderer, operation);
        }
    }

    void resize(Size bounds, const Renderer& renderer) {
        overlay_shown_.reset();
        bounds_ = bounds;
        relayout(renderer);
    }

    [[nodiscard]] Tree into_cache() && { return std::move(tree_); }
    [[nodiscard]] const Node& layout() const { return base_; }
    [[nodiscard]] Tree& tree() { return tree_; }
    [[nodiscard]] Size bounds() const { return bounds_; }

  private:
    void relayout(const Renderer& renderer) {
        base_ = root_.widget().layout(tree_, renderer, Limits({0.0f, 0.0f}, bounds_));
    }

    // Whether an overlay shows, while nothing since it was looked for can
    // have changed that; none: look again.
    std::optional<bool> overlay_shown_;
    Element<Message> root_;
    Tree tree_;
    Node base_;
    Size bounds_;
};

}  // namespace toolkit
