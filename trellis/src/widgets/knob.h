// The rotary control for one host parameter: a round cap with a value arc and
// an indicator, an optional label row, and an optional modulation ring that
// shows the range modulation routes sweep and lets the user drag a route's
// amount. Dragging turns it (pointer locked, Shift fine), the wheel steps it,
// a double click or Control-click resets it. It publishes ParamEdits only.
// The float form binds a FloatParam; the enumerated form binds a tempo-sync
// division EnumParam and steps through the divisions.
#pragma once

#include <chrono>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/keyboard.h"
#include "core/mouse.h"
#include "param_edit.h"
#include "render/arc_raster.h"
#include "render/frame.h"
#include "theme.h"
#include "widget/widget.h"
#include "widgets/param_binding.h"
#include "widgets/pointer_lock.h"
#include "widgets/widget_input.h"

namespace trellis {

// The parameter a knob turns: a float, or a tempo-sync division.
using KnobParam = std::variant<FloatParam*, EnumParam*>;

// The modulation ring: the range the routes sweep (normalized, any order),
// the colours of the routes' sources and the live modulated value.
struct KnobRing {
    std::vector<Color> source_colours;
    float range_a = 0.0f;
    float range_b = 0.0f;
    std::optional<float> marker;
};

// Geometry. The face is a d x d square at the top of the box, centred
// horizontally; the text row is the bottom 15 px below a 3 px gap.
inline constexpr float KNOB_SWEEP_START = 3.926991f;  // 225 degrees from 12 o'clock
inline constexpr float KNOB_SWEEP = 4.712389f;        // 270 degrees
inline constexpr float KNOB_DRAG_PIXELS = 300.0f;     // pixels for the whole range
inline constexpr float KNOB_FINE = 0.2f;              // Shift's share of a drag or wheel step

struct KnobRadii {
    float track;     // track and value arc
    float ring;      // modulation ring
    float rim;       // dark disc behind the cap
    float cap;       // the cap and its drop shadow
    float cap_edge;  // the cap's rim line
};

[[nodiscard]] KnobRadii knob_radii(float diameter);
[[nodiscard]] toolkit::Size knob_size(float diameter, bool text_row);
[[nodiscard]] toolkit::Point knob_centre(const toolkit::Rectangle& box, float diameter);
// The clock angle (0 at 12 o'clock, clockwise) of a normalized value.
[[nodiscard]] float knob_angle(float value);
[[nodiscard]] toolkit::Point knob_point(toolkit::Point centre, float radius, float angle);
// Within 1.5 px of the modulation ring's radius.
[[nodiscard]] bool knob_ring_hit(toolkit::Point centre, float diameter, toolkit::Point p);

// What the cached face depends on: not the value, whose arc and pointer are
// drawn over it.
struct KnobFaceKey {
    Color colour;
    bool lit = false;  // hovered or dragging, on an enabled knob
    bool dragging = false;
    bool disabled = false;
    bool bipolar = false;
    friend bool operator==(const KnobFaceKey&, const KnobFaceKey&) = default;
};

// What the toolkit keeps for a knob between views. Dropping it gives back the
// cursor of every locked anchor and reports a gesture it left open.
struct KnobState {
    KnobState() = default;
    ~KnobState();
    KnobState(const KnobState&) = delete;
    KnobState& operator=(const KnobState&) = delete;

    DragAnchor value_anchor;
    float value = 0.0f;  // the normalized position a value drag carries
    framework::params::Param* value_param = nullptr;  // the parameter a value drag holds open
    DragAnchor ring_anchor;
    float ring_value = 0.0f;  // the normalized amount a ring drag carries
    FloatParam* ring_param = nullptr;
    std::optional<toolkit::mouse::Click> last_click;
    toolkit::Cache face;
    std::optional<KnobFaceKey> face_key;
    // The stored face blitted at the last draw and the size, scale and
    // sub-pixel placement it was found for: drawn again alike, the knob
    // blits it without asking the store.
    std::shared_ptr<const toolkit::Geometry> shown_face;
    float shown_diameter = 0.0f;
    double shown_scale = 0.0;
    double shown_fx = 0.0, shown_fy = 0.0;
    toolkit::keyboard::Modifiers modifiers;
    float wheel = 0.0f;
    bool ring_hovered = false;
    bool hovered = false;
    // Whether the pointer told the state where it is; until then the first
    // draw takes the hover from where the pointer rests (a knob built anew
    // under it, as when it changes its form).
    bool pointer_seen = false;
    // The parameter's value and modulated value at the last draw; not a
    // number before the first.
    float drawn_value = std::numeric_limits<float>::quiet_NaN();
    float drawn_modulated = std::numeric_limits<float>::quiet_NaN();
    // The circles the value arc and the modulation ring are drawn on, kept
    // while the value moves along them.
    toolkit::ArcRings rings;

