/*
 * Blends, copies, fills and clears premultiplied 32-bit pixels by writing straight into image
 * memory. The image functions first ask TargetPixels for access and return false before touching a
 * pixel if they cannot get it, so the caller can still draw through Cairo. They then cut the
 * image's box to the target's bounds, work row by row and mark the changed box dirty. Blended rows
 * go through over_row, which picks an AVX2, SSE2 or scalar route with the same arithmetic, while
 * opaque runs found beforehand by OpaqueRows are copied without blending.
 */
#include "render/pixel_blit.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace toolkit {
namespace {

constexpr std::uint32_t ALPHA = 0xFF000000u;

// src OVER dst for one pixel: each channel of dst times (255 - src alpha),
// divided by 255 rounded as (t + 128) * 257 >> 16, then src added with
// saturation.
[[maybe_unused]] std::uint32_t over_pixel(std::uint32_t s, std::uint32_t d) {
    const std::uint32_t a = s >> 24;
    if (a == 0xFF) return s;
    if (s == 0) return d;
    const std::uint32_t ia = 0xFF - a;
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        // With s = 0x80800000 over d = 0xFF0000FF, ia is 127. Blue gives t = 255 * 127 + 128 =
        // 32513 and then 127, alpha gives 127 + 128 = 255, and the result is 0xFF80007F.
        const std::uint32_t t = ((d >> shift) & 0xFF) * ia + 0x80;
        const std::uint32_t v = ((t * 0x101) >> 16) + ((s >> shift) & 0xFF);
        // The cap matters only where a source colour exceeds its alpha. Without it the excess bit
        // would spill into the next channel.
        out |= std::min<std::uint32_t>(v, 0xFF) << shift;
    }
    return out;
}

}  // namespace

// The runs are a snapshot: paint_image copies them without looking at alpha again, so they must be
// rebuilt when the image's pixels change. An image that gives no pixel access yields no runs, and
// run() then reports every row as having none, which only means more blending.
OpaqueRows OpaqueRows::of(cairo_surface_t* image) {
    OpaqueRows out;
    const std::optional<TargetPixels> t = TargetPixels::of_image(image);
    if (!t) return out;
    out.runs_.resize(static_cast<std::size_t>(t->y1()));
    for (int y = 0; y < t->y1(); ++y) {
        const std::uint32_t* row = t->row(y);
        Run best;
        int x = 0;
        while (x < t->x1()) {
            while (x < t->x1() && (row[x] & ALPHA) != ALPHA) ++x;
            const int begin = x;
            while (x < t->x1() && (row[x] & ALPHA) == ALPHA) ++x;
            // The strict comparison keeps the first of equally long runs. Alphas FF FF 80 FF FF FF
            // give {0, 2} and then {3, 6}, and the second wins. An empty run at the row's end
            // never replaces anything.
            if (x - begin > best.end - best.begin) best = {begin, x};
        }
        out.runs_[static_cast<std::size_t>(y)] = best;
    }
    return out;
}

