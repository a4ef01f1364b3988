#include "shell/frame_damage.h"

#include <algorithm>
#include <cstring>

namespace toolkit {

std::optional<PixelRect> FrameDamage::update(const unsigned char* data, int width, int height,
                                             int stride) {
    if (width <= 0 || height <= 0 || !data) return std::nullopt;
    const auto w = static_cast<std::size_t>(width);
    const auto row_bytes = w * sizeof(std::uint32_t);
    const auto row = [&](int y) { return data + static_cast<std::ptrdiff_t>(y) * stride; };
    if (!valid_ || width != width_ || height != height_) {
        last_.resize(w * static_cast<std::size_t>(height));
        for (int y = 0; y < height; ++y)
            std::memcpy(&last_[static_cast<std::size_t>(y) * w], row(y), row_bytes);
        width_ = width;
        height_ = height;
        valid_ = true;
        return PixelRect{0, 0, width, height};
    }
    int x0 = width, x1 = -1, y0 = height, y1 = -1;
    for (int y = 0; y < height; ++y) {
        std::uint32_t* stored = &last_[static_cast<std::size_t>(y) * w];
        const unsigned char* now = row(y);
        if (std::memcmp(stored, now, row_bytes) == 0) continue;
        for (int x = 0; x < width; ++x) {
            std::uint32_t v = 0;
            std::memcpy(&v, now + static_cast<std::ptrdiff_t>(x) * 4, 4);
            if (v != stored[x]) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
            }
        }
        y0 = std::min(y0, y);
        y1 = y;
        std::memcpy(stored, now, row_bytes);
    }
    if (y1 < 0) return std::nullopt;
    return PixelRect{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

}  // namespace toolkit
