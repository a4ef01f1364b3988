/*
 * Keeps a choice from a list as an index and converts it to and from normalized values, plain
 * numbers and text. The constructor makes sure that the list has an entry and builds an integer
 * range over its indices. Later writes and lookups by index are clamped through that range, which
 * is why the vector accesses need no further bounds check. Previews use the same conversions as
 * the setters without storing anything.
 */
#include "params/enum_param.h"

#include <algorithm>
#include <cmath>

#include "params/formatters.h"
#include "params/int_param.h"

namespace framework::params {
namespace {

std::vector<EnumVariant> non_empty(std::vector<EnumVariant> variants) {
    // An empty list has no index to stand on; one blank variant keeps every index valid.
    if (variants.empty()) variants.push_back({});
    return variants;
}

std::vector<EnumVariant> zip(std::span<const std::string_view> ids,
                             std::span<const std::string_view> names) {
    // The views are copied into owned strings, so the caller's arrays need not outlive the
    // parameter.
    std::vector<EnumVariant> variants;
    const std::size_t n = std::min(ids.size(), names.size());
    variants.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        variants.push_back({std::string(ids[i]), std::string(names[i])});
    return variants;
}

// Folds only A to Z, whatever the locale; other bytes, such as those of accented letters, must
// match exactly. The size test comes first because std::equal reads as many characters from b as a
// has.
bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto low = [](char c) {
                   return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
               };
               return low(x) == low(y);
           });
}

}  // namespace

// The initializers depend on member order: the list gives the range, the range clamps the default,
// and the default becomes the index. Three variants with a default of 7 give the range 0..2 and
// the default 2.
EnumParam::EnumParam(std::string name, std::int32_t default_index,
                     std::vector<EnumVariant> variants)
    : ParamWithFlags(std::move(name), {}, ParamFlags::None),
      variants_(non_empty(std::move(variants))),
      range_(IntRange::linear(0, static_cast<std::int32_t>(variants_.size()) - 1)),
      default_(range_.clamp(default_index)),
      index_(default_) {}

EnumParam::EnumParam(std::string name, std::int32_t default_index,
                     std::span<const std::string_view> ids, std::span<const std::string_view> names)
    : EnumParam(std::move(name), default_index, zip(ids, names)) {}

// The source keeps its range but loses its variants, so its names and ids must not be looked up
// afterwards.
EnumParam::EnumParam(EnumParam&& other) noexcept
    : ParamWithFlags(std::move(other)),
      variants_(std::move(other.variants_)),
      range_(other.range_),
      default_(other.default_),
      index_(other.index_.load(std::memory_order_relaxed)) {}


void EnumParam::set_index(std::int32_t index) {
    index_.store(range_.clamp(index), std::memory_order_relaxed);
    note_write();
}

// The reference points into the parameter's own list and is valid only as long as that list.
const std::string& EnumParam::variant_id(std::int32_t index) const {
    return variants_[static_cast<std::size_t>(range_.clamp(index))].id;
}

const std::string& EnumParam::variant_name(std::int32_t index) const {
    return variants_[static_cast<std::size_t>(range_.clamp(index))].name;
}

// Case counts here, unlike in text_to_normalized, and the first of any duplicate ids wins.
std::optional<std::int32_t> EnumParam::index_of_id(std::string_view id) const {
    for (std::size_t i = 0; i < variants_.size(); ++i) {
        if (variants_[i].id == id) return static_cast<std::int32_t>(i);
    }
    return std::nullopt;
}

void EnumParam::set_normalized(float normalized) {
    set_index(std::isnan(normalized) ? default_ : range_.unnormalize(normalized));
}

void EnumParam::set_plain(double plain) {
    set_index(saturating_round(plain, range_.min(), range_.max(), default_));
}

float EnumParam::preview_normalized(double plain) const {
    return range_.normalize(saturating_round(plain, range_.min(), range_.max(), default_));
}

double EnumParam::preview_plain(float normalized) const {
    return std::isnan(normalized) ? default_ : range_.unnormalize(normalized);
}

std::string EnumParam::normalized_to_text(float normalized, bool /*include_unit*/) const {
    // preview_plain yields a whole index, which a double holds exactly, so the cast loses nothing.
    // NaN shows the default's name.
    return variant_name(static_cast<std::int32_t>(preview_plain(normalized)));
}

std::optional<float> EnumParam::text_to_normalized(std::string_view text) const {
    const std::string_view t = trim(text);
    // All names are tried before any id. If variant 0 has the id "b" and variant 1 the name "B",
    // typing "b" selects variant 1 unless variant 0's name matches too.
    for (std::size_t i = 0; i < variants_.size(); ++i) {
        if (iequals(variants_[i].name, t)) return range_.normalize(static_cast<std::int32_t>(i));
    }
    for (std::size_t i = 0; i < variants_.size(); ++i) {
        if (iequals(variants_[i].id, t)) return range_.normalize(static_cast<std::int32_t>(i));
    }
    return std::nullopt;
}

}  // namespace framework::params
