// A boolean parameter: one step, normalized 0 (off) or 1 (on). Its texts are "On"/"Off"
// unless given others.
#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "params/param.h"

namespace framework::params {

// Holds the current value in a single atomic and derives the normalized and plain forms from it on
// each read, so the two can never disagree. The setters taking numbers reduce their input to a
// bool and pass it to set_value, the one place that writes after construction. The previews and
// text conversions are const and leave the value alone.
class BoolParam final : public ParamWithFlags<BoolParam> {
  public:
    using ToString = std::function<std::string(bool)>;
    using FromString = std::function<std::optional<bool>(std::string_view)>;

    BoolParam(std::string name, bool default_value);
    // Has to be written out because the atomic member rules out a default move constructor.
    BoolParam(BoolParam&& other) noexcept;

    BoolParam&& with_value_to_string(ToString formatter) &&;
    BoolParam& with_value_to_string(ToString formatter) &;
    BoolParam&& with_string_to_value(FromString parser) &&;
    BoolParam& with_string_to_value(FromString parser) &;

    [[nodiscard]] bool value() const { return value_.load(std::memory_order_relaxed); }
    [[nodiscard]] bool default_value() const { return default_; }
    void set_value(bool value) {
        // Relaxed order is enough for the bool itself, but it publishes no other data to a thread
        // that reads it.
        value_.store(value, std::memory_order_relaxed);
        note_write();
    }
    [[nodiscard]] std::string value_to_text(bool value) const;
    [[nodiscard]] std::optional<bool> text_to_value(std::string_view text) const;

    // Param: a normalized value of 0.5 or more is on.
    [[nodiscard]] ParamKind kind() const override { return ParamKind::Bool; }
    // One step means two positions, 0 and 1.
    [[nodiscard]] std::uint32_t step_count() const override { return 1; }
    [[nodiscard]] float normalized() const override { return value() ? 1.0f : 0.0f; }
    [[nodiscard]] float default_normalized() const override { return default_ ? 1.0f : 0.0f; }
    void set_normalized(float normalized) override;
    [[nodiscard]] double plain() const override { return value() ? 1.0 : 0.0; }
    [[nodiscard]] double default_plain() const override { return default_ ? 1.0 : 0.0; }
    [[nodiscard]] double min_plain() const override { return 0.0; }
    [[nodiscard]] double max_plain() const override { return 1.0; }
    void set_plain(double plain) override;
    [[nodiscard]] float preview_normalized(double plain) const override;
    [[nodiscard]] double preview_plain(float normalized) const override;
    [[nodiscard]] std::string normalized_to_text(float normalized,
                                                 bool include_unit) const override;
    [[nodiscard]] std::optional<float> text_to_normalized(std::string_view text) const override;

  private:
    // Also the value that a NaN input resolves to.
    bool default_;
    // An empty function selects the built-in text; the same goes for the parser below.
    ToString value_to_string_;
    FromString string_to_value_;
    std::atomic<bool> value_;
};

}  // namespace framework::params
