// The editor's view: a filling element whose content is built for the
// window's size with the matching UI scale, then the window column itself:
// the header (name, preset cell, page tabs, scope), the page (Organ, or the
// FX page's modulation section above the effects), the key-zone bar and the
// on-screen keyboard.
#pragma once

#include "editor/editor_build.h"
#if RAVELINO_EDITOR

#include <atomic>
#include <memory>
#include <string>

#include "editor/ravelino_gui.h"

namespace ravelino {

[[nodiscard]] toolkit::Element<ShellMessage> editor_root_view(RavelinoGui& gui,
                                                              toolkit::Size design);
// Sets UiScale to fit_ui_scale of the available size for the build and puts
// the previous value back.
[[nodiscard]] toolkit::Element<ShellMessage> scaled_shell_view(RavelinoGui& gui,
                                                               toolkit::Size available,
                                                               toolkit::Size design);
[[nodiscard]] toolkit::Element<ShellMessage> shell_view(RavelinoGui& gui);

// A header button: a glyph of the icon font with a tooltip below it.
[[nodiscard]] toolkit::Element<ShellMessage> header_icon_button(char32_t glyph, std::string tip,
                                                                ShellMessage message);

// Readies a window's runtime for the editor: frames clear to the shell
// background, and a frame turns into a Tick only when the redraw flag was
// raised since the previous one (the frame takes and clears it).
void prepare_editor_runtime(toolkit::Runtime<ShellMessage>& runtime,
                            std::shared_ptr<std::atomic<bool>> redraw_flag);

}  // namespace ravelino

#endif  // RAVELINO_EDITOR
