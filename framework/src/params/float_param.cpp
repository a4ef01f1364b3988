/*
 * Stores a float in plain and normalized form and converts between those and text. Writes after
 * construction go through set_value, which sanitizes the plain value, derives the normalized one
 * from it and then calls note_write. The previews use the same sanitize step, so they show what a
 * setter would store. The smoother is bound to the address of the plain atomic, so each
 * constructor has to bind it to its own object.
 */
#include "params/float_param.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace framework::params {
namespace {

// Gives the fewest digits that read back as the same float, without an exponent: 0.1f becomes
// "0.1". If the buffer were too small, the text would fall back to six decimals.
std::string shortest_text(float value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (result.ec != std::errc{}) return format_rounded(value, 6);
    std::string text(buffer, result.ptr);
    // GCC 12 falsely warns of overlap in an inlined std::string assignment.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
    if (text == "-0") text = "0";
#pragma GCC diagnostic pop
    return text;
}

// Stands in for sanitize during construction, since sanitize answers NaN with default_, which has
// no value yet.
float initial_default(float value, const FloatRange& range) {
    return std::isnan(value) ? range.min() : range.clamp(value);
}

}  // namespace

// default_ is declared before range_, so it must be computed from the argument and not from the
// member, which is not yet initialized at that point.
FloatParam::FloatParam(std::string name, float default_value, FloatRange range)
    : ParamWithFlags(std::move(name), {}, ParamFlags::None),
      default_(initial_default(default_value, range)),
      range_(range),
      plain_(default_),
      normalized_(range_.normalize(default_)) {
    smoothed.bind(&plain_);
}

FloatParam::FloatParam(FloatParam&& other) noexcept
    : ParamWithFlags(std::move(other)),
      smoothed(other.smoothed.smoothing()),
      default_(other.default_),
      range_(other.range_),
      step_(other.step_),
      value_to_string_(std::move(other.value_to_string_)),
      string_to_value_(std::move(other.string_to_value_)),
      plain_(other.plain_.load(std::memory_order_relaxed)),
      normalized_(other.normalized_.load(std::memory_order_relaxed)) {
    // The new smoother takes over only the smoothing settings and has to follow this object's
    // plain_, not the one in the source.
    smoothed.bind(&plain_);
}

FloatParam&& FloatParam::with_unit(std::string unit) && {
    return std::move(with_unit(std::move(unit)));
}
FloatParam& FloatParam::with_unit(std::string unit) & {
    unit_ = std::move(unit);
    return *this;
}

FloatParam&& FloatParam::with_step_size(float step) && {
    return std::move(with_step_size(step));
}
FloatParam& FloatParam::with_step_size(float step) & {
    if (step > 0.0f && std::isfinite(step)) {
        // step_ is set first so that set_value already snaps. The call also resets the current
        // value to the snapped default, so a value set earlier is lost.
        step_ = step;
        default_ = range_.snap_to_step(default_, step);
        set_value(default_);
    }
    return *this;
}

FloatParam&& FloatParam::with_smoother(Smoothing smoothing) && {
    return std::move(with_smoother(smoothing));
}
FloatParam& FloatParam::with_smoother(Smoothing smoothing) & {
    smoothed.set_smoothing(smoothing);
    return *this;
}

FloatParam&& FloatParam::with_value_to_string(FloatToString formatter) && {
    return std::move(with_value_to_string(std::move(formatter)));
}
FloatParam& FloatParam::with_value_to_string(FloatToString formatter) & {
    value_to_string_ = std::move(formatter);
    return *this;
}

FloatParam&& FloatParam::with_string_to_value(StringToFloat parser) && {
    return std::move(with_string_to_value(std::move(parser)));
}
FloatParam& FloatParam::with_string_to_value(StringToFloat parser) & {
    string_to_value_ = std::move(parser);
    return *this;
}


float FloatParam::sanitize(float plain) const {
    // NaN would silence whatever reads the value until the next change: use the default.
    if (std::isnan(plain)) return default_;
    // Clamping comes first, so an infinity is already a range end when it reaches the snapping.
    const float clamped = range_.clamp(plain);
    return step_ ? range_.snap_to_step(clamped, *step_) : clamped;
}

