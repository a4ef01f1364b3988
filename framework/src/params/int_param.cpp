/*
 * Keeps a clamped integer in an atomic and converts it to and from normalized, plain and text
 * form. The setters meet in set_value, which clamps, stores and then counts the write; normalized
 * and plain input is converted first, with NaN giving the default. Previews use the same
 * conversions as the setters, so both arrive at the same value.
 */
#include "params/int_param.h"

#include <cmath>
#include <string>

namespace framework::params {

std::int32_t saturating_round(double plain, std::int32_t min, std::int32_t max,
                              std::int32_t fallback) {
    if (std::isnan(plain)) return fallback;
    const double rounded = std::round(plain);
    // Compared as doubles before the cast, which would be undefined outside 32 bits; infinities
    // end here too. In 0..10, 2.5 gives 3 and 1e12 gives 10.
    if (rounded <= min) return min;
    if (rounded >= max) return max;
    return static_cast<std::int32_t>(rounded);
}

// Members initialize in declaration order, default_ before range_, so the clamp has to use the
// range argument, not the member.
IntParam::IntParam(std::string name, std::int32_t default_value, IntRange range)
    : ParamWithFlags(std::move(name), {}, ParamFlags::None),
      default_(range.clamp(default_value)),
      range_(range),
      value_(default_) {}

// The base constructor takes just the base part, so other's own members are still intact below. An
// atomic cannot be moved, hence the load.
IntParam::IntParam(IntParam&& other) noexcept
    : ParamWithFlags(std::move(other)),
      default_(other.default_),
      range_(other.range_),
      value_to_string_(std::move(other.value_to_string_)),
      string_to_value_(std::move(other.string_to_value_)),
      value_(other.value_.load(std::memory_order_relaxed)) {}

IntParam&& IntParam::with_unit(std::string unit) && {
    // Inside the body *this is an lvalue, so this calls the & overload and does not recurse.
    return std::move(with_unit(std::move(unit)));
}
IntParam& IntParam::with_unit(std::string unit) & {
    unit_ = std::move(unit);
    return *this;
}
IntParam&& IntParam::with_value_to_string(IntToString formatter) && {
    return std::move(with_value_to_string(std::move(formatter)));
}
IntParam& IntParam::with_value_to_string(IntToString formatter) & {
    value_to_string_ = std::move(formatter);
    return *this;
}
IntParam&& IntParam::with_string_to_value(StringToInt parser) && {
    return std::move(with_string_to_value(std::move(parser)));
}
IntParam& IntParam::with_string_to_value(StringToInt parser) & {
    string_to_value_ = std::move(parser);
    return *this;
}

void IntParam::set_value(std::int32_t value) {
    value_.store(range_.clamp(value), std::memory_order_relaxed);
    note_write();
}

std::int32_t IntParam::unnormalize(float normalized) const {
    return std::isnan(normalized) ? default_ : range_.unnormalize(normalized);
}

void IntParam::set_normalized(float normalized) {
    set_value(unnormalize(normalized));
}

void IntParam::set_plain(double plain) {
    set_value(saturating_round(plain, range_.min(), range_.max(), default_));
}

float IntParam::preview_normalized(double plain) const {
    return range_.normalize(saturating_round(plain, range_.min(), range_.max(), default_));
}

std::string IntParam::value_to_text(std::int32_t value, bool include_unit) const {
    std::string text = value_to_string_ ? value_to_string_(value) : std::to_string(value);
    if (include_unit) text += unit_;
    return text;
}

std::optional<std::int32_t> IntParam::text_to_value(std::string_view text) const {
    std::optional<std::int32_t> value;
    if (string_to_value_) {
        // A custom parser gets the text as typed, unit and spaces included.
        value = string_to_value_(text);
    } else {
        std::string_view t = trim(text);
        const std::string_view unit = trim(unit_);
        // The unit must match in case. With unit " st", the text "5 st" leaves "5 ", which
        // parse_int trims.
        if (!unit.empty() && t.size() >= unit.size() && t.substr(t.size() - unit.size()) == unit) {
            t.remove_suffix(unit.size());
        }
        value = parse_int(t);
    }
    if (!value) return std::nullopt;
    // Out-of-range numbers are clamped, not refused.
    return range_.clamp(*value);
}

std::string IntParam::normalized_to_text(float normalized, bool include_unit) const {
    return value_to_text(unnormalize(normalized), include_unit);
}

std::optional<float> IntParam::text_to_normalized(std::string_view text) const {
    const auto value = text_to_value(text);
    if (!value) return std::nullopt;
    return range_.normalize(*value);
}

}  // namespace framework::params
