// A float parameter: a 32-bit plain value in a FloatRange, an optional step size, a
// smoother advanced per sample on the audio thread, a unit and value texts. Built once,
// declaratively, with builder calls:
//   FloatParam("Cutoff", 2000.0f, FloatRange::skewed(20.0f, 20000.0f, 0.25f))
//       .with_smoother(Smoothing::linear(20.0f))
//       .with_value_to_string(v2s_hz_then_khz(0))
//       .with_string_to_value(s2v_hz_then_khz())
#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <string_view>

#include "params/formatters.h"
#include "params/param.h"
#include "params/range.h"
#include "params/smoother.h"

namespace framework::params {

class FloatParam final : public ParamWithFlags<FloatParam> {
  public:
    // A NaN default becomes the range minimum; others are clamped into the range.
    FloatParam(std::string name, float default_value, FloatRange range);
    FloatParam(FloatParam&& other) noexcept;

    FloatParam&& with_unit(std::string unit) &&;
    FloatParam& with_unit(std::string unit) &;
    // Values snap to multiples of the step counted from the range minimum. A step that is
    // not finite and positive is ignored.
    FloatParam&& with_step_size(float step) &&;
    FloatParam& with_step_size(float step) &;
    FloatParam&& with_smoother(Smoothing smoothing) &&;
    FloatParam& with_smoother(Smoothing smoothing) &;
    FloatParam&& with_value_to_string(FloatToString formatter) &&;
    FloatParam& with_value_to_string(FloatToString formatter) &;
    FloatParam&& with_string_to_value(StringToFloat parser) &&;
    FloatParam& with_string_to_value(StringToFloat parser) &;

    // The current plain value (unsmoothed); any thread.
    [[nodiscard]] float value() const { return plain_.load(std::memory_order_relaxed); }
    [[nodiscard]] float default_value() const { return default_; }
    [[nodiscard]] const FloatRange& range() const { return range_; }
    [[nodiscard]] std::optional<float> step_size() const { return step_; }
    // Stores a plain value (NaN -> default, +-inf -> range ends, snapped when stepped).
    void set_value(float plain);

    // Single-precision previews with the setters' clamping, snapping and NaN rule.
    [[nodiscard]] float normalize(float plain) const;
    [[nodiscard]] float unnormalize(float normalized) const;
    // The value text of a plain value (the formatter's, or the shortest decimal), with the
    // unit appended when asked.
    [[nodiscard]] std::string value_to_text(float plain, bool include_unit) const;
    // The plain value a typed text stands for, or nullopt when it is refused. Without a
    // parser of its own the text is read as a decimal number, a trailing unit allowed.
    [[nodiscard]] std::optional<float> text_to_value(std::string_view text) const;

    // Param
    [[nodiscard]] ParamKind kind() const override { return ParamKind::Float; }
    [[nodiscard]] std::uint32_t step_count() const override;
    [[nodiscard]] float normalized() const override {
        return normalized_.load(std::memory_order_relaxed);
    }
    [[nodiscard]] float default_normalized() const override;
    void set_normalized(float normalized) override;
    [[nodiscard]] double plain() const override { return value(); }
    [[nodiscard]] double default_plain() const override { return default_; }
    [[nodiscard]] double min_plain() const override { return range_.min(); }
    [[nodiscard]] double max_plain() const override { return range_.max(); }
    void set_plain(double plain) override;
    [[nodiscard]] float preview_normalized(double plain) const override;
    [[nodiscard]] double preview_plain(float normalized) const override;
    [[nodiscard]] std::string normalized_to_text(float normalized,
                                                 bool include_unit) const override;
    [[nodiscard]] std::optional<float> text_to_normalized(std::string_view text) const override;
    void set_sample_rate(float sample_rate) override { smoothed.set_sample_rate(sample_rate); }
    void reset_smoother() override { smoothed.reset_to_target(); }

    // The smoothed value: call smoothed.next() once per sample on the audio thread. Mutable
    // because advancing the glide is audio-thread bookkeeping, not a change of the value.
    mutable Smoother smoothed;

  private:
    // NaN -> default, clamp, snap.
    [[nodiscard]] float sanitize(float plain) const;

    float default_;
    FloatRange range_;
    std::optional<float> step_;
    FloatToString value_to_string_;
    StringToFloat string_to_value_;
    std::atomic<float> plain_;
    std::atomic<float> normalized_;
};

}  // namespace framework::params
