#pragma once
// Blurred shadow masks, made once per shape and blur and reused: a shadow is
// the quad's rounded rectangle drawn into an alpha mask and box-blurred
// three times (close to a Gaussian whose sigma is half the blur radius).

#include <cstdint>
#include <map>
#include <tuple>

#include "render/primitives.h"

using cairo_surface_t = struct _cairo_surface;

namespace toolkit {

class ShadowCache {
  public:
    ShadowCache() = default;
    ~ShadowCache();
    ShadowCache(const ShadowCache&) = delete;
    ShadowCache& operator=(const ShadowCache&) = delete;

    // A mask of the rounded rectangle (device pixels) blurred by sigma, with
    // `pad` transparent pixels on each side. Owned by the cache.
    cairo_surface_t* mask(int width, int height, const Radius& radius, float sigma, int& pad);

  private:
    using Key = std::tuple<int, int, int, int, int, int, int>;
    std::map<Key, std::pair<cairo_surface_t*, int>> masks_;
};

}  // namespace toolkit
