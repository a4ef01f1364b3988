/*
 * Walks three parallel sequences by index: a container's child elements, their retained trees and
 * their laid-out nodes. trees() builds the retained side and diff() brings it up to date with a
 * new list; drawing, events, cursor, operations and overlays then visit the pairs up to count().
 * Nothing is stored here, so the container passes in its own list and tree on each call.
 */
#pragma once
// What every container of several children does the same way: reconcile
// them by position, draw them, hand every event to every child (a capture
// does not stop the siblings), ask all for a cursor, operate, and group
// their overlays.

#include <algorithm>
#include <vector>

#include "render/renderer.h"
#include "widget/element.h"

namespace toolkit {

template <typename Message>
class Children {
  public:
    using List = std::vector<Element<Message>>;

    static std::vector<Tree> trees(const List& c) {
        return children_trees<Message>(std::span<const Element<Message>>(c.data(), c.size()));
    }
    static void diff(Tree& tree, List& c) {
        diff_children<Message>(tree, std::span<Element<Message>>(c.data(), c.size()));
    }

    // Whether any of the children may act on a frame notification.
    static bool hear(const List& c) {
        return std::any_of(c.begin(), c.end(),
                           [](const Element<Message>& e) { return e.hears_notifications(); });
    }

    // The shortest of the three sequences bounds the loops, so no index runs past a tree or layout
    // that lags behind the list. With 4 elements but 3 trees and 3 nodes, the fourth child is left
    // out.
    static std::size_t count(const Tree& tree, const List& c, Layout layout) {
        return std::min({tree.children.size(), c.size(), layout.child_count()});
    }

    static void draw(Tree& tree, List& c, Renderer& r, const DrawStyle& s, Layout layout,
                     Cursor cursor, const Rectangle& viewport) {
        const std::size_t n = count(tree, c, layout);
        for (std::size_t i = 0; i < n; ++i) {
            const Layout child = layout.child(i);
            // Children outside the viewport are skipped only when they have some width; one of
            // zero width is drawn wherever it lies.
            if (!child.bounds().intersects(viewport) && child.bounds().width > 0.0f) continue;
            c[i].widget().draw(tree.children[i], r, s, child, cursor, viewport);
        }
    }

    static Status on_event(Tree& tree, List& c, const Event& e, Layout layout, Cursor cursor,
                           Renderer& r, Clipboard& cb, Shell<Message>& shell,
                           const Rectangle& viewport) {
        Status status = Status::Ignored;
        const std::size_t n = count(tree, c, layout);
        for (std::size_t i = 0; i < n; ++i) {
            // A child that does not hear the event leaves the merged status as it was.
            if (!c[i].hears(e)) continue;
            status = merge(status, c[i].widget().on_event(tree.children[i], e, layout.child(i),
                                                          cursor, r, cb, shell, viewport));
        }
        return status;
    }

    static Interaction mouse_interaction(const Tree& tree, const List& c, Layout layout,
                                         Cursor cursor, const Rectangle& viewport,
                                         const Renderer& r) {
        Interaction best = Interaction::None;
        const std::size_t n = count(tree, c, layout);
        for (std::size_t i = 0; i < n; ++i) {
            // The greatest value wins, so the order of the Interaction values is their priority,
            // and on a tie the choice of child makes no difference.
            best = std::max(best, c[i].widget().mouse_interaction(tree.children[i], layout.child(i),
                                                                  cursor, viewport, r));
        }
        return best;
    }

    static void operate(Tree& tree, List& c, Layout layout, const Renderer& r, Operation& op,
                        const Id* id = nullptr) {
        // The walk is a callback that holds references to the arguments and locals of this call,
        // so the operation must run it before container() returns. A null id stands for a
        // container without one.
        op.container(id, layout.bounds(), [&](Operation& inner) {
            const std::size_t n = count(tree, c, layout);
            for (std::size_t i = 0; i < n; ++i)
                c[i].widget().operate(tree.children[i], layout.child(i), r, inner);
        });
    }

    static std::unique_ptr<Overlay<Message>> overlay(Tree& tree, List& c, Layout layout,
                                                     const Renderer& r, Vector translation) {
        std::vector<std::unique_ptr<Overlay<Message>>> overlays;
        const std::size_t n = count(tree, c, layout);
        for (std::size_t i = 0; i < n; ++i) {
            // Children without an overlay return null and are left out; the rest keep the order of
            // the list.
            if (auto o = c[i].widget().overlay(tree.children[i], layout.child(i), r, translation)) {
                overlays.push_back(std::move(o));
            }
        }
        return OverlayGroup<Message>::of(std::move(overlays));
    }
};

}  // namespace toolkit
