// What the framework keeps of an instance's editor window between openings: its
// logical size, the scale factor and whether it is open. The window reports its size
// to the host from here and stores the host's scale factor and its own new size here, so
// a window opened again comes back at the size the last one had. The size it is created
// with is the smallest the window may take.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace framework {

// The largest host scale a window takes. Beyond it the window's pixels outgrow any screen
// and the cost of drawing them grows with their square.
inline constexpr float MAX_SCALE_FACTOR = 4.0f;
// The most physical pixels a window side takes: the editor's pixel buffer ends there.
inline constexpr std::uint32_t MAX_PHYSICAL_SIDE = 16384;

// A size in logical pixels.
struct LogicalSize {
    double width = 0.0;
    double height = 0.0;
    friend bool operator==(const LogicalSize&, const LogicalSize&) = default;
};

class EditorState {
  public:
    EditorState(double width, double height, float scale_factor);

    [[nodiscard]] double width() const { return width_.load(std::memory_order_relaxed); }
    [[nodiscard]] double height() const { return height_.load(std::memory_order_relaxed); }
    [[nodiscard]] LogicalSize logical_size() const { return {width(), height()}; }
    // The size the state was created with; the window never gets smaller.
    [[nodiscard]] LogicalSize min_size() const { return min_; }
    // A size that is not finite is refused and the old one kept; one below the smallest
    // size in either direction is raised to it there, and one beyond MAX_PHYSICAL_SIDE at
    // the scale factor lowered to it (never below the smallest). Returns the size now stored.
    LogicalSize set_logical_size(LogicalSize size);

    [[nodiscard]] float scale_factor() const { return scale_.load(std::memory_order_relaxed); }
    // A factor that is not above 0 or is above MAX_SCALE_FACTOR (or NaN) is refused and the
    // old one kept. A size that no longer fits MAX_PHYSICAL_SIDE at the new factor is lowered.
    bool set_scale_factor(float scale);
    [[nodiscard]] bool is_open() const { return open_.load(std::memory_order_relaxed); }
    void set_open(bool open) { open_.store(open, std::memory_order_relaxed); }

  private:
    void store_size(LogicalSize size, float scale);

    LogicalSize min_;
    // Written and read on the main thread; atomic so a host asking from elsewhere reads whole
    // values.
    std::atomic<double> width_;
    std::atomic<double> height_;
    std::atomic<float> scale_;
    std::atomic<bool> open_{false};
};

// A new shared state for a window of the given logical size at scale 1, closed; that size
// is also its smallest.
std::shared_ptr<EditorState> default_editor_state(float width, float height);

}  // namespace framework
