/*
 * Works out which nested parameter groups would receive each saved field name, and logs one line
 * per receipt. unknown_field_reports() narrows the name map with the two strip functions, once per
 * group, and report_all() turns each narrowed map into reports. Nothing is deduplicated: a name
 * reaching several parts is reported once by each of them, in the order in which the parts are
 * visited.
 */
#include "params/persisted_fields.h"

#include <array>

#include "log.h"

namespace ravelino {

namespace {

// These views refer to string literals, so a FieldReport can keep its target after the function
// that made it has returned.
constexpr std::string_view PARAMS_TARGET = "ravelino::params";
constexpr std::string_view FX_TARGET = "tessel::params::fx";
constexpr std::string_view MATRIX_TARGET = "tessel::params::matrix";

constexpr std::array<std::string_view, 8> FX_GROUP_PREFIXES = {
    "filter_", "dist_", "chorus_", "flanger_", "delay_", "reverb_", "eq_", "rotary_"};

// GCC 12 falsely warns of overlap in an inlined std::string concatenation.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
std::string suffix_of(std::size_t n) { return "_" + std::to_string(n); }
#pragma GCC diagnostic pop

void report_all(std::vector<FieldReport>& out, std::string_view target, const Fields& fields) {
    for (const auto& [name, value] : fields) out.push_back({target, name});
}

// Elements 1..count of an array each receive the names ending "_{n}".
void report_elements(std::vector<FieldReport>& out, std::string_view target, const Fields& fields,
                     std::size_t count) {
    for (std::size_t n = 1; n <= count; ++n) {
        report_all(out, target, strip_key_suffix(fields, suffix_of(n)));
    }
}

}  // namespace

// A name equal to the prefix is kept under an empty key. Names that differ still differ once the
// same prefix is gone, so emplace drops none.
Fields strip_key_prefix(const Fields& fields, std::string_view prefix) {
    Fields out;
    for (const auto& [name, value] : fields) {
        if (name.starts_with(prefix)) out.emplace(name.substr(prefix.size()), value);
    }
    return out;
}

// The underscore in the element suffixes matters: "_1" matches "tab_1" but not "tab_11".
Fields strip_key_suffix(const Fields& fields, std::string_view suffix) {
    Fields out;
    for (const auto& [name, value] : fields) {
        if (name.ends_with(suffix)) out.emplace(name.substr(0, name.size() - suffix.size()), value);
    }
    return out;
}

// For example, "fx_delay_time_3" gives eight reports: the full name, "fx_delay_time" from each of
// the three array passes, "delay_time_3" for the effects, "time_3" for the delay group, and
// "delay_time" twice for the two effect arrays.
std::vector<FieldReport> unknown_field_reports(const Fields& fields) {
    std::vector<FieldReport> out;
    report_all(out, PARAMS_TARGET, fields);
    report_elements(out, PARAMS_TARGET, fields, 6);  // sliders
    report_elements(out, PARAMS_TARGET, fields, 7);  // voice tabs
    report_elements(out, PARAMS_TARGET, fields, 5);  // booster tabs

    const Fields fx = strip_key_prefix(fields, "fx_");
    report_all(out, FX_TARGET, fx);
    for (auto prefix : FX_GROUP_PREFIXES) report_all(out, FX_TARGET, strip_key_prefix(fx, prefix));
    report_elements(out, FX_TARGET, fx, 8);  // chain-order elements
    report_elements(out, FX_TARGET, fx, 8);  // pad elements

    const Fields mod = strip_key_prefix(fields, "mod_");
    report_all(out, MATRIX_TARGET, mod);
    report_elements(out, MATRIX_TARGET, mod, 2);  // slots
    return out;
}

void report_unknown_fields(const Fields& fields) {
    namespace log = framework::log;
    // Tested before anything is built, so that a restore does not copy all those maps when the
    // lines would not be shown.
    if (!log::enabled(log::Level::Trace)) return;
    for (const auto& r : unknown_field_reports(fields)) {
        log::trace(r.target, "Unknown serialized field name: " + r.name +
                                 " (this may not be accurate when using nested param structs)");
    }
}

}  // namespace ravelino
