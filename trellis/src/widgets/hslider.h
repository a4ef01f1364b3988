// The thin horizontal slider of the modulation amounts: a slot, a fill that
// grows from the centre of the travel towards the handle (so a bipolar amount
// reads as left or right of zero), and a round handle with a ring in the
// source's colour while touched. Disabled (the slot bypassed), it fades and
// ends a drag that was running at its next event.
#pragma once

#include <memory>

#include "param_edit.h"
#include "render/renderer.h"
#include "theme.h"
#include "widget/widget.h"
#include "widgets/slider_behaviour.h"

namespace trellis {

inline constexpr float HSLIDER_HEIGHT = 12.0f;

struct HSliderGeometry {
    float travel = 1.0f;    // L
    float centre_x = 0.0f;  // the middle of the travel, where the fill starts
    float handle_x = 0.0f;
    float handle_y = 0.0f;

    [[nodiscard]] toolkit::Rectangle handle() const {
        return {handle_x - 6.0f, handle_y - 6.0f, 12.0f, 12.0f};
    }
};

[[nodiscard]] HSliderGeometry hslider_geometry(const toolkit::Rectangle& bounds, float value);
[[nodiscard]] SliderTrack hslider_track(const toolkit::Rectangle& bounds);

class ParamHSlider final : public toolkit::Widget<ParamEdit> {
  public:
    ParamHSlider(FloatParam& param, Color colour) : param_(&param), colour_(colour) {}

    ParamHSlider& width(toolkit::Length w) {
        width_ = w;
        return *this;
    }
    ParamHSlider& height(toolkit::Length h) {
        height_ = h;
        return *this;
    }
    ParamHSlider& disabled(bool d) {
        disabled_ = d;
        return *this;
    }
    ParamHSlider& clock(WidgetClock c) {
        clock_ = std::move(c);
        return *this;
    }

    [[nodiscard]] FloatParam& param() const { return *param_; }

    toolkit::LengthSize size() const override { return {width_, height_}; }
    toolkit::Node layout(toolkit::Tree&, const toolkit::Renderer&,
                         const toolkit::Limits& limits) override;
    void draw(toolkit::Tree& tree, toolkit::Renderer& r, const toolkit::DrawStyle&,
              toolkit::Layout layout, toolkit::Cursor, const toolkit::Rectangle& viewport) override;
    toolkit::Tag tag() const override { return toolkit::Tag::of<ParamHSlider>(); }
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

    // The handle and its ring around a handle whose centre lies at (hx, hy).
    void draw_handle(toolkit::Painter& p, const SliderState& state, float hx, float hy) const;

  private:
    FloatParam* param_;
    Color colour_;
    toolkit::Length width_ = toolkit::Length::fill();
    toolkit::Length height_ = toolkit::Length::fixed(HSLIDER_HEIGHT);
    bool disabled_ = false;
    WidgetClock clock_;
};

}  // namespace trellis
