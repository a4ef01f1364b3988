// The effect rack's model: which effect's panel shows, which row is being
// dragged by its grip and where the pointer is, and the update that turns a
// drop into the eight "FX Slot" writes. The rack never touches the audio
// itself; a reorder reaches it only through those writes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "param_edit.h"
#include "params/fx.h"
#include "params/param_write.h"
#include "theme.h"

namespace trellis {

inline constexpr std::uint8_t NO_GRAB = 255;

struct FxRackState {
    std::optional<std::size_t> hovered_slot;  // the chain slot whose row is under the pointer
    Color accent = ACCENT;
    float pointer_y = 0.0f;  // last pointer y in the chain area, from its top
    std::uint8_t selected_kind = static_cast<std::uint8_t>(tessel::FxKind::Reverb);
    std::uint8_t grabbed_kind = NO_GRAB;

    [[nodiscard]] bool dragging() const { return grabbed_kind != NO_GRAB; }
};

// The rack's messages. A row's toggle or knob publishes a plain ParamEdit.
namespace fx_rack {
struct Select {
    std::uint8_t kind = 0;
};
struct Grab {
    std::uint8_t kind = 0;
};
struct PointerY {
    float y = 0.0f;
};
struct HoverSlot {
    std::size_t slot = 0;
};
struct LeaveSlot {
    std::size_t slot = 0;
};
struct Drop {};
}  // namespace fx_rack

using FxRackMessage = std::variant<ParamEdit, fx_rack::Select, fx_rack::Grab, fx_rack::PointerY,
                                   fx_rack::HoverSlot, fx_rack::LeaveSlot, fx_rack::Drop>;

// What the editor does with an update's result: hand an edit to the host,
// apply a write list as one gesture per write, or nothing.
using FxRackAction = std::variant<ParamEdit, std::vector<tessel::ParamWrite>, std::monostate>;

[[nodiscard]] FxRackAction fx_rack_update(FxRackState& state, const FxRackMessage& message,
                                          tessel::FxParams& params);

// The chain after moving the effect in slot `from` to slot `to`: the effects
// between close up, so a drag downwards lands below the row it was released
// on and a drag upwards above it.
[[nodiscard]] std::array<tessel::FxKind, 8> fx_reordered(std::array<tessel::FxKind, 8> order,
                                                         std::size_t from, std::size_t to);

}  // namespace trellis
