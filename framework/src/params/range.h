// Value ranges of float and integer parameters: the mapping between a plain value and the
// normalized 0..1 position the host and the editor work in, plus clamping and step snapping.
// All conversions are single precision, as the parameters' plain values are.
#pragma once

#include <cstdint>

namespace framework::params {

// A float range: linear, skewed by an exponent, skewed symmetrically around a centre, and any
// of those reversed (normalized 0 at the maximum). Plain values are clamped into [min, max];
// normalized values into [0, 1]; NaN inputs map to the low end rather than propagating.
class FloatRange {
  public:
    enum class Kind : std::uint8_t { Linear, Skewed, SymmetricalSkewed };

    // min < max is expected; a reversed range keeps min < max and flips the direction.
    static FloatRange linear(float min, float max);
    // normalized = ((v - min) / (max - min))^factor
    static FloatRange skewed(float min, float max, float factor);
    // Skewed by `factor` on each side of `center`, which sits at normalized 0.5.
    static FloatRange symmetrical_skewed(float min, float max, float factor, float center);
    // The same range traversed from max (normalized 0) to min (normalized 1).
    static FloatRange reversed(const FloatRange& inner);

    [[nodiscard]] float normalize(float plain) const;
    [[nodiscard]] float unnormalize(float normalized) const;
    // Clamps into [min, max]; NaN stays NaN (callers decide what NaN means).
    [[nodiscard]] float clamp(float plain) const;
    // Rounds to the nearest multiple of `step` counted from min, kept within the range.
    [[nodiscard]] float snap_to_step(float plain, float step) const;

    [[nodiscard]] Kind kind() const { return kind_; }
    [[nodiscard]] bool is_reversed() const { return reversed_; }
    [[nodiscard]] float min() const { return min_; }
    [[nodiscard]] float max() const { return max_; }
    [[nodiscard]] float factor() const { return factor_; }
    [[nodiscard]] float center() const { return center_; }

  private:
    FloatRange(Kind kind, float min, float max, float factor, float center)
        : kind_(kind), min_(min), max_(max), factor_(factor), center_(center) {}
    [[nodiscard]] float normalize_forward(float plain) const;
    [[nodiscard]] float unnormalize_forward(float normalized) const;

    Kind kind_;
    bool reversed_ = false;
    float min_;
    float max_;
    float factor_;
    float center_;
};

// The skew factor that puts `center` at normalized 0.5 of a skewed min..max range.
[[nodiscard]] float skew_factor_for_center(float min, float max, float center);
// The conventional "skew by x" helper: 2^x (negative x bunches resolution at the low end).
[[nodiscard]] float skew_factor(float x);

// An inclusive integer range, linear or reversed. normalized = (v - min) / (max - min).
class IntRange {
  public:
    static IntRange linear(std::int32_t min, std::int32_t max);
    static IntRange reversed(const IntRange& inner);

    [[nodiscard]] float normalize(std::int32_t plain) const;
    // Rounds to the nearest integer value (halves away from zero); NaN gives min.
    [[nodiscard]] std::int32_t unnormalize(float normalized) const;
    [[nodiscard]] std::int32_t clamp(std::int32_t plain) const;
    // max - min: the host's step count.
    [[nodiscard]] std::uint32_t step_count() const;

    [[nodiscard]] bool is_reversed() const { return reversed_; }
    [[nodiscard]] std::int32_t min() const { return min_; }
    [[nodiscard]] std::int32_t max() const { return max_; }

  private:
    IntRange(std::int32_t min, std::int32_t max) : min_(min), max_(max) {}
    std::int32_t min_;
    std::int32_t max_;
    bool reversed_ = false;
};

}  // namespace framework::params
