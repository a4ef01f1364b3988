// The rotary speaker's display: the speaker seen from above, the rotor at the
// left, the two microphones at the set distance and spread angle, and, when
// the audio side publishes them, the horn and drum turning at their phases.
// Either microphone drags: its distance from the rotor sets the distance, its
// angle off the axis half the spread. While a drag runs the view keeps the
// scale it had at the press, so the picture does not rescale under the
// pointer. It publishes ParamEdits only.
#pragma once

#include <array>
#include <chrono>
#include <optional>

#include "core/event.h"
#include "core/mouse.h"
#include "param_edit.h"
#include "render/renderer.h"
#include "theme.h"
#include "widget/widget.h"
#include "widgets/handle_drag.h"
#include "widgets/param_binding.h"
#include "widgets/widget_input.h"
#include "widgets/widget_reaction.h"

namespace trellis {

// What the rotary panel hands the display on every view.
struct RotaryMicsConfig {
    FloatParam* distance_param = nullptr;
    FloatParam* spread_param = nullptr;
    Color colour = ACCENT;
    float distance = 1.0f;  // metres
    float spread = 90.0f;   // degrees
    // Horn and drum phases in turns; none while the audio side publishes none.
    std::optional<std::array<float, 2>> rotor_phases;
};

// The picture's placement: rotor centre (a, b) in px, scale e in px per
// metre, half-height c in metres.
struct RotaryView {
    float a = 0.0f;
    float b = 0.0f;
    float e = 1.0f;
    float c = 0.0f;

    friend bool operator==(const RotaryView&, const RotaryView&) = default;
};

// The plot: the bounds inset by 8 on every side, at least 1 x 1.
[[nodiscard]] toolkit::Rectangle rotary_plot(const toolkit::Rectangle& bounds);
// The view that fits the speaker and both microphones for these values.
[[nodiscard]] RotaryView rotary_view(const RotaryMicsConfig& config,
                                     const toolkit::Rectangle& bounds);
// Where the microphones sit (the lower first, the handle order), held inside the
// plot so a drag can always grab them.
[[nodiscard]] std::array<toolkit::Point, 2> rotary_mic_points(const RotaryMicsConfig& config,
                                                              const RotaryView& view,
                                                              const toolkit::Rectangle& bounds);
// The horn's and the drum's tips at their phases (x = cos, y = sin of a turn).
[[nodiscard]] toolkit::Point rotary_horn_tip(const RotaryView& view, float phase);
[[nodiscard]] toolkit::Point rotary_drum_tip(const RotaryView& view, float phase);

struct RotaryMicsState {
    HandleDrag drag;
    bool frozen = false;
    RotaryView view;  // the view kept from a press to its release
};

// The view draw and update use: the frozen one while a drag runs.
[[nodiscard]] RotaryView rotary_current_view(const RotaryMicsState& state,
                                             const RotaryMicsConfig& config,
                                             const toolkit::Rectangle& bounds);

struct RotaryMicsInput {
    toolkit::Rectangle bounds;
    toolkit::mouse::Cursor cursor;
    std::chrono::steady_clock::time_point now;
};

WidgetReaction rotary_mics_on_event(RotaryMicsState& state, const RotaryMicsConfig& config,
                                    const RotaryMicsInput& input, const toolkit::Event& event,
                                    EditList& out);

void draw_rotary_mics(toolkit::Painter& p, const RotaryMicsState& state,
                      const RotaryMicsConfig& config, const toolkit::Rectangle& bounds);

class RotaryMics final : public toolkit::Widget<ParamEdit> {
  public:
    explicit RotaryMics(RotaryMicsConfig config) : config_(config) {}

    RotaryMics&& width(toolkit::Length w) && {
        width_ = w;
        return std::move(*this);
    }
    RotaryMics&& height(toolkit::Length h) && {
        height_ = h;
        return std::move(*this);
    }
    RotaryMics&& clock(WidgetClock clock) && {
        clock_ = std::move(clock);
        return std::move(*this);
    }

    toolkit::LengthSize size() const override { return {width_, height_}; }
    toolkit::Node layout(toolkit::Tree& tree, const toolkit::Renderer& renderer,
                         const toolkit::Limits& limits) override;
    void draw(toolkit::Tree& tree, toolkit::Renderer& renderer, const toolkit::DrawStyle& style,
              toolkit::Layout layout, toolkit::Cursor cursor,
              const toolkit::Rectangle& viewport) override;
    toolkit::Tag tag() const override { return toolkit::Tag::of<RotaryMicsState>(); }
    std::unique_ptr<toolkit::State> state() const override {
        return toolkit::make_state<RotaryMicsState>();
    }
    toolkit::Status on_event(toolkit::Tree& tree, const toolkit::Event& event,
                             toolkit::Layout layout, toolkit::Cursor cursor,
                             toolkit::Renderer& renderer, toolkit::Clipboard& clipboard,
                             toolkit::Shell<ParamEdit>& shell,
                             const toolkit::Rectangle& viewport) override;
    toolkit::mouse::Interaction mouse_interaction(const toolkit::Tree& tree, toolkit::Layout layout,
                                                  toolkit::Cursor cursor,
                                                  const toolkit::Rectangle& viewport,
                                                  const toolkit::Renderer& renderer) const override;

  private:
    RotaryMicsConfig config_;
    toolkit::Length width_ = toolkit::Length::fill();
    toolkit::Length height_ = toolkit::Length::fill();
    WidgetClock clock_ = steady_widget_clock();
};

}  // namespace trellis
