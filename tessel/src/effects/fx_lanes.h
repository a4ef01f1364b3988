// Two channels stepped side by side. A `Lanes` value holds the left channel's
// number in lane 0 and the right's in lane 1 (lanes 2 and 3 are spare), and every
// operation on it rounds each lane exactly as the scalar operation would round
// that channel's number, so a stereo step written on lanes computes, bit for
// bit, what two mono steps compute. Built on the compiler's vector extension,
// which every x86-64 processor runs (SSE2) and other targets lower lane by lane.
#pragma once

#include <cstdint>
#include <limits>

namespace tessel::lanes {

using Lanes = float __attribute__((vector_size(16)));
using Mask = std::int32_t __attribute__((vector_size(16)));

[[nodiscard]] inline Lanes pair(float left, float right) {
    return Lanes{left, right, 0.0f, 0.0f};
}

[[nodiscard]] inline Lanes splat(float x) {
    return Lanes{x, x, 0.0f, 0.0f};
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

// nan_dropping_min / nan_dropping_max per lane.
[[nodiscard]] inline Lanes nan_dropping_min(Lanes a, Lanes b) {
    return select((b < a) | (a != a), b, a);
}
[[nodiscard]] inline Lanes nan_dropping_max(Lanes a, Lanes b) {
    return select((b > a) | (a != a), b, a);
}

// The one-pole low-pass step s <- flush(s + a·(x − s)) per lane.
[[nodiscard]] inline Lanes onepole_lowpass(Lanes& state, Lanes a, Lanes x) {
    state = flush_denormal(state + a * (x - state));
    return state;
}

// tanh_rational per lane, the same operations in the same order.
[[nodiscard]] inline Lanes tanh_rational(Lanes x) {
    constexpr float limit = 7.90531110763549805f;
    x = nan_dropping_min(nan_dropping_max(x, splat(-limit)), splat(limit));
    const Lanes x2 = x * x;
    Lanes p = x2 * -2.76076847742355e-16f + 2.00018790482477e-13f;
    p = x2 * p + -8.60467152213735e-11f;
    p = x2 * p + 5.12229709037114e-08f;
    p = x2 * p + 1.48572235717979e-05f;
    p = x2 * p + 6.37261928875436e-04f;
    p = x2 * p + 4.89352455891786e-03f;
    Lanes q = x2 * 1.19825839466702e-06f + 1.18534705686654e-04f;
    q = x2 * q + 2.26843463243900e-03f;
    q = x2 * q + 4.89352518554385e-03f;
    // Lanes 2 and 3 divide 0 by a positive q: no exception, no NaN.
    const Lanes y = nan_dropping_min(nan_dropping_max(x * p / q, splat(-1.0f)), splat(1.0f));
    return select(abs(x) < 0.0004f, x, y);
}

}  // namespace tessel::lanes
