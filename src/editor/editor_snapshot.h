// One frame of the editor drawn without a window, at the window's logical
// size and the host's scale, written as PNG: the path tests and the
// snapshot command take, the same drawing a window presents.
#pragma once

#include "editor/editor_build.h"
#if RAVELINO_EDITOR

#include <optional>
#include <string>
#include <vector>

#include "editor/ravelino_gui.h"
#include "shell/headless.h"

namespace ravelino {

// What was drawn: the pixels, and the logical size laid out in them (lowered
// to what the pixels hold at the scale); none when the file cannot be written.
[[nodiscard]] std::optional<trellis::Picture> render_editor_png(RavelinoGui& gui,
                                                                toolkit::Size logical, float scale,
                                                                const std::string& path);

// Both pages at the design size and at the size that gives UI scale 1.75,
// as organ-1.0.png, organ-1.75.png, fx-1.0.png and fx-1.75.png in `folder`.
// Returns the files written, none when one cannot be. Leaves the page as it
// found it.
[[nodiscard]] std::vector<std::string> render_editor_pages(RavelinoGui& gui,
                                                           const std::string& folder,
                                                           float host_scale);

}  // namespace ravelino

#endif  // RAVELINO_EDITOR
