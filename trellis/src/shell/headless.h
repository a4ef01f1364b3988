// Rendering an application without a window: one frame drawn into an image
// surface at the window's logical size and the host's scale, the same path a
// window presents from, so tests and the snapshot command see what users see.
#pragma once

#include <string>

#include "runtime/runtime.h"
#include "shell/shell_frame.h"

namespace trellis {

// Draws one frame of the program on the shell background; false when the PNG
// cannot be written.
template <typename Message>
[[nodiscard]] bool render_png(toolkit::Program<Message>& program, toolkit::Size logical,
                              float scale, const std::string& path) {
    toolkit::Runtime<Message> runtime(program, logical, scale);
    runtime.set_background(SHELL_BACKGROUND);
    runtime.draw();
    return runtime.renderer().save_png(path);
}

}  // namespace trellis
