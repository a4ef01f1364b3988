// Persisted fields: named texts a parameter group could keep beside its values. No
// part of this plug-in declares one, so saving yields none and a restore only reports,
// at the lowest log level, each name every part receives as its names are routed
// through the nested parts by the same affixes as the parameter ids. The state reader
// hands over only the names a tree says it restores, none here, so a restored state's
// fields of other names cost nothing and reach no part.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace ravelino {

using Fields = std::map<std::string, std::string>;

// The names beginning with "{prefix}" (or ending with "{suffix}"), affix removed.
[[nodiscard]] Fields strip_key_prefix(const Fields& fields, std::string_view prefix);
[[nodiscard]] Fields strip_key_suffix(const Fields& fields, std::string_view suffix);

struct FieldReport {
    std::string_view target;  // log target of the part that received the name
    std::string name;         // as that part received it
    friend bool operator==(const FieldReport&, const FieldReport&) = default;
};

// Every report a restore of `fields` makes, in order.
[[nodiscard]] std::vector<FieldReport> unknown_field_reports(const Fields& fields);

// Logs each report at TRACE: "Unknown serialized field name: {} (…)".
void report_unknown_fields(const Fields& fields);

}  // namespace ravelino
