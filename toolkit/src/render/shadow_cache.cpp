/*
 * Makes blurred alpha masks of rounded rectangles and keeps each under its size, corner radii and
 * blur. A new mask is filled by Cairo, copied to floats, blurred by three rounds of box passes,
 * which come close to a Gaussian, and written back. The cache owns the surfaces and destroys them
 * all when full, so a pointer from mask may not outlive the next call unless the caller holds a
 * reference.
 */
#include "render/shadow_cache.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/numeric.h"
#include "render/path.h"

namespace toolkit {
namespace {

constexpr std::size_t LIMIT = 512;
constexpr float MAX_SIGMA = 48.0f;

// Steps of a quarter, so close values share a key: 4.1 and 3.9 both round to 16. Negative values
// and NaN become 0.
int quantise(float v) {
    return saturating_round(std::fmin(std::fmax(v, 0.0f), 1.0e6f) * 4.0f);
}

// One box blur pass of radius r along rows (stride 1) or columns.
void box_pass(std::vector<float>& data, int w, int h, int r, bool rows) {
    std::vector<float> line(static_cast<std::size_t>(rows ? w : h));
    const int n = rows ? w : h;
    const int lines = rows ? h : w;
    // Samples beyond the ends count as zero but the divisor stays the same, so the blur fades out
    // at the edges.
    const float norm = 1.0f / static_cast<float>(2 * r + 1);
    for (int l = 0; l < lines; ++l) {
        auto at = [&](int i) -> float& {
            return rows ? data[static_cast<std::size_t>(l * w + i)]
                        : data[static_cast<std::size_t>(i * w + l)];
        };
        float sum = 0.0f;
        for (int i = -r; i <= r; ++i) sum += (i >= 0 && i < n) ? at(i) : 0.0f;
        // The window slides, so a pixel costs one addition and one subtraction whatever r is: with
        // r = 2, going from 5 to 6 adds sample 8 and drops 3. Results wait in line because the
        // samples dropped must still be unblurred.
        for (int i = 0; i < n; ++i) {
            line[static_cast<std::size_t>(i)] = sum * norm;
            const int add = i + r + 1;
            const int sub = i - r;
            if (add < n) sum += at(add);
            if (sub >= 0) sum -= at(sub);
        }
        for (int i = 0; i < n; ++i) at(i) = line[static_cast<std::size_t>(i)];
    }
}

}  // namespace

ShadowCache::~ShadowCache() {
    for (auto& [key, value] : masks_) cairo_surface_destroy(value.first);
}

cairo_surface_t* ShadowCache::mask(int width, int height, const Radius& radius, float sigma,
                                   int& pad) {
    const Key key{width,
                  height,
                  quantise(radius.top_left),
                  quantise(radius.top_right),
                  quantise(radius.bottom_right),
                  quantise(radius.bottom_left),
                  quantise(sigma)};
    if (auto it = masks_.find(key); it != masks_.end()) {
        pad = it->second.second;
        return it->second.first;
    }
    if (masks_.size() >= LIMIT) {
        for (auto& [k, v] : masks_) cairo_surface_destroy(v.first);
        masks_.clear();
    }
    // Blurs are capped so a mask stays a reasonable size.
    sigma = std::fmin(std::fmax(sigma, 0.0f), MAX_SIGMA);
    // Room for the blur to spread on each side: sigma 4 gives a pad of 13, so a 100 by 40 shape
    // gets a 126 by 66 mask.
    pad = saturating_int(std::ceil(3.0f * sigma)) + 1;
    const int w = width + 2 * pad;
    const int h = height + 2 * pad;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
    {
        cairo_t* cr = cairo_create(surface);
        const Path shape = Path::rounded_rectangle(
            {static_cast<float>(pad), static_cast<float>(pad)},
            {static_cast<float>(width), static_cast<float>(height)}, radius);
        cairo_new_path(cr);
        for (const auto& c : shape.commands()) {
            switch (c.verb) {
                case Path::Verb::Move:
                    cairo_move_to(cr, c.v[0], c.v[1]);
                    break;
                case Path::Verb::Line:
                    cairo_line_to(cr, c.v[0], c.v[1]);
                    break;
                case Path::Verb::Arc:
                    cairo_arc(cr, c.v[0], c.v[1], c.v[2], c.v[3], c.v[4]);
                    break;
                case Path::Verb::Close:
                    cairo_close_path(cr);
                    break;
                default:
                    break;
            }
        }
        cairo_set_source_rgba(cr, 0, 0, 0, 1);
        cairo_fill(cr);
        cairo_destroy(cr);
    }
    cairo_surface_flush(surface);
    unsigned char* pixels = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    std::vector<float> data(static_cast<std::size_t>(w * h));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
            data[static_cast<std::size_t>(y * w + x)] = pixels[y * stride + x] / 255.0f;
    }
    // At least 1, so a sigma of zero still softens the edge a little.
    const int r = std::max(1, saturating_round(sigma));
    for (int pass = 0; pass < 3; ++pass) {
        box_pass(data, w, h, r, true);
        box_pass(data, w, h, r, false);
    }
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const float v = std::clamp(data[static_cast<std::size_t>(y * w + x)], 0.0f, 1.0f);
            pixels[y * stride + x] = static_cast<unsigned char>(std::lround(v * 255.0f));
        }
    }
    cairo_surface_mark_dirty(surface);
    // The pad is kept too, since a later hit must report it without working it out again.
    masks_.emplace(key, std::make_pair(surface, pad));
    return surface;
}

}  // namespace toolkit
