#include "render/graph_raster.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define TOOLKIT_AVX2_STRIPS 1
#endif

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace toolkit {
namespace {

constexpr double NEAR = 1e-6;
// The farthest a disc's arc strays from the chords standing in for it, in
// device pixels. Cairo draws the arc as a polygon of its own, its corners on
// the circle, so chords about as coarse as its sides shade the round ends
// and joins closest to its.
constexpr double ARC_TOLERANCE = 0.04;
// Halvings of an arc at most.
constexpr int MAX_DEPTH = 8;

// Pixman's translucent solid through an 8-bit mask: the source in the mask
// first, then over the pixels.
std::uint32_t in(std::uint32_t src, std::uint32_t m) {
    return mul_channel_pair(src, m, 0x80) | mul_channel_pair(src >> 8, m, 0x80) << 8;
}

// Cairo's scan converter measures a pixel row where edges begin or end
// along fifteen lines across it, one through the middle of each fifteenth
// of the row. Rows under gently sloping edges then shade alike on both
// roads, where the exact area would differ by up to half a fifteenth.
constexpr int ROW_LINES = 15;

// Floor and ceiling of a value within the range of int, by truncation
// toward zero and a correction: no call into libm on the rows' hot path.
int floor_int(double v) {
    const int t = static_cast<int>(v);
    return t - (static_cast<double>(t) > v);
}
int ceil_int(double v) {
    const int t = static_cast<int>(v);
    return t + (static_cast<double>(t) < v);
}

// The share of row j lying above a straight edge that runs from height lo
// to hi across the width (down is +y): the fraction of the width where the
// edge lies at or below each line, averaged. The edge's slope across the
// lines is only worked out (a division) when some line crosses it.
[[gnu::always_inline]] inline double row_share(double lo, double hi, int j) {
    const double a = ROW_LINES * (lo - j) + 0.5;
    const double b = ROW_LINES * (hi - j) + 0.5;
    // Lines k (1 .. 15) at or above a lie above the whole edge.
    const int whole = !(a > 0.0) ? 0 : (a >= ROW_LINES ? ROW_LINES : static_cast<int>(a));
    double sum = whole;
    // Lines between a and b cross the edge: a straight fall from 1 to 0.
    const int from = whole + 1;
    const int to = b > ROW_LINES ? ROW_LINES : ceil_int(b) - 1;
    if (to >= from) {
        // None for an edge within a line.
        const double spread = ROW_LINES * (hi - lo);
        if (spread > NEAR) {
            const double n = to - from + 1;
            sum += (n * b - 0.5 * n * (from + to)) * (1.0 / spread);
        }
    }
    return sum * (1.0 / ROW_LINES);
}

// Cairo places path points on a grid of 1/256 px.
double on_grid(double v) {
    // Adding and taking away 1.5 x 2^52 leaves v rounded to a whole number
    // (ties to even, as Cairo rounds), without a call into libm.
    constexpr double ROUNDER = 6755399441055744.0;
    return ((v * 256.0 + ROUNDER) - ROUNDER) / 256.0;
}

// A band's second differences lie in strips of four columns, a row's four
// entries side by side, so four columns' rows are summed at once, each in
// its own lane in the same order as one column alone, and a row's four
// pixels, side by side in the target too, go under the colour together.
constexpr int LANES = 4;

// A strip's rows to sum and write: the entries from its first row on, rows
// [first, end) summed, those from top on written from `pixels` (the
// strip's first column in row max(first, top)) down, and each column's
// last row, past which its pixels are left as they are.
struct Strip {
    double* entries;
    std::uint32_t* pixels;
    long stride;  // in pixels
    int first, top, end;
    alignas(16) std::int32_t last[LANES];
};

#if defined(TOOLKIT_AVX2_STRIPS)
// The strip's rows where the processor has AVX2: the four columns' sums in
// one register, their levels converted together, and the four pixels under
// the colour in one register of 16-bit channels, with the steps and
// rounding of ColumnWriter::mix (exact at levels 0 and 255, so a level of 0
// keeps the pixel and needs no branch).
template <bool OPAQUE>
[[gnu::target("avx2")]] void strip_avx2(const Strip& s, std::uint32_t pixel) {
    const __m256d none = _mm256_setzero_pd();
    const __m256d levels = _mm256_set1_pd(255.0), rounding = _mm256_set1_pd(0.5);
    __m256d slope = none, coverage = none;
    double* e = s.entries;
    int row = s.first;
    for (const int above = std::min(s.top, s.end); row < above; ++row, e += LANES) {
        slope = _mm256_add_pd(slope, _mm256_loadu_pd(e));
        coverage = _mm256_add_pd(coverage, slope);
        _mm256_storeu_pd(e, none);
    }
    if (row >= s.end) return;
    const __m128i zero = _mm_setzero_si128();
    const __m128i most = _mm_set1_epi32(255);
    const __m128i last = _mm_load_si128(reinterpret_cast<const __m128i*>(s.last));
    // Each column's level into the four 16-bit channels of its pixel.
    const __m128i spread = _mm_setr_epi8(0, 0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12);
    const __m256i full = _mm256_set1_epi16(255);
    const __m256i by257 = _mm256_set1_epi16(0x0101);
    const __m256i half = _mm256_set1_epi16(OPAQUE ? 0x7f : 0x80);
    const __m256i colour = _mm256_cvtepu8_epi16(_mm_set1_epi32(static_cast<int>(pixel)));
    std::uint32_t* d = s.pixels;
    for (; row < s.end; ++row, e += LANES, d += s.stride) {
        slope = _mm256_add_pd(slope, _mm256_loadu_pd(e));
        coverage = _mm256_add_pd(coverage, slope);
        _mm256_storeu_pd(e, none);
        __m128i a = _mm256_cvttpd_epi32(_mm256_add_pd(_mm256_mul_pd(coverage, levels), rounding));
        a = _mm_andnot_si128(_mm_cmpgt_epi32(_mm_set1_epi32(row), last), a);
        a = _mm_min_epi32(_mm_max_epi32(a, zero), most);
        if (_mm_testz_si128(a, a)) continue;
        const __m256i level = _mm256_cvtepu8_epi16(_mm_shuffle_epi8(a, spread));
        auto* const q = reinterpret_cast<__m128i*>(d);
        const __m256i p = _mm256_cvtepu8_epi16(_mm_loadu_si128(q));
        const __m256i src =
            _mm256_mulhi_epu16(_mm256_add_epi16(_mm256_mullo_epi16(colour, level), half), by257);
        const __m256i keep =
            OPAQUE ? _mm256_sub_epi16(full, level)
                   : _mm256_sub_epi16(
                         full, _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(src, 0xff), 0xff));
        const __m256i kept =
            _mm256_mulhi_epu16(_mm256_add_epi16(_mm256_mullo_epi16(p, keep), half), by257);
        const __m256i out = _mm256_packus_epi16(_mm256_add_epi16(kept, src), full);
        _mm_storeu_si128(q, _mm256_castsi256_si128(_mm256_permute4x64_epi64(out, 0x08)));
    }
}

const bool HAS_AVX2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();
#endif

// Edges of a stroke's outline waiting to be laid into a band: their steps
// are worked out four at a time, then laid one by one in the order the
// edges came, so each entry takes the same sums in the same order as when
// each edge is worked out and laid alone (ColumnWriter::edge_ramp).
constexpr int QUEUED = 64;
struct EdgeQueue {
    // An edge: the column's entries, its signed width and its two heights.
    double* ramps[QUEUED];
    alignas(32) double w[QUEUED], ya[QUEUED], yb[QUEUED];
    // Its steps: the rows j0 (its first) and j1 (past its last), and what
    // goes into the entries at j0 (d), the rows between (r) and the last
    // row (e).
    alignas(16) std::int32_t j0[QUEUED], j1[QUEUED];
    alignas(32) double d0[QUEUED], d1[QUEUED], d2[QUEUED];
    alignas(32) double r0[QUEUED], r1[QUEUED], r2[QUEUED], r3[QUEUED];
    alignas(32) double e0[QUEUED], e1[QUEUED];
    int n = 0;
};

#if defined(TOOLKIT_AVX2_STRIPS)
// The steps of edges [0, n) (n a multiple of four), as edge_ramp works
// them out, four edges to a register: an edge within one row and one
// across rows both worked out, and the edge's own kind kept. Whole numbers
// are kept as doubles, exact at these sizes, and the operations are those
// of edge_ramp in its order, each rounding as there.
[[gnu::target("avx2")]] void edge_steps_avx2(EdgeQueue& q, int n) {
    const __m256d one = _mm256_set1_pd(1.0), two = _mm256_set1_pd(2.0);
    const __m256d half = _mm256_set1_pd(0.5), lines = _mm256_set1_pd(ROW_LINES);
    const __m256d per_line = _mm256_set1_pd(1.0 / ROW_LINES);
    const __m256d per_square = _mm256_set1_pd(1.0 / (ROW_LINES * ROW_LINES));
    const __m256d near = _mm256_set1_pd(NEAR);
    for (int i = 0; i < n; i += 4) {
        const __m256d ya = _mm256_load_pd(q.ya + i), yb = _mm256_load_pd(q.yb + i);
        const __m256d w = _mm256_load_pd(q.w + i);
        // std::min(ya, yb) is (yb < ya ? yb : ya), as minpd(yb, ya).
        const __m256d lo = _mm256_min_pd(yb, ya), hi = _mm256_max_pd(yb, ya);
        const __m256d j0 = _mm256_floor_pd(lo);
        const __m256d j1 = _mm256_max_pd(_mm256_ceil_pd(hi), _mm256_add_pd(j0, one));
        _mm_store_si128(reinterpret_cast<__m128i*>(q.j0 + i), _mm256_cvttpd_epi32(j0));
        _mm_store_si128(reinterpret_cast<__m128i*>(q.j1 + i), _mm256_cvttpd_epi32(j1));
        const __m256d height = _mm256_sub_pd(hi, lo);
        const __m256d spread = _mm256_mul_pd(lines, height);
        const __m256d a0 = _mm256_add_pd(_mm256_mul_pd(lines, _mm256_sub_pd(lo, j0)), half);
        const __m256d b0 = _mm256_add_pd(_mm256_mul_pd(lines, _mm256_sub_pd(hi, j0)), half);
        const __m256d above =
            _mm256_min_pd(_mm256_round_pd(a0, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC), lines);
        // Within one row.
        const __m256d from = _mm256_add_pd(above, one);
        const __m256d to0 = _mm256_blendv_pd(_mm256_sub_pd(_mm256_ceil_pd(b0), one), lines,
                                             _mm256_cmp_pd(b0, lines, _CMP_GT_OQ));
        const __m256d n0 = _mm256_add_pd(_mm256_sub_pd(to0, from), one);
        const __m256d falling = _mm256_mul_pd(
            _mm256_sub_pd(_mm256_mul_pd(n0, b0),
                          _mm256_mul_pd(_mm256_mul_pd(half, n0), _mm256_add_pd(from, to0))),
            _mm256_div_pd(one, spread));
        const __m256d crossed = _mm256_and_pd(_mm256_cmp_pd(to0, from, _CMP_GE_OQ),
                                              _mm256_cmp_pd(spread, near, _CMP_GT_OQ));
        const __m256d sum = _mm256_blendv_pd(above, _mm256_add_pd(above, falling), crossed);
        const __m256d share = _mm256_mul_pd(w, _mm256_mul_pd(sum, per_line));
        // Across rows.
        const __m256d step = _mm256_mul_pd(w, _mm256_div_pd(one, height));
        const __m256d per = _mm256_mul_pd(step, per_square);
        const __m256d crossing = _mm256_sub_pd(lines, above);
        const __m256d across = _mm256_add_pd(
            _mm256_mul_pd(_mm256_mul_pd(w, per_line), above),
            _mm256_mul_pd(
                _mm256_mul_pd(per, crossing),
                _mm256_sub_pd(
                    b0, _mm256_mul_pd(half, _mm256_add_pd(_mm256_add_pd(above, one), lines)))));
        const __m256d within = _mm256_cmp_pd(_mm256_sub_pd(j1, j0), two, _CMP_LT_OQ);
        const __m256d part0 = _mm256_blendv_pd(across, share, within);
        _mm256_store_pd(q.d0 + i, _mm256_sub_pd(part0, w));
        _mm256_store_pd(q.d1 + i, _mm256_sub_pd(w, _mm256_mul_pd(two, part0)));
        _mm256_store_pd(q.d2 + i, part0);
        // The rows between.
        const __m256d a = _mm256_add_pd(j0, one);
        const __m256d b = _mm256_sub_pd(j1, two);
        const __m256d v = _mm256_mul_pd(_mm256_sub_pd(_mm256_sub_pd(hi, half), a), step);
        const __m256d vb = _mm256_sub_pd(v, _mm256_mul_pd(step, _mm256_sub_pd(b, a)));
        _mm256_store_pd(q.r0 + i, v);
        _mm256_store_pd(q.r1 + i, _mm256_add_pd(step, v));
        _mm256_store_pd(q.r2 + i, _mm256_sub_pd(step, vb));
        _mm256_store_pd(q.r3 + i, vb);
        // The last row.
        const __m256d b1 =
            _mm256_add_pd(_mm256_mul_pd(lines, _mm256_sub_pd(hi, _mm256_sub_pd(j1, one))), half);
        const __m256d to = _mm256_min_pd(_mm256_sub_pd(_mm256_ceil_pd(b1), one), lines);
        const __m256d part1 = _mm256_mul_pd(
            _mm256_mul_pd(per, to), _mm256_sub_pd(b1, _mm256_mul_pd(half, _mm256_add_pd(one, to))));
        _mm256_store_pd(q.e0 + i, part1);
        _mm256_store_pd(q.e1 + i, _mm256_mul_pd(two, part1));
    }
}
#endif

// Sums the area shapes cover in each pixel of a column, then puts the colour
// over them: a stroke's edges as second differences over the rows they
// cross (a band of columns at a time), a fill's level-topped pieces as a
// few even runs down the column.
class ColumnWriter {
  public:
    ColumnWriter(const TargetPixels& target, Color colour)
        : t_(target),
          pixel_(cairo_source_pixel(colour)),
          opaque_(colour.a >= 1.0f),
          half_(opaque_ ? 0x007f007f007f007full : 0x0080008000800080ull),
          lo_(target.y0() - 1.0),
          hi_(target.y1() + 1.0),
          tables_(tables_for(pixel_, opaque_)) {}

    // A band of columns [c0, c0 + n) whose second differences lie in strips
    // of four columns from row `row0`, `stride` rows each (all rows edges
    // can reach, and three more), filled edge by edge and then written
    // strip by strip: a stroke's outline goes straight into them, with no
    // list of edges per column. The entries are kept zero between bands.
    void begin_band(int c0, int n, int row0, int stride) {
        band_c0_ = c0;
        band_n_ = n;
        band_row0_ = row0;
        band_stride_ = stride;
        BandScratch& b = band();
        const auto columns = static_cast<std::size_t>((n + LANES - 1) / LANES * LANES);
        const auto need = columns * static_cast<std::size_t>(stride);
        if (b.entries.size() < need) b.entries.resize(need, 0.0);
        band_data_ = b.entries.data();
        b.lo.assign(columns, std::numeric_limits<double>::infinity());
        b.hi.assign(columns, -std::numeric_limits<double>::infinity());
        band_lo_ = b.lo.data();
        band_hi_ = b.hi.data();
        // The heights an edge may take in this band: the rows outside the
        // drawable box that read as "above" or "below" it, and never past
        // the rows the band holds, whatever the outline's arithmetic gave.
        band_top_ = std::max(lo_, static_cast<double>(row0));
        band_bottom_ = std::min(hi_, static_cast<double>(row0) + stride - 3.0);
    }
    // INSIDE where the caller knows every height lies well inside the rows
    // kept apart and none above row 0: no edge needs cutting, and a
    // height's whole part is its row.
    // A top edge (TOP) or a bottom one. The top lies over the bottom at
    // every x both span, and both span the same columns, so a column's
    // highest row is its top edges' and its lowest its bottom edges'.
    template <bool INSIDE, bool TOP>
    [[gnu::always_inline]] void band_edge(int column, double width, double ya, double yb) {
        if (!INSIDE) {
            // Within the band, or wholly past one bound (level along it):
            // laid as it is; only an edge crossing a bound is cut, and so
            // is a NaN, which no comparison here takes.
            const double ca = std::min(std::max(ya, band_top_), band_bottom_);
            const double cb = std::min(std::max(yb, band_top_), band_bottom_);
            if (!(ca == cb || (ca == ya && cb == yb))) {
                cut_edge<TOP>(column, width, ya, yb);
                return;
            }
            ya = ca;
            yb = cb;
        }
        lay_edge<INSIDE, TOP>(column, width, ya, yb);
    }
    // A height kept within the band's (a NaN at its top).
    [[nodiscard]] double band_clamp(double y) const {
        return y > band_top_ ? (y < band_bottom_ ? y : band_bottom_) : band_top_;
    }
    // An edge that leaves the band's heights, cut where it crosses their
    // bounds: the parts beyond run level along the bound, and the part
    // between keeps its slope. Clamping its two ends alone would bend it
    // across the whole column.
    template <bool TOP>
    [[gnu::noinline]] void cut_edge(int column, double width, double ya, double yb) {
        const double dy = yb - ya;
        if (!std::isfinite(dy)) {
            // Only a degenerate outline gets here: kept within the band.
            lay_edge<false, TOP>(column, width, band_clamp(ya), band_clamp(yb));
            return;
        }
        double cuts[3];
        int n = 0;
        for (const double bound : {band_top_, band_bottom_}) {
            if ((ya < bound) != (yb < bound)) {
                cuts[n++] = std::clamp((bound - ya) / dy, 0.0, 1.0);
            }
        }
        if (n == 2 && cuts[1] < cuts[0]) std::swap(cuts[0], cuts[1]);
        cuts[n++] = 1.0;
        double x0 = 0.0, y0 = band_clamp(ya);
        for (int i = 0; i < n; ++i) {
            const double t1 = cuts[i];
            const double x1 = i + 1 == n ? width : width * t1;
            const double y1 = band_clamp(i + 1 == n ? yb : ya + dy * t1);
            if (x1 > x0) lay_edge<false, TOP>(column, x1 - x0, y0, y1);
            x0 = std::max(x0, x1);
            y0 = y1;
        }
    }
    template <bool INSIDE, bool TOP>
    [[gnu::always_inline]] void lay_edge(int column, double width, double ya, double yb) {
        const auto k = static_cast<std::size_t>(column - band_c0_);
        if (TOP) {
            band_lo_[k] = std::min(band_lo_[k], std::min(ya, yb));
        } else {
            band_hi_[k] = std::max(band_hi_[k], std::max(ya, yb));
        }
        double* const strip =
            band_data_ + (k / LANES) * static_cast<std::size_t>(band_stride_) * LANES;
#if defined(TOOLKIT_AVX2_STRIPS)
        if (HAS_AVX2) {
            EdgeQueue& q = queue_;
            q.ramps[q.n] = strip + k % LANES;
            q.w[q.n] = TOP ? -width : width;
            q.ya[q.n] = ya;
            q.yb[q.n] = yb;
            if (++q.n == QUEUED) lay_queued();
            return;
        }
#endif
        edge_ramp<INSIDE>(strip + k % LANES, band_row0_, width, ya, yb, TOP ? -1.0 : 1.0);
    }
    void end_band() {
#if defined(TOOLKIT_AVX2_STRIPS)
        if (queue_.n > 0) lay_queued();
#endif
        // The band's written rows and columns, told dirty once.
        int top = std::numeric_limits<int>::max(), end = std::numeric_limits<int>::min();
        int left = std::numeric_limits<int>::max(), right = std::numeric_limits<int>::min();
        for (int c = 0; c < band_n_; c += LANES) {
            const int lanes = std::min(LANES, band_n_ - c);
            Strip s;
            int first = std::numeric_limits<int>::max(), last = std::numeric_limits<int>::min();
            for (int l = 0; l < LANES; ++l) {
                const auto k = static_cast<std::size_t>(c + l);
                s.last[l] = std::numeric_limits<std::int32_t>::min();
                if (l >= lanes || !(band_lo_[k] <= band_hi_[k])) continue;
                const int f = floor_int(band_lo_[k]);
                s.last[l] = ceil_int(band_hi_[k]);
                first = std::min(first, f);
                last = std::max(last, s.last[l]);
                // The column's written rows.
                const int from = std::max(f, t_.y0());
                const int to = std::min(s.last[l] + 1, t_.y1());
                if (from < to) {
                    const int column = band_c0_ + c + l;
                    top = std::min(top, from);
                    end = std::max(end, to);
                    left = std::min(left, column);
                    right = column + 1;
                }
            }
            if (first > last) continue;
            double* const entries =
                band_data_ + static_cast<std::size_t>(c) * static_cast<std::size_t>(band_stride_) +
                static_cast<std::size_t>(first - band_row0_) * LANES;
            s.entries = entries;
            s.first = first;
            s.top = t_.y0();
            s.end = std::min(last + 1, t_.y1());
            s.stride = t_.stride();
            s.pixels = t_.row(std::max(first, s.top)) + band_c0_ + c;
            strip(s, lanes);
            // The rows below the drawable box, and the entries past the
            // last row, cleared.
            const int summed = std::max(s.end, first);
            std::fill(entries + static_cast<std::size_t>(summed - first) * LANES,
                      entries + static_cast<std::size_t>(last + 3 - first) * LANES, 0.0);
        }
        if (left < right) {
            dirty_top_ = std::min(dirty_top_, top);
            dirty_bottom_ = std::max(dirty_bottom_, end);
            dirty_left_ = std::min(dirty_left_, left);
            dirty_right_ = std::max(dirty_right_, right);
        }
    }

    // A pixel column whose pieces all have level tops and end at one level
    // bottom (a fill's columns): a row's coverage is each piece's width
    // times the share of the row's fifteen lines between its top and the
    // bottom, so rows between the tops' rows hold the widths above them
    // and the column goes down in a few even runs, with no edges to sort.
    struct Level {
        double width, top;
    };
    void level_pieces(int column, std::span<Level> pieces, double bottom) {
        for (Level& q : pieces) q.top = clamp_row(q.top);
        // A handful at most: an insertion sort by top.
        for (std::size_t i = 1; i < pieces.size(); ++i) {
            for (std::size_t k = i; k > 0 && pieces[k].top < pieces[k - 1].top; --k) {
                std::swap(pieces[k], pieces[k - 1]);
            }
        }
        const double b = clamp_row(bottom);
        const int last = floor_int(b);
        // The widths whose tops lie above the next row, and that row.
        double run = 0.0;
        int next = std::numeric_limits<int>::min();
        std::size_t i = 0;
        while (i < pieces.size() && pieces[i].top < b) {
            const int j = floor_int(pieces[i].top);
            if (j >= last) break;
            double width = 0.0, above = 0.0;
            for (; i < pieces.size() && floor_int(pieces[i].top) == j; ++i) {
                width += pieces[i].width;
                above += pieces[i].width * lines_above(pieces[i].top, j);
            }
            if (next < j) paint_rows(column, next, j, run);
            paint_rows(column, j, j + 1, run + width - above * (1.0 / ROW_LINES));
            run += width;
            next = j + 1;
        }
        if (next < last) paint_rows(column, next, last, run);
        // The bottom's row: its lines above the bottom, less those above the
        // tops within it.
        const int in_last = lines_above(b, last);
        if (in_last == 0) return;
        double width = run, above = 0.0;
        for (; i < pieces.size() && pieces[i].top < b; ++i) {
            width += pieces[i].width;
            above += pieces[i].width * lines_above(pieces[i].top, last);
        }
        paint_rows(column, last, last + 1, (width * in_last - above) * (1.0 / ROW_LINES));
    }

    // Rows [y0, y1) over columns [x0, x1), inside the drawable box, under the
    // colour at full coverage, four pixels at a time where there are four.
    void fill_box(int x0, int y0, int x1, int y1) {
        if (x0 >= x1 || y0 >= y1) return;
        const int n = x1 - x0;
        for (int y = y0; y < y1; ++y) {
            std::uint32_t* d = t_.row(y) + x0;
            if (opaque_) {
                std::fill(d, d + n, pixel_);
                continue;
            }
#if defined(__SSE2__)
            if (n >= 4) {
                over_whole(d, n);
                continue;
            }
#endif
            for (int k = 0; k < n; ++k) mix(d + k, 255u);
        }
        dirty_top_ = std::min(dirty_top_, y0);
        dirty_bottom_ = std::max(dirty_bottom_, y1);
        dirty_left_ = std::min(dirty_left_, x0);
        dirty_right_ = std::max(dirty_right_, x1);
    }

#if defined(__SSE2__)
    // n >= 4 pixels under the colour at full coverage: Pixman's solid over,
    // x keep / 255 rounded as t = x keep + 128, (t + t / 256) / 256, which is
    // t 257 / 65536, then the source added. The last four go from the pixels
    // as they were, so a count that is no multiple of four needs no scalar tail.
    void over_whole(std::uint32_t* d, int n) const {
        const __m128i zero = _mm_setzero_si128();
        const __m128i keep = _mm_set1_epi16(static_cast<short>(255u - (pixel_ >> 24)));
        const __m128i half = _mm_set1_epi16(0x80);
        const __m128i by257 = _mm_set1_epi16(0x0101);
        const __m128i source = _mm_set1_epi32(static_cast<int>(pixel_));
        const auto over = [&](__m128i v) {
            __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(v, zero), keep), half);
            __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(v, zero), keep), half);
            lo = _mm_mulhi_epu16(lo, by257);
            hi = _mm_mulhi_epu16(hi, by257);
            return _mm_adds_epu8(_mm_packus_epi16(lo, hi), source);
        };
        auto* last = reinterpret_cast<__m128i*>(d + n - 4);
        const __m128i ending = over(_mm_loadu_si128(last));
        for (int k = 0; k + 4 < n; k += 4) {
            auto* q = reinterpret_cast<__m128i*>(d + k);
            _mm_storeu_si128(q, over(_mm_loadu_si128(q)));
        }
        _mm_storeu_si128(last, ending);
    }
