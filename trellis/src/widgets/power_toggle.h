// The power toggle: one press switches a boolean parameter on or off. Without
// a caption it is a small raised button with a power symbol that glows in its
// colour when on; with one it is a pill holding an indicator dot and the
// caption. Regular and compact sizes. It publishes a whole gesture (Begin, at
// most one Set, End) on the press and never writes the parameter.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/event.h"
#include "kept_face.h"
#include "param_edit.h"
#include "params/bool_param.h"
#include "render/renderer.h"
#include "theme.h"
#include "widget/widget.h"
#include "widgets/param_binding.h"
#include "widgets/widget_reaction.h"

namespace trellis {

using framework::params::BoolParam;

struct PowerToggleMetrics {
    float box_height;     // D
    float layout_height;  // one pixel more when a press pushes the box down
    float radius;
    float caption_size;
    float dot_x;  // dot centre from the left edge
    float dot_radius;
    float caption_gap;  // from the dot's right edge to the caption
    float push;         // how far the box moves down when pushed in
};

[[nodiscard]] const PowerToggleMetrics& power_toggle_metrics(bool compact);
// The fixed box: the square without a caption, the pill sized to its caption.
[[nodiscard]] toolkit::Size power_toggle_size(const std::optional<std::string>& caption,
                                              bool compact);

struct PowerToggleState {
    bool hovered = false;
    bool pressed = false;
    // The toggle's pixels in its present look, shared with every toggle of
    // the same look: a toggle has few looks, and a host switching the
    // parameter redraws the toggle at every change.
    KeptFace face;
};

class PowerToggle final : public toolkit::Widget<ParamEdit> {
  public:
    PowerToggle(BoolParam& param, Color colour) : param_(&param), colour_(colour) {}

    PowerToggle& caption(std::string text) {
        caption_ = std::move(text);
        return *this;
    }
    PowerToggle& disabled(bool d) {
        disabled_ = d;
        return *this;
    }
    PowerToggle& compact(bool c) {
        compact_ = c;
        return *this;
    }

    [[nodiscard]] BoolParam& param() const { return *param_; }
    [[nodiscard]] Color colour() const { return colour_; }
    [[nodiscard]] const std::optional<std::string>& caption_text() const { return caption_; }
    [[nodiscard]] bool is_disabled() const { return disabled_; }
    [[nodiscard]] bool is_compact() const { return compact_; }
    // On as shown: the value with the host's modulation.
    [[nodiscard]] bool is_on() const { return param_->modulated_normalized() > 0.5f; }

    toolkit::LengthSize size() const override;
    toolkit::Node layout(toolkit::Tree&, const toolkit::Renderer&, const toolkit::Limits&) override;
    void draw(toolkit::Tree& tree, toolkit::Renderer& r, const toolkit::DrawStyle&,
              toolkit::Layout layout, toolkit::Cursor, const toolkit::Rectangle& viewport) override;
    toolkit::Tag tag() const override { return toolkit::Tag::of<PowerToggleState>(); }
    std::unique_ptr<toolkit::State> state() const override {
        return toolkit::make_state<PowerToggleState>();
    }
    toolkit::Status on_event(toolkit::Tree& tree, const toolkit::Event& e, toolkit::Layout layout,
                             toolkit::Cursor cursor, toolkit::Renderer&, toolkit::Clipboard&,
                             toolkit::Shell<ParamEdit>& shell, const toolkit::Rectangle&) override;
    toolkit::mouse::Interaction mouse_interaction(const toolkit::Tree&, toolkit::Layout layout,
                                                  toolkit::Cursor cursor, const toolkit::Rectangle&,
                                                  const toolkit::Renderer&) const override;

  private:
    BoolParam* param_;
    Color colour_;
    std::optional<std::string> caption_;
    bool disabled_ = false;
    bool compact_ = false;
};

// Events to edits: a press inside switches, a release lets the box up.
WidgetReaction power_toggle_update(PowerToggleState& state, const PowerToggle& toggle,
                                   const toolkit::Rectangle& bounds, toolkit::mouse::Cursor cursor,
                                   const toolkit::Event& e, EditList& out);

void draw_power_toggle(toolkit::Painter& p, const PowerToggle& toggle,
                       const PowerToggleState& state, const toolkit::Rectangle& bounds);

}  // namespace trellis