void FloatParam::set_value(float plain) {
    const float v = sanitize(plain);
    // The two stores are separate, so a reader on another thread may briefly see a normalized
    // value and a plain value from different writes.
    normalized_.store(range_.normalize(v), std::memory_order_relaxed);
    plain_.store(v, std::memory_order_relaxed);
    note_write();
}

void FloatParam::set_plain(double plain) {
    set_value(static_cast<float>(plain));
}

void FloatParam::set_normalized(float normalized) {
    if (std::isnan(normalized)) {
        set_value(default_);
        return;
    }
    // Only the plain value is saved, so the normalized value kept is the one that plain value
    // gives back: a saved and restored state then reads back bit for bit.
    set_value(range_.unnormalize(normalized));
}

float FloatParam::default_normalized() const {
    return range_.normalize(default_);
}

std::uint32_t FloatParam::step_count() const {
    if (!step_) return 0;
    // The small margin makes up for steps that floats cannot hold exactly. For a range of 0 to 1
    // and a step of 0.1f the quotient is about 9.99999985, which would floor to 9; with the margin
    // it gives 10.
    const double steps =
        std::floor((static_cast<double>(range_.max()) - range_.min()) / *step_ + 1e-6);
    // Written as a negation so that NaN is caught as well.
    if (!(steps > 0.0)) return 0;
    // Keeps the cast below within 32 bits; such a fine step is reported like no step at all.
    if (steps > 4e9) return 0;
    return static_cast<std::uint32_t>(steps);
}

float FloatParam::normalize(float plain) const {
    return range_.normalize(sanitize(plain));
}

float FloatParam::unnormalize(float normalized) const {
    if (std::isnan(normalized)) return default_;
    return sanitize(range_.unnormalize(normalized));
}

float FloatParam::preview_normalized(double plain) const {
    return normalize(static_cast<float>(plain));
}

double FloatParam::preview_plain(float normalized) const {
    return unnormalize(normalized);
}

std::string FloatParam::value_to_text(float plain, bool include_unit) const {
    std::string text = value_to_string_ ? value_to_string_(plain) : shortest_text(plain);
    if (include_unit) text += unit_;
    return text;
}

std::optional<float> FloatParam::text_to_value(std::string_view text) const {
    std::optional<float> value;
    if (string_to_value_) {
        value = string_to_value_(text);
    } else {
        std::string_view t = trim(text);
        // The unit is trimmed too, so a unit of " Hz" matches "20Hz" as well as "20 Hz". The match
        // is case-sensitive. A custom parser gets the text with any unit still in it.
        const std::string_view unit = trim(unit_);
        if (!unit.empty() && t.size() >= unit.size() && t.substr(t.size() - unit.size()) == unit) {
            t.remove_suffix(unit.size());
        }
        value = parse_float(t);
    }
    // NaN is refused here because sanitize would turn it into the default and the text would seem
    // accepted.
    if (!value || std::isnan(*value)) return std::nullopt;
    return sanitize(*value);
}

std::string FloatParam::normalized_to_text(float normalized, bool include_unit) const {
    return value_to_text(unnormalize(normalized), include_unit);
}

std::optional<float> FloatParam::text_to_normalized(std::string_view text) const {
    const auto value = text_to_value(text);
    if (!value) return std::nullopt;
    // The host stores the normalized value, so look among its neighbours for one that converts
    // back to exactly the typed value, or else to the nearest value above it: "20" must not
    // come back as 19.999998 and show as what lies below 20.
    const float n = range_.normalize(*value);
    float best = n;
    float best_plain = unnormalize(n);
    if (best_plain == *value) return n;
    float down = n;
    float up = n;
    // Tries up to eight adjacent floats on each side of n. nextafter stops at its target, so the
    // candidates do not pass 0 or 1.
    for (int i = 0; i < 8; ++i) {
        down = std::nextafter(down, 0.0f);
        up = std::nextafter(up, 1.0f);
        for (const float candidate : {down, up}) {
            const float plain = unnormalize(candidate);
            if (plain == *value) return candidate;
            // A candidate above the typed value replaces a best below it, or a best that lies
            // further above. For 20, with 19.999998 as the first best, 20.000004 is taken and then
            // gives way to 20.000002.
            if (plain > *value && (best_plain < *value || plain < best_plain)) {
                best = candidate;
                best_plain = plain;
            }
        }
    }
    // Still n if no candidate came out above the typed value.
    return best;
}

}  // namespace framework::params
