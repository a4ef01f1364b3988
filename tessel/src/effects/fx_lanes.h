// Two channels stepped side by side. A `Lanes` value holds the left channel's
// number in lane 0 and the right's in lane 1 (lanes 2 and 3 are spare), and every
// operation on it rounds each lane exactly as the scalar operation would round
// that channel's number, so a stereo step written on lanes computes, bit for
// bit, what two mono steps compute. Built on the compiler's vector extension,
// which every x86-64 processor runs (SSE2) and other targets lower lane by lane.
#pragma once

#include <cstdint>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tessel::lanes {

using Lanes = float __attribute__((vector_size(16)));
using Mask = std::int32_t __attribute__((vector_size(16)));
using Words = std::uint32_t __attribute__((vector_size(16)));

[[nodiscard]] inline Lanes pair(float left, float right) {
    return Lanes{left, right, 0.0f, 0.0f};
}

[[nodiscard]] inline Lanes splat(float x) {
    return Lanes{x, x, 0.0f, 0.0f};
}

// x in every lane: for constants and coefficients kept beside vector state,
// one load instead of a load and a shuffle per use.
[[nodiscard]] constexpr Lanes all(float x) {
    return Lanes{x, x, x, x};
}

// Lanes 0 and 1 from two adjacent floats (lanes 2 and 3 zero), and back.
[[nodiscard]] inline Lanes load_pair(const float* p) {
#if defined(__SSE2__)
    return reinterpret_cast<Lanes>(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
#else
    return Lanes{p[0], p[1], 0.0f, 0.0f};
#endif
}
inline void store_pair(float* p, Lanes x) {
#if defined(__SSE2__)
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), reinterpret_cast<__m128i>(x));
#else
    p[0] = x[0];
    p[1] = x[1];
#endif
}

// a where the mask is set, else b.
[[nodiscard]] inline Lanes select(Mask m, Lanes a, Lanes b) {
    return reinterpret_cast<Lanes>((reinterpret_cast<Mask>(a) & m) |
                                   (reinterpret_cast<Mask>(b) & ~m));
}

[[nodiscard]] inline Lanes abs(Lanes x) {
    return reinterpret_cast<Lanes>(reinterpret_cast<Mask>(x) & 0x7fffffff);
}

// flush_denormal per lane: zero, subnormal, infinite and NaN values give +0.
[[nodiscard]] inline Lanes flush_denormal(Lanes x) {
    const Lanes a = abs(x);
    const Mask keep =
        (a >= std::numeric_limits<float>::min()) & (a <= std::numeric_limits<float>::max());
    return reinterpret_cast<Lanes>(reinterpret_cast<Mask>(x) & keep);
}

// Each lane's word as a float, rounded as the scalar conversion rounds it: both
// 16-bit halves convert exactly and the one addition rounds.
[[nodiscard]] inline Lanes from_words(Words n) {
    const Lanes high = __builtin_convertvector(reinterpret_cast<Mask>(n >> 16), Lanes);
    const Lanes low = __builtin_convertvector(reinterpret_cast<Mask>(n & 0xffffu), Lanes);
    return high * 65536.0f + low;
}

// Lanes where x is finite.
[[nodiscard]] inline Mask finite(Lanes x) {
    return abs(x) <= std::numeric_limits<float>::max();
}

// nan_dropping_min / nan_dropping_max per lane.
[[nodiscard]] inline Lanes nan_dropping_min(Lanes a, Lanes b) {
    return select((b < a) | (a != a), b, a);
}
[[nodiscard]] inline Lanes nan_dropping_max(Lanes a, Lanes b) {
    return select((b > a) | (a != a), b, a);
}

// nan_dropping_max(x, bound) and nan_dropping_min(x, bound) for a bound that is
// neither NaN nor zero: where x equals the bound both answers are the same
// bits, so the processor's max and min (which give the bound for a NaN x)
// serve.
[[nodiscard]] inline Lanes at_least(Lanes x, Lanes bound) {
#if defined(__SSE2__)
    return _mm_max_ps(x, bound);
#else
    return nan_dropping_max(x, bound);
#endif
}
[[nodiscard]] inline Lanes at_most(Lanes x, Lanes bound) {
#if defined(__SSE2__)
    return _mm_min_ps(x, bound);
#else
    return nan_dropping_min(x, bound);
#endif
}

// The one-pole low-pass step s <- flush(s + a·(x − s)) per lane.
[[nodiscard]] inline Lanes onepole_lowpass(Lanes& state, Lanes a, Lanes x) {
    state = flush_denormal(state + a * (x - state));
    return state;
}

// tanh_rational per lane, the same operations in the same order.
[[nodiscard]] inline Lanes tanh_rational(Lanes x) {
    constexpr Lanes limit = all(7.90531110763549805f);
    x = at_most(at_least(x, -limit), limit);
    const Lanes x2 = x * x;
    Lanes p = x2 * all(-2.76076847742355e-16f) + all(2.00018790482477e-13f);
    p = x2 * p + all(-8.60467152213735e-11f);
    p = x2 * p + all(5.12229709037114e-08f);
    p = x2 * p + all(1.48572235717979e-05f);
    p = x2 * p + all(6.37261928875436e-04f);
    p = x2 * p + all(4.89352455891786e-03f);
    Lanes q = x2 * all(1.19825839466702e-06f) + all(1.18534705686654e-04f);
    q = x2 * q + all(2.26843463243900e-03f);
    q = x2 * q + all(4.89352518554385e-03f);
    // Every lane divides by a positive q: no exception, no NaN.
    const Lanes y = at_most(at_least(x * p / q, all(-1.0f)), all(1.0f));
    return select(abs(x) < all(0.0004f), x, y);
}

}  // namespace tessel::lanes
