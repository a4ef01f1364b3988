#include "editor/shell_view.h"

#if RAVELINO_EDITOR

#include "shell/shell_frame.h"

namespace ravelino {

toolkit::Element<ShellMessage> editor_root_view(RavelinoGui& gui, toolkit::Size design) {
    return toolkit::Responsive<ShellMessage>([&gui, design](toolkit::Size available) {
        return scaled_shell_view(gui, available, design);
    });
}

toolkit::Element<ShellMessage> scaled_shell_view(RavelinoGui& gui, toolkit::Size available,
                                                 toolkit::Size design) {
    const trellis::UiScale::Scope scale(
        trellis::fit_ui_scale(available.width, available.height, design.width, design.height));
    return shell_view(gui);
}

toolkit::Element<ShellMessage> shell_view(RavelinoGui& gui) {
    return trellis::skeleton_view<ShellMessage>(gui.osc_buffer);
}

void prepare_editor_runtime(toolkit::Runtime<ShellMessage>& runtime,
                            std::shared_ptr<std::atomic<bool>> redraw_flag) {
    runtime.set_background(trellis::SHELL_BACKGROUND);
    runtime.set_frame_gate([flag = std::move(redraw_flag)] {
        return flag->exchange(false, std::memory_order_relaxed);
    });
}

}  // namespace ravelino

#endif  // RAVELINO_EDITOR
