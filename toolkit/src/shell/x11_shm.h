#pragma once
// Pixels to the X server through shared memory (MIT-SHM): a changed box is
// copied into a segment the server has attached and the request names only
// where it lies, so no pixels travel through the socket. The segment is used
// as a ring: each box goes after the last one, and before the ring starts
// over a round trip makes sure the server has read everything written since
// the last time. Only for a server on this machine that takes the segment.

#include <cstddef>
#include <memory>

#include "core/geometry.h"

using Display = struct _XDisplay;
struct _XImage;
struct _XGC;

namespace toolkit::x11 {

class ShmUpload {
  public:
    // Null when the server has no MIT-SHM or cannot attach a segment of this many bytes
    // (a server on another machine); the caller then sends pixels through the socket.
    static std::unique_ptr<ShmUpload> open(Display* display, std::size_t bytes);
    ~ShmUpload();
    ShmUpload(const ShmUpload&) = delete;
    ShmUpload& operator=(const ShmUpload&) = delete;

    [[nodiscard]] std::size_t capacity() const { return size_; }
    // Draws `box` of the 32-bit pixels (rows `stride` bytes apart, 0xAARRGGBB words) at
    // the same place in `drawable` with a ZPixmap image of the default visual. False
    // (nothing sent) for a box that does not fit in the segment.
    bool put(unsigned long drawable, _XGC* gc, const unsigned char* pixels, int stride,
             PixelRect box);

  private:
    ShmUpload(Display* display, std::size_t size) : display_(display), size_(size) {}

    Display* display_;
    std::size_t size_;
    std::size_t head_ = 0;  // where the next box goes
    int shmid_ = -1;
    unsigned char* memory_ = nullptr;
    unsigned long segment_ = 0;  // the server's id for the segment
    _XImage* image_ = nullptr;   // the header describing each box
    void* info_ = nullptr;       // XShmSegmentInfo
};

}  // namespace toolkit::x11
