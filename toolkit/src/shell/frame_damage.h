#pragma once
// What changed between two presented frames: the window keeps a copy of the
// last frame it sent and sends only the bounding box of the pixels that
// differ, so a frame that moves a small display sends a small image.

#include <cstdint>
#include <optional>
#include <vector>

#include "core/geometry.h"

namespace toolkit {

class FrameDamage {
  public:
    // Compares 32-bit pixels (rows `stride` bytes apart) with the last frame,
    // remembers them, and returns the box that changed (none: nothing did).
    // The first frame, a new size, or a frame after invalidate() is all damage.
    // `drawn`, when given, is the only part the frame could have changed:
    // the comparison looks there alone.
    [[nodiscard]] std::optional<PixelRect> update(const unsigned char* data, int width, int height,
                                                  int stride,
                                                  std::optional<PixelRect> drawn = std::nullopt);
    void invalidate() { valid_ = false; }

  private:
    std::vector<std::uint32_t> last_;
    int width_ = 0;
    int height_ = 0;
    bool valid_ = false;
};

}  // namespace toolkit
