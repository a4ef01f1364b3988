// Small numeric helpers the organ DSP relies on: float-to-integer conversions
// that are defined for every input (NaN, infinities, out of range), the
// one-pole follower every smoothed gain of the engine uses, and the flushes
// that make silence end in exact zeros whatever the host's FTZ mode.
#pragma once

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <tuple>

namespace tessel {

// Truncates toward zero into 0..4294967295; NaN gives 0.
[[nodiscard]] inline std::uint32_t saturate_u32(double x) {
    if (!(x > 0.0)) return 0;
    if (x >= 4294967295.0) return 0xFFFFFFFFu;
    return static_cast<std::uint32_t>(x);
}

// Truncates toward zero into the signed 32-bit range; NaN gives 0.
[[nodiscard]] inline std::int32_t saturate_i32(double x) {
    if (std::isnan(x)) return 0;
    if (x >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    if (x <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(x);
}

// Truncates toward zero into 0..255; NaN gives 0.
[[nodiscard]] inline std::uint8_t saturate_u8(double x) {
    if (!(x > 0.0)) return 0;
    if (x >= 255.0) return 255;
    return static_cast<std::uint8_t>(x);
}

// lo..hi; a NaN input stays NaN (callers that must not see NaN say so).
template <typename T>
[[nodiscard]] inline T clamp_value(T x, T lo, T hi) {
    if (x < lo) return lo;
    if (x > hi) return hi;
    return x;
}

inline constexpr float SMOOTH_SNAP = 1e-7f;

// One step of the engine's smoothed values: a non-finite state jumps to the
// target and a difference below SMOOTH_SNAP snaps, so glides near 1 or below
// end exactly on target.
inline void smooth_toward(float& value, float target, float coefficient) {
    if (!std::isfinite(value)) {
        value = target;
    } else if (std::fabs(target - value) < SMOOTH_SNAP) {
        value = target;
    } else {
        value = value + (target - value) * coefficient;
    }
}

[[nodiscard]] inline float flush_below(float x, float threshold) {
    return std::fabs(x) < threshold ? 0.0f : x;
}

[[nodiscard]] inline double flush_below(double x, double threshold) {
    return std::fabs(x) < threshold ? 0.0 : x;
}

}  // namespace tessel

namespace tessel {

// Every builder of the engine counts a rate below 8000 Hz, and any rate that
// is not a finite number, as 8000 Hz.
[[nodiscard]] inline float floor_sample_rate(float rate) {
    if (!std::isfinite(rate)) return 8000.0f;
    return rate < 8000.0f ? 8000.0f : rate;
}

// The SplitMix64 output function: the engine's constant-seeded randomness.
[[nodiscard]] inline std::uint64_t splitmix64_mix(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

inline constexpr std::uint64_t SPLITMIX64_GAMMA = 0x9E3779B97F4A7C15ull;

// A pure function of a few floats kept with the inputs it came from, so a
// value that does not change costs no transcendental per sample. Inputs
// compare by bit pattern, so the kept result is exactly what a fresh call
// would give.
template <std::size_t N>
struct FloatMemo {
    std::array<std::uint32_t, N> key{};
    float value = 0.0f;
    bool valid = false;

    template <typename F>
    float get(const std::array<float, N>& inputs, F&& function) {
        std::array<std::uint32_t, N> bits{};
        for (std::size_t i = 0; i < N; ++i) bits[i] = std::bit_cast<std::uint32_t>(inputs[i]);
        if (!valid || bits != key) {
            key = bits;
            value = std::apply(function, inputs);
            valid = true;
        }
        return value;
    }
};

}  // namespace tessel