    [[nodiscard]] bool value_dragging() const { return !value_anchor.idle(); }
    [[nodiscard]] bool ring_dragging() const { return !ring_anchor.idle(); }
};

// Shows the cursor once for each locked anchor, reports the gesture a drag
// left open, and releases the face cache.
void knob_state_drop(KnobState& state);

// Drops the faces this thread keeps (the next draw of each face rasterises it again).
void forget_knob_faces();

class Knob;

// Where an event meets the knob: its layout box, the pointer and the time.
struct KnobInput {
    toolkit::Rectangle bounds;
    std::optional<toolkit::Point> cursor;
    std::chrono::steady_clock::time_point now;
};

struct KnobResponse {
    toolkit::Status status = toolkit::Status::Ignored;
    bool redraw = false;
};

// The knob's behaviour: one event in, edits appended to `out`.
KnobResponse knob_on_event(KnobState& state, const Knob& knob, const KnobInput& input,
                           const toolkit::Event& event, EditList& out);

[[nodiscard]] toolkit::mouse::Interaction knob_interaction(const KnobState& state, const Knob& knob,
                                                           const toolkit::Rectangle& bounds,
                                                           std::optional<toolkit::Point> cursor);

// Face, ring and text row of the knob in its box; the text row only where
// it reaches into the viewport (by default all of it).
void draw_knob(toolkit::Renderer& r, KnobState& state, const Knob& knob,
               const toolkit::Rectangle& bounds,
               const toolkit::Rectangle& viewport = {-1.0e9f, -1.0e9f, 2.0e9f, 2.0e9f});

inline constexpr toolkit::Font KNOB_LABEL_FONT{"Geist", toolkit::Weight::Normal};
inline constexpr toolkit::Font KNOB_VALUE_FONT{"Geist Mono", toolkit::Weight::Normal};

class Knob final : public toolkit::Widget<ParamEdit> {
  public:
    Knob(FloatParam& param, float diameter) : param_(&param), diameter_(diameter) {}
    Knob(EnumParam& param, float diameter) : param_(&param), diameter_(diameter) {}

    Knob&& label(std::string text) && {
        label_ = std::move(text);
        return std::move(*this);
    }
    Knob&& label_font(toolkit::Font font) && {
        label_font_ = font;
        return std::move(*this);
    }
    Knob&& colour(Color c) && {
        colour_ = c;
        return std::move(*this);
    }
    Knob&& text_size(float size) && {
        text_size_ = size;
        return std::move(*this);
    }
    Knob&& show_value(bool on) && {
        show_value_ = on;
        return std::move(*this);
    }
    Knob&& bipolar(bool on) && {
        bipolar_ = on;
        return std::move(*this);
    }
    Knob&& disabled(bool on) && {
        disabled_ = on;
        return std::move(*this);
    }
    Knob&& ring(KnobRing ring) && {
        ring_ = std::move(ring);
        return std::move(*this);
    }
    // The route amount the ring drags; without it the ring only shows.
    Knob&& amount(FloatParam* param) && {
        amount_ = param;
        return std::move(*this);
    }
    Knob&& clock(WidgetClock clock) && {
        clock_ = std::move(clock);
        return std::move(*this);
    }

    [[nodiscard]] const KnobParam& param() const { return param_; }
    [[nodiscard]] framework::params::Param& param_ref() const;
    [[nodiscard]] float diameter() const { return diameter_; }
    [[nodiscard]] const std::optional<std::string>& label() const { return label_; }
    [[nodiscard]] const std::optional<toolkit::Font>& label_font() const { return label_font_; }
    [[nodiscard]] Color colour() const { return colour_; }
    [[nodiscard]] float text_size() const { return text_size_; }
    [[nodiscard]] bool show_value() const { return show_value_; }
    [[nodiscard]] bool bipolar() const { return bipolar_; }
    [[nodiscard]] bool disabled() const { return disabled_; }
    [[nodiscard]] const std::optional<KnobRing>& ring() const { return ring_; }
    [[nodiscard]] FloatParam* amount() const { return amount_; }
    [[nodiscard]] bool has_text_row() const { return label_.has_value() || show_value_; }
    [[nodiscard]] bool ring_draggable() const { return !disabled_ && ring_ && amount_; }

    toolkit::LengthSize size() const override;
    toolkit::Node layout(toolkit::Tree& tree, const toolkit::Renderer& renderer,
                         const toolkit::Limits& limits) override;
    void draw(toolkit::Tree& tree, toolkit::Renderer& renderer, const toolkit::DrawStyle& style,
              toolkit::Layout layout, toolkit::Cursor cursor,
              const toolkit::Rectangle& viewport) override;
    toolkit::Tag tag() const override { return toolkit::Tag::of<KnobState>(); }
    std::unique_ptr<toolkit::State> state() const override {
        return toolkit::make_state<KnobState>();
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
    KnobParam param_;
    float diameter_;
    std::optional<std::string> label_;
    std::optional<toolkit::Font> label_font_;
    Color colour_ = ACCENT;
    float text_size_ = 11.0f;
    bool show_value_ = false;
    bool bipolar_ = false;
    bool disabled_ = false;
    std::optional<KnobRing> ring_;
    FloatParam* amount_ = nullptr;
    WidgetClock clock_ = steady_widget_clock();
};

}  // namespace trellis
