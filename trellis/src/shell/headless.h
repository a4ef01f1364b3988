// Rendering an application without a window: frames drawn into an image
// surface at the window's logical size and the host's scale, the same path a
// window presents from, so tests and the snapshot command see what users see.
#pragma once

#include <string>

#include "runtime/runtime.h"
#include "shell/shell_frame.h"

namespace trellis {

// Frames after the first that a picture may still need: a display that works
// out its picture over several frames (the reverb's echoes take five) shows
// it finished, as a user sees it a moment after the window opens.
inline constexpr int SETTLE_FRAMES = 8;

// Draws the program on the shell background, then the frames its widgets
// still ask for, up to SETTLE_FRAMES; false when the PNG cannot be written.
template <typename Message>
[[nodiscard]] bool render_png(toolkit::Program<Message>& program, toolkit::Size logical,
                              float scale, const std::string& path) {
    toolkit::Runtime<Message> runtime(program, logical, scale);
    runtime.set_background(SHELL_BACKGROUND);
    runtime.draw();
    for (int frame = 0; frame < SETTLE_FRAMES && runtime.frame(); ++frame) {
    }
    return runtime.renderer().save_png(path);
}

}  // namespace trellis
