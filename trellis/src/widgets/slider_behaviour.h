// What the drawbar and the horizontal slider share: their widget state and
// the one behaviour that turns pointer, touch and modifier events into edits.
// A press jumps the value to the pointer, Shift turns the drag into a fine
// drag at a tenth of the speed with the pointer held in place, a double click
// or a Control-click resets to the default. A state dropped mid-drag reports
// its open gesture, so the host still sees the End, and shows the cursor.
#pragma once

#include <array>
#include <limits>
#include <optional>

#include "core/color.h"
#include "core/event.h"
#include "core/keyboard.h"
#include "core/mouse.h"
#include "render/frame.h"
#include "widgets/param_binding.h"
#include "widgets/widget_input.h"
#include "widgets/widget_reaction.h"

namespace trellis {

// What a slider's handle looks like besides where it stands.
struct HandleLook {
    bool dragging = false;
    bool hovered = false;
    bool disabled = false;
    toolkit::Color colour;
    toolkit::Color accent;
    friend bool operator==(const HandleLook&, const HandleLook&) = default;
};
inline constexpr std::size_t HANDLE_PLACES = 8;

struct SliderState {
    SliderState() = default;
    SliderState(const SliderState&) = delete;
    SliderState& operator=(const SliderState&) = delete;
    ~SliderState();

    SliderDrag drag;
    std::optional<toolkit::mouse::Click> previous_click;
    toolkit::keyboard::Modifiers modifiers;
    bool hovered = false;
    // The parameter whose gesture the drag holds open.
    FloatParam* gesture = nullptr;
    // Where the pointer was at the last pointer event.
    std::optional<toolkit::Point> last_pointer;
    // The parameter's value at the last draw; not a number before the first.
    float drawn = std::numeric_limits<float>::quiet_NaN();
    // The track's well, which no value moves: rasterised once for its size.
    toolkit::Cache track;
    std::optional<toolkit::Size> track_size;
    // The handle, rasterised once for each eighth of a device pixel it can
    // stand at along its travel, while its look stays.
    std::array<toolkit::Cache, HANDLE_PLACES> handle;
    std::optional<HandleLook> handle_look;
};

// A handle's centre moved onto the nearest eighth of a device pixel along
// its travel, and which of the eight places that is: a handle the host moves
// is then blitted from one of eight kept rasters instead of filled anew, at
// most a sixteenth of a pixel from where the value puts it.
struct SnappedHandle {
    float at = 0.0f;
    std::size_t place = 0;
};
[[nodiscard]] SnappedHandle snap_handle(toolkit::Painter& p, toolkit::Point centre,
                                        SliderAxis axis);
// Keeps the handle's rasters while the look is the same, drops them
// otherwise; true when the look changed.
bool keep_handle_look(SliderState& state, const HandleLook& look);

// The track a pointer position is read against: vertical tracks have value 1
// at the top (start is the top, the value falls with y); a track without
// length reads 0 everywhere.
struct SliderTrack {
    SliderAxis axis = SliderAxis::Horizontal;
    float start = 0.0f;
    float length = 0.0f;
    float direction = 1.0f;  // vertical drags: -1 so that moving up raises the value

    [[nodiscard]] float value_at(toolkit::Point p) const;
};

struct SliderInput {
    FloatParam* param = nullptr;
    toolkit::Rectangle bounds;
    SliderTrack track;
    bool disabled = false;
    WidgetClock clock;  // empty: the steady clock
};

WidgetReaction slider_update(SliderState& state, const SliderInput& input,
                             toolkit::mouse::Cursor cursor, const toolkit::Event& e, EditList& out);

// The widget is rebuilt with another parameter at the same place while a drag
// holds the old one open: that gesture ends as a dropped one would.
void slider_rebind(SliderState& state, FloatParam& param);

// Hidden while a fine drag holds the pointer, the pointing hand while dragging
// or over the slider, else the arrow (always the arrow when disabled).
[[nodiscard]] toolkit::mouse::Interaction slider_interaction(const SliderState& state,
                                                             const toolkit::Rectangle& bounds,
                                                             toolkit::mouse::Cursor cursor,
                                                             bool disabled);

}  // namespace trellis
