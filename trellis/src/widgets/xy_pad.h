// The X/Y pad of an effect panel: a plot in which a round puck stands for two
// effect parameters at once, the horizontal position for one and the vertical
// for the other. A drag moves both (one gesture each), Shift makes it fine, a
// double click resets both, and the wheel over the pad changes a third
// parameter, the effect's mix. It also shows where modulation moves the two
// parameters, each axis's range and, under the pointer, both values.
// It publishes ParamEdits only; a state dropped mid-drag reports both open
// gestures and gives a held cursor back.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/keyboard.h"
#include "core/mouse.h"
#include "kept_face.h"
#include "param_edit.h"
#include "render/painter.h"
#include "theme.h"
#include "widget/widget.h"
#include "widgets/param_binding.h"
#include "widgets/pointer_lock.h"
#include "widgets/widget_input.h"
#include "widgets/widget_reaction.h"

namespace trellis {

inline constexpr float XY_PAD_MARGIN = 16.0f;       // around the pad area, inside the bounds
inline constexpr float XY_PAD_FINE = 0.1f;          // Shift's share of a pointer movement
inline constexpr float XY_PAD_WHEEL_STEP = 0.03f;   // mix change per wheel line
inline constexpr float XY_PAD_LINE_PIXELS = 40.0f;  // pixel scrolling per wheel line

// A normalized pair: x grows to the right, y upwards.
struct XyValues {
    float x = 0.0f;
    float y = 0.0f;
    friend bool operator==(const XyValues&, const XyValues&) = default;
};

// Geometry. The pad area is the bounds less the margin on every side (at
// least 1 x 1); values map linearly onto it.
[[nodiscard]] toolkit::Rectangle xy_pad_area(const toolkit::Rectangle& bounds);
[[nodiscard]] toolkit::Point xy_pad_point(const toolkit::Rectangle& area, XyValues v);
// The values under a point, not clamped.
[[nodiscard]] XyValues xy_pad_values_at(const toolkit::Rectangle& area, toolkit::Point p);
// Whether the puck (at the shown values) is far enough from the set values
// for the modulation marker: more than 0.002 on either axis.
[[nodiscard]] bool xy_pad_modulated(XyValues shown, XyValues set);
// The readout box for a puck at p whose wider line is text_width wide: to
// the puck's right and above it, flipped left near the right edge and below
// near the top.
[[nodiscard]] toolkit::Rectangle xy_pad_readout_box(const toolkit::Rectangle& bounds,
                                                    toolkit::Point p, float text_width);

// What the marks stand for: the pad's two parameters, the values the puck
// shows and the parameters' own.
struct XyPadMarks {
    const FloatParam* x = nullptr;
    const FloatParam* y = nullptr;
    XyValues shown;
    XyValues set;
    friend bool operator==(const XyPadMarks&, const XyPadMarks&) = default;
};

// What the toolkit keeps for a pad between views.
struct XyPadState {
    XyPadState() = default;
    ~XyPadState();
    XyPadState(const XyPadState&) = delete;
    XyPadState& operator=(const XyPadState&) = delete;

    std::optional<toolkit::mouse::Click> last_click;
    toolkit::keyboard::Modifiers modifiers;
    bool dragging = false;
    toolkit::Point last_pointer;  // at the last press or drag step
    XyValues drag;                // the values the drag carries
    bool hovered = false;
    DragAnchor anchor;  // not idle while a fine mouse drag holds the pointer
    // The parameters whose gestures the drag holds open.
    FloatParam* open_x = nullptr;
    FloatParam* open_y = nullptr;
    // The well and its grid, which change only with the pad's size, and
    // the same with the range labels over them.
    KeptFace face;
    KeptFace labelled_face;
    // What the marks on screen show: taken in at the last frame notification
    // or whole draw, which a redraw of part of the pad paints again.
    std::optional<XyPadMarks> marks;
};

// Reports the open gestures to the drop sink and shows a held cursor.
void xy_pad_state_drop(XyPadState& state);

class XyPad;

struct XyPadInput {
    toolkit::Rectangle bounds;
    toolkit::mouse::Cursor cursor;
    std::chrono::steady_clock::time_point now;
};

// The pad's behaviour: one event in, edits appended to `out`.
WidgetReaction xy_pad_update(XyPadState& state, const XyPad& pad, const XyPadInput& input,
                             const toolkit::Event& event, EditList& out);

// The closed hand while dragging (hidden while a fine drag holds the
// pointer), the crosshair over the pad, otherwise no preference.
[[nodiscard]] toolkit::mouse::Interaction xy_pad_interaction(const XyPadState& state,
                                                             const toolkit::Rectangle& bounds,
                                                             std::optional<toolkit::Point> cursor);

void xy_pad_draw(toolkit::Painter& p, const XyPadState& state, const XyPad& pad,
                 const toolkit::Rectangle& bounds);

// The areas to draw again when the marks move from `from` to `to` (both
// drawn with the state's hover and drag): each mark's old and new reach,
// those that overlap joined. The grid, the labels and the rest of the well
// stay as they are; other parameters redraw the whole pad.
[[nodiscard]] std::vector<toolkit::Rectangle> xy_pad_moved_areas(const XyPadState& state,
                                                                 const toolkit::Rectangle& bounds,
                                                                 float scale,
                                                                 const XyPadMarks& from,
                                                                 const XyPadMarks& to);

inline constexpr toolkit::Font XY_PAD_RANGE_FONT{"Geist Mono", toolkit::Weight::Normal};
inline constexpr toolkit::Font XY_PAD_READOUT_FONT{"Geist Mono", toolkit::Weight::Medium};

class XyPad final : public toolkit::Widget<ParamEdit> {
  public:
    XyPad(FloatParam& x, FloatParam& y, std::string x_label, std::string y_label)
        : x_(&x), y_(&y), x_label_(std::move(x_label)), y_label_(std::move(y_label)) {}

