// What the framework keeps of an instance's editor window between openings: its
// logical size, the scale factor and whether it is open. The window reports its size
// to the host from here and stores the host's scale factor here.
#pragma once

#include <atomic>
#include <memory>

namespace framework {

class EditorState {
public:
    EditorState(double width, double height, float scale_factor);

    [[nodiscard]] double width() const { return width_; }
    [[nodiscard]] double height() const { return height_; }
    [[nodiscard]] float scale_factor() const { return scale_.load(std::memory_order_relaxed); }
    // A factor that is not above 0 (or NaN) is refused and the old one kept.
    bool set_scale_factor(float scale);
    [[nodiscard]] bool is_open() const { return open_.load(std::memory_order_relaxed); }
    void set_open(bool open) { open_.store(open, std::memory_order_relaxed); }

private:
    double width_;
    double height_;
    std::atomic<float> scale_;
    std::atomic<bool> open_{false};
};

// A new shared state for a window of the given logical size at scale 1, closed.
std::shared_ptr<EditorState> default_editor_state(float width, float height);

}  // namespace framework
