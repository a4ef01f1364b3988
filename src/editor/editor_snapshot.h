// One frame of the editor drawn without a window, at the window's logical
// size and the host's scale, written as PNG: the path tests and the
// snapshot command take, the same drawing a window presents.
#pragma once

#include "editor/editor_build.h"
#if RAVELINO_EDITOR

#include <string>

#include "editor/ravelino_gui.h"

namespace ravelino {

// False when the file cannot be written.
[[nodiscard]] bool render_editor_png(RavelinoGui& gui, toolkit::Size logical, float scale,
                                     const std::string& path);

}  // namespace ravelino

#endif  // RAVELINO_EDITOR