#endif

    void finish() const {
        if (dirty_left_ < dirty_right_) {
            t_.mark_dirty(dirty_left_, dirty_top_, dirty_right_, dirty_bottom_);
        }
    }

  private:
    // Rows outside the drawable box only need to read as "above" or "below" it.
    [[nodiscard]] double clamp_row(double y) const {
        return std::clamp(y, lo_, hi_);
    }

    // One straight edge over `width` from height ya to yb (a top edge, sign
    // -1, or a bottom edge, +1), written into the second differences of the
    // column's coverage: the rows it passes through get their share of the
    // area under it, the rows below it the whole width. Each row's coverage
    // is the sum of the sums of the entries down to it, so the rows the edge
    // crosses from top to bottom, whose shares fall by one step each row,
    // cost two entries instead of one per row.
    template <bool POSITIVE>
    static void edge_ramp(double* ramps, int first, double width, double ya, double yb,
                          double sign) {
        const double lo = std::min(ya, yb);
        const double hi = std::max(ya, yb);
        // Rows are clamped around the drawable box: within the range of int.
        const int j0 = POSITIVE ? static_cast<int>(lo) : floor_int(lo);
        const int j1 = std::max(ceil_int(hi), j0 + 1);
        const double w = sign * width;
        double* d = ramps + (j0 - first) * LANES;
        if (j1 - j0 < 2) {
            // Within one row: the run of whole rows from j0 down, and j0's share.
            const double part = w * row_share(lo, hi, j0);
            d[0] += part - w;
            d[LANES] += w - 2.0 * part;
            d[2 * LANES] += part;
            return;
        }
        // Across rows: the lines of j0 above lo lie above the edge, the rest
        // cross it, as do the lines of the last row above hi; the rows
        // between fall by one step each. The first and the last row's
        // shares are row_share's, worked out for those cases.
        const double inverse = 1.0 / (hi - lo);
        const double step = w * inverse;
        const double per = step * (1.0 / (ROW_LINES * ROW_LINES));
        const double a0 = ROW_LINES * (lo - j0) + 0.5;
        const int above = std::min(static_cast<int>(a0), ROW_LINES);
        const int crossing = ROW_LINES - above;
        const double b0 = ROW_LINES * (hi - j0) + 0.5;
        const double part0 =
            w * (1.0 / ROW_LINES) * above + per * crossing * (b0 - 0.5 * (above + 1 + ROW_LINES));
        d[0] += part0 - w;
        d[LANES] += w - 2.0 * part0;
        d[2 * LANES] += part0;
        const int a = j0 + 1;
        const int b = j1 - 2;
        if (b >= a) {
            const double v = (hi - 0.5 - a) * step;
            const double vb = v - step * (b - a);
            double* r = ramps + (a - first) * LANES;
            r[0] += v;
            r[LANES] -= step + v;
            r[(b - a + 1) * LANES] += step - vb;
            r[(b - a + 2) * LANES] += vb;
        }
        const double b1 = ROW_LINES * (hi - (j1 - 1)) + 0.5;
        const int to = std::min(ceil_int(b1) - 1, ROW_LINES);
        const double part1 = per * to * (b1 - 0.5 * (1 + to));
        double* e = ramps + (j1 - 1 - first) * LANES;
        e[0] += part1;
        e[LANES] -= 2.0 * part1;
        e[2 * LANES] += part1;
    }

