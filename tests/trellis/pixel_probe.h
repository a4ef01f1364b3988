// Pixel checks on rendered images: colours compared within a tolerance of
// about one 8-bit step, since Cairo stores premultiplied bytes.
#pragma once

#include <gtest/gtest.h>

#include <cmath>

#include "core/color.h"

namespace trellis_test {

inline ::testing::AssertionResult near_colour(toolkit::Color actual, toolkit::Color expected,
                                              float tolerance = 2.5f / 255.0f) {
    const float d =
        std::fmax(std::fmax(std::fabs(actual.r - expected.r), std::fabs(actual.g - expected.g)),
                  std::fmax(std::fabs(actual.b - expected.b), std::fabs(actual.a - expected.a)));
    if (d <= tolerance) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "got (" << actual.r * 255 << ", " << actual.g * 255 << ", " << actual.b * 255 << ", "
           << actual.a << ") expected (" << expected.r * 255 << ", " << expected.g * 255 << ", "
           << expected.b * 255 << ", " << expected.a << ")";
}

// The colour of `over` composited on an opaque `under`.
inline toolkit::Color over(toolkit::Color top, toolkit::Color under) {
    const float a = top.a;
    return {top.r * a + under.r * (1 - a), top.g * a + under.g * (1 - a),
            top.b * a + under.b * (1 - a), 1.0f};
}

}  // namespace trellis_test
