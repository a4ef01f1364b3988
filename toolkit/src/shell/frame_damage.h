#pragma once
// What changed between two presented frames: the window keeps a copy of the
// last frame it sent and sends only the bounding box of the pixels that
// differ, so a frame that moves a small display sends a small image.

#include <cstdint>
#include <optional>
#include <vector>

namespace toolkit {

struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

class FrameDamage {
  public:
    // Compares 32-bit pixels (rows `stride` bytes apart) with the last frame,
    // remembers them, and returns the box that changed (none: nothing did).
    // The first frame, a new size, or a frame after invalidate() is all damage.
    [[nodiscard]] std::optional<PixelRect> update(const unsigned char* data, int width, int height,
                                                  int stride);
    void invalidate() { valid_ = false; }

  private:
    std::vector<std::uint32_t> last_;
    int width_ = 0;
    int height_ = 0;
    bool valid_ = false;
};

}  // namespace toolkit
