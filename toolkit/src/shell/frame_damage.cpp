#include "shell/frame_damage.h"

#include <algorithm>
#include <cstring>

namespace toolkit {
namespace {

int right_of(const PixelRect& r) {
    return r.x + r.width;
}
int bottom_of(const PixelRect& r) {
    return r.y + r.height;
}
bool empty(const PixelRect& r) {
    return r.width <= 0 || r.height <= 0;
}
bool overlaps(const PixelRect& a, const PixelRect& b) {
    return a.x < right_of(b) && b.x < right_of(a) && a.y < bottom_of(b) && b.y < bottom_of(a);
}
bool holds(const PixelRect& outer, const PixelRect& inner) {
    return outer.x <= inner.x && outer.y <= inner.y && right_of(inner) <= right_of(outer) &&
           bottom_of(inner) <= bottom_of(outer);
}
PixelRect hull(const PixelRect& a, const PixelRect& b) {
    const int x = std::min(a.x, b.x), y = std::min(a.y, b.y);
    return {x, y, std::max(right_of(a), right_of(b)) - x, std::max(bottom_of(a), bottom_of(b)) - y};
}
std::optional<PixelRect> hull(const std::optional<PixelRect>& a, const PixelRect& b) {
    return a ? hull(*a, b) : b;
}
PixelRect common(const PixelRect& a, const PixelRect& b) {
    const int x = std::max(a.x, b.x), y = std::max(a.y, b.y);
    return {x, y, std::min(right_of(a), right_of(b)) - x, std::min(bottom_of(a), bottom_of(b)) - y};
}
long pixels_of(const PixelRect& r) {
    return empty(r) ? 0 : static_cast<long>(r.width) * r.height;
}

// `from` without what `cut` (which overlaps it) covers: up to four pieces, above, below,
// left and right of the cut.
template <typename Take>
void subtract(const PixelRect& from, const PixelRect& cut, Take take) {
    const PixelRect in = common(from, cut);
    if (from.y < in.y) take(PixelRect{from.x, from.y, from.width, in.y - from.y});
    if (bottom_of(from) > bottom_of(in))
        take(PixelRect{from.x, bottom_of(in), from.width, bottom_of(from) - bottom_of(in)});
    if (from.x < in.x) take(PixelRect{from.x, in.y, in.x - from.x, in.height});
    if (right_of(from) > right_of(in))
        take(PixelRect{right_of(in), in.y, right_of(from) - right_of(in), in.height});
}

// More stale pieces than this are merged into their hull: pixels marked stale that are
// not cost a few more pixels sent, never a wrong one.
constexpr std::size_t MAX_STALE = 32;
constexpr std::size_t MAX_AREAS = 8;

}  // namespace

bool FrameDamage::restart(const unsigned char* data, int width, int height, int stride) {
    if (valid_ && width == width_ && height == height_) return false;
    const auto w = static_cast<std::size_t>(width);
    last_.resize(w * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        std::memcpy(&last_[static_cast<std::size_t>(y) * w],
                    data + static_cast<std::ptrdiff_t>(y) * stride, w * sizeof(std::uint32_t));
    }
    width_ = width;
    height_ = height;
    valid_ = true;
    stale_.clear();
    areas_.clear();
    return true;
}

std::optional<PixelRect> FrameDamage::compare(const unsigned char* data, int stride, PixelRect rect,
                                              std::optional<PixelRect>* changed) {
    const int left = rect.x, right = right_of(rect);
    const auto w = static_cast<std::size_t>(width_);
    const auto span_bytes = static_cast<std::size_t>(right - left) * sizeof(std::uint32_t);
    const auto pixel = [](const unsigned char* row_start, int i) {
        std::uint32_t v = 0;
        std::memcpy(&v, row_start + static_cast<std::ptrdiff_t>(i) * 4, 4);
        return v;
    };
    int x0 = right, x1 = left - 1, y0 = height_, y1 = -1;
    for (int y = rect.y; y < bottom_of(rect); ++y) {
        std::uint32_t* stored =
            &last_[static_cast<std::size_t>(y) * w + static_cast<std::size_t>(left)];
        const unsigned char* now =
            data + static_cast<std::ptrdiff_t>(y) * stride + static_cast<std::ptrdiff_t>(left) * 4;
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
    std::optional<PixelRect> box;
    if (y1 >= 0) box = PixelRect{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
    if (changed) *changed = box;
    // Stale pixels here were sent uncompared: what the server shows there is not in the
    // copy, so they go again. The copy holds them now.
    if (std::none_of(stale_.begin(), stale_.end(),
                     [&](const PixelRect& s) { return overlaps(s, rect); })) {
        return box;
    }
    still_.clear();
    for (const PixelRect& s : stale_) {
        if (!overlaps(s, rect)) {
            still_.push_back(s);
            continue;
        }
        box = hull(box, common(s, rect));
        subtract(s, rect, [&](PixelRect piece) { still_.push_back(piece); });
    }
    std::swap(stale_, still_);
    return box;
}

std::optional<PixelRect> FrameDamage::skip_inside(const unsigned char* data, int stride,
                                                  PixelRect area, PixelRect uncompared) {
    uncompared = common(uncompared, area);
    if (empty(uncompared)) return compare(data, stride, area);
    mark_stale(uncompared);
    std::optional<PixelRect> box = uncompared;
    subtract(area, uncompared, [&](PixelRect edge) {
        if (const auto b = compare(data, stride, edge)) box = hull(*box, *b);
    });
    return box;
}

bool FrameDamage::probe(Area& area, const unsigned char* data, int stride, bool compare) {
    const PixelRect& in = area.inner;
    const auto w = static_cast<std::size_t>(in.width);
    area.probe.resize(w * PROBES);
    int changed = 0;
    for (int i = 0; i < PROBES; ++i) {
        const int y = in.y + static_cast<int>((2L * i + 1) * in.height / (2L * PROBES));
        std::uint32_t* kept = &area.probe[w * static_cast<std::size_t>(i)];
        const unsigned char* now =
            data + static_cast<std::ptrdiff_t>(y) * stride + static_cast<std::ptrdiff_t>(in.x) * 4;
        if (compare && std::memcmp(kept, now, w * 4) == 0) continue;
        ++changed;
        std::memcpy(kept, now, w * 4);
    }
    return changed >= PROBES_CHANGED;
}

std::optional<PixelRect> FrameDamage::skip(const unsigned char* data, int width, int height,
                                           int stride, PixelRect drawn, PixelRect uncompared) {
    if (width <= 0 || height <= 0 || !data) return std::nullopt;
    if (restart(data, width, height, stride)) return PixelRect{0, 0, width, height};
    const PixelRect area = common(drawn, {0, 0, width, height});
    if (empty(area)) return std::nullopt;
    return skip_inside(data, stride, area, uncompared);
}

std::optional<PixelRect> FrameDamage::update(const unsigned char* data, int width, int height,
                                             int stride, std::optional<PixelRect> drawn) {
    if (width <= 0 || height <= 0 || !data) return std::nullopt;
    if (restart(data, width, height, stride)) return PixelRect{0, 0, width, height};
    const PixelRect area =
        drawn ? common(*drawn, {0, 0, width, height}) : PixelRect{0, 0, width, height};
    if (empty(area)) return std::nullopt;
    if (!drawn || pixels_of(area) < skip_min_pixels_) return compare(data, stride, area);

    const auto known =
        std::find_if(areas_.begin(), areas_.end(), [&](const Area& a) { return a.rect == area; });
    if (known != areas_.end() && known->skips < SKIPS && probe(*known, data, stride, true)) {
        ++known->skips;
        const auto box = skip_inside(data, stride, area, known->inner);
        if (box && *box != known->inner) {
            // It changed beyond where it did before: the part grows, and its rows are
            // taken where they now lie.
            known->inner = *box;
            probe(*known, data, stride, false);
        }
        return box;
    }
    std::optional<PixelRect> changed;
    const auto box = compare(data, stride, area, &changed);
    if (changed && pixels_of(*changed) * 16 >= pixels_of(area) * SKIP_MIN_SIXTEENTHS) {
        Area* a = nullptr;
        if (known != areas_.end()) {
            a = &*known;
        } else {
            if (areas_.size() >= MAX_AREAS) areas_.erase(areas_.begin());
            a = &areas_.emplace_back();
            a->rect = area;
        }
        a->inner = *changed;
        a->skips = 0;
        probe(*a, data, stride, false);
    } else if (known != areas_.end()) {
        areas_.erase(known);
    }
    return box;
}

void FrameDamage::mark_stale(PixelRect rect) {
    if (std::any_of(stale_.begin(), stale_.end(),
                    [&](const PixelRect& s) { return holds(s, rect); })) {
        return;
    }
    std::erase_if(stale_, [&](const PixelRect& s) { return holds(rect, s); });
    stale_.push_back(rect);
    if (stale_.size() > MAX_STALE) {
        PixelRect all = stale_.front();
        for (const PixelRect& s : stale_) all = hull(all, s);
        stale_.assign(1, all);
    }
}

}  // namespace toolkit
