#include "shell/frame_damage.h"

#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The first and last pixels of a row that differ from their kept copy (last < 0: none),
// and the copy brought up to date between them. A row that did not change is found so by
// the library's comparison, the fastest there is; a changed one is looked at from both
// ends only as far as its first change.
std::pair<int, int> compare_row(std::uint32_t* kept, const unsigned char* now, int n) {
    if (std::memcmp(kept, now, static_cast<std::size_t>(n) * 4) == 0) return {n, -1};
    const auto pixel = [&](int i) {
        std::uint32_t v = 0;
        std::memcpy(&v, now + static_cast<std::ptrdiff_t>(i) * 4, 4);
        return v;
    };
    int first = 0;
#if defined(__SSE2__)
    const auto same4 = [&](int i) {
        const __m128i k = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kept + i));
        const __m128i f = _mm_loadu_si128(
            reinterpret_cast<const __m128i*>(now + static_cast<std::ptrdiff_t>(i) * 4));
        return _mm_movemask_epi8(_mm_cmpeq_epi32(k, f)) == 0xFFFF;
    };
    while (first + 4 <= n && same4(first)) first += 4;
#endif
    while (pixel(first) == kept[first]) ++first;  // a pixel differs: memcmp said so
    int last = n - 1;
#if defined(__SSE2__)
    while (last - 3 > first && same4(last - 3)) last -= 4;
#endif
    while (pixel(last) == kept[last]) --last;
    std::memcpy(kept + first, now + static_cast<std::ptrdiff_t>(first) * 4,
                static_cast<std::size_t>(last - first + 1) * 4);
    return {first, last};
}

// A row joins the box above it unless the box would then hold more than twice as many
// pixels as the changed spans of its rows, and this many more (a request to the server
// costs about as much as copying this many).
constexpr long BOX_COST = 512;
// Boxes one comparison may send; past it, rows join the last box.
constexpr std::size_t MAX_BOXES = 16;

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
                                              std::vector<PixelRect>& boxes) {
    const int left = rect.x;
    const auto w = static_cast<std::size_t>(width_);
    std::optional<PixelRect> changed;
    std::optional<PixelRect> box;  // the rows since the last box was sent
    long useful = 0;               // the changed rows' spans in it
    std::size_t sent = 0;
    for (int y = rect.y; y < bottom_of(rect); ++y) {
        std::uint32_t* kept =
            &last_[static_cast<std::size_t>(y) * w + static_cast<std::size_t>(left)];
        const unsigned char* now =
            data + static_cast<std::ptrdiff_t>(y) * stride + static_cast<std::ptrdiff_t>(left) * 4;
        const auto [first, last] = compare_row(kept, now, rect.width);
        if (last < 0) continue;
        const PixelRect row{left + first, y, last - first + 1, 1};
        changed = hull(changed, row);
        if (box) {
            const PixelRect joined = hull(*box, row);
            // Mostly pixels that did not change: the box goes, the row starts another.
            if (sent + 1 < MAX_BOXES && pixels_of(joined) > 2 * (useful + row.width) + BOX_COST) {
                boxes.push_back(*box);
                ++sent;
                box.reset();
            } else {
                box = joined;
                useful += row.width;
                continue;
            }
        }
        box = row;
        useful = row.width;
    }
    if (box) boxes.push_back(*box);
    // Stale pixels here were sent uncompared: what the server shows there is not in the
    // copy, so they go again. The copy holds them now.
    if (std::none_of(stale_.begin(), stale_.end(),
                     [&](const PixelRect& s) { return overlaps(s, rect); })) {
        return changed;
    }
    still_.clear();
    for (const PixelRect& s : stale_) {
        if (!overlaps(s, rect)) {
            still_.push_back(s);
            continue;
        }
        boxes.push_back(common(s, rect));
        subtract(s, rect, [&](PixelRect piece) { still_.push_back(piece); });
    }
    std::swap(stale_, still_);
    return changed;
}

void FrameDamage::skip_inside(const unsigned char* data, int stride, PixelRect area,
                              PixelRect uncompared, std::vector<PixelRect>& boxes) {
    uncompared = common(uncompared, area);
    if (empty(uncompared)) {
        (void)compare(data, stride, area, boxes);
        return;
    }
    mark_stale(uncompared);
    boxes.push_back(uncompared);
    subtract(area, uncompared, [&](PixelRect edge) { (void)compare(data, stride, edge, boxes); });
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

void FrameDamage::skip(const unsigned char* data, int width, int height, int stride,
                       PixelRect drawn, PixelRect uncompared, std::vector<PixelRect>& boxes) {
    if (width <= 0 || height <= 0 || !data) return;
    if (restart(data, width, height, stride)) {
        boxes.push_back({0, 0, width, height});
        return;
    }
    const PixelRect area = common(drawn, {0, 0, width, height});
    if (!empty(area)) skip_inside(data, stride, area, uncompared, boxes);
}

std::optional<PixelRect> FrameDamage::update(const unsigned char* data, int width, int height,
                                             int stride, std::optional<PixelRect> drawn) {
    std::vector<PixelRect> boxes;
    update(data, width, height, stride, drawn, boxes);
    std::optional<PixelRect> all;
    for (const PixelRect& b : boxes) all = hull(all, b);
    return all;
}

void FrameDamage::update(const unsigned char* data, int width, int height, int stride,
                         std::optional<PixelRect> drawn, std::vector<PixelRect>& boxes) {
    if (width <= 0 || height <= 0 || !data) return;
    if (restart(data, width, height, stride)) {
        boxes.push_back({0, 0, width, height});
        return;
    }
    const PixelRect area =
        drawn ? common(*drawn, {0, 0, width, height}) : PixelRect{0, 0, width, height};
    if (empty(area)) return;
    if (!drawn || pixels_of(area) < skip_min_pixels_) {
        (void)compare(data, stride, area, boxes);
        return;
    }

    const auto known =
        std::find_if(areas_.begin(), areas_.end(), [&](const Area& a) { return a.rect == area; });
    if (known != areas_.end() && known->skips < SKIPS && probe(*known, data, stride, true)) {
        ++known->skips;
        const std::size_t from = boxes.size();
        skip_inside(data, stride, area, known->inner, boxes);
        PixelRect all = known->inner;
        for (std::size_t i = from; i < boxes.size(); ++i) all = hull(all, boxes[i]);
        if (all != known->inner) {
            // It changed beyond where it did before: the part grows, and its rows are
            // taken where they now lie.
            known->inner = all;
            probe(*known, data, stride, false);
        }
        return;
    }
    const auto changed = compare(data, stride, area, boxes);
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