namespace {

// Without SSE2 the index stays at zero and the scalar loop at the end handles the whole row.
void over_row_sse2(std::uint32_t* dst, const std::uint32_t* src, int n) {
    int i = 0;
#if defined(__SSE2__)
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(ALPHA));
    const __m128i zero = _mm_setzero_si128();
    const __m128i low = _mm_set1_epi16(0x00FF);
    const __m128i half = _mm_set1_epi16(0x0080);
    const __m128i div = _mm_set1_epi16(0x0101);
    // The same arithmetic as over_pixel, four pixels at once.
    const auto times_inverse = [&](__m128i d, __m128i s) {
        // Alpha is the top 16-bit word of each widened pixel; the two shuffles copy it over all
        // four words so that every channel is scaled by it.
        __m128i a = _mm_shufflelo_epi16(s, _MM_SHUFFLE(3, 3, 3, 3));
        a = _mm_shufflehi_epi16(a, _MM_SHUFFLE(3, 3, 3, 3));
        // The XOR with 0x00FF turns alpha into 255 minus alpha. The largest sum, 255 * 255 + 128 =
        // 65153, still fits an unsigned 16-bit word.
        const __m128i t = _mm_adds_epu16(_mm_mullo_epi16(d, _mm_xor_si128(a, low)), half);
        // Taking the high half of the product with 0x0101 is the scalar multiply by 257 and shift
        // by 16. The byte-wise add caps each channel at 255, and the high bytes are zero on both
        // sides, so packing later loses nothing.
        return _mm_adds_epu8(_mm_mulhi_epu16(t, div), s);
    };
    const auto four = [&](std::uint32_t* to, __m128i s) {
        auto* out = reinterpret_cast<__m128i*>(to);
        const int opaque = _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(s, alpha), alpha));
        if (opaque == 0xFFFF) {
            _mm_storeu_si128(out, s);
            return;
        }
        // Tests the whole pixel, not just alpha, because colour bits under a zero alpha would
        // still be added to the destination.
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(s, zero)) == 0xFFFF) return;
        const __m128i d = _mm_loadu_si128(out);
        const __m128i lo = times_inverse(_mm_unpacklo_epi8(d, zero), _mm_unpacklo_epi8(s, zero));
        const __m128i hi = times_inverse(_mm_unpackhi_epi8(d, zero), _mm_unpackhi_epi8(s, zero));
        _mm_storeu_si128(out, _mm_packus_epi16(lo, hi));
    };
    // Eight at a time while they are opaque: one test for both halves.
    for (; i + 8 <= n; i += 8) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 4));
        // ANDing the halves keeps an alpha of FF only where both pixels have it, so a single
        // compare proves all eight opaque.
        const __m128i both = _mm_and_si128(_mm_and_si128(a, b), alpha);
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(both, alpha)) == 0xFFFF) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), a);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i + 4), b);
            continue;
        }
        four(dst + i, a);
        four(dst + i + 4, b);
    }
    // Fewer than eight pixels remain here, so at most one group of four is left.
    if (i + 4 <= n) {
        four(dst + i, _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)));
        i += 4;
    }
    if (i < n) {
        // The last one to three through the same four-pixel step, padded
        // with clear pixels, which leave what lies beneath as it is.
        alignas(16) std::uint32_t s4[4] = {0, 0, 0, 0};
        // Going through local copies keeps reads and writes within n pixels, although the step
        // handles four.
        alignas(16) std::uint32_t d4[4] = {0, 0, 0, 0};
        const auto bytes = static_cast<std::size_t>(n - i) * 4;
        std::memcpy(s4, src + i, bytes);
        std::memcpy(d4, dst + i, bytes);
        four(d4, _mm_load_si128(reinterpret_cast<const __m128i*>(s4)));
        std::memcpy(dst + i, d4, bytes);
        // The index was not advanced past the tail, so falling through would blend those pixels a
        // second time in the scalar loop.
        return;
    }
#endif
    for (; i < n; ++i) dst[i] = over_pixel(src[i], dst[i]);
}

#if defined(__x86_64__) && defined(__GNUC__)
// over_row and fill_row test this macro, so they name the AVX2 functions only in builds that
// define them.
#define TOOLKIT_AVX2_ROWS 1
// The same steps eight pixels wide, where the processor has AVX2: each
// 128-bit half does what over_row_sse2 does to four pixels.
[[gnu::target("avx2")]] inline __m256i times_inverse_avx2(__m256i d, __m256i s) {
    const __m256i low = _mm256_set1_epi16(0x00FF);
    const __m256i half = _mm256_set1_epi16(0x0080);
    const __m256i div = _mm256_set1_epi16(0x0101);
    __m256i a = _mm256_shufflelo_epi16(s, _MM_SHUFFLE(3, 3, 3, 3));
    a = _mm256_shufflehi_epi16(a, _MM_SHUFFLE(3, 3, 3, 3));
    const __m256i t = _mm256_adds_epu16(_mm256_mullo_epi16(d, _mm256_xor_si256(a, low)), half);
    return _mm256_adds_epu8(_mm256_mulhi_epu16(t, div), s);
}

