#pragma once
// A cached layer: its content is drawn once into an offscreen image and
// blitted on later frames while the key, the bounds and the scale stay the
// same and nothing inside asked for a redraw. Views wrap the parts of a
// window that rarely change, so a frame that only moves a small display
// costs little more than one copy of the window's pixels.
//
// The key must change whenever the content would draw differently for a
// reason other than its own widgets' state (those ask for redraws). A widget
// that asks for its own area alone has just that area of the image drawn
// again; one that asks for a whole redraw, the whole image.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "render/renderer.h"
#include "widget/element.h"

namespace toolkit {

// Draws areas (window coordinates) of an offscreen image placed at `origin`
// again through draw(viewport), each clipped to the whole device pixels it
// touches inside the image and cleared first; the rest of the image stays.
// An area whose pixels lie within `cover` (a part a widget paints opaquely
// whatever lies beneath) is not cleared, and what lies beneath leaves the
// cover unpainted (see Renderer::opaque_cover).
void repair_image(Renderer& r, cairo_surface_t* image, Point origin,
                  const std::vector<Rectangle>& areas,
                  const std::function<void(const Rectangle&)>& draw,
                  std::optional<Rectangle> cover = std::nullopt);

class CachedLayer {
  public:
    CachedLayer() = default;
    ~CachedLayer();
    CachedLayer(const CachedLayer&) = delete;
    CachedLayer& operator=(const CachedLayer&) = delete;

    // Whether the image can be reused for this key, bounds and scale.
    [[nodiscard]] bool fits(std::uint64_t key, const Rectangle& bounds, float scale) const;
    // Redraws the image through draw(), then blits it.
    void render(Renderer& r, std::uint64_t key, const Rectangle& bounds,
                const std::function<void()>& draw);
    // Redraws the image through draw() without showing it; false, with
    // nothing drawn, when no image can hold the bounds.
    bool prepare(Renderer& r, std::uint64_t key, const Rectangle& bounds,
                 const std::function<void()>& draw);
    void blit(Renderer& r) const;
    void invalidate() { valid_ = false; }
    // Marks an area (window coordinates) of the image as out of date.
    void stale(const Rectangle& area) {
        if (std::find(stale_.begin(), stale_.end(), area) == stale_.end()) stale_.push_back(area);
    }
    // Draws the out-of-date areas again through draw(viewport), each clipped
    // to its whole device pixels; the rest of the image stays.
    void repair(Renderer& r, const std::function<void(const Rectangle&)>& draw,
                std::optional<Rectangle> cover = std::nullopt);

  private:
    cairo_surface_t* image_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    Point origin_;
    Rectangle bounds_;
    float scale_ = 0.0f;
    std::uint64_t key_ = 0;
    bool valid_ = false;
    std::vector<Rectangle> stale_;
};

template <typename Message>
class Cached final : public Widget<Message> {
  public:
    Cached(std::uint64_t key, Element<Message> content) : key_(key), content_(std::move(content)) {}

    LengthSize size() const override { return content_.widget().size(); }
    LengthSize size_hint() const override { return content_.widget().size_hint(); }
    Node layout(Tree& tree, const Renderer& r, const Limits& limits) override {
        return content_.widget().layout(tree.children[0], r, limits);
    }
    Tag tag() const override { return Tag::of<CachedLayer>(); }
    std::unique_ptr<State> state() const override { return make_state<CachedLayer>(); }
    std::vector<Tree> children() const override {
        std::vector<Tree> t;
        t.push_back(make_tree(content_.widget()));
        return t;
    }
    void diff(Tree& tree) override {
        tree.children.resize(1);
        diff_tree(tree.children[0], content_.widget());
    }
    bool hears_notifications() const override { return content_.hears_notifications(); }
    void draw(Tree& tree, Renderer& r, const DrawStyle& s, Layout layout, Cursor cursor,
              const Rectangle&) override {
        auto& layer = tree.state_as<CachedLayer>();
        const Rectangle bounds = layout.bounds();
        if (layer.fits(key_, bounds, r.scale())) {
            layer.repair(
                r,
                [&](const Rectangle& area) {
                    content_.widget().draw(tree.children[0], r, s, layout, cursor, area);
                },
                r.opaque_cover());
            layer.blit(r);
            return;
        }
        layer.render(r, key_, bounds, [&] {
            content_.widget().draw(tree.children[0], r, s, layout, cursor, bounds);
        });
    }
    Status on_event(Tree& tree, const Event& e, Layout layout, Cursor cursor, Renderer& r,
                    Clipboard& cb, Shell<Message>& shell, const Rectangle& viewport) override {
        if (!content_.hears(e)) return Status::Ignored;
        std::vector<Message> local;
        Shell<Message> inner(local);
        const Status s =
            content_.widget().on_event(tree.children[0], e, layout, cursor, r, cb, inner, viewport);
        auto& layer = tree.state_as<CachedLayer>();
        if (inner.redraw_requested() || inner.is_layout_invalid()) {
            layer.invalidate();
        } else {
            for (const Rectangle& area : inner.damage()) layer.stale(area);
        }
        for (auto& m : local) shell.publish(std::move(m));
        shell.merge_flags(inner);
        return s;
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
        return content_.widget().overlay(tree.children[0], layout, r, tr);
    }

  private:
    std::uint64_t key_;
    Element<Message> content_;
};

}  // namespace toolkit
