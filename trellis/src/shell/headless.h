// Rendering an application without a window: frames drawn into an image
// surface at the window's logical size and the host's scale, the same path a
// window presents from, so tests and the snapshot command see what users see.
#pragma once

#include <optional>
#include <string>

#include "render/renderer.h"
#include "runtime/runtime.h"
#include "shell/shell_frame.h"

namespace trellis {

// Frames after the first that a picture may still need: a display that works
// out its picture over several frames (the reverb's echoes take five) shows
// it finished, as a user sees it a moment after the window opens.
inline constexpr int SETTLE_FRAMES = 8;

// What a picture holds: its device pixels, and the logical size laid out in
// them (the size asked for, lowered to what the pixels hold at the scale).
struct Picture {
    int width_px = 0;
    int height_px = 0;
    toolkit::Size logical;
};

// Draws the program on the shell background, then the frames its widgets
// still ask for, up to SETTLE_FRAMES; none when the PNG cannot be written.
template <typename Message>
[[nodiscard]] std::optional<Picture> render_png(toolkit::Program<Message>& program,
                                                toolkit::Size logical, float scale,
                                                const std::string& path) {
    const toolkit::Size fitted = toolkit::fit_logical(logical, scale);
    toolkit::Runtime<Message> runtime(program, fitted, scale);
    runtime.set_background(SHELL_BACKGROUND);
    runtime.draw();
    for (int frame = 0; frame < SETTLE_FRAMES && runtime.frame(); ++frame) {
    }
    if (!runtime.renderer().save_png(path)) return std::nullopt;
    return Picture{runtime.renderer().width_px(), runtime.renderer().height_px(), fitted};
}

}  // namespace trellis
