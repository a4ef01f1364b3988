// Small numeric helpers the effects share: clamps with an explicit answer for
// NaN, a flush to zero below a fixed magnitude, and the sample rate used to
// size buffers. Everything is inline and allocation-free.
#pragma once

#include <cmath>
#include <limits>
#include <numbers>

namespace tessel::fx {

inline constexpr float two_pi_f = 2.0f * std::numbers::pi_v<float>;
inline constexpr double two_pi = 2.0 * std::numbers::pi;

// max(x, lo) and min(x, hi) where a NaN x gives the bound, like std::fmax and
// std::fmin with a constant bound, but a compare and select: without
// -ffast-math the std functions stay library calls on the audio path.
[[nodiscard]] inline float at_least(float x, float lo) {
    return x > lo ? x : lo;
}
[[nodiscard]] inline float at_most(float x, float hi) {
    return x < hi ? x : hi;
}
[[nodiscard]] inline double at_least(double x, double lo) {
    return x > lo ? x : lo;
}
[[nodiscard]] inline double at_most(double x, double hi) {
    return x < hi ? x : hi;
}

// x − floor(x), the fractional part of a phase in turns. A phase in [0, 1)
// stays and one just past a whole turn drops it by a subtraction, exact there;
// only other values take the floor, a library call on base x86-64.
[[nodiscard]] inline double wrap_turns(double x) {
    if (x >= 0.0 && x < 1.0) return x;
    if (x >= 1.0 && x < 2.0) return x - 1.0;
    return x - std::floor(x);
}
[[nodiscard]] inline float wrap_turns(float x) {
    if (x >= 0.0f && x < 1.0f) return x;
    if (x >= 1.0f && x < 2.0f) return x - 1.0f;
    return x - std::floor(x);
}

// clamp(x, lo, hi) with NaN giving lo.
[[nodiscard]] inline float clamp_low(float x, float lo, float hi) {
    return at_most(at_least(x, lo), hi);
}

// clamp(x, lo, hi), with NaN giving `if_nan` instead of propagating.
[[nodiscard]] inline float clamp_or(float x, float lo, float hi, float if_nan) {
    if (std::isnan(x)) return if_nan;
    return x < lo ? lo : (x > hi ? hi : x);
}

// x when finite, else `fallback`.
[[nodiscard]] inline float finite_or(float x, float fallback) {
    return std::isfinite(x) ? x : fallback;
}

// 0 below `limit` in magnitude: keeps decaying filter states from lingering
// in the subnormal range, independent of the host's flush-to-zero mode.
[[nodiscard]] inline float flush_below(float x, float limit) {
    return std::fabs(x) < limit ? 0.0f : x;
}

// f(x) for the last x it was asked with, recomputed only when x changes (a
// NaN never matches, so it is always recomputed): keeps divisions and other
// long-latency steps off the per-sample path while a parameter holds still.
template <typename T>
struct Memo {
    float key = std::numeric_limits<float>::quiet_NaN();
    T value{};

    template <typename F>
    [[nodiscard]] T get(float x, F&& f) {
        if (x != key) {
            key = x;
            value = f(x);
        }
        return value;
    }
};

// The rate a buffer is sized for. A host never sends a non-finite or
// non-positive rate in earnest, but if one arrives the buffers are sized as for
// 8000 Hz; absurdly high rates are capped so that sizing stays bounded (every
// read clamps its position to its line, so a short line is only imprecise).
[[nodiscard]] inline double sizing_rate(double fs) {
    constexpr double kFallback = 8000.0;
    constexpr double kCeiling = 1536000.0;
    if (!std::isfinite(fs) || fs <= 0.0) return kFallback;
    return fs > kCeiling ? kCeiling : fs;
}

}  // namespace tessel::fx
