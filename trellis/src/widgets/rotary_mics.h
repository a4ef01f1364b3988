// The rotary speaker's display: the speaker seen from above, the rotor at the
// left, the two microphones at the set distance and spread angle, and, when
// the audio side publishes them, the horn and drum turning at their phases.
// Either microphone drags: its distance from the rotor sets the distance, its
// angle off the axis half the spread. While a drag runs the view keeps the
// scale it had at the press, so the picture does not rescale under the
// pointer. It publishes ParamEdits only.
//
// Given a reader of the phases the audio side publishes, the display reads
// them itself, at the start of each picture, 30 pictures a second: a frame
// notification asks for a redraw only once the next picture is due and the
// rotors have moved, and any other redraw meanwhile draws the phases held for
// the picture shown, so the same pixels.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include "core/event.h"
#include "core/mouse.h"
#include "kept_face.h"
#include "param_edit.h"
#include "render/renderer.h"
#include "theme.h"
#include "widget/widget.h"
#include "widgets/display_widget.h"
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
    // When set, the phases published now, read in place of `rotor_phases`
    // once per picture.
    std::function<std::array<float, 2>()> rotor_source;
};

// Pictures of the turning rotors a second.
inline constexpr double ROTOR_PICTURES_PER_SECOND = 30.0;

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
    // The picture of the rotors shown (its number on the steady clock) and
    // the phases read at its start; none before the first.
    std::optional<std::int64_t> picture;
    std::array<float, 2> held{};
    KeptFace face;  // all but the rotors
    // Where the microphones were when the hover was last worked out; none
    // once a release has left it stale.
    std::optional<std::array<toolkit::Point, 2>> hover_mics;
};

// The number of the rotor picture due at `now`: 30ths of a second on the clock.
[[nodiscard]] std::int64_t rotor_picture(std::chrono::steady_clock::time_point now);

// The rotor phases a picture at `now` shows: with a reader, those held for the
// picture due (read first when it is a new one); without, the config's.
[[nodiscard]] std::optional<std::array<float, 2>> rotary_shown_phases(
    RotaryMicsState& state, const RotaryMicsConfig& config,
    std::chrono::steady_clock::time_point now);

// The view draw and update use: the frozen one while a drag runs.
[[nodiscard]] RotaryView rotary_current_view(const RotaryMicsState& state,
                                             const RotaryMicsConfig& config,
                                             const toolkit::Rectangle& bounds);

// When the microphones are not where the hover was last worked out (a
// release rescaled the picture, the values or the bounds changed), works it
// out again from where the pointer is now; true when it changed. Nothing
// while a drag runs.
bool rotary_take_hover(RotaryMicsState& state, const RotaryMicsConfig& config,
                       const toolkit::Rectangle& bounds, std::optional<toolkit::Point> pointer);

struct RotaryMicsInput {
    toolkit::Rectangle bounds;
    toolkit::mouse::Cursor cursor;
    std::chrono::steady_clock::time_point now;
};

WidgetReaction rotary_mics_on_event(RotaryMicsState& state, const RotaryMicsConfig& config,
                                    const RotaryMicsInput& input, const toolkit::Event& event,
                                    EditList& out);

// Draws the whole display with the phases `rotary_shown_phases` gives for `now`.
void draw_rotary_mics(toolkit::Painter& p, RotaryMicsState& state, const RotaryMicsConfig& config,
                      const toolkit::Rectangle& bounds, std::chrono::steady_clock::time_point now);
// The same pixels from the kept face (all that does not move with the
// rotors, drawn again only when its key changes) and the rotors drawn over it.
void draw_rotary_mics_kept(toolkit::Renderer& r, RotaryMicsState& state,
                           const RotaryMicsConfig& config, const toolkit::Rectangle& bounds,
                           std::chrono::steady_clock::time_point now);
// The whole device pixels inside the well, clear of its rounded corners,
// which the kept face's opaque pixels are copied over.
[[nodiscard]] toolkit::Rectangle rotary_opaque_inside(const toolkit::Rectangle& bounds,
                                                      float scale);
// Everything the kept face shows: the view, the microphones, the colour and
// which microphone is lit.
[[nodiscard]] std::uint64_t rotary_face_key(const RotaryMicsState& state,
                                            const RotaryMicsConfig& config,
                                            const toolkit::Rectangle& bounds);

struct RotaryMicsTraits {
    using State = RotaryMicsState;
    using Config = RotaryMicsConfig;
    using Input = RotaryMicsInput;
    static WidgetReaction on_event(State& s, const Config& c, const Input& in,
                                   const toolkit::Event& e, EditList& out) {
        return rotary_mics_on_event(s, c, in, e, out);
    }
    static void draw(toolkit::Renderer& r, State& s, const Config& c,
                     const toolkit::Rectangle& bounds, std::chrono::steady_clock::time_point now) {
        draw_rotary_mics_kept(r, s, c, bounds, now);
    }
    static void take_hover(State& s, const Config& c, const toolkit::Rectangle& bounds,
                           const toolkit::mouse::Cursor& cursor) {
        rotary_take_hover(s, c, bounds, cursor.position);
    }
    static toolkit::Rectangle opaque(const toolkit::Rectangle& bounds, float scale) {
        return rotary_opaque_inside(bounds, scale);
    }
    static const HandleDrag& drag(const State& s) { return s.drag; }
};

using RotaryMics = DisplayWidget<RotaryMicsTraits>;

}  // namespace trellis
