/*
 * Converts an on/off value between its stored, normalized, plain and text forms. The setters and
 * the previews apply one rule, NaN gives the default and 0.5 or more is on, but only the setters
 * store the result. Texts go through the custom functions when set, otherwise through bool_to_text
 * and text_to_bool.
 */
#include "params/bool_param.h"

#include <cmath>

#include "params/formatters.h"

namespace framework::params {

BoolParam::BoolParam(std::string name, bool default_value)
    : ParamWithFlags(std::move(name), {}, ParamFlags::None),
      default_(default_value),
      value_(default_value) {}

// An atomic cannot be moved, so its value is loaded and stored anew. The base constructor takes
// only the base part of other, which leaves the members read after it intact.
BoolParam::BoolParam(BoolParam&& other) noexcept
    : ParamWithFlags(std::move(other)),
      default_(other.default_),
      value_to_string_(std::move(other.value_to_string_)),
      string_to_value_(std::move(other.string_to_value_)),
      value_(other.value_.load(std::memory_order_relaxed)) {}

BoolParam&& BoolParam::with_value_to_string(ToString formatter) && {
    // Inside the method *this is an lvalue, so this calls the & overload and does not recurse.
    return std::move(with_value_to_string(std::move(formatter)));
}
BoolParam& BoolParam::with_value_to_string(ToString formatter) & {
    value_to_string_ = std::move(formatter);
    return *this;
}
BoolParam&& BoolParam::with_string_to_value(FromString parser) && {
    return std::move(with_string_to_value(std::move(parser)));
}
BoolParam& BoolParam::with_string_to_value(FromString parser) & {
    string_to_value_ = std::move(parser);
    return *this;
}

std::string BoolParam::value_to_text(bool value) const {
    return value_to_string_ ? value_to_string_(value) : bool_to_text(value);
}

std::optional<bool> BoolParam::text_to_value(std::string_view text) const {
    return string_to_value_ ? string_to_value_(text) : text_to_bool(text);
}

void BoolParam::set_normalized(float normalized) {
    // NaN needs its own test: NaN >= 0.5f is false, so it would otherwise always mean off.
    set_value(std::isnan(normalized) ? default_ : normalized >= 0.5f);
}

void BoolParam::set_plain(double plain) {
    set_value(std::isnan(plain) ? default_ : plain >= 0.5);
}

float BoolParam::preview_normalized(double plain) const {
    const bool on = std::isnan(plain) ? default_ : plain >= 0.5;
    return on ? 1.0f : 0.0f;
}

double BoolParam::preview_plain(float normalized) const {
    const bool on = std::isnan(normalized) ? default_ : normalized >= 0.5f;
    return on ? 1.0 : 0.0;
}

std::string BoolParam::normalized_to_text(float normalized, bool /*include_unit*/) const {
    return value_to_text(preview_plain(normalized) >= 0.5);
}

std::optional<float> BoolParam::text_to_normalized(std::string_view text) const {
    const auto value = text_to_value(text);
    // Refused text stays distinct from a valid "off", which returns 0.0f.
    if (!value) return std::nullopt;
    return *value ? 1.0f : 0.0f;
}

}  // namespace framework::params
