#include "editor_state.h"

#include <algorithm>
#include <cmath>

namespace framework {

EditorState::EditorState(double width, double height, float scale_factor)
    : min_{width, height},
      width_(width),
      height_(height),
      scale_(scale_factor > 0.0f ? scale_factor : 1.0f) {}

LogicalSize EditorState::set_logical_size(LogicalSize size) {
    if (std::isfinite(size.width) && std::isfinite(size.height)) {
        width_.store(std::max(size.width, min_.width), std::memory_order_relaxed);
        height_.store(std::max(size.height, min_.height), std::memory_order_relaxed);
    }
    return logical_size();
}

bool EditorState::set_scale_factor(float scale) {
    if (!(scale > 0.0f)) return false;
    scale_.store(scale, std::memory_order_relaxed);
    return true;
}

std::shared_ptr<EditorState> default_editor_state(float width, float height) {
    return std::make_shared<EditorState>(width, height, 1.0f);
}

}  // namespace framework
