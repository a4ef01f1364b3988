// An integer parameter: a 32-bit signed value in an inclusive IntRange, with a unit and
// optional value texts. Stepped by nature: the host sees max - min steps.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "params/formatters.h"
#include "params/param.h"
#include "params/range.h"

namespace framework::params {

class IntParam final : public ParamWithFlags<IntParam> {
  public:
    // The default is clamped into the range.
    IntParam(std::string name, std::int32_t default_value, IntRange range);
    IntParam(IntParam&& other) noexcept;

    IntParam&& with_unit(std::string unit) &&;
    IntParam& with_unit(std::string unit) &;
    IntParam&& with_value_to_string(IntToString formatter) &&;
    IntParam& with_value_to_string(IntToString formatter) &;
    IntParam&& with_string_to_value(StringToInt parser) &&;
    IntParam& with_string_to_value(StringToInt parser) &;

    [[nodiscard]] std::int32_t value() const { return value_.load(std::memory_order_relaxed); }
    [[nodiscard]] std::int32_t default_value() const { return default_; }
    [[nodiscard]] const IntRange& range() const { return range_; }
    // Clamped into the range.
    void set_value(std::int32_t value);

    [[nodiscard]] float normalize(std::int32_t plain) const { return range_.normalize(plain); }
    [[nodiscard]] std::int32_t unnormalize(float normalized) const;
    [[nodiscard]] std::string value_to_text(std::int32_t value, bool include_unit) const;
    [[nodiscard]] std::optional<std::int32_t> text_to_value(std::string_view text) const;

    // Param
    [[nodiscard]] ParamKind kind() const override { return ParamKind::Int; }
    [[nodiscard]] std::uint32_t step_count() const override { return range_.step_count(); }
    [[nodiscard]] float normalized() const override { return range_.normalize(value()); }
    [[nodiscard]] float default_normalized() const override { return range_.normalize(default_); }
    void set_normalized(float normalized) override;
    [[nodiscard]] double plain() const override { return value(); }
    [[nodiscard]] double default_plain() const override { return default_; }
    [[nodiscard]] double min_plain() const override { return range_.min(); }
    [[nodiscard]] double max_plain() const override { return range_.max(); }
    void set_plain(double plain) override;
    [[nodiscard]] float preview_normalized(double plain) const override;
    [[nodiscard]] double preview_plain(float normalized) const override {
        return unnormalize(normalized);
    }
    [[nodiscard]] std::string normalized_to_text(float normalized,
                                                 bool include_unit) const override;
    [[nodiscard]] std::optional<float> text_to_normalized(std::string_view text) const override;

  private:
    std::int32_t default_;
    IntRange range_;
    IntToString value_to_string_;
    StringToInt string_to_value_;
    std::atomic<std::int32_t> value_;
};

// Plain double -> integer as the setters do it: NaN gives `fallback`, the rest rounds half
// away from zero and saturates into [min, max].
[[nodiscard]] std::int32_t saturating_round(double plain, std::int32_t min, std::int32_t max,
                                            std::int32_t fallback);

}  // namespace framework::params