// Unpacking and packing both work within each 128-bit half, so the pixels come back in their
// original order without a permute. A mask of -1 means all 32 bytes matched.
[[gnu::target("avx2")]] inline void over_eight_avx2(std::uint32_t* to, __m256i s) {
    const __m256i alpha = _mm256_set1_epi32(static_cast<int>(ALPHA));
    const __m256i zero = _mm256_setzero_si256();
    auto* out = reinterpret_cast<__m256i*>(to);
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_and_si256(s, alpha), alpha)) == -1) {
        _mm256_storeu_si256(out, s);
        return;
    }
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(s, zero)) == -1) return;
    const __m256i d = _mm256_loadu_si256(out);
    const __m256i lo =
        times_inverse_avx2(_mm256_unpacklo_epi8(d, zero), _mm256_unpacklo_epi8(s, zero));
    const __m256i hi =
        times_inverse_avx2(_mm256_unpackhi_epi8(d, zero), _mm256_unpackhi_epi8(s, zero));
    _mm256_storeu_si256(out, _mm256_packus_epi16(lo, hi));
}

// Must run only where HAS_AVX2 is true, since the target attribute allows instructions that other
// processors lack.
[[gnu::target("avx2")]] void over_row_avx2(std::uint32_t* dst, const std::uint32_t* src, int n) {
    const __m256i alpha = _mm256_set1_epi32(static_cast<int>(ALPHA));
    int i = 0;
    // Sixteen at a time while they are opaque: one test for both halves.
    for (; i + 16 <= n; i += 16) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i + 8));
        const __m256i both = _mm256_and_si256(_mm256_and_si256(a, b), alpha);
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(both, alpha)) == -1) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), a);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i + 8), b);
            continue;
        }
        over_eight_avx2(dst + i, a);
        over_eight_avx2(dst + i + 8, b);
    }
    if (i + 8 <= n) {
        over_eight_avx2(dst + i, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i)));
        i += 8;
    }
    // The last one to seven pixels go to the narrower routine. A row of 29 is done as 16, 8, then
    // 5, which splits there into 4 and a padded 1.
    if (i < n) over_row_sse2(dst + i, src + i, n - i);
}

[[gnu::target("avx2")]] void fill_row_avx2(std::uint32_t* dst, int n, std::uint32_t value) {
    const __m256i v = _mm256_set1_epi32(static_cast<int>(value));
    int i = 0;
    for (; i + 8 <= n; i += 8) _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), v);
    for (; i < n; ++i) dst[i] = value;
}

// Set once during static initialization. Before that it reads as false, so an earlier caller takes
// the narrower route and gets the same pixels.
const bool HAS_AVX2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();
#endif

}  // namespace

void over_row(std::uint32_t* dst, const std::uint32_t* src, int n) {
#if defined(TOOLKIT_AVX2_ROWS)
    if (HAS_AVX2) {
        over_row_avx2(dst, src, n);
        return;
    }
#endif
    over_row_sse2(dst, src, n);
}

void fill_row(std::uint32_t* dst, int n, std::uint32_t value) {
#if defined(TOOLKIT_AVX2_ROWS)
    if (HAS_AVX2) {
        fill_row_avx2(dst, n, value);
        return;
    }
#endif
    int i = 0;
#if defined(__SSE2__)
    const __m128i v = _mm_set1_epi32(static_cast<int>(value));
    for (; i + 4 <= n; i += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), v);
#endif
    for (; i < n; ++i) dst[i] = value;
}

