// The header's small oscilloscope: on every draw it reads the latest 1024
// samples of the mono output and draws them as one-pixel columns, each
// spanning the extremes of its samples and reaching the previous column's,
// so a steep edge stays one unbroken line. No interaction. Each frame
// notification asks for a redraw of the inside of the well alone, where every
// pixel is the scope's own: the well's finished pixels under the trace are
// kept, and such a redraw puts them back and draws only the trace.
#pragma once

#include <memory>
#include <span>
#include <vector>

#include "osc_buffer.h"
#include "render/pixel_block.h"
#include "render/renderer.h"
#include "theme.h"
#include "widget/widget.h"

namespace trellis {

// The column rectangles of one frame in the bounds, left to right.
[[nodiscard]] std::vector<toolkit::Rectangle> scope_spans(
    std::span<const float, tessel::OscBuffer::FRAME> samples, const toolkit::Rectangle& bounds);

// Fills the columns in the colour, pixel for pixel as filling each alone.
void fill_scope_spans(toolkit::Painter& p, std::span<const toolkit::Rectangle> spans, Color colour);

// The plot well, the zero line and the trace of a fresh snapshot.
void draw_scope(toolkit::Painter& p, const toolkit::Rectangle& bounds,
                const tessel::OscBuffer& buffer, Color colour);

// Inside the well: the only area a frame notification redraws.
[[nodiscard]] toolkit::Rectangle scope_inside(const toolkit::Rectangle& bounds);

// The well's pixels under the trace, kept from the last whole draw.
struct ScopeState {
    toolkit::PixelBlock well;
};

// draw_scope, keeping the well's pixels, or when only the inside of the
// well is to be drawn and the kept pixels fit, putting them back instead of
// drawing the well again.
void draw_scope_keeping(toolkit::Painter& p, ScopeState& state, const toolkit::Rectangle& bounds,
                        const toolkit::Rectangle& viewport, const tessel::OscBuffer& buffer,
                        Color colour);

template <typename Message>
class ScopeView final : public toolkit::Widget<Message> {
  public:
    ScopeView(toolkit::Length width, toolkit::Length height,
              std::shared_ptr<const tessel::OscBuffer> buffer, Color colour)
        : width_(width), height_(height), buffer_(std::move(buffer)), colour_(colour) {}

    toolkit::LengthSize size() const override { return {width_, height_}; }
    toolkit::Node layout(toolkit::Tree&, const toolkit::Renderer&,
                         const toolkit::Limits& limits) override {
        return toolkit::Node(
            limits.width(width_).height(height_).resolve(width_, height_, {0.0f, 0.0f}));
    }
    toolkit::Tag tag() const override { return toolkit::Tag::of<ScopeState>(); }
    std::unique_ptr<toolkit::State> state() const override {
        return toolkit::make_state<ScopeState>();
    }
    void draw(toolkit::Tree& tree, toolkit::Renderer& r, const toolkit::DrawStyle&,
              toolkit::Layout layout, toolkit::Cursor,
              const toolkit::Rectangle& viewport) override {
        const toolkit::Rectangle bounds = layout.bounds();
        if (!buffer_ || !bounds.intersects(viewport)) return;
        draw_scope_keeping(r.painter(), tree.state_as<ScopeState>(), bounds, viewport, *buffer_,
                           colour_);
    }
    toolkit::Status on_event(toolkit::Tree&, const toolkit::Event& event, toolkit::Layout layout,
                             toolkit::Cursor, toolkit::Renderer&, toolkit::Clipboard&,
                             toolkit::Shell<Message>& shell, const toolkit::Rectangle&) override {
        if (std::holds_alternative<toolkit::window::RedrawRequested>(event))
            shell.request_redraw(scope_inside(layout.bounds()));
        return toolkit::Status::Ignored;
    }

  private:
    toolkit::Length width_;
    toolkit::Length height_;
    std::shared_ptr<const tessel::OscBuffer> buffer_;
    Color colour_;
};

}  // namespace trellis