#if defined(TOOLKIT_AVX2_STRIPS)
    // The queued edges' steps worked out and laid in order, as edge_ramp
    // lays them.
    [[gnu::noinline]] void lay_queued() {
        EdgeQueue& q = queue_;
        const int n = q.n;
        // The last group of four filled up with copies of the first edge,
        // whose steps are not laid.
        for (int i = n; i % 4 != 0; ++i) {
            q.w[i] = q.w[0];
            q.ya[i] = q.ya[0];
            q.yb[i] = q.yb[0];
        }
        edge_steps_avx2(q, (n + 3) / 4 * 4);
        const int first = band_row0_;
        for (int i = 0; i < n; ++i) {
            double* const ramps = q.ramps[i];
            const int j0 = q.j0[i], j1 = q.j1[i];
            double* d = ramps + (j0 - first) * LANES;
            d[0] += q.d0[i];
            d[LANES] += q.d1[i];
            d[2 * LANES] += q.d2[i];
            if (j1 - j0 < 2) continue;
            if (j1 - j0 >= 3) {
                const int m = j1 - j0 - 3;
                double* r = ramps + (j0 + 1 - first) * LANES;
                r[0] += q.r0[i];
                r[LANES] -= q.r1[i];
                r[(m + 1) * LANES] += q.r2[i];
                r[(m + 2) * LANES] += q.r3[i];
            }
            double* e = ramps + (j1 - 1 - first) * LANES;
            e[0] += q.e0[i];
            e[LANES] -= q.e1[i];
            e[2 * LANES] += q.e0[i];
        }
        q.n = 0;
    }
