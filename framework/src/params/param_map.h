// The parameter map: (host id, parameter, group path) in declaration order, the rules that
// nest arrays and prefixed groups, the host's numeric ids, and helpers over a whole map.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "params/param.h"

namespace framework::params {

struct ParamMapEntry {
    std::string id;     // stable text id: automation and saved state are keyed by it
    Param* param;       // owned by the Params object the map came from
    std::string group;  // "/"-separated path; empty at the top level
};
using ParamMap = std::vector<ParamMapEntry>;

// Array element n (counted from 1) of an array declared with group `array_group`:
// id "{id}_{n}", group "{array_group} {n}", followed by "/{group}" when the entry had one.
[[nodiscard]] ParamMapEntry nested_array_entry(ParamMapEntry entry, std::string_view array_group,
                                               std::size_t n);
// A nested part with id prefix `prefix` (given without the underscore) and group `group`:
// id "{prefix}_{id}", group `group`, or "{group}/{inner group}" when the entry had one.
[[nodiscard]] ParamMapEntry nested_group_entry(ParamMapEntry entry, std::string_view prefix,
                                               std::string_view group);
// Appends every entry of `element` passed through nested_array_entry.
void append_array_element(ParamMap& out, const ParamMap& element, std::string_view array_group,
                          std::size_t n);
// Appends every entry of `inner` passed through nested_group_entry.
void append_nested(ParamMap& out, const ParamMap& inner, std::string_view prefix,
                   std::string_view group);

// Host ids: a stable 32-bit FNV-1a hash of the text id for CLAP; for VST3 the same hash with
// the top bit cleared, so it never falls in the range VST3 hosts reserve for themselves.
[[nodiscard]] std::uint32_t clap_param_id(std::string_view id);
[[nodiscard]] std::uint32_t vst3_param_id(std::string_view id);

// A description of the first problem that would make host ids ambiguous (a repeated text
// id, two ids with the same CLAP or VST3 hash, a null parameter), or nullopt when none.
[[nodiscard]] std::optional<std::string> find_id_collision(const ParamMap& map);

// The entry with this text id, or nullptr.
[[nodiscard]] const ParamMapEntry* find_entry(const ParamMap& map, std::string_view id);
[[nodiscard]] Param* find_param(const ParamMap& map, std::string_view id);

// Activation and reset hooks over every parameter of a map (main thread, not while the
// audio thread processes).
void set_sample_rate(const ParamMap& map, float sample_rate);
void reset_smoothers(const ParamMap& map);
// Points every parameter of a map at one write counter (see Param::count_writes_in).
void count_writes_in(const ParamMap& map, std::atomic<std::uint32_t>* counter);

}  // namespace framework::params
