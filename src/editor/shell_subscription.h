// Which outside events the editor listens to and what each becomes: the
// frame notification (Tick), window resizes, the computer keyboard under a
// standalone host, the browser's keys while it is open, and the release of
// the left button anywhere (the effect rack's drop).
#pragma once

#include "editor/editor_build.h"
#if RAVELINO_EDITOR

#include <optional>

#include "editor/ravelino_gui.h"

namespace ravelino {

[[nodiscard]] toolkit::Subscription<ShellMessage> shell_subscription(const RavelinoGui& gui);

// The 20 keys by physical position, named by their US-layout character.
[[nodiscard]] std::optional<char32_t> computer_key_character(toolkit::keyboard::Code code);

// Focus loss releases everything; a press counts unless captured, repeated or
// held with Control, Alt or Super (Shift is fine); a release always counts.
[[nodiscard]] std::optional<ComputerKeyEvent> computer_key_event(const toolkit::Event& event,
                                                                 toolkit::Status status);
// Enter submits unless a widget took it; the arrows step and Escape cancels
// whether or not one did.
[[nodiscard]] std::optional<tessel::PresetBrowserMessage> browser_key_event(
    const toolkit::Event& event, toolkit::Status status);
[[nodiscard]] std::optional<FxRackMessage> rack_drop_event(const toolkit::Event& event,
                                                           toolkit::Status status);

}  // namespace ravelino

#endif  // RAVELINO_EDITOR