#endif

    // A strip's rows summed and put under the colour, `lanes` of its
    // columns in the target.
    void strip(const Strip& s, int lanes) {
        if (lanes == LANES) {
#if defined(TOOLKIT_AVX2_STRIPS)
            if (HAS_AVX2) {
                if (opaque_) {
                    strip_avx2<true>(s, pixel_);
                } else {
                    strip_avx2<false>(s, pixel_);
                }
                return;
            }
#endif
#if defined(__SSE2__)
            if (opaque_) {
                strip_sse2<true>(s);
            } else {
                strip_sse2<false>(s);
            }
            return;
#endif
        }
        strip_scalar(s, lanes);
    }

#if defined(__SSE2__)
    // The strip's rows two columns to a register, as strip_avx2 sums them,
    // and its four pixels of a row under the colour two to a register.
    template <bool OPAQUE>
    void strip_sse2(const Strip& s) const {
        const __m128d none = _mm_setzero_pd();
        const __m128d levels = _mm_set1_pd(255.0), rounding = _mm_set1_pd(0.5);
        __m128d slope0 = none, slope1 = none, coverage0 = none, coverage1 = none;
        double* e = s.entries;
        int row = s.first;
        for (const int above = std::min(s.top, s.end); row < above; ++row, e += LANES) {
            slope0 = _mm_add_pd(slope0, _mm_loadu_pd(e));
            slope1 = _mm_add_pd(slope1, _mm_loadu_pd(e + 2));
            coverage0 = _mm_add_pd(coverage0, slope0);
            coverage1 = _mm_add_pd(coverage1, slope1);
            _mm_storeu_pd(e, none);
            _mm_storeu_pd(e + 2, none);
        }
        const __m128i zero = _mm_setzero_si128();
        const __m128i full = _mm_set1_epi16(255);
        const __m128i by257 = _mm_set1_epi16(0x0101);
        const __m128i half = _mm_set1_epi16(OPAQUE ? 0x7f : 0x80);
        const __m128i colour = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(pixel_)), zero);
        const __m128i last = _mm_load_si128(reinterpret_cast<const __m128i*>(s.last));
        // Two pixels' channels (16-bit lanes) under the colour at the levels
        // in `a`, each pixel's level in its four lanes.
        const auto two = [&](__m128i p, __m128i a) {
            const __m128i src =
                _mm_mulhi_epu16(_mm_add_epi16(_mm_mullo_epi16(colour, a), half), by257);
            const __m128i keep =
                OPAQUE ? _mm_sub_epi16(full, a)
                       : _mm_sub_epi16(full,
                                       _mm_shufflehi_epi16(_mm_shufflelo_epi16(src, 0xff), 0xff));
            const __m128i kept =
                _mm_mulhi_epu16(_mm_add_epi16(_mm_mullo_epi16(p, keep), half), by257);
            return _mm_add_epi16(kept, src);
        };
        std::uint32_t* d = s.pixels;
        for (; row < s.end; ++row, e += LANES, d += s.stride) {
            slope0 = _mm_add_pd(slope0, _mm_loadu_pd(e));
            slope1 = _mm_add_pd(slope1, _mm_loadu_pd(e + 2));
            coverage0 = _mm_add_pd(coverage0, slope0);
            coverage1 = _mm_add_pd(coverage1, slope1);
            _mm_storeu_pd(e, none);
            _mm_storeu_pd(e + 2, none);
            const __m128i lo =
                _mm_cvttpd_epi32(_mm_add_pd(_mm_mul_pd(coverage0, levels), rounding));
            const __m128i hi =
                _mm_cvttpd_epi32(_mm_add_pd(_mm_mul_pd(coverage1, levels), rounding));
            __m128i a = _mm_unpacklo_epi64(lo, hi);
            a = _mm_andnot_si128(_mm_cmpgt_epi32(_mm_set1_epi32(row), last), a);
            a = _mm_packs_epi32(a, zero);
            a = _mm_max_epi16(_mm_min_epi16(a, full), zero);
            if (_mm_movemask_epi8(_mm_cmpeq_epi16(a, zero)) == 0xffff) continue;
            a = _mm_unpacklo_epi16(a, a);
            auto* const q = reinterpret_cast<__m128i*>(d);
            const __m128i p = _mm_loadu_si128(q);
            _mm_storeu_si128(
                q, _mm_packus_epi16(two(_mm_unpacklo_epi8(p, zero), _mm_unpacklo_epi32(a, a)),
                                    two(_mm_unpackhi_epi8(p, zero), _mm_unpackhi_epi32(a, a))));
        }
    }
