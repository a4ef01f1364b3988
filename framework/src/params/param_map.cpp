/*
 * Works on flat lists of parameter entries: nesting copies entries with extended ids and group
 * paths, hashing turns ids into host numbers, and the rest searches a list or passes a call on to
 * its parameters. Nesting runs from the inside out, since an outer level puts its group in front
 * of the path already there. The append functions accept duplicate ids, which find_id_collision
 * reports on the finished list.
 */
#include "params/param_map.h"

#include <string>
#include <unordered_map>

namespace framework::params {

// Array group "Band" and n = 2 turn id "gain" in group "EQ" into "gain_2" in "Band 2/EQ"; an empty
// group gives just "Band 2".
ParamMapEntry nested_array_entry(ParamMapEntry entry, std::string_view array_group, std::size_t n) {
    const std::string number = std::to_string(n);
    entry.id += '_';
    entry.id += number;
    std::string group(array_group);
    group += ' ';
    group += number;
    if (!entry.group.empty()) {
        group += '/';
        group += entry.group;
    }
    entry.group = std::move(group);
    return entry;
}

// Prefix "lfo" turns "rate" into "lfo_rate", whereas an array puts its number behind the id.
ParamMapEntry nested_group_entry(ParamMapEntry entry, std::string_view prefix,
                                 std::string_view group) {
    std::string id(prefix);
    id += '_';
    id += entry.id;
    entry.id = std::move(id);
    std::string path(group);
    if (!entry.group.empty()) {
        path += '/';
        path += entry.group;
    }
    entry.group = std::move(path);
    return entry;
}

void append_array_element(ParamMap& out, const ParamMap& element, std::string_view array_group,
                          std::size_t n) {
    out.reserve(out.size() + element.size());
    for (const ParamMapEntry& entry : element)
        out.push_back(nested_array_entry(entry, array_group, n));
}

void append_nested(ParamMap& out, const ParamMap& inner, std::string_view prefix,
                   std::string_view group) {
    out.reserve(out.size() + inner.size());
    for (const ParamMapEntry& entry : inner)
        out.push_back(nested_group_entry(entry, prefix, group));
}

// 32-bit FNV-1a: xor first, then multiply, wrapping modulo 2^32. The number follows from the id's
// bytes alone, so renaming an id can change it.
std::uint32_t clap_param_id(std::string_view id) {
    std::uint32_t hash = 2166136261u;
    for (const char c : id) {
        // The cast keeps bytes above 127 from sign-extending where char is signed.
        hash ^= static_cast<std::uint8_t>(c);
        hash *= 16777619u;
    }
    return hash;
}

std::uint32_t vst3_param_id(std::string_view id) {
    // VST3 leaves the upper half of the id range to the host, so the top bit is cleared.
    return clap_param_id(id) & 0x7fff'ffffu;
}

std::optional<std::string> find_id_collision(const ParamMap& map) {
    std::unordered_map<std::string_view, std::size_t> ids;
    std::unordered_map<std::uint32_t, std::string_view> clap_ids;
    std::unordered_map<std::uint32_t, std::string_view> vst3_ids;
    for (std::size_t i = 0; i < map.size(); ++i) {
        const ParamMapEntry& entry = map[i];
        if (entry.param == nullptr) return "parameter '" + entry.id + "' has no parameter";
        if (!ids.emplace(entry.id, i).second)
            return "parameter id '" + entry.id + "' appears twice";
        if (const auto [it, fresh] = clap_ids.emplace(clap_param_id(entry.id), entry.id); !fresh) {
            return "parameter ids '" + std::string(it->second) + "' and '" + entry.id +
                   "' share a CLAP id";
        }
        // This needs its own check: CLAP ids 0x80000001 and 0x00000001 differ, but both become 1
        // here.
        if (const auto [it, fresh] = vst3_ids.emplace(vst3_param_id(entry.id), entry.id); !fresh) {
            return "parameter ids '" + std::string(it->second) + "' and '" + entry.id +
                   "' share a VST3 id";
        }
    }
    return std::nullopt;
}

const ParamMapEntry* find_entry(const ParamMap& map, std::string_view id) {
    for (const ParamMapEntry& entry : map) {
        // The pointer aims into the map and dangles once the map reallocates.
        if (entry.id == id) return &entry;
    }
    return nullptr;
}

Param* find_param(const ParamMap& map, std::string_view id) {
    const ParamMapEntry* entry = find_entry(map, id);
    // Null means either an unknown id or an entry without a parameter.
    return entry != nullptr ? entry->param : nullptr;
}

void set_sample_rate(const ParamMap& map, float sample_rate) {
    for (const ParamMapEntry& entry : map) {
        if (entry.param != nullptr) entry.param->set_sample_rate(sample_rate);
    }
}

void reset_smoothers(const ParamMap& map) {
    for (const ParamMapEntry& entry : map) {
        if (entry.param != nullptr) entry.param->reset_smoother();
    }
}

void count_writes_in(const ParamMap& map, std::atomic<std::uint32_t>* counter) {
    for (const ParamMapEntry& entry : map) {
        // The parameter keeps the bare pointer, so the counter has to outlive its writes.
        if (entry.param != nullptr) entry.param->count_writes_in(counter);
    }
}

}  // namespace framework::params
