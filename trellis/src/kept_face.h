// Still faces drawn once and blitted, kept beyond the widget tree that drew
// them: a window opened again, a page shown again or an effect selected again
// puts back the finished pixels of a part whose key, size, sub-pixel
// placement and scale are the same, instead of drawing it anew.
//
// `KeptFace` is a widget state's image, like the toolkit's cached layer; a
// face drawn "shareable" also goes to the pixel store and is found there by
// any later face that asks with the same key. A key
// handed to a shareable draw must cover everything the face shows: two parts
// that could show different pixels must never give the same key.
//
// `Kept` wraps an element as the toolkit's `Cached` does, and shares what
// its content draws while nothing inside has reacted to an event since the
// wrapper was created and the pointer is not over it: then every widget
// inside still shows its resting look, and the key alone says what is drawn.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "render/pixel_blit.h"
#include "render/pixel_store.h"
#include "render/renderer.h"
#include "widget/element.h"

namespace trellis {

class KeptFace {
  public:
    // Whether the image in hand can be blitted again for this key, bounds
    // and scale.
    [[nodiscard]] bool fits(std::uint64_t key, const toolkit::Rectangle& bounds, float scale) const;
    // Takes the stored face for the key when `shareable` and one fits,
    // else draws through draw() into a new image (stored when `shareable`);
    // then blits it.
    void render(toolkit::Renderer& r, std::uint64_t key, const toolkit::Rectangle& bounds,
                bool shareable, const std::function<void()>& draw);
    void blit(toolkit::Renderer& r) const;
    // A face whose widget tells the window it covers an area is that cover's
    // painter: it is blitted whole, not around the cover.
    void paints_cover(bool on) { paints_cover_ = on; }
    void invalidate() {
        valid_ = false;
        stale_.clear();
    }
    // Marks an area (window coordinates) of the image as out of date.
    void stale(const toolkit::Rectangle& area);
    // Whether part of the viewport is out of date, while the viewport does
    // not take in the whole face: the content can draw that part itself, and
    // the image is repaired when it is next shown whole.
    [[nodiscard]] bool stale_in_part(const toolkit::Rectangle& viewport) const;
    // Draws the out-of-date areas again through draw(viewport), each clipped
    // to its whole device pixels, into an image of this face's own (a face
    // taken from the store is copied first, as others may show it).
    void repair(toolkit::Renderer& r, const std::function<void(const toolkit::Rectangle&)>& draw);

  private:
    void paint(toolkit::Renderer& r) const;

    std::shared_ptr<const toolkit::StoredImage> image_;
    // The image's opaque runs, found at its second blit: a face that covers
    // its area (a panel's shaded face) is copied, not composited, there. A
    // face blitted once, or repaired, blends every pixel, as finding them
    // would cost more than the blit.
    mutable std::optional<toolkit::OpaqueRows> opaque_;
    mutable bool opaque_known_ = false;
    mutable int blits_ = 0;
    toolkit::Point origin_;
    toolkit::Rectangle bounds_;
    float scale_ = 0.0f;
    std::uint64_t key_ = 0;
    bool valid_ = false;
    bool paints_cover_ = false;
    bool own_ = false;  // the image is this face's alone: the store does not hold it
    std::vector<toolkit::Rectangle> stale_;
};

// A key from a name (which part) and the values the part shows.
class FaceKey {
  public:
    explicit FaceKey(std::string_view part);
    FaceKey& add(std::uint64_t v);
    FaceKey& add(float v);
    [[nodiscard]] std::uint64_t value() const { return hash_; }

  private:
    std::uint64_t hash_ = 1469598103934665603ull;
};

// Drops this thread's stored faces; the next draw of each draws it anew.
void forget_kept_faces();
// How many faces this thread's store holds.
[[nodiscard]] std::size_t kept_face_count();

struct KeptState {
    KeptFace face;
    // Something inside reacted to an event: its look may differ from rest.
    bool touched = false;
};

template <typename Message>
class Kept final : public toolkit::Widget<Message> {
  public:
    Kept(std::uint64_t key, toolkit::Element<Message> content)
        : key_(key), content_(std::move(content)) {}

    // Room kept around the bounds for what the content draws past them (a
    // shadow under a raised face).
    Kept&& outset(float room) && {
        outset_ = room;
        return std::move(*this);
    }
    // Off, the content draws straight to the window as if unwrapped: for a
    // part that shows a new key on most frames while it follows something live.
    Kept&& enabled(bool on) && {
        enabled_ = on;
        return std::move(*this);
    }

