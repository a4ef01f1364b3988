// The host's unit tree for the parameter groups: every group path of the map, and each of
// its parents, becomes a unit named after its last segment ("Effects/Filter" is the unit
// "Filter" inside the unit "Effects"). The top level is the root unit.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "params/param_map.h"
#include "vst3/sdk.h"

namespace framework::vst3 {

struct Unit {
    Steinberg::Vst::UnitID id;
    Steinberg::Vst::UnitID parent;
    std::string name;
    std::string path;
};

class UnitTree {
  public:
    // Units in order of first appearance in the map, ids from 1.
    explicit UnitTree(const params::ParamMap& map);

    [[nodiscard]] const std::vector<Unit>& units() const { return units_; }
    // The unit of a group path; the root unit for the empty path or an unknown one.
    [[nodiscard]] Steinberg::Vst::UnitID unit_of(std::string_view group) const;

  private:
    Steinberg::Vst::UnitID add(std::string_view path);

    std::vector<Unit> units_;
};

}  // namespace framework::vst3
