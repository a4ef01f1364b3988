#pragma once
// What a window shell drives: a runtime that takes events, draws frames
// into its renderer and names the cursor shape to show.

#include <optional>
#include <vector>

#include "core/event.h"
#include "render/renderer.h"

namespace toolkit {

class WindowHandler {
  public:
    virtual ~WindowHandler() = default;
    virtual void resize(Size logical, float scale) = 0;
    virtual void push_event(Event event) = 0;
    // One frame: handle queued events and the frame notification, then draw
    // when anything changed. Returns the renderer to present, or null.
    virtual const Renderer* frame() = 0;
    [[nodiscard]] virtual mouse::Interaction interaction() const = 0;
    // The parts of the window the last frame drew; none: possibly all of it.
    [[nodiscard]] virtual std::optional<std::vector<PixelRect>> drawn_areas() const {
        return std::nullopt;
    }
    [[nodiscard]] virtual Renderer& renderer() = 0;
};

}  // namespace toolkit