#endif

    // The strip's rows a column at a time within each row, for a strip
    // with fewer than four columns in the target, or no SSE2.
    void strip_scalar(const Strip& s, int lanes) {
        double slope[LANES] = {}, coverage[LANES] = {};
        double* e = s.entries;
        std::uint32_t* d = s.pixels;
        for (int row = s.first; row < s.end; ++row, e += LANES) {
            for (int l = 0; l < LANES; ++l) {
                slope[l] += e[l];
                coverage[l] += slope[l];
                e[l] = 0.0;
            }
            if (row < s.top) continue;
            for (int l = 0; l < lanes; ++l) {
                if (row > s.last[l]) continue;
                // The level, saturated (none for a NaN).
                const double v = coverage[l] * 255.0 + 0.5;
                const int a = v >= 1.0 ? (v < 255.0 ? static_cast<int>(v) : 255) : 0;
                if (a != 0) blend(d + l, static_cast<std::uint32_t>(a));
            }
            d += s.stride;
        }
    }

    static std::uint32_t alpha(double coverage) {
        const double c = coverage > 0.0 ? std::min(coverage, 1.0) : 0.0;  // NaN as none
        return static_cast<std::uint32_t>(c * 255.0 + 0.5);
    }

    void mark(int column, int from, int to) {
        dirty_top_ = std::min(dirty_top_, from);
        dirty_bottom_ = std::max(dirty_bottom_, to);
        dirty_left_ = std::min(dirty_left_, column);
        dirty_right_ = std::max(dirty_right_, column + 1);
    }

    void paint_rows(int column, int from, int to, double coverage) {
        from = std::max(from, t_.y0());
        to = std::min(to, t_.y1());
        const std::uint32_t a = alpha(coverage);
        if (from >= to || a == 0) return;
        paint(column, from, to, a);
        mark(column, from, to);
    }

    // The colour at an 8-bit coverage over rows [from, to) of the column.
    // The four channels of a pixel, one to each 16 bits, and back.
    static std::uint64_t spread(std::uint32_t v) {
        return (v & 0x00ff00ffu) | static_cast<std::uint64_t>((v >> 8) & 0x00ff00ffu) << 32;
    }
    static std::uint32_t gather(std::uint64_t v) {
        return (static_cast<std::uint32_t>(v) & 0x00ff00ffu) |
               (static_cast<std::uint32_t>(v >> 32) & 0x00ff00ffu) << 8;
    }

    // The colour at an 8-bit coverage over rows [from, to) of the column:
    // Cairo's span fill for an opaque colour (the source at the coverage
    // plus the pixel at the rest), Pixman's in-then-over for a translucent
    // one, all four channels in one 64-bit word. No channel of the sum
    // overflows: the source's channel is at most the coverage (its alpha,
    // when translucent) and the pixel's share at most the rest.
    void paint(int column, int from, int to, std::uint32_t a) {
        if (from >= to) return;
        std::uint32_t* d = t_.row(from) + column;
        const long stride = t_.stride();
        const int n = to - from;
        if (opaque_ && a == 255u) {
            for (int k = 0; k < n; ++k, d += stride) *d = pixel_;
            return;
        }
        for (int k = 0; k < n; ++k, d += stride) blend(d, a);
    }

    // One pixel under the colour at coverage a (1 .. 255), as paint() puts it.
    void blend(std::uint32_t* d, std::uint32_t a) const {
        if (opaque_ && a == 255u) {
            *d = pixel_;
        } else {
            mix(d, a);
        }
    }
    void mix(std::uint32_t* d, std::uint32_t a) const {
#if defined(__SSE2__)
        // The same in four 16-bit lanes: (t + t / 256) / 256 is t 257 / 65536
        // for any t below 65536, and the source adds to each channel of
        // what is kept without a carry.
        const __m128i zero = _mm_setzero_si128();
        const __m128i p = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(*d)), zero);
        const __m128i keep = _mm_set1_epi16(static_cast<short>(tables_.keep_at[a]));
        __m128i t = _mm_add_epi16(_mm_mullo_epi16(p, keep),
                                  _mm_set1_epi16(static_cast<short>(half_ & 0xffu)));
        t = _mm_mulhi_epu16(t, _mm_set1_epi16(0x0101));
        *d = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(t, zero))) +
             tables_.source_pixel_at[a];
#else
        constexpr std::uint64_t LANES = 0x00ff00ff00ff00ffull;
        std::uint64_t t = spread(*d) * tables_.keep_at[a] + half_;
        t = ((t + ((t >> 8) & LANES)) >> 8) & LANES;
        *d = gather(t + tables_.source_at[a]);
#endif
    }

    // The lines of row j (of fifteen) at or above height y, as row_share
    // counts them for a level edge.
    static int lines_above(double y, int j) {
        const double a = ROW_LINES * (y - j) + 0.5;
        return !(a > 0.0) ? 0 : (a >= ROW_LINES ? ROW_LINES : static_cast<int>(a));
    }

    // The source at each coverage, as the compositing rounds it, with its
    // channels spread one to each 16 bits, and what is kept of the pixel
    // under it. A plot draws in the same few colours picture after picture,
    // so the last few colours' tables are kept (per thread, where one
    // writer at a time reads them).
    struct Tables {
        std::uint32_t pixel = 0;
        bool opaque = false;
        bool made = false;
        std::array<std::uint64_t, 256> source_at{};
        std::array<std::uint32_t, 256> source_pixel_at{};
        std::array<std::uint32_t, 256> keep_at{};
    };
    static const Tables& tables_for(std::uint32_t pixel, bool opaque) {
        constexpr std::size_t KEPT = 4;
        thread_local std::array<Tables, KEPT> kept;
        thread_local std::size_t oldest = 0;
        for (const Tables& k : kept) {
            if (k.made && k.pixel == pixel && k.opaque == opaque) return k;
        }
        Tables& k = kept[oldest];
        oldest = (oldest + 1) % KEPT;
        for (std::uint32_t a = 0; a < 256u; ++a) {
            std::uint32_t src = 0, keep = 0;
            if (opaque) {
                src = mul_channel_pair(pixel, a, 0x7f) | mul_channel_pair(pixel >> 8, a, 0x7f) << 8;
                keep = 255u - a;
            } else {
                src = a == 255u ? pixel : in(pixel, a);
                keep = 255u - (src >> 24);
            }
            k.source_at[a] = spread(src);
            k.source_pixel_at[a] = src;
            k.keep_at[a] = keep;
        }
        k.pixel = pixel;
        k.opaque = opaque;
        k.made = true;
        return k;
    }

    const TargetPixels& t_;
    std::uint32_t pixel_;
    bool opaque_;
    std::uint64_t half_;  // the rounding of the compositing, in each channel
    double lo_, hi_;
    const Tables& tables_;
    // The band's entries and each column's highest and lowest height, kept
    // per thread (one writer at a time there).
    struct BandScratch {
        std::vector<double> entries, lo, hi;
    };
    static BandScratch& band() {
        thread_local BandScratch scratch;
        return scratch;
    }
#if defined(TOOLKIT_AVX2_STRIPS)
    EdgeQueue queue_;
#endif
    double* band_data_ = nullptr;
    double* band_lo_ = nullptr;
    double* band_hi_ = nullptr;
    double band_top_ = 0.0, band_bottom_ = 0.0;
    int band_c0_ = 0, band_n_ = 0, band_row0_ = 0, band_stride_ = 0;
    int dirty_left_ = std::numeric_limits<int>::max();
    int dirty_top_ = std::numeric_limits<int>::max();
    int dirty_right_ = std::numeric_limits<int>::min();
    int dirty_bottom_ = std::numeric_limits<int>::min();
};

// The stroke's top (or its bottom) as one function of x: the lowest (or
// highest) of the band sides and the discs' arcs over each x. Worked out
// once for the whole stroke, as the lower envelope of those pieces, taken
// in "height" v = y for the top and v = -y for the bottom, so that both are
// the least of the pieces and a disc always shows its upper arc.
class Envelope {
  public:
    // A band side (v = v0 + (x - x0) slope over its stretch) or a disc's arc
    // (v = v0 - sqrt(r^2 - (x - x0)^2), centre (x0, v0)).
    struct Form {
        double x0, v0, slope;
        bool arc;
    };
    // A stretch of the envelope held by one form (its place in forms()).
    struct Piece {
        double from, to;
        std::size_t f;
    };

