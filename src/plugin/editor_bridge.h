// The plug-in's side of the editor bridge: the framework asks the instance's editor
// handle for a window inside the host's, and this opens the organ's editor there,
// editing parameters through the framework's GUI context.
#pragma once

#include <memory>

#include "editor.h"
#include "editor/ravelino_gui.h"

namespace ravelino {

// Opens the editor as a child of `parent`; nullptr when no window can be had (no
// display, or a parent that does not exist).
std::unique_ptr<framework::EditorWindow> open_editor_window(
    const framework::WindowParent& parent, std::shared_ptr<framework::GuiContext> context,
    float scale, EditorHandles handles, std::shared_ptr<framework::EditorState> state,
    std::shared_ptr<std::atomic<bool>> redraw_flag);

}  // namespace ravelino
