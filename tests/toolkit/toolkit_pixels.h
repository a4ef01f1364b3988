#pragma once
// Reading a renderer's surface in the raster tests, as the words the surface stores.

#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/geometry.h"
#include "render/renderer.h"

namespace toolkit_test {

inline std::uint32_t pixel_word(toolkit::Renderer& r, int x, int y) {
    cairo_surface_t* s = r.surface();
    const unsigned char* data = cairo_image_surface_get_data(s);
    return reinterpret_cast<const std::uint32_t*>(data + y * cairo_image_surface_get_stride(s))[x];
}

// Every pixel of the surface, row by row.
inline std::vector<std::uint32_t> surface_words(toolkit::Renderer& r) {
    cairo_surface_t* s = r.surface();
    std::vector<std::uint32_t> words;
    for (int y = 0; y < cairo_image_surface_get_height(s); ++y) {
        for (int x = 0; x < cairo_image_surface_get_width(s); ++x)
            words.push_back(pixel_word(r, x, y));
    }
    return words;
}

// How many pixels outside `box` differ from `before`, a surface_words of the same surface.
inline int changed_outside(toolkit::Renderer& r, const std::vector<std::uint32_t>& before,
                           const toolkit::PixelRect& box) {
    cairo_surface_t* s = r.surface();
    int outside = 0;
    for (int y = 0, i = 0; y < cairo_image_surface_get_height(s); ++y) {
        for (int x = 0; x < cairo_image_surface_get_width(s); ++x, ++i) {
            const bool in =
                x >= box.x && x < box.x + box.width && y >= box.y && y < box.y + box.height;
            outside += !in && pixel_word(r, x, y) != before[static_cast<std::size_t>(i)];
        }
    }
    return outside;
}

}  // namespace toolkit_test