    toolkit::LengthSize size() const override { return content_.widget().size(); }
    toolkit::LengthSize size_hint() const override { return content_.widget().size_hint(); }
    toolkit::Node layout(toolkit::Tree& tree, const toolkit::Renderer& r,
                         const toolkit::Limits& limits) override {
        return content_.widget().layout(tree.children[0], r, limits);
    }
    toolkit::Tag tag() const override { return toolkit::Tag::of<KeptState>(); }
    std::unique_ptr<toolkit::State> state() const override {
        return toolkit::make_state<KeptState>();
    }
    std::vector<toolkit::Tree> children() const override {
        std::vector<toolkit::Tree> t;
        t.push_back(toolkit::make_tree(content_.widget()));
        return t;
    }
    void diff(toolkit::Tree& tree) override {
        tree.children.resize(1);
        toolkit::diff_tree(tree.children[0], content_.widget());
    }
    // A face over content deaf to frame notifications learns nothing from them.
    bool hears_notifications() const override { return content_.hears_notifications(); }
    void draw(toolkit::Tree& tree, toolkit::Renderer& r, const toolkit::DrawStyle& s,
              toolkit::Layout layout, toolkit::Cursor cursor,
              const toolkit::Rectangle& viewport) override {
        auto& state = tree.state_as<KeptState>();
        if (!enabled_) {
            state.face.invalidate();
            content_.widget().draw(tree.children[0], r, s, layout, cursor, viewport);
            return;
        }
        const toolkit::Rectangle area = layout.bounds().expand(outset_);
        if (state.face.fits(key_, area, r.scale())) {
            // A partial frame over a widget the host moved: drawn straight
            // where it shows, instead of into the image and then from it.
            if (state.face.stale_in_part(viewport)) {
                content_.widget().draw(tree.children[0], r, s, layout, cursor, viewport);
                return;
            }
            state.face.repair(r, [&](const toolkit::Rectangle& part) {
                content_.widget().draw(tree.children[0], r, s, layout, cursor, part);
            });
            state.face.blit(r);
            return;
        }
        const bool shareable = !state.touched && !cursor.is_over(area);
        state.face.render(r, key_, area, shareable, [&] {
            content_.widget().draw(tree.children[0], r, s, layout, cursor, area);
        });
    }
    toolkit::Status on_event(toolkit::Tree& tree, const toolkit::Event& e, toolkit::Layout layout,
                             toolkit::Cursor cursor, toolkit::Renderer& r, toolkit::Clipboard& cb,
                             toolkit::Shell<Message>& shell,
                             const toolkit::Rectangle& viewport) override {
        std::vector<Message> local;
        toolkit::Shell<Message> inner(local);
        const toolkit::Status status =
            content_.widget().on_event(tree.children[0], e, layout, cursor, r, cb, inner, viewport);
        if (inner.redraw_requested() || !inner.damage().empty() || inner.is_layout_invalid()) {
            auto& state = tree.state_as<KeptState>();
            // A widget that asks for its own area alone (a knob the host
            // turned, a hover) has just that area drawn again.
            if (inner.redraw_requested() || inner.is_layout_invalid()) {
                state.face.invalidate();
            } else {
                for (const toolkit::Rectangle& part : inner.damage()) state.face.stale(part);
            }
            state.touched = true;
        }
        for (auto& m : local) shell.publish(std::move(m));
        shell.merge_flags(inner);
        return status;
    }
    toolkit::mouse::Interaction mouse_interaction(const toolkit::Tree& tree, toolkit::Layout layout,
                                                  toolkit::Cursor cursor,
                                                  const toolkit::Rectangle& viewport,
                                                  const toolkit::Renderer& r) const override {
        return content_.widget().mouse_interaction(tree.children[0], layout, cursor, viewport, r);
    }
    void operate(toolkit::Tree& tree, toolkit::Layout layout, const toolkit::Renderer& r,
                 toolkit::Operation& op) override {
        content_.widget().operate(tree.children[0], layout, r, op);
    }
    std::unique_ptr<toolkit::Overlay<Message>> overlay(toolkit::Tree& tree, toolkit::Layout layout,
                                                       const toolkit::Renderer& r,
                                                       toolkit::Vector tr) override {
        return content_.widget().overlay(tree.children[0], layout, r, tr);
    }

  private:
    std::uint64_t key_;
    toolkit::Element<Message> content_;
    float outset_ = 0.0f;
    bool enabled_ = true;
};

// Takes its content's place in a layout and draws nothing: a kept ground
// (the backgrounds under a section's widgets, drawn once and blitted under
// them) lays out the parts it leaves to the widgets as the section does.
template <typename Message>
class Unseen final : public toolkit::Widget<Message> {
  public:
    explicit Unseen(toolkit::Element<Message> content) : content_(std::move(content)) {}

    toolkit::LengthSize size() const override { return content_.widget().size(); }
    toolkit::LengthSize size_hint() const override { return content_.widget().size_hint(); }
    toolkit::Node layout(toolkit::Tree& tree, const toolkit::Renderer& r,
                         const toolkit::Limits& limits) override {
        return content_.widget().layout(tree, r, limits);
    }
    toolkit::Tag tag() const override { return content_.widget().tag(); }
    std::unique_ptr<toolkit::State> state() const override { return content_.widget().state(); }
    std::vector<toolkit::Tree> children() const override { return content_.widget().children(); }
    void diff(toolkit::Tree& tree) override { content_.widget().diff(tree); }
    void draw(toolkit::Tree&, toolkit::Renderer&, const toolkit::DrawStyle&, toolkit::Layout,
              toolkit::Cursor, const toolkit::Rectangle&) override {}

  private:
    toolkit::Element<Message> content_;
};

}  // namespace trellis
