#include "editor/editor_snapshot.h"

#if RAVELINO_EDITOR

#include "shell/headless.h"

namespace ravelino {

bool render_editor_png(RavelinoGui& gui, toolkit::Size logical, float scale,
                       const std::string& path) {
    return trellis::render_png<ShellMessage>(gui, logical, scale, path);
}

}  // namespace ravelino

#endif  // RAVELINO_EDITOR