    // Empties the envelope for a stroke of another radius, keeping the
    // room it had.
    void reset(double radius, std::size_t forms) {
        r_ = radius;
        forms_.clear();
        pieces_.clear();
        forms_.reserve(forms);
        pieces_.reserve(forms);
    }

    [[nodiscard]] double value(const Form& f, double x) const {
        if (!f.arc) return f.v0 + (x - f.x0) * f.slope;
        const double dx = x - f.x0;
        return f.v0 - std::sqrt(std::max(r_ * r_ - dx * dx, 0.0));
    }

    // Lays a form over [a, b]: where it lies below the envelope so far (or
    // where there is none yet), it takes over. The forms come nearly in
    // order of x and each reaches a few pixels at most, so only the last
    // few pieces are looked at.
    // `touches` names a form this one touches where it begins or ends (a
    // side and the disc at its end): where that form holds the last piece
    // and the new form reaches no further back, the two are known apart
    // without looking for crossings, as a line touching a circle lies
    // below its upper arc everywhere else. The new form's place, NONE if
    // it covers nothing.
    static constexpr std::size_t NONE = std::numeric_limits<std::size_t>::max();
    std::size_t add(const Form& form, double a, double b, std::size_t touches = NONE) {
        if (!(b > a)) return NONE;
        const std::size_t f = forms_.size();
        forms_.push_back(form);
        if (pieces_.empty() || a >= pieces_.back().to) {
            // Next to what is there (a gap only by rounding: closed).
            append(pieces_, {pieces_.empty() ? a : pieces_.back().to, b, f});
            return f;
        }
        if (touches != NONE && pieces_.back().f == touches && a >= pieces_.back().from) {
            Piece& last = pieces_.back();
            if (!form.arc) {
                // A side leaving its disc: below the arc from where it starts.
                const Piece rest{b, last.to, last.f};
                last.to = a;
                if (!(last.to > last.from)) pieces_.pop_back();
                append(pieces_, {a, b, f});
                if (rest.to > rest.from) append(pieces_, rest);
            } else if (b > last.to) {
                // A disc a side ends on: above the side while the side lasts.
                append(pieces_, {last.to, b, f});
            }
            return f;
        }
        std::size_t i = pieces_.size();
        while (i > 0 && pieces_[i - 1].to > a) --i;
        // The pieces the form overlaps are taken off and laid again, with
        // the form where it lies below them, in order.
        const double end = pieces_.back().to;
        spare_.assign(pieces_.begin() + static_cast<std::ptrdiff_t>(i), pieces_.end());
        pieces_.resize(i);
        if (i == 0 && a < spare_.front().from) {
            append(pieces_, {a, std::min(b, spare_.front().from), f});
        }
        for (const Piece& q : spare_) {
            const Form& g = forms_[q.f];
            const double s = std::max(q.from, a), e = std::min(q.to, b);
            if (!(s < e)) {
                append(pieces_, q);
                continue;
            }
            if (q.from < s) append(pieces_, {q.from, s, q.f});
            double cuts[2];
            const int n = crossings(form, g, s, e, cuts);
            double from = s;
            for (int k = 0; k <= n; ++k) {
                const double to = k < n ? cuts[k] : e;
                if (to > from) {
                    const double m = 0.5 * (from + to);
                    const bool below = value(form, m) < value(g, m) - 1e-9;
                    append(pieces_, {from, to, below ? f : q.f});
                }
                from = to;
            }
            if (e < q.to) append(pieces_, {e, q.to, q.f});
        }
        if (b > end) append(pieces_, {end, b, f});
        return f;
    }

    [[nodiscard]] const std::vector<Piece>& pieces() const { return pieces_; }
    [[nodiscard]] const Form& form(std::size_t f) const { return forms_[f]; }

  private:
    static void append(std::vector<Piece>& list, const Piece& q) {
        if (!list.empty() && list.back().f == q.f) {
            list.back().to = q.to;
        } else {
            list.push_back(q);
        }
    }

    // Where two forms cross inside (s, e), in order: two lines once at
    // most, a line and an arc twice, two arcs of one radius once (of the
    // two points where their circles cross, only one lies on both upper
    // arcs).
    int crossings(const Form& f, const Form& g, double s, double e, double cuts[2]) const {
        int n = 0;
        const auto add = [&](double x) {
            if (x > s && x < e) cuts[n++] = x;
        };
        if (!f.arc && !g.arc) {
            if (f.slope != g.slope) {
                add((g.v0 - f.v0 + f.slope * f.x0 - g.slope * g.x0) / (f.slope - g.slope));
            }
        } else if (f.arc != g.arc) {
            const Form& l = f.arc ? g : f;
            const Form& c = f.arc ? f : g;
            // With u = x - centre: (d - slope u)^2 + u^2 = r^2, where d is
            // the centre's height over the line, on the arc's side of it.
            const double d = c.v0 - (l.v0 + (c.x0 - l.x0) * l.slope);
            const double k = l.slope;
            const double q = 1.0 + k * k;
            const double disc = r_ * r_ * q - d * d;
            if (disc >= 0.0) {
                const double root = std::sqrt(disc);
                for (const double u : {(d * k - root) / q, (d * k + root) / q}) {
                    if (d - k * u >= -1e-9 && std::fabs(u) <= r_) add(c.x0 + u);
                }
            }
        } else {
            const double ux = g.x0 - f.x0, uy = g.v0 - f.v0;
            const double d2 = ux * ux + uy * uy;
            if (d2 > 1e-18 && d2 < 4.0 * r_ * r_) {
                const double h = std::sqrt(r_ * r_ / d2 - 0.25);
                const double mx = 0.5 * (f.x0 + g.x0), my = 0.5 * (f.v0 + g.v0);
                const double lowest = std::min(f.v0, g.v0) + 1e-9;
                if (my + h * ux <= lowest) add(mx - h * uy);
                if (my - h * ux <= lowest) add(mx + h * uy);
            }
        }
        if (n == 2 && cuts[1] < cuts[0]) std::swap(cuts[0], cuts[1]);
        return n;
    }

    double r_ = 0.0;
    std::vector<Form> forms_;
    std::vector<Piece> pieces_, spare_;
};

// A point of the top or bottom outline, in device pixels.
struct Vertex {
    double x, y;
};

// An arc is halved while radius (1 - half / 2) > ARC_TOLERANCE, half the
// square root of a sum of squares q. Each step of that test rounds the same
// way as its argument moves, so it holds for q below one limit and fails
// from there on: the limit, found by halving the range of doubles (whose
// bits order non-negative values as their values), takes the square root
// out of each halving's test. Kept for the last few radii, as a display
// strokes in a few widths picture after picture.
double halving_limit(double radius) {
    const auto halves = [radius](double q) {
        return radius * (1.0 - 0.5 * std::sqrt(q)) > ARC_TOLERANCE;
    };
    struct Kept {
        double radius = -1.0, limit = 0.0;
    };
    constexpr std::size_t KEPT = 4;
    thread_local std::array<Kept, KEPT> kept;
    thread_local std::size_t oldest = 0;
    for (const Kept& k : kept) {
        if (k.radius == radius) return k.limit;
    }
    double limit = 0.0;
    if (halves(0.0)) {
        // halves(4) fails: 2 cos of half an angle is at most 2.
        std::uint64_t yes = 0, no = std::bit_cast<std::uint64_t>(4.0);
        while (no - yes > 1) {
            const std::uint64_t mid = yes + (no - yes) / 2;
            (halves(std::bit_cast<double>(mid)) ? yes : no) = mid;
        }
        limit = std::bit_cast<double>(no);
    }
    kept[oldest] = {radius, limit};
    oldest = (oldest + 1) % KEPT;
    return limit;
}

