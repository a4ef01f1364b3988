// The FX page's modulation section: the "Mod" caption with the pedal-hold
// toggle, the status line, and one row per slot (clear, bypass dot,
// polarity, source, target, amount slider and amount text). What a slot
// row shows is worked out first (slot_row_look), then laid out.
#pragma once

#include "editor/editor_build.h"
#if RAVELINO_EDITOR

#include <cstddef>
#include <string>

#include "editor/ravelino_gui.h"

namespace ravelino {

// What one slot row shows, read from its parameters.
struct SlotRowLook {
    tessel::ModSource source = tessel::ModSource::Env1;
    tessel::ModDestination destination = tessel::ModDestination::None;
    bool bypassed = false;
    bool flipped = false;
    toolkit::Color colour;  // the source's, or TEXT_DIM while bypassed
    std::string polarity;   // "±" both ways, "+" one way
    std::string polarity_tip;
    std::string bypass_tip;
    std::string amount;  // the amount as the slot shows it
    toolkit::Color amount_colour;
};

[[nodiscard]] SlotRowLook slot_row_look(const tessel::ModSlot& slot);

// Slot `index` (0 or 1) of the editor's parameters.
[[nodiscard]] toolkit::Element<ModulationMessage> slot_row(RavelinoGui& gui, std::size_t index);

// The status line while it is due, else an empty row of the same height.
[[nodiscard]] toolkit::Element<ModulationMessage> status_row(RavelinoGui& gui);

[[nodiscard]] toolkit::Element<ShellMessage> modulation_section(RavelinoGui& gui);

}  // namespace ravelino

#endif  // RAVELINO_EDITOR
