// A strip of mutually exclusive segments bound to one stepped parameter
// (enumerated, boolean or integer): the segment of the current value is drawn
// raised, and a click on another segment sets the parameter to that
// segment's value in one complete gesture. A segment shows a text label or a
// small waveform glyph. It publishes ParamEdits only.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "param_edit.h"
#include "params/bool_param.h"
#include "render/painter.h"
#include "theme.h"
#include "widget/widget.h"
#include "widgets/param_binding.h"

namespace trellis {

using framework::params::BoolParam;

// One segment: a label, or a waveform over x in 0..1 (drawn clamped to -1..1).
struct Segment {
    std::variant<std::string, std::function<float(float)>> content;

    [[nodiscard]] static Segment text(std::string label) { return {std::move(label)}; }
    [[nodiscard]] static Segment glyph(std::function<float(float)> wave) {
        return {std::move(wave)};
    }
};

using SegmentParam = std::variant<EnumParam*, IntParam*, BoolParam*>;

inline constexpr float SEGMENTED_HEIGHT = 28.0f;
[[nodiscard]] constexpr float segmented_height() {
    return SEGMENTED_HEIGHT;
}

// The segment under a point: segments sit 2 px inside the edges and 2 px
// apart; the gaps and edges hit nothing.
[[nodiscard]] std::optional<std::size_t> segment_at(std::size_t count,
                                                    const toolkit::Rectangle& bounds,
                                                    toolkit::Point p);
[[nodiscard]] toolkit::Rectangle segment_box(std::size_t count, const toolkit::Rectangle& bounds,
                                             std::size_t index);

// The index of the segment that shows the parameter's current value.
[[nodiscard]] std::size_t segment_value_index(const SegmentParam& param);

// A click on segment i: Begin, a Set only when the value changes, End.
void select_segment(EditList& out, EnumParam& param, std::size_t index);
void select_segment(EditList& out, IntParam& param, std::size_t index);
void select_segment(EditList& out, BoolParam& param, std::size_t index);

struct SegmentedState {
    std::optional<std::size_t> hovered;
};

inline constexpr toolkit::Font SEGMENT_FONT{"Geist", toolkit::Weight::Normal};
inline constexpr toolkit::Font SEGMENT_SELECTED_FONT{"Geist", toolkit::Weight::Medium};

class Segmented final : public toolkit::Widget<ParamEdit> {
  public:
    template <typename P>
    Segmented(P& param, std::vector<Segment> segments)
        : param_(&param), segments_(std::move(segments)) {}

    Segmented&& font(toolkit::Font f) && {
        font_ = f;
        return std::move(*this);
    }
    Segmented&& width(toolkit::Length w) && {
        width_ = w;
        return std::move(*this);
    }
    Segmented&& colour(Color c) && {
        colour_ = c;
        return std::move(*this);
    }
    Segmented&& text_size(float size) && {
        text_size_ = size;
        return std::move(*this);
    }

    [[nodiscard]] const SegmentParam& param() const { return param_; }
    [[nodiscard]] toolkit::Font font() const { return font_; }
    [[nodiscard]] Color colour() const { return colour_; }
    [[nodiscard]] float text_size() const { return text_size_; }
    [[nodiscard]] const std::vector<Segment>& segments() const { return segments_; }

    toolkit::LengthSize size() const override;
    toolkit::Node layout(toolkit::Tree& tree, const toolkit::Renderer& renderer,
                         const toolkit::Limits& limits) override;
    void draw(toolkit::Tree& tree, toolkit::Renderer& renderer, const toolkit::DrawStyle& style,
              toolkit::Layout layout, toolkit::Cursor cursor,
              const toolkit::Rectangle& viewport) override;
    toolkit::Tag tag() const override { return toolkit::Tag::of<SegmentedState>(); }
    std::unique_ptr<toolkit::State> state() const override {
        return toolkit::make_state<SegmentedState>();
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
    SegmentParam param_;
    std::vector<Segment> segments_;
    toolkit::Font font_ = SEGMENT_FONT;
    toolkit::Length width_ = toolkit::Length::shrink();
    Color colour_ = ACCENT;
    float text_size_ = 11.0f;
};

struct SegmentedResponse {
    toolkit::Status status = toolkit::Status::Ignored;
    bool redraw = false;
};

// The control's behaviour: one event in, edits appended to `out`.
SegmentedResponse segmented_on_event(SegmentedState& state, const Segmented& widget,
                                     const toolkit::Rectangle& bounds,
                                     std::optional<toolkit::Point> cursor,
                                     const toolkit::Event& event, EditList& out);

void draw_segmented(toolkit::Painter& p, const SegmentedState& state, const Segmented& widget,
                    const toolkit::Rectangle& bounds);

}  // namespace trellis
