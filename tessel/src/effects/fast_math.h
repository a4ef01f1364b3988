// Four-wide natural exponential and logarithm without a table, a branch or a
// library call, in two kinds: in double precision, within a few units in the
// last place of the true value, for sums that cancel most of their digits;
// and in single precision throughout, within two units in the last place,
// where the last bit does not matter. Built on the compiler's vector
// extension: a caller compiled for AVX2 takes the four doubles in one
// register, any other x86-64 caller in two SSE2 registers, with the same
// operations in the same order, so both give the same bits.
#pragma once

#include <cstdint>
#include <cstring>

namespace tessel::fast {

using F4 = float __attribute__((vector_size(16)));
using I4 = std::int32_t __attribute__((vector_size(16)));

using D4 = double __attribute__((vector_size(32)));

namespace detail {

using L4 = std::int64_t __attribute__((vector_size(32)));

// ln 2 split so that k · ln2_hi is exact for |k| < 2^20.
inline constexpr double ln2_hi = 6.93147180369123816490e-01;
inline constexpr double ln2_lo = 1.90821492927058770002e-10;

// ln(1 + f) + k · ln 2 for |f| ≤ √2 − 1, f exact: ln(1 + f) = 2 atanh(s) with
// s = f / (2 + f), |s| < 0.1716, as a minimax series in s² with the
// f − s(f − R) arrangement that keeps the leading terms exact.
[[gnu::always_inline]] inline D4 log_reduced(D4 f, D4 kd) {
    const D4 s = f / (2.0 + f);
    const D4 z = s * s;
    const D4 w = z * z;
    const D4 t1 = w * (3.999999999940941908e-01 +
                       w * (2.222219843214978396e-01 + w * 1.531383769920937332e-01));
    const D4 t2 = z * (6.666666666666735130e-01 +
                       w * (2.857142874366239149e-01 +
                            w * (1.818357216161805012e-01 + w * 1.479819860511658591e-01)));
    const D4 big_r = t2 + t1;
    const D4 hfsq = 0.5 * f * f;
    return kd * ln2_hi - ((hfsq - (s * (hfsq + big_r) + kd * ln2_lo)) - f);
}

}  // namespace detail

// e^x per lane for x in [−708, 709], where e^x is a normal double; the caller
// keeps it there. Within 1e-14 of e^x relative to it.
[[gnu::always_inline]] inline D4 exp4d(D4 x) {
    using detail::L4;
    constexpr double log2e = 1.4426950408889634074;
    // Adding 1.5 · 2^52 rounds x · log2(e) to the nearest integer k, which
    // the low bits of the sum then hold.
    constexpr double shift = 0x1.8p52;
    const D4 t = x * log2e + shift;
    const D4 k = t - shift;
    const D4 r = (x - k * detail::ln2_hi) - k * detail::ln2_lo;  // |r| ≤ ln 2 / 2
    // Taylor series of e^r to r^11: the first term left out is below 7e-15.
    // Summed in pairs of terms by powers of r² (not one long chain of
    // multiply-adds) so that the latency stays short.
    const D4 r2 = r * r;
    const D4 r4 = r2 * r2;
    const D4 q0 = r + 1.0;
    const D4 q1 = r * (1.0 / 6.0) + 0.5;
    const D4 q2 = r * (1.0 / 120.0) + 1.0 / 24.0;
    const D4 q3 = r * (1.0 / 5040.0) + 1.0 / 720.0;
    const D4 q4 = r * (1.0 / 362880.0) + 1.0 / 40320.0;
    const D4 q5 = r * (1.0 / 39916800.0) + 1.0 / 3628800.0;
    const D4 low = (q0 + q1 * r2) + (q2 + q3 * r2) * r4;
    const D4 high = q4 + q5 * r2;
    const D4 p = low + high * (r4 * r4);
    // Scale by 2^k: add k to the exponent field.
    return reinterpret_cast<D4>(reinterpret_cast<L4>(p) + (reinterpret_cast<L4>(t) << 52));
}

// ln(1 + e) per lane for e in [0, 1], within 3e-16 of it: 1 + e rounded
// loses the bits of e below 2^−53, the rest is the logarithm's own error.
[[gnu::always_inline]] inline D4 log1p4d_unit(D4 e) {
    using detail::L4;
    // 1 + e = 2^k · m with m in [√½, √2): k is 1 above √2, else 0, and
    // halving is exact.
    const D4 y = 1.0 + e;
    const L4 above = y > 1.4142135623730951;
    const D4 kd = __builtin_convertvector(-above, D4);
    const D4 m = y * (1.0 - 0.5 * kd);
    return detail::log_reduced(m - 1.0, kd);  // m − 1 is exact
}

namespace detail {

// The single-precision forms below on a vector V of floats of any width, I
// its integer twin: each lane takes the same operations whatever the width.
template <class V, class I>
[[gnu::always_inline]] inline V exp_single(V x) {
    constexpr float log2e = 1.44269504f;
    constexpr float shift = 0x1.8p23f;
    const V t = x * log2e + shift;
    const V k = t - shift;
    // ln 2 in two parts, the first exact in few bits so k · ln2_hi is exact.
    const V r = (x - k * 0.693359375f) - k * -2.12194440e-4f;
    V p = r * (1.0f / 5040.0f) + 1.0f / 720.0f;
    p = p * r + 1.0f / 120.0f;
    p = p * r + 1.0f / 24.0f;
    p = p * r + 1.0f / 6.0f;
    p = p * r + 0.5f;
    p = p * r + 1.0f;
    p = p * r + 1.0f;
    return reinterpret_cast<V>(reinterpret_cast<I>(p) + (reinterpret_cast<I>(t) << 23));
}

template <class V, class I>
[[gnu::always_inline]] inline V log_single(V x) {
    const I bits = reinterpret_cast<I>(x);
    const I k = (bits - 0x3f3504f3) >> 23;
    const V f = reinterpret_cast<V>(bits - (k << 23)) - 1.0f;  // exact
    const V kf = __builtin_convertvector(k, V);
    const V s = f / (2.0f + f);
    const V z = s * s;
    const V w = z * z;
    const V t1 = w * (0.40000972152f + w * 0.24279078841f);
    const V t2 = z * (0.66666662693f + w * 0.28498786688f);
    const V hfsq = 0.5f * f * f;
    return kf * 0.693145752f - ((hfsq - (s * (hfsq + (t2 + t1)) + kf * 1.42860677e-06f)) - f);
}

}  // namespace detail

using F8 = float __attribute__((vector_size(32)));
using I8 = std::int32_t __attribute__((vector_size(32)));

// e^x per lane in single precision throughout, within two units in the last
// place for x in [−87, 88] (the caller keeps it there): for values whose last
// bit does not matter.
[[gnu::always_inline]] inline F4 exp4_single(F4 x) {
    return detail::exp_single<F4, I4>(x);
}
// exp4_single on eight lanes, each lane the same bits.
[[gnu::always_inline]] inline F8 exp8_single(F8 x) {
    return detail::exp_single<F8, I8>(x);
}

// ln x per lane in single precision throughout, within two units in the last
// place for positive, finite, normal x.
[[gnu::always_inline]] inline F4 log4_single(F4 x) {
    return detail::log_single<F4, I4>(x);
}
// log4_single on eight lanes, each lane the same bits.
[[gnu::always_inline]] inline F8 log8_single(F8 x) {
    return detail::log_single<F8, I8>(x);
}

// Unaligned loads and stores of whole vectors.
[[gnu::always_inline]] inline F4 load4(const float* p) {
    F4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
[[gnu::always_inline]] inline void store4(float* p, F4 v) {
    std::memcpy(p, &v, sizeof v);
}
[[gnu::always_inline]] inline F8 load8(const float* p) {
    F8 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
[[gnu::always_inline]] inline void store8(float* p, F8 v) {
    std::memcpy(p, &v, sizeof v);
}
[[gnu::always_inline]] inline D4 load4d(const double* p) {
    D4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
[[gnu::always_inline]] inline void store4d(double* p, D4 v) {
    std::memcpy(p, &v, sizeof v);
}

}  // namespace tessel::fast