    // Normalized values drawn instead of the parameters' own (live modulation).
    XyPad&& shown_x(std::optional<float> v) && {
        shown_x_ = v;
        return std::move(*this);
    }
    XyPad&& shown_y(std::optional<float> v) && {
        shown_y_ = v;
        return std::move(*this);
    }
    XyPad&& width(toolkit::Length w) && {
        width_ = w;
        return std::move(*this);
    }
    XyPad&& height(toolkit::Length h) && {
        height_ = h;
        return std::move(*this);
    }
    // The parameter the wheel changes; without it the wheel does nothing.
    XyPad&& wheel(FloatParam* param) && {
        wheel_ = param;
        return std::move(*this);
    }
    XyPad&& colour(Color c) && {
        colour_ = c;
        return std::move(*this);
    }
    XyPad&& clock(WidgetClock clock) && {
        clock_ = std::move(clock);
        return std::move(*this);
    }
    // The values the puck shows, read again at every frame notification
    // instead of the shown ones given: the host and modulation move them
    // while the view is kept, and only what shows the move is drawn again.
    XyPad&& follow(std::function<XyValues()> shown) && {
        follow_ = std::move(shown);
        return std::move(*this);
    }

    [[nodiscard]] FloatParam& x_param() const { return *x_; }
    [[nodiscard]] FloatParam& y_param() const { return *y_; }
    [[nodiscard]] const std::string& x_label() const { return x_label_; }
    [[nodiscard]] const std::string& y_label() const { return y_label_; }
    [[nodiscard]] std::optional<float> shown_x() const { return shown_x_; }
    [[nodiscard]] std::optional<float> shown_y() const { return shown_y_; }
    [[nodiscard]] FloatParam* wheel() const { return wheel_; }
    [[nodiscard]] Color colour() const { return colour_; }
    // The values the puck shows: the followed ones, else the shown ones where
    // given, else the parameters'.
    [[nodiscard]] XyValues shown() const;
    // What the marks stand for now.
    [[nodiscard]] XyPadMarks marks() const;

    toolkit::LengthSize size() const override { return {width_, height_}; }
    toolkit::Node layout(toolkit::Tree& tree, const toolkit::Renderer& renderer,
                         const toolkit::Limits& limits) override;
    void draw(toolkit::Tree& tree, toolkit::Renderer& renderer, const toolkit::DrawStyle& style,
              toolkit::Layout layout, toolkit::Cursor cursor,
              const toolkit::Rectangle& viewport) override;
    toolkit::Tag tag() const override { return toolkit::Tag::of<XyPadState>(); }
    std::unique_ptr<toolkit::State> state() const override {
        return toolkit::make_state<XyPadState>();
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
    FloatParam* x_;
    FloatParam* y_;
    std::string x_label_;
    std::string y_label_;
    std::optional<float> shown_x_;
    std::optional<float> shown_y_;
    toolkit::Length width_ = toolkit::Length::fill();
    toolkit::Length height_ = toolkit::Length::fill();
    FloatParam* wheel_ = nullptr;
    Color colour_ = ACCENT;
    WidgetClock clock_ = steady_widget_clock();
    std::function<XyValues()> follow_;
};

}  // namespace trellis
