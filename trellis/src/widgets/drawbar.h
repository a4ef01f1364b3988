// The upright footage drawbar: a dark slot, a fill from the handle down, a
// coloured handle like an organ drawbar's, and under it the footage caption,
// or the value text while the pointer is over it or a drag runs. Value 1 sits
// at the top. Dragging follows the shared slider behaviour (vertical, moving
// up raises the value).
#pragma once

#include <memory>
#include <string>

#include "param_edit.h"
#include "render/renderer.h"
#include "theme.h"
#include "widget/widget.h"
#include "widgets/slider_behaviour.h"

namespace trellis {

// Where the parts of a drawbar lie in its bounds for a value.
struct DrawbarGeometry {
    float cx = 0.0f;
    float track_top = 0.0f;     // T
    float track_length = 0.0f;  // L: nothing to travel on in a drawbar 28 high or less
    float handle_y = 0.0f;      // the handle's centre

    [[nodiscard]] toolkit::Rectangle handle() const {
        return {cx - 11.0f, handle_y - 6.0f, 22.0f, 12.0f};
    }
};

[[nodiscard]] DrawbarGeometry drawbar_geometry(const toolkit::Rectangle& bounds, float value);
[[nodiscard]] SliderTrack drawbar_track(const toolkit::Rectangle& bounds);

class DrawbarSlider final : public toolkit::Widget<ParamEdit> {
  public:
    DrawbarSlider(FloatParam& param, std::string caption, Color body)
        : param_(&param), caption_(std::move(caption)), body_(body) {}

    DrawbarSlider& width(toolkit::Length w) {
        width_ = w;
        return *this;
    }
    DrawbarSlider& height(toolkit::Length h) {
        height_ = h;
        return *this;
    }
    DrawbarSlider& fill_colour(Color c) {
        fill_ = c;
        return *this;
    }
    DrawbarSlider& caption_font(toolkit::Font f) {
        caption_font_ = f;
        return *this;
    }
    DrawbarSlider& text_size(float s) {
        text_size_ = s;
        return *this;
    }
    DrawbarSlider& clock(WidgetClock c) {
        clock_ = std::move(c);
        return *this;
    }

    [[nodiscard]] FloatParam& param() const { return *param_; }

    toolkit::LengthSize size() const override { return {width_, height_}; }
    toolkit::Node layout(toolkit::Tree&, const toolkit::Renderer&,
                         const toolkit::Limits& limits) override;
    void draw(toolkit::Tree& tree, toolkit::Renderer& r, const toolkit::DrawStyle&,
              toolkit::Layout layout, toolkit::Cursor, const toolkit::Rectangle& viewport) override;
    toolkit::Tag tag() const override { return toolkit::Tag::of<DrawbarSlider>(); }
    std::unique_ptr<toolkit::State> state() const override {
        return toolkit::make_state<SliderState>();
    }
    void diff(toolkit::Tree& tree) override;
    toolkit::Status on_event(toolkit::Tree& tree, const toolkit::Event& e, toolkit::Layout layout,
                             toolkit::Cursor cursor, toolkit::Renderer&, toolkit::Clipboard&,
                             toolkit::Shell<ParamEdit>& shell, const toolkit::Rectangle&) override;
    toolkit::mouse::Interaction mouse_interaction(const toolkit::Tree& tree, toolkit::Layout layout,
                                                  toolkit::Cursor cursor, const toolkit::Rectangle&,
                                                  const toolkit::Renderer&) const override;

  private:
    // The handle, its shading lines and its drag ring, around a handle whose
    // centre lies at y.
    void draw_handle(toolkit::Painter& p, const SliderState& state, float cx, float y) const;
    // The footage caption, or the value while hovered or dragged.
    void draw_caption(toolkit::Painter& p, const SliderState& state,
                      const toolkit::Rectangle& bounds, float cx, bool active,
                      const toolkit::Rectangle& viewport) const;

    FloatParam* param_;
    std::string caption_;
    Color body_;
    toolkit::Length width_ = toolkit::Length::fixed(40.0f);
    toolkit::Length height_ = toolkit::Length::fill();
    Color fill_ = ACCENT;
    toolkit::Font caption_font_ = toolkit::DEFAULT_FONT;
    float text_size_ = 11.0f;
    WidgetClock clock_;
};

}  // namespace trellis
