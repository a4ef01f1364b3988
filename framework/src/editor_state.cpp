/*
 * Keeps a window's logical size and scale factor in step: both setters store the size through one
 * clamp that depends on the scale.
 */
#include "editor_state.h"

#include <algorithm>
#include <cmath>

namespace framework {

namespace {

// NaN fails the first comparison, so it is refused too.
bool takes_scale(float scale) {
    return scale > 0.0f && scale <= MAX_SCALE_FACTOR;
}

// A side raised to the smallest, then lowered to what the pixel buffer holds at the scale.
double fitted_side(double side, double min, float scale) {
    const double max = static_cast<double>(MAX_PHYSICAL_SIDE) / static_cast<double>(scale);
    // At scale 4 a side of 5000 becomes 16384 / 4 = 4096, unless the minimum is larger.
    return std::max(std::min(side, max), min);
}

}  // namespace

EditorState::EditorState(double width, double height, float scale_factor)
    : min_{width, height},
      width_(width),
      height_(height),
      scale_(takes_scale(scale_factor) ? scale_factor : 1.0f) {}

void EditorState::store_size(LogicalSize size, float scale) {
    width_.store(fitted_side(size.width, min_.width, scale), std::memory_order_relaxed);
    height_.store(fitted_side(size.height, min_.height, scale), std::memory_order_relaxed);
}

LogicalSize EditorState::set_logical_size(LogicalSize size) {
    // One non-finite side rejects the pair.
    if (std::isfinite(size.width) && std::isfinite(size.height)) store_size(size, scale_factor());
    return logical_size();
}

bool EditorState::set_scale_factor(float scale) {
    if (!takes_scale(scale)) return false;
    scale_.store(scale, std::memory_order_relaxed);
    // Refits the size held now: a side cut to 4096 at scale 4 stays 4096 back at scale 1.
    store_size(logical_size(), scale);
    return true;
}

std::shared_ptr<EditorState> default_editor_state(float width, float height) {
    return std::make_shared<EditorState>(width, height, 1.0f);
}

}  // namespace framework