bool paint_image(cairo_t* cr, cairo_surface_t* image, int x, int y, const OpaqueRows* opaque) {
    const cairo_operator_t op = cairo_get_operator(cr);
    if (op != CAIRO_OPERATOR_OVER && op != CAIRO_OPERATOR_SOURCE) return false;
    // An image that is its own target would be read while being overwritten, and memcpy does not
    // allow overlap.
    if (image == cairo_get_group_target(cr)) return false;
    const std::optional<TargetPixels> from = TargetPixels::of_image(image);
    if (!from) return false;
    const std::optional<TargetPixels> to = TargetPixels::of(cr);
    if (!to) return false;
    const bool over = op == CAIRO_OPERATOR_OVER;
    // The image's box on the target, inside the clip.
    const int ix0 = std::max(to->x0(), x), iy0 = std::max(to->y0(), y);
    // An image 30 wide at x = -10 on a target spanning 0 to 100 gives ix0 = 0 and ix1 = 20, so its
    // columns 10 to 29 are used.
    const int ix1 = std::min(to->x1(), x + from->x1());
    const int iy1 = std::min(to->y1(), y + from->y1());
    const bool inside = ix1 > ix0 && iy1 > iy0;
    if (!over) {
        // SOURCE clears what the clip holds beyond the image.
        for (int row = to->y0(); row < to->y1(); ++row) {
            std::uint32_t* d = to->row(row);
            if (!inside || row < iy0 || row >= iy1) {
                std::fill(d + to->x0(), d + to->x1(), 0u);
                continue;
            }
            std::fill(d + to->x0(), d + ix0, 0u);
            std::memcpy(d + ix0, from->row(row - y) + (ix0 - x),
                        static_cast<std::size_t>(ix1 - ix0) * 4);
            std::fill(d + ix1, d + to->x1(), 0u);
        }
        // The whole clip box is marked, because rows and columns beyond the image were cleared
        // too.
        to->mark_dirty(to->x0(), to->y0(), to->x1(), to->y1());
        return true;
    }
    // Nothing visible still counts as done; false would send the caller to Cairo for no effect.
    if (!inside) return true;
    for (int row = iy0; row < iy1; ++row) {
        std::uint32_t* d = to->row(row);
        const std::uint32_t* s = from->row(row - y) - x;  // indexed by target column
        // With no run information a and b both stay at the left edge, so the last of the three
        // steps blends the full row.
        int a = ix0, b = ix0;
        if (opaque) {
            const OpaqueRows::Run run = opaque->run(row - y);
            // Moves the run to target columns and cuts it to the box: run 5 to 20 at x = 10 in a
            // box from 10 to 25 gives a = 15 and b = 25. Using a as the lower bound for b keeps
            // the three pieces in order, and an empty run leaves a equal to b, so everything is
            // blended.
            a = std::clamp(run.begin + x, ix0, ix1);
            b = std::clamp(run.end + x, a, ix1);
        }
        if (a > ix0) over_row(d + ix0, s + ix0, a - ix0);
        if (b > a) std::memcpy(d + a, s + a, static_cast<std::size_t>(b - a) * 4);
        if (ix1 > b) over_row(d + b, s + b, ix1 - b);
    }
    to->mark_dirty(ix0, iy0, ix1, iy1);
    return true;
}

// The context's operator is not consulted: pixels replace what is there, alpha included. Unlike
// the SOURCE branch of paint_image, target pixels outside the image's box are left alone.
bool copy_image(cairo_t* cr, cairo_surface_t* image, int x, int y) {
    if (image == cairo_get_group_target(cr)) return false;
    const std::optional<TargetPixels> from = TargetPixels::of_image(image);
    if (!from) return false;
    const std::optional<TargetPixels> to = TargetPixels::of(cr);
    if (!to) return false;
    const int ix0 = std::max(to->x0(), x), iy0 = std::max(to->y0(), y);
    const int ix1 = std::min(to->x1(), x + from->x1());
    const int iy1 = std::min(to->y1(), y + from->y1());
    if (ix1 <= ix0 || iy1 <= iy0) return true;
    for (int row = iy0; row < iy1; ++row) {
        std::memcpy(to->row(row) + ix0, from->row(row - y) + (ix0 - x),
                    static_cast<std::size_t>(ix1 - ix0) * 4);
    }
    to->mark_dirty(ix0, iy0, ix1, iy1);
    return true;
}

bool clear_image_box(cairo_surface_t* image, int x0, int y0, int x1, int y1) {
    const std::optional<TargetPixels> t = TargetPixels::of_image(image);
    if (!t) return false;
    x0 = std::clamp(x0, 0, t->x1());
    // Clamping the end from the already clamped start makes a reversed or outside box empty. In an
    // image 50 wide, 40 to 70 becomes 40 to 50, and 60 to 70 becomes 50 to 50.
    x1 = std::clamp(x1, x0, t->x1());
    y0 = std::clamp(y0, 0, t->y1());
    y1 = std::clamp(y1, y0, t->y1());
    if (x1 <= x0 || y1 <= y0) return true;
    for (int row = y0; row < y1; ++row) {
        std::memset(t->row(row) + x0, 0, static_cast<std::size_t>(x1 - x0) * 4);
    }
    t->mark_dirty(x0, y0, x1, y1);
    return true;
}

}  // namespace toolkit
