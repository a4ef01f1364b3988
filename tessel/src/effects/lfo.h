// The modulated-delay pieces the chorus and flanger share: the sine and cosine
// of a phase in turns, the triangle in the same phase as sin(2π·phase) (0 at
// phase 0, +1 at a quarter turn, −1 at three quarters), a fixed phase offset
// applied by rotation, and a sample ring read at a swept position. The
// per-sample parts are inline.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "effects/fx_math.h"

namespace tessel {

struct SinCos {
    float sin;
    float cos;
};

// sin(2π·turns) and cos(2π·turns) for turns in [0, 1]. The turn is split into
// the nearest quarter and a remainder of at most an eighth, whose sine and
// cosine come from short series in double precision (error below 1e-9), then
// rotated by the quarter; the rounded results are within float rounding of the
// library's sinf and cosf, without the call and its argument reduction.
[[nodiscard]] inline SinCos lfo_sin_cos(float turns) {
    const double t = turns;
    // The nearest quarter, 0..4; anything outside (NaN too) counts as 0.
    const double q = 4.0 * t + 0.5;
    const int quarter = q >= 0.0 && q < 8.0 ? static_cast<int>(q) : 0;
    const double x = (t - 0.25 * quarter) * fx::two_pi;  // |x| ≤ π/4
    const double x2 = x * x;
    double s = x2 * (1.0 / 39916800.0) - 1.0 / 362880.0;
    s = x2 * s + 1.0 / 5040.0;
    s = x2 * s - 1.0 / 120.0;
    s = x2 * s + 1.0 / 6.0;
    s = x - x * x2 * s;
    double c = x2 * (-1.0 / 3628800.0) + 1.0 / 40320.0;
    c = x2 * c - 1.0 / 720.0;
    c = x2 * c + 1.0 / 24.0;
    c = x2 * c - 0.5;
    c = 1.0 + x2 * c;
    const auto sf = static_cast<float>(s);
    const auto cf = static_cast<float>(c);
    switch (quarter & 3) {
        case 1:
            return {cf, -sf};
        case 2:
            return {-sf, -cf};
        case 3:
            return {-cf, sf};
        default:
            return {sf, cf};
    }
}

// lfo_sin_cos of a phase that steps by a steady increment, worked out one
// sample ahead: the caller names the phase it expects next, and that phase's
// values are computed beside the rest of the sample's work instead of in front
// of it. Asked for any other phase it computes afresh, so the values are the
// same either way.
class SinCosAhead {
  public:
    [[nodiscard]] SinCos at(float turns) const {
        return turns == ahead_turns_ ? ahead_ : computed(turns);
    }
    void prepare(float next_turns) {
        ahead_turns_ = next_turns;
        ahead_ = lfo_sin_cos(next_turns);
    }

  private:
    // The rare miss, kept out of line so the per-sample path carries one copy
    // of the series.
    [[gnu::noinline]] static SinCos computed(float turns) { return lfo_sin_cos(turns); }

    float ahead_turns_ = std::numeric_limits<float>::quiet_NaN();
    SinCos ahead_{0.0f, 1.0f};
};

[[nodiscard]] inline float lfo_triangle(float phase) {
    const float f = fx::wrap_turns(phase);
    if (f < 0.25f) return 4.0f * f;
    if (f < 0.75f) return 2.0f - 4.0f * f;
    return 4.0f * f - 4.0f;
}

// cos and sin of a fixed phase offset (in turns), recomputed only when the
// offset changes: a tap that runs a fixed offset ahead of another gets its sine
// by rotating the other's (sin, cos) instead of calling sin again.
class PhaseOffset {
  public:
    // Inline: a steady offset costs one compare per sample.
    void set(float turns) {
        if (turns != turns_) update(turns);
    }
    // sin(2π(p + offset)) from sin(2πp) and cos(2πp).
    [[nodiscard]] float rotate(float sin_p, float cos_p) const {
        return sin_p * cos_ + cos_p * sin_;
    }

  private:
    void update(float turns);

    float turns_ = 0.0f;
    float cos_ = 1.0f;
    float sin_ = 0.0f;
};

// A ring of `length` samples that reads like DelayLine and its cubic read (the
// same positions, clamps and interpolation, so the same values), kept twice
// over so that the four samples of a read always lie together: no wrap test
// and no bounds test on the per-sample path.
class SweptLine {
  public:
    explicit SweptLine(std::size_t length);

    [[nodiscard]] std::size_t size() const { return size_; }
    // The highest read position, max(size − 3, 1).
    [[nodiscard]] float top() const { return top_; }
    // The newest sample of the window read at a whole position 1..size − 3.
    [[nodiscard]] const float* newest(std::size_t whole) const {
        return data_.data() + index_ + size_ - whole;
    }

    // Callers pass flush_denormal(x).
    void write(float x) {
        data_[index_] = x;
        data_[index_ + size_] = x;
        if (++index_ == size_) index_ = 0;
    }

    // Where a read at d lies (d held to 1..size − 3, NaN reads as 1): the
    // newest of its four samples, the older ones below it, and the fraction.
    struct Tap {
        const float* newest;
        float r;
    };
    [[nodiscard]] Tap tap(float d) const {
        float dd = d > 1.0f ? d : 1.0f;  // NaN becomes 1
        dd = dd < top_ ? dd : top_;
        // 1 ≤ dd ≤ size − 3: the truncation is in range and the window
        // [index + size − whole − 3, index + size − whole] lies in the ring.
        const auto whole = static_cast<std::size_t>(dd);
        return {newest(whole), dd - static_cast<float>(whole)};
    }

