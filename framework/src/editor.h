// The editor handle a plug-in hands to the wrappers, and the window it opens. The handle
// lives as long as the instance; a window lives from the host opening the editor to the
// host closing it. The wrappers embed the window in the host's X11 window, drive it from the
// host's run loop (a 15 ms timer and the X connection's file descriptor), report its size
// from the instance's EditorState and resize it when the host does. Nothing here knows the
// GUI toolkit.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

#include "editor_state.h"
#include "gui_context.h"

namespace framework {

// The host window the editor window embeds in.
struct WindowParent {
    std::uint64_t x11_window = 0;  // the host's X11 window id
};

// A size in physical pixels.
struct PhysicalSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    friend bool operator==(const PhysicalSize&, const PhysicalSize&) = default;
};

// One open editor window. Main thread only. Destroying it closes the window.
class EditorWindow {
  public:
    virtual ~EditorWindow() = default;

    [[nodiscard]] virtual PhysicalSize physical_size() const = 0;
    // The host's new scale factor (finite and above 0).
    virtual void set_scale(float scale) = 0;
    // The host's new size for the window, in physical pixels; never below the smallest size
    // (the wrappers refuse smaller ones) and already stored in the state.
    virtual void set_size(PhysicalSize /*size*/) {}
    // The frame timer, every 15 ms.
    virtual void tick() = 0;
    // The X connection's file descriptor, or -1 when there is none; on_fd is called when it
    // is readable.
    [[nodiscard]] virtual int connection_fd() const = 0;
    virtual void on_fd() = 0;
    // The host took the file descriptor into its run loop and calls on_fd when it is
    // readable, so a tick need not look at it.
    virtual void set_fd_watched(bool /*watched*/) {}
    // The host shows or hides the embedded window; a window starts shown.
    virtual void set_visible(bool /*visible*/) {}
};

class Editor {
  public:
    virtual ~Editor() = default;
    // Called on any thread after a host parameter change or a state load.
    virtual void param_values_changed() = 0;

    // Whether open() can make windows at all; the wrappers offer no editor otherwise.
    [[nodiscard]] virtual bool can_open() const { return false; }
    // The instance's window state: logical size, scale factor, open flag.
    [[nodiscard]] virtual std::shared_ptr<EditorState> state() const { return nullptr; }
    // A new window, a child of `parent`, at the host's scale factor; nullptr when it cannot
    // be opened. The context is how the window's editor edits parameters.
    virtual std::unique_ptr<EditorWindow> open(const WindowParent& /*parent*/,
                                               std::shared_ptr<GuiContext> /*context*/,
                                               float /*scale*/) {
        return nullptr;
    }
};

// A logical length at a scale factor in whole physical pixels: rounded, saturated at the
// ends of the range, 0 for NaN.
[[nodiscard]] inline std::uint32_t physical_length(double logical, float scale) {
    const double length = std::round(logical * static_cast<double>(scale));
    if (!(length > 0.0)) return 0;
    if (length >= 4294967295.0) return UINT32_MAX;
    return static_cast<std::uint32_t>(length);
}

// The state's logical size at its scale factor.
[[nodiscard]] inline PhysicalSize physical_size_of(const EditorState& state) {
    const float scale = state.scale_factor();
    return {physical_length(state.width(), scale), physical_length(state.height(), scale)};
}

// The smallest physical size of the state's window at its scale factor.
[[nodiscard]] inline PhysicalSize min_physical_size(const EditorState& state) {
    const float scale = state.scale_factor();
    const LogicalSize min = state.min_size();
    return {physical_length(min.width, scale), physical_length(min.height, scale)};
}

// A host's size raised to the smallest in each direction where it falls short, and lowered
// to MAX_PHYSICAL_SIDE where it goes beyond (the smallest wins if the two cross).
[[nodiscard]] inline PhysicalSize adjusted_size(const EditorState& state, PhysicalSize size) {
    const PhysicalSize min = min_physical_size(state);
    const auto fit = [](std::uint32_t side, std::uint32_t min_side) {
        return std::max(std::min(side, MAX_PHYSICAL_SIDE), min_side);
    };
    return {fit(size.width, min.width), fit(size.height, min.height)};
}

// Takes a host's size for the window into the state: false, leaving the state alone, for a
// size below the smallest or beyond MAX_PHYSICAL_SIDE in either direction.
inline bool store_physical_size(EditorState& state, PhysicalSize size) {
    if (adjusted_size(state, size) != size) return false;
    const double scale = static_cast<double>(state.scale_factor());
    state.set_logical_size({size.width / scale, size.height / scale});
    return true;
}

}  // namespace framework
