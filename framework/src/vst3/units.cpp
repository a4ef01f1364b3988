/*
 * Flattens the map's group paths into one list in which a parent unit comes before its children,
 * and finds units again by comparing whole paths.
 */
#include "vst3/units.h"

namespace framework::vst3 {

using Steinberg::Vst::kRootUnitId;
using Steinberg::Vst::UnitID;

UnitTree::UnitTree(const params::ParamMap& map) {
    for (const params::ParamMapEntry& entry : map) {
        if (!entry.group.empty()) add(entry.group);
    }
}

UnitID UnitTree::add(std::string_view path) {
    for (const Unit& unit : units_) {
        if (unit.path == path) return unit.id;
    }
    const std::size_t slash = path.rfind('/');
    const UnitID parent =
        slash == std::string_view::npos ? kRootUnitId : add(path.substr(0, slash));
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    // Taken after the recursive add, so the parent already counts: on an empty list,
    // "Effects/Filter" gives "Effects" id 1 and "Filter" id 2.
    const auto id = static_cast<UnitID>(units_.size() + 1);
    units_.push_back({id, parent, std::string(name), std::string(path)});
    return id;
}

UnitID UnitTree::unit_of(std::string_view group) const {
    for (const Unit& unit : units_) {
        if (unit.path == group) return unit.id;
    }
    return kRootUnitId;
}

}  // namespace framework::vst3
