// The editor's message handler: the only place the editor changes
// parameters (one gesture per parameter through the GUI context), queues
// notes for the audio thread, loads and pastes sounds, and sets toasts and
// the status line.
#pragma once

#include "editor/editor_build.h"
#if RAVELINO_EDITOR

#include <vector>

#include "editor/gui_context.h"
#include "editor/ravelino_gui.h"
#include "params/param_write.h"

namespace ravelino {

// The only task it returns is the preset browser's focus of its search field.
[[nodiscard]] toolkit::Task<ShellMessage> shell_update(RavelinoGui& gui, ShellMessage message);

// Begin, set and end as the edit says; SetOnce is all three in order.
void apply_param_edit(GuiContext& context, const ParamEdit& edit);

// One complete gesture per entry, in list order.
void apply_param_writes(GuiContext& context, std::vector<tessel::ParamWrite> writes);

}  // namespace ravelino

#endif  // RAVELINO_EDITOR
