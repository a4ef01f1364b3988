#include "shell/frame_damage.h"

#include <algorithm>
#include <cstring>

namespace toolkit {

std::optional<PixelRect> FrameDamage::update(const unsigned char* data, int width, int height,
                                             int stride, std::optional<PixelRect> drawn) {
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
    int left = 0, right = width, top = 0, bottom = height;
    if (drawn) {
        left = std::clamp(drawn->x, 0, width);
        right = std::clamp(drawn->x + drawn->width, left, width);
        top = std::clamp(drawn->y, 0, height);
        bottom = std::clamp(drawn->y + drawn->height, top, height);
    }
    const auto span_bytes = static_cast<std::size_t>(right - left) * sizeof(std::uint32_t);
    const auto pixel = [](const unsigned char* row_start, int i) {
        std::uint32_t v = 0;
        std::memcpy(&v, row_start + static_cast<std::ptrdiff_t>(i) * 4, 4);
        return v;
    };
    int x0 = right, x1 = left - 1, y0 = height, y1 = -1;
    for (int y = top; y < bottom; ++y) {
        std::uint32_t* stored =
            &last_[static_cast<std::size_t>(y) * w + static_cast<std::size_t>(left)];
        const unsigned char* now = row(y) + static_cast<std::ptrdiff_t>(left) * 4;
        if (std::memcmp(stored, now, span_bytes) == 0) continue;
        // The row differs somewhere; only the columns outside the box found so far can
        // widen it, so each side is looked at up to the box and no further.
        int a = 0;
        while (left + a < x0 && pixel(now, a) == stored[a]) ++a;
        x0 = std::min(x0, left + a);
        int b = right - left - 1;
        while (left + b > x1 && pixel(now, b) == stored[b]) --b;
        x1 = std::max(x1, left + b);
        y0 = std::min(y0, y);
        y1 = y;
        std::memcpy(stored, now, span_bytes);
    }
    if (y1 < 0) return std::nullopt;
    return PixelRect{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

}  // namespace toolkit