    // The signal d + 1 writes ago by the 4-point Lagrange read: the value
    // delay_read_cubic gives for a DelayLine of the same length and contents.
    [[nodiscard]] float read_cubic(float d) const {
        const Tap t = tap(d);
        return lagrange4(t.newest[0], t.newest[-1], t.newest[-2], t.newest[-3], t.r);
    }

    // The signal t samples ago by linear interpolation, t held to 0..size − 1
    // (NaN reads as 0): s(j + 1) + frac · (s(j + 2) − s(j + 1)) with j the
    // whole part and s(k) the sample written k writes ago, s(size + 1) taken
    // as s(size).
    [[nodiscard]] float read_linear(float t) const {
        float tc = t > 0.0f ? t : 0.0f;  // NaN becomes 0
        tc = tc < linear_top_ ? tc : linear_top_;
        const auto whole = static_cast<std::size_t>(tc);  // tc ≥ 0: the floor
        const float* p = newest(whole + 1);
        const float a = p[0];
        const float b = whole + 2 <= size_ ? p[-1] : a;
        return a + (tc - static_cast<float>(whole)) * (b - a);
    }

    // The 4-point Lagrange interpolation at r between s1 (r = 0) and s2 (r = 1),
    // term by term as delay_read_cubic_within forms it.
    [[nodiscard]] static float lagrange4(float s0, float s1, float s2, float s3, float r) {
        const float rp1 = r + 1.0f;
        const float rm1 = r - 1.0f;
        const float rm2 = r - 2.0f;
        constexpr float sixth = 1.0f / 6.0f;
        return -r * rm1 * rm2 * sixth * s0 + rp1 * rm1 * rm2 * 0.5f * s1 -
               rp1 * r * rm2 * 0.5f * s2 + rp1 * r * rm1 * sixth * s3;
    }

    void clear();

  private:
    std::vector<float> data_;
    std::size_t size_;
    std::size_t index_ = 0;
    float top_;         // the highest cubic read position, max(size − 3, 1)
    float linear_top_;  // the highest linear read position, size − 1
};

// Four cubic reads side by side, lane k reading lines[k] at d[k]: each lane
// takes exactly the steps of read_cubic, so each value is the same, but the
// four interpolations run in one vector.
[[nodiscard]] inline std::array<float, 4> read_cubic4(const std::array<const SweptLine*, 4>& lines,
                                                      const std::array<float, 4>& d) {
    std::array<float, 4> out;
#if defined(__SSE2__)
    const __m128 one = _mm_set1_ps(1.0f);
    // max and min pick their second operand on NaN: a NaN position reads as 1.
    __m128 dd = _mm_max_ps(_mm_loadu_ps(d.data()), one);
    dd = _mm_min_ps(dd, _mm_set1_ps(lines[0]->top()));
    alignas(16) std::array<std::int32_t, 4> whole;
    const __m128i w = _mm_cvttps_epi32(dd);
    _mm_store_si128(reinterpret_cast<__m128i*>(whole.data()), w);
    const __m128 r = _mm_sub_ps(dd, _mm_cvtepi32_ps(w));
    // Each window loads oldest first (s3, s2, s1, s0); transposed, every
    // vector holds one term's sample for the four lanes.
    __m128 s3 = _mm_loadu_ps(lines[0]->newest(static_cast<std::size_t>(whole[0])) - 3);
    __m128 s2 = _mm_loadu_ps(lines[1]->newest(static_cast<std::size_t>(whole[1])) - 3);
    __m128 s1 = _mm_loadu_ps(lines[2]->newest(static_cast<std::size_t>(whole[2])) - 3);
    __m128 s0 = _mm_loadu_ps(lines[3]->newest(static_cast<std::size_t>(whole[3])) - 3);
    _MM_TRANSPOSE4_PS(s3, s2, s1, s0);
    const __m128 rp1 = _mm_add_ps(r, one);
    const __m128 rm1 = _mm_sub_ps(r, one);
    const __m128 rm2 = _mm_sub_ps(r, _mm_set1_ps(2.0f));
    const __m128 sixth = _mm_set1_ps(1.0f / 6.0f);
    const __m128 half = _mm_set1_ps(0.5f);
    const __m128 neg_r = _mm_xor_ps(r, _mm_set1_ps(-0.0f));
    const __m128 t0 = _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(_mm_mul_ps(neg_r, rm1), rm2), sixth), s0);
    const __m128 t1 = _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(_mm_mul_ps(rp1, rm1), rm2), half), s1);
    const __m128 t2 = _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(_mm_mul_ps(rp1, r), rm2), half), s2);
    const __m128 t3 = _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(_mm_mul_ps(rp1, r), rm1), sixth), s3);
    _mm_storeu_ps(out.data(), _mm_add_ps(_mm_sub_ps(_mm_add_ps(t0, t1), t2), t3));
#else
    for (std::size_t k = 0; k < 4; ++k) out[k] = lines[k]->read_cubic(d[k]);
#endif
    return out;
}

}  // namespace tessel
