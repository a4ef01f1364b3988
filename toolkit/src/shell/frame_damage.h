#pragma once
// What changed between two presented frames: the window keeps a copy of the
// last frame it sent and sends only boxes around the pixels that differ, so a
// frame that moves a small display sends a small image. Rows whose changes lie
// far apart from the box so far start a box of their own (a crosshair's long
// thin lines go as thin boxes, not as the square around them).
//
// Comparing a large area that changes nearly everywhere (an animated display)
// reads the cold copy for little: such an area is sent without comparing the
// part where it changed the last time, as long as a few rows of that part
// show it changing again. Its pixels in the copy are then marked stale, not
// copied, and a later comparison that covers them sends them as changed. Its
// edges around that part are still compared, so the box stays as tight.

#include <cstdint>
#include <optional>
#include <vector>

#include "core/geometry.h"

namespace toolkit {

class FrameDamage {
  public:
    // Areas of at least `skip_min_pixels` may go partly uncompared; smaller ones cost
    // little to compare and often change in a small part.
    explicit FrameDamage(long skip_min_pixels = 16384) : skip_min_pixels_(skip_min_pixels) {}

    // Compares 32-bit pixels (rows `stride` bytes apart) with the last frame,
    // remembers them, and returns the box to send (none: nothing changed).
    // The first frame, a new size, or a frame after invalidate() is all damage.
    // `drawn`, when given, is the only part the frame could have changed:
    // the comparison looks there alone, and a large area that changed nearly
    // everywhere the last time may be sent without comparing that part.
    [[nodiscard]] std::optional<PixelRect> update(const unsigned char* data, int width, int height,
                                                  int stride,
                                                  std::optional<PixelRect> drawn = std::nullopt);
    // As update(), but appends the boxes to send to `boxes` instead of their hull.
    void update(const unsigned char* data, int width, int height, int stride,
                std::optional<PixelRect> drawn, std::vector<PixelRect>& boxes);
    // As update(), but the part of `drawn` inside `uncompared` is sent whole without
    // being compared; the rest of `drawn` is compared.
    void skip(const unsigned char* data, int width, int height, int stride, PixelRect drawn,
              PixelRect uncompared, std::vector<PixelRect>& boxes);
    void invalidate() { valid_ = false; }

    // An area goes partly uncompared after a comparison found a box of at least this
    // share of it (in 1/16) changed ...
    static constexpr long SKIP_MIN_SIXTEENTHS = 13;
    // ... for at most this many of its next frames before it is compared whole again, ...
    static constexpr int SKIPS = 7;
    // ... each time that at least PROBES_CHANGED of these rows, spread over the part, changed
    // since the area was drawn last.
    static constexpr int PROBES = 8;
    static constexpr int PROBES_CHANGED = 2;

  private:
    struct Area {
        PixelRect rect;                    // as drawn
        PixelRect inner;                   // where it changed the last time
        int skips = 0;                     // frames sent since it was compared whole
        std::vector<std::uint32_t> probe;  // PROBES rows of `inner` as last drawn
    };
    // Takes the frame whole when the copy cannot be compared with it.
    bool restart(const unsigned char* data, int width, int height, int stride);
    // Compares `rect` (inside the frame), copies what changed and appends the boxes to send
    // (its stale pixels included); returns the box around the pixels that differ.
    std::optional<PixelRect> compare(const unsigned char* data, int stride, PixelRect rect,
                                     std::vector<PixelRect>& boxes);
    void skip_inside(const unsigned char* data, int stride, PixelRect area, PixelRect uncompared,
                     std::vector<PixelRect>& boxes);
    // Whether the area's probe rows changed since it was drawn last; takes them anew.
    bool probe(Area& area, const unsigned char* data, int stride, bool compare);
    void mark_stale(PixelRect rect);

    std::vector<std::uint32_t> last_;
    std::vector<PixelRect> stale_;  // parts of last_ sent without being copied
    std::vector<PixelRect> still_;  // scratch for stale_
    std::vector<Area> areas_;       // large areas that changed nearly everywhere
    long skip_min_pixels_;
    int width_ = 0;
    int height_ = 0;
    bool valid_ = false;
};

}  // namespace toolkit
