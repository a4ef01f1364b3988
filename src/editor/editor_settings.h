// What the window is told when it opens: the embedded fonts the editor
// names, in registration order, the default font and text size, and
// antialiasing. The toolkit compiles the same fonts in; this list is what
// the editor relies on finding there.
#pragma once

#include "editor/editor_build.h"
#if RAVELINO_EDITOR

#include <array>

#include "render/text_engine.h"

namespace ravelino {

struct EditorSettings {
    std::array<toolkit::Font, 6> fonts;
    toolkit::Font default_font;
    float default_text_size = 16.0f;
    bool antialiasing = true;
};

[[nodiscard]] EditorSettings editor_settings();

}  // namespace ravelino

#endif  // RAVELINO_EDITOR