// The envelope as an outline of straight pieces, back in y (v for the top,
// -v for the bottom): a side as it is, an arc as chords.
void outline(const Envelope& env, double radius, bool top, std::vector<Vertex>& out) {
    const double limit = halving_limit(radius);
    const double flip = top ? 1.0 : -1.0;
    // On Cairo's grid of 1/256 px, as its stroker leaves the outline's
    // corners: a level edge falls between the same two of a row's fifteen
    // lines on both roads.
    const auto put = [&](double x, double v) {
        const Vertex p{on_grid(x), on_grid(flip * v)};
        if (!out.empty() && out.back().x == p.x && out.back().y == p.y) return;
        out.push_back(p);
    };
    // An arc is halved at the middle of its angle (across the middle of its
    // chord, on the arc's side) until the arc strays from each chord by at
    // most the tolerance: across a steep stretch a row is shaded by the
    // edge's horizontal place, along a level one a column by its height,
    // and the sagitta bounds both. Unit vectors from the centre, no angles.
    const auto arc = [&](const auto& self, const Envelope::Form& f, double ax, double ay, double bx,
                         double by, int depth) -> void {
        const double sx = ax + bx, sy = ay + by;
        // (2 cos(half the angle))^2 against halving_limit.
        if (!(sx * sx + sy * sy < limit) || depth >= MAX_DEPTH) return;
        const double cx = bx - ax, cy = by - ay;
        const double chord = std::sqrt(cx * cx + cy * cy);
        if (chord > NEAR) {
            const double mx = cy / chord, my = -cx / chord;
            self(self, f, ax, ay, mx, my, depth + 1);
            put(f.x0 + radius * mx, f.v0 + radius * my);
            self(self, f, mx, my, bx, by, depth + 1);
        }
    };
    for (const Envelope::Piece& q : env.pieces()) {
        const Envelope::Form& f = env.form(q.f);
        const double va = env.value(f, q.from), vb = env.value(f, q.to);
        put(q.from, va);
        if (f.arc) {
            // Unit vectors from the centre to the ends, on the upper arc.
            const double ax = std::clamp((q.from - f.x0) / radius, -1.0, 1.0);
            const double bx = std::clamp((q.to - f.x0) / radius, -1.0, 1.0);
            arc(arc, f, ax, -std::sqrt(1.0 - ax * ax), bx, -std::sqrt(1.0 - bx * bx), 0);
        }
        put(q.to, vb);
    }
}

// Lays the outline's stretch over columns [c0, c1) into the writer's band,
// cut at the columns' edges, from `next` on (moved past the pieces that end
// before c0).
template <bool INSIDE, bool TOP>
void feed(ColumnWriter& out, const std::vector<Vertex>& line, std::size_t& next, int c0, int c1) {
    const double x0 = c0, x1 = c1;
    while (next + 1 < line.size() && line[next + 1].x <= x0) ++next;
    for (std::size_t j = next; j + 1 < line.size() && line[j].x < x1; ++j) {
        const Vertex& a = line[j];
        const Vertex& b = line[j + 1];
        if (!(b.x > a.x)) continue;
        const double l = std::max(a.x, x0), h = std::min(b.x, x1);
        if (!(h > l)) continue;
        // Columns start at the drawable box's left, never below 0: l's
        // whole part is its column.
        int c = static_cast<int>(l);
        const double k = (b.y - a.y) / (b.x - a.x);
        double x = l, y = l == a.x ? a.y : a.y + (l - a.x) * k;
        // The columns the piece crosses whole to their right edge, then the
        // one it ends in, whose end is b itself unless the band cuts it:
        // the one test that goes either way is whether the piece crosses a
        // column's edge at all.
        for (; c + 1.0 < h; ++c) {
            const double nx = c + 1.0;
            const double ny = a.y + (nx - a.x) * k;
            out.template band_edge<INSIDE, TOP>(c, nx - x, y, ny);
            x = nx;
            y = ny;
        }
        out.template band_edge<INSIDE, TOP>(c, h - x, y, h == b.x ? b.y : a.y + (h - a.x) * k);
    }
}

// A pixel index from a whole number of any size (far-off points stay far off).
int pixel_index(double whole) {
    return whole >= -1.0e9 ? (whole <= 1.0e9 ? static_cast<int>(whole) : 1000000000) : -1000000000;
}

bool finite(const Point& q) {
    return std::isfinite(q.x) && std::isfinite(q.y);
}

// How far past the drawable box, beyond the stroke's half-width, a curve may
// reach before it is cut: farther than any picture's points lie, near
// enough that every number worked out from a point keeps its fraction.
constexpr double FAR_MARGIN = 16384.0;

// The polyline `at` (x never falling) cut to the box [x0, x1] x [y0, y1]
// that lies beyond its stroke's reach of the target: the parts left and
// right of the box are dropped, a segment leaving it at the side ends where
// it crosses, and the parts above and below run level along the box's top
// and bottom from where the curve crosses them. The stroke then draws the
// same inside the target. False when nothing is left.
bool cut_far(std::vector<std::pair<double, double>>& at, std::vector<std::pair<double, double>>& cut,
             double x0, double y0, double x1, double y1) {
    // The point of segment p-q at parameter u, kept between its ends.
    const auto along = [](const std::pair<double, double>& p, const std::pair<double, double>& q,
                          double u) {
        u = std::clamp(u, 0.0, 1.0);
        return std::pair{std::clamp(p.first + (q.first - p.first) * u, p.first, q.first),
                         p.second + (q.second - p.second) * u};
    };
    // Across: the columns [x0, x1].
    cut.clear();
    for (std::size_t i = 0; i < at.size(); ++i) {
        const auto& q = at[i];
        if (i > 0) {
            const auto& p = at[i - 1];
            if (p.first < x0 && q.first > x0) {
                auto m = along(p, q, (x0 - p.first) / (q.first - p.first));
                m.first = x0;
                cut.push_back(m);
            }
            if (q.first > x1) {
                if (p.first < x1) {
                    auto m = along(p, q, (x1 - p.first) / (q.first - p.first));
                    m.first = x1;
                    cut.push_back(m);
                }
                break;
            }
        }
        if (q.first >= x0 && q.first <= x1) cut.push_back(q);
    }
    // Down: the rows [y0, y1], each crossing of a bound kept as a point on it.
    at.clear();
    const auto level = [&](std::pair<double, double> q) {
        q.second = std::clamp(q.second, y0, y1);
        at.push_back(q);
    };
    for (std::size_t i = 0; i < cut.size(); ++i) {
        const auto& q = cut[i];
        if (i > 0) {
            const auto& p = cut[i - 1];
            double cuts[2];
            int n = 0;
            for (const double bound : {y0, y1}) {
                if ((p.second < bound) != (q.second < bound)) {
                    cuts[n++] = (bound - p.second) / (q.second - p.second);
                }
            }
            if (n == 2 && cuts[1] < cuts[0]) std::swap(cuts[0], cuts[1]);
            for (int k = 0; k < n; ++k) level(along(p, q, cuts[k]));
        }
        level(q);
    }
    return at.size() >= 2;
}

}  // namespace

