/*
 * Maps plain parameter values to the normalized 0..1 position and back, for float ranges that may
 * be bent by an exponent and for integer ranges. The factories only record a shape. The two
 * forward functions compute as if the range ran upwards, and normalize and unnormalize wrap them,
 * mirroring the normalized side with 1 - n when the range is reversed. Plain values are clamped
 * before normalizing and again after unnormalizing, so float rounding cannot push a result outside
 * min..max.
 */
#include "params/range.h"

#include <cmath>
#include <limits>

namespace framework::params {
namespace {

// Any comparison with NaN is false, so the first test is negated; written as x <= 0 it would let
// NaN fall through to 1.
float clamp01(float x) {
    // NaN goes to 0 so that a bad normalized value never reaches the plain side.
    if (!(x > 0.0f)) return 0.0f;
    return x < 1.0f ? x : 1.0f;
}

}  // namespace

FloatRange FloatRange::linear(float min, float max) {
    return {Kind::Linear, min, max, 1.0f, 0.0f};
}

FloatRange FloatRange::skewed(float min, float max, float factor) {
    return {Kind::Skewed, min, max, factor, 0.0f};
}

FloatRange FloatRange::symmetrical_skewed(float min, float max, float factor, float center) {
    return {Kind::SymmetricalSkewed, min, max, factor, center};
}

FloatRange FloatRange::reversed(const FloatRange& inner) {
    FloatRange r = inner;
    // Toggled, not set: reversing a reversed range gives back the upward one.
    r.reversed_ = !inner.reversed_;
    return r;
}

float FloatRange::clamp(float plain) const {
    if (std::isnan(plain)) return plain;
    if (plain < min_) return min_;
    if (plain > max_) return max_;
    return plain;
}

float FloatRange::normalize_forward(float plain) const {
    const float span = max_ - min_;
    // Stops an empty or inverted range from dividing by zero or a negative span.
    if (!(span > 0.0f)) return 0.0f;
    const float v = clamp(plain);
    if (std::isnan(v)) return 0.0f;
    const float unscaled = (v - min_) / span;
    switch (kind_) {
        case Kind::Linear:
            return clamp01(unscaled);
        case Kind::Skewed:
            // With 0..100 and factor 0.5, plain 25 is 0.25 of the span and lands at 0.5.
            return clamp01(std::pow(unscaled, factor_));
        case Kind::SymmetricalSkewed: {
            const float center = (center_ - min_) / span;
            // Each side of the centre is scaled to 0..1, bent, then given half the travel. With
            // -10..10, centre 0 and factor 0.5, plain 2.5 is 0.625 of the span, 0.25 of the upper
            // side, and lands at 0.75.
            if (unscaled > center) {
                const float scaled = (unscaled - center) / (1.0f - center);
                return clamp01(std::pow(scaled, factor_) * 0.5f + 0.5f);
            }
            // With the centre at min the lower side has no width to divide by.
            if (!(center > 0.0f)) return 0.5f;
            const float inverted = (center - unscaled) / center;
            return clamp01(0.5f - std::pow(inverted, factor_) * 0.5f);
        }
    }
    return 0.0f;
}

float FloatRange::unnormalize_forward(float normalized) const {
    const float n = clamp01(normalized);
    const float span = max_ - min_;
    float unscaled = n;
    switch (kind_) {
        case Kind::Linear:
            break;
        case Kind::Skewed:
            // The inverse exponent: at factor 0.5, 0.5 becomes 0.25.
            unscaled = std::pow(n, 1.0f / factor_);
            break;
        case Kind::SymmetricalSkewed: {
            const float center = (center_ - min_) / span;
            if (n > 0.5f) {
                const float scaled = (n - 0.5f) * 2.0f;
                unscaled = std::pow(scaled, 1.0f / factor_) * (1.0f - center) + center;
            } else {
                const float inverted = 1.0f - n * 2.0f;
                unscaled = (1.0f - std::pow(inverted, 1.0f / factor_)) * center;
            }
            break;
        }
    }
    const float plain = unscaled * span + min_;
    // A zero span can make the centre 0/0; that NaN ends as min.
    const float c = clamp(plain);
    return std::isnan(c) ? min_ : c;
}

float FloatRange::normalize(float plain) const {
    const float n = normalize_forward(plain);
    return reversed_ ? 1.0f - n : n;
}

float FloatRange::unnormalize(float normalized) const {
    const float n = clamp01(normalized);
    return unnormalize_forward(reversed_ ? 1.0f - n : n);
}

float FloatRange::snap_to_step(float plain, float step) const {
    if (!(step > 0.0f) || !std::isfinite(step) || std::isnan(plain)) return clamp(plain);
    const float v = clamp(plain);
    // Steps count from min, not from zero. In 0..10 with step 4, plain 10 is 2.5 steps, rounds to
    // 3 and gives 12, which the correction below brings back to 8.
    const float steps = std::round((v - min_) / step);
    float snapped = min_ + steps * step;
    // The last step may overshoot a range that is not a whole number of steps long.
    if (snapped > max_) snapped -= step;
    if (snapped < min_) snapped = min_;
    return snapped;
}

// Solves p^f = 0.5 for f, where p is the centre's share of the span: 25 in 0..100 gives 0.5. The
// centre must lie strictly between min and max.
float skew_factor_for_center(float min, float max, float center) {
    return std::log(0.5f) / std::log((center - min) / (max - min));
}

float skew_factor(float x) {
    return std::exp2(x);
}

IntRange IntRange::linear(std::int32_t min, std::int32_t max) {
    return {min, max};
}

IntRange IntRange::reversed(const IntRange& inner) {
    IntRange r = inner;
    r.reversed_ = !inner.reversed_;
    return r;
}

std::int32_t IntRange::clamp(std::int32_t plain) const {
    if (plain < min_) return min_;
    if (plain > max_) return max_;
    return plain;
}

std::uint32_t IntRange::step_count() const {
    if (max_ <= min_) return 0;
    // Widened to 64 bits because the difference of two 32-bit values can overflow; the result fits
    // the unsigned type.
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(max_) - min_);
}

float IntRange::normalize(std::int32_t plain) const {
    if (max_ <= min_) return 0.0f;
    // Double, because float cannot hold every integer above 2^24.
    const double span = static_cast<double>(max_) - min_;
    const float n = static_cast<float>((static_cast<double>(clamp(plain)) - min_) / span);
    return reversed_ ? 1.0f - n : n;
}

std::int32_t IntRange::unnormalize(float normalized) const {
    float n = clamp01(normalized);
    if (reversed_) n = 1.0f - n;
    const double span = static_cast<double>(max_) - min_;
    // The offset is rounded before min is added: in -3..0, 0.5 gives 1.5, rounds to 2 and yields
    // -1.
    const double plain = std::round(static_cast<double>(n) * span) + min_;
    // Compared as doubles so that the cast sees only values inside the range; an empty range
    // returns min here.
    if (plain <= min_) return min_;
    if (plain >= max_) return max_;
    return static_cast<std::int32_t>(plain);
}

}  // namespace framework::params
