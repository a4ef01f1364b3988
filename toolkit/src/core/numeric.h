#pragma once
// Conversions from floating point to integers that are defined for every
// input: NaN gives 0 and values beyond the range give its ends.

#include <cmath>
#include <limits>

namespace toolkit {

[[nodiscard]] inline int saturating_int(double v) {
    if (std::isnan(v)) return 0;
    constexpr double LO = static_cast<double>(std::numeric_limits<int>::min());
    constexpr double HI = static_cast<double>(std::numeric_limits<int>::max());
    if (v <= LO) return std::numeric_limits<int>::min();
    if (v >= HI) return std::numeric_limits<int>::max();
    return static_cast<int>(v);
}

// Rounded to the nearest integer, halves away from zero, then saturated.
[[nodiscard]] inline int saturating_round(double v) {
    return saturating_int(std::round(v));
}

// A whole device-pixel position for placing an image, saturated at ±2^22: that is far
// beyond any target (16384 a side) even with an image's width added, and within what
// cairo's fixed-point coordinates hold, so a placement out of range still misses the target.
[[nodiscard]] inline int image_position(double v) {
    constexpr double LIMIT = 4194304.0;
    if (std::isnan(v)) return 0;
    if (v <= -LIMIT) return -static_cast<int>(LIMIT);
    if (v >= LIMIT) return static_cast<int>(LIMIT);
    return static_cast<int>(v);
}

}  // namespace toolkit