bool raster_graph_stroke(Painter& p, std::span<const Point> points, Color colour, float width) {
    // A lone point is a path with no segment, which strokes nothing.
    if (!std::isfinite(width) || !std::all_of(points.begin(), points.end(), finite)) return false;
    if (points.size() < 2 || !(width > 0.0f) || !(colour.a > 0.0f)) return true;
    const std::optional<TargetPixels> target = TargetPixels::for_shapes(p.context());
    if (!target) return false;
    const TargetPixels& t = *target;

    const auto device = [&](const Point& q) {
        return std::pair{on_grid(t.device_x(q.x)), on_grid(t.device_y(q.y))};
    };
    const double r = 0.5 * static_cast<double>(width) * t.scale();
    if (!std::isfinite(r)) return false;
    // The stroke's lists, kept per thread with the room they had: a plot
    // strokes curves of about the same length picture after picture.
    struct Scratch {
        std::vector<std::pair<double, double>> at, cut;
        Envelope top, bottom;
        std::vector<Vertex> upper, lower;
    };
    thread_local Scratch scratch;
    std::vector<std::pair<double, double>>& at = scratch.at;
    at.resize(points.size());
    // The highest and lowest point.
    double high = std::numeric_limits<double>::infinity(), low = -high;
    for (std::size_t i = 0; i < points.size(); ++i) {
        at[i] = device(points[i]);
        if (i > 0 && at[i].first < at[i - 1].first) return false;  // not a function of x
        high = std::min(high, at[i].second);
        low = std::max(low, at[i].second);
    }
    // Past the range of doubles on the device, refused as a NaN is: finite
    // points land there finite or infinite, never NaN, so the ends and the
    // extremes tell.
    if (!std::isfinite(at.front().first) || !std::isfinite(at.back().first) ||
        !std::isfinite(high) || !std::isfinite(low)) {
        return false;
    }
    // Far beyond the stroke's reach of the drawable box, the curve only
    // needs to stay there: it is cut to a bound, so no height or place the
    // outline is worked out from is so large that its rounding moves the
    // part that shows.
    const double reach = r + FAR_MARGIN;
    const double far_left = t.x0() - reach, far_right = t.x1() + reach;
    const double far_top = t.y0() - reach, far_bottom = t.y1() + reach;
    if (at.front().first < far_left || at.back().first > far_right || high < far_top ||
        low > far_bottom) {
        if (!cut_far(at, scratch.cut, far_left, far_top, far_right, far_bottom)) return true;
        high = std::numeric_limits<double>::infinity();
        low = -high;
        for (const auto& q : at) {
            high = std::min(high, q.second);
            low = std::max(low, q.second);
        }
    }
    // The top and the bottom envelopes, the discs and the band sides laid
    // in order along the curve. Where two segments meet, the two bands
    // cover the disc but for the sector between their ends on the outer
    // side of the turn: the disc goes to that side's envelope alone, or to
    // neither where the curve runs straight on.
    Envelope& top = scratch.top;
    Envelope& bottom = scratch.bottom;
    top.reset(r, 2 * at.size());
    bottom.reset(r, 2 * at.size());
    // The last disc and side laid on each envelope, where the next side
    // starts and the next disc is reached.
    std::size_t top_disc = Envelope::NONE, bottom_disc = Envelope::NONE;
    std::size_t top_side = Envelope::NONE, bottom_side = Envelope::NONE;
    const auto disc = [&](std::size_t v) {
        const auto [x, y] = at[v];
        bool upper = true, lower = true;
        if (v > 0 && v + 1 < at.size()) {
            const double ax = x - at[v - 1].first, ay = y - at[v - 1].second;
            const double bx = at[v + 1].first - x, by = at[v + 1].second - y;
            const double cross = ax * by - ay * bx, dot = ax * bx + ay * by;
            if (ax * ax + ay * ay > NEAR && bx * bx + by * by > NEAR) {
                upper = cross > 0.0 || (cross == 0.0 && dot <= 0.0);
                lower = cross < 0.0 || (cross == 0.0 && dot <= 0.0);
            }
        }
        // The sides just laid end on this disc.
        top_disc = upper ? top.add({x, y, 0.0, true}, x - r, x + r, top_side) : Envelope::NONE;
        bottom_disc =
            lower ? bottom.add({x, -y, 0.0, true}, x - r, x + r, bottom_side) : Envelope::NONE;
    };
    const double left = at.front().first - r;
    disc(0);
    for (std::size_t i = 1; i < at.size(); ++i) {
        const auto [px, py] = at[i - 1];
        const auto [qx, qy] = at[i];
        const double dx = qx - px, dy = qy - py;
        const double length = std::sqrt(dx * dx + dy * dy);
        top_side = bottom_side = Envelope::NONE;
        if (length > NEAR) {
            // Off the segment along (-dy, dx), whose y part is never
            // negative as x never falls: the lower side; the upper opposite.
            const double nx = -dy / length * r, ny = dx / length * r;
            for (const double side : {1.0, -1.0}) {
                const double ax = px + side * nx, ay = py + side * ny;
                const double bx = qx + side * nx, by = qy + side * ny;
                if (bx - ax < NEAR) continue;  // upright: inside the discs' reach
                const double slope = (by - ay) / (bx - ax);
                if (side > 0.0) {
                    bottom_side = bottom.add({ax, -ay, -slope, false}, ax, bx, bottom_disc);
                } else {
                    top_side = top.add({ax, ay, slope, false}, ax, bx, top_disc);
                }
            }
        }
        disc(i);
    }
    const double right = at.back().first + r;
    std::vector<Vertex>& upper = scratch.upper;
    std::vector<Vertex>& lower = scratch.lower;
    upper.clear();
    lower.clear();
    upper.reserve(4 * at.size());
    lower.reserve(4 * at.size());
    outline(top, r, true, upper);
    outline(bottom, r, false, lower);

    ColumnWriter out(t, colour);
    const int from = std::max(t.x0(), pixel_index(std::floor(left)));
    const int to = std::min(t.x1(), pixel_index(std::ceil(right)));
    // The rows the outline can reach, clamped as the writer clamps them.
    const double clamp_lo = t.y0() - 1.0, clamp_hi = t.y1() + 1.0;
    const int row0 = floor_int(std::clamp(high - r, clamp_lo, clamp_hi)) - 1;
    const int stride = ceil_int(std::clamp(low + r, clamp_lo, clamp_hi)) - row0 + 4;
    // Bands of whole strips, of a few thousand entries where the rows
    // allow: laid and read back while they are still in the cache.
    const int per_band = std::max(LANES, (1 << 13) / stride / LANES * LANES);
    // The outline keeps within r and a chord's rounding of the points'
    // heights: with a pixel's margin inside the clamp's rows and none above
    // row 0, no height needs clamping or a floor below 0.
    const bool inside = high - r - 1.0 > std::max(clamp_lo, 0.0) && low + r + 1.0 < clamp_hi;
    std::size_t next_upper = 0, next_lower = 0;
    for (int c0 = from; c0 < to; c0 += per_band) {
        const int c1 = std::min(to, c0 + per_band);
        out.begin_band(c0, c1 - c0, row0, stride);
        if (inside) {
            feed<true, true>(out, upper, next_upper, c0, c1);
            feed<true, false>(out, lower, next_lower, c0, c1);
        } else {
            feed<false, true>(out, upper, next_upper, c0, c1);
            feed<false, false>(out, lower, next_lower, c0, c1);
        }
        out.end_band();
    }
    out.finish();
    return true;
}

bool raster_graph_columns(Painter& p, std::span<const Point> points, float column_width,
                          float bottom, Color colour) {
    if (!std::isfinite(column_width) || !std::isfinite(bottom) ||
        !std::all_of(points.begin(), points.end(), finite)) {
        return false;
    }
    if (points.empty() || !(column_width > 0.0f) || !(colour.a > 0.0f)) return true;
    const std::optional<TargetPixels> target = TargetPixels::for_shapes(p.context());
    if (!target) return false;
    const TargetPixels& t = *target;
    for (std::size_t i = 1; i < points.size(); ++i) {
        if (points[i].x < points[i - 1].x) return false;
    }
    const double base = on_grid(t.device_y(bottom));
    const double w = column_width * t.scale();
    // Each column's device edges and top, worked out once: the pixel
    // columns ask for them several times over.
    struct Column {
        double left, right, top;
    };
    std::vector<Column> columns(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        columns[i].left = on_grid(t.device_x(points[i].x));
        columns[i].top = points[i].y < bottom - 0.5f ? on_grid(t.device_y(points[i].y)) : base;
    }
    // A column ends where the next begins, so overlapping columns count once.
    for (std::size_t i = 0; i < points.size(); ++i) {
        columns[i].right = i + 1 < points.size()
                               ? std::min(columns[i].left + w, columns[i + 1].left)
                               : columns[i].left + w;
    }
    const auto left = [&](std::size_t i) { return columns[i].left; };
    const auto right = [&](std::size_t i) { return columns[i].right; };
    const auto top = [&](std::size_t i) { return columns[i].top; };
    ColumnWriter out(t, colour);
    const int from = std::max(t.x0(), pixel_index(std::floor(left(0))));
    const int to = std::min(t.x1(), pixel_index(std::ceil(left(points.size() - 1) + w)));
    // Where a pixel column lies wholly under the columns, the rows between
    // the lowest of their tops and the bottom are covered whole: those runs
    // are filled along rows below, the rows at their ends here.
    const int floor_row = std::min(t.y1(), pixel_index(std::floor(base)));
    std::vector<int> run_top(static_cast<std::size_t>(std::max(to - from, 0)), floor_row);
    std::vector<ColumnWriter::Level> pieces;
    std::size_t first = 0;
    for (int c = from; c < to; ++c) {
        while (first < points.size() && right(first) <= c) ++first;
        pieces.clear();
        double width = 0.0, lowest_top = -std::numeric_limits<double>::infinity();
        for (std::size_t i = first; i < points.size() && left(i) < c + 1.0; ++i) {
            const double covered =
                std::min(right(i), c + 1.0) - std::max(left(i), static_cast<double>(c));
            const double y = top(i);
            if (covered > 0.0 && y < base) {
                pieces.push_back({covered, y});
                width += covered;
                lowest_top = std::max(lowest_top, y);
            }
        }
        const int whole_from = std::max(pixel_index(std::ceil(lowest_top)), t.y0());
        if (width >= 1.0 - NEAR && whole_from < floor_row) {
            run_top[static_cast<std::size_t>(c - from)] = whole_from;
            out.level_pieces(c, pieces, whole_from);
            if (base > floor_row) {
                ColumnWriter::Level under{width, static_cast<double>(floor_row)};
                out.level_pieces(c, {&under, 1}, base);
            }
        } else {
            out.level_pieces(c, pieces, base);
        }
    }

    // The whole runs, a histogram standing on the floor row, cut into boxes
    // filled along their rows, many pixels at a time: each box spans the
    // columns a level of it reaches, so most are wide.
    struct Step {
        int x;
        int top;
    };
    std::vector<Step> stack;
    for (int c = from; c <= to; ++c) {
        const int top_c = c < to ? run_top[static_cast<std::size_t>(c - from)] : floor_row;
        int start = c;
        while (!stack.empty() && stack.back().top < top_c) {
            const Step l = stack.back();
            stack.pop_back();
            const int below = stack.empty() ? top_c : std::min(top_c, stack.back().top);
            out.fill_box(l.x, l.top, c, below);
            start = l.x;
        }
        if (top_c < floor_row && (stack.empty() || stack.back().top > top_c)) {
            stack.push_back({start, top_c});
        }
    }
    out.finish();
    return true;
}

}  // namespace toolkit
