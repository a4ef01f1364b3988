// The parameter tree a plug-in hands to the framework: its map, and the persisted-field
// hooks the saved state calls.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "params/param_map.h"

namespace framework::params {

class Params {
  public:
    virtual ~Params() = default;

    // Every parameter in host order. Built on request (main thread); allocates.
    [[nodiscard]] virtual ParamMap param_map() = 0;

    // Named texts a tree persists beside its parameter values; none by default.
    [[nodiscard]] virtual std::map<std::string, std::string> save_fields() const { return {}; }
    // The names of the fields restore_fields takes; a restored state keeps only these, so
    // fields of other names cost nothing to read. None by default.
    [[nodiscard]] virtual std::vector<std::string> restored_field_names() const { return {}; }
    // Gives back the fields of a restored state that restored_field_names names; ignored by
    // default.
    virtual void restore_fields(const std::map<std::string, std::string>& /*fields*/) {}
};

}  // namespace framework::params
