/*
 * Turns parameter records into lanes and computes the value a lane has at a given time. The two
 * builders yield nothing for a parameter the host may not automate; the plan then owns the lanes
 * it is given. Values depend on the lane and the time alone, not on earlier calls.
 */
#include "host/automation.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace ravelino::host {

std::uint32_t clap_id_of(std::string_view text_id) {
    std::uint32_t hash = 2166136261u;
    for (const char c : text_id) {
        // The cast keeps a negative char from sign-extending into the hash's upper bits.
        hash ^= static_cast<std::uint8_t>(c);
        hash *= 16777619u;
    }
    return hash;
}

std::uint32_t vst3_id_of(std::string_view text_id) {
    return clap_id_of(text_id) & 0x7fff'ffffu;
}

std::optional<AutomationLane> clap_lane(const ParamInfo& info) {
    if ((info.flags & CLAP_PARAM_IS_AUTOMATABLE) == 0) return std::nullopt;
    const bool stepped = (info.flags & CLAP_PARAM_IS_STEPPED) != 0;
    const auto steps = stepped ? static_cast<std::uint32_t>(std::lround(info.max - info.min)) : 0u;
    return AutomationLane{info.id, info.min, info.max, steps};
}

std::optional<AutomationLane> vst3_lane(const vst3::Vst3ParamInfo& info) {
    if ((info.flags & Steinberg::Vst::ParameterInfo::kCanAutomate) == 0) return std::nullopt;
    return AutomationLane{info.id, 0.0, 1.0,
                          static_cast<std::uint32_t>(std::max(info.step_count, 0))};
}

// The cap reads lanes_, not the moved-from argument, so lanes_ must stay declared before
// per_block_.
AutomationPlan::AutomationPlan(std::vector<AutomationLane> lanes, std::size_t per_block)
    : lanes_(std::move(lanes)), per_block_(std::min(per_block, lanes_.size())) {}

AutomationPlan AutomationPlan::in_turn(std::vector<AutomationLane> lanes, std::size_t per_block) {
    // Spread, so that the lanes do not all sit at their bottom together.
    for (std::size_t i = 0; i < lanes.size(); ++i)
        lanes[i].phase = static_cast<double>(i) / static_cast<double>(lanes.size());
    return {std::move(lanes), per_block};
}

double AutomationPlan::value_at(const AutomationLane& lane, double seconds) {
    double where = std::fmod(seconds / PERIOD + lane.phase, 1.0);
    if (where < 0.0) where += 1.0;
    double travel = where < 0.5 ? 2.0 * where : 2.0 - 2.0 * where;
    // With range 0 to 3, 3 steps and phase 0.25, 1.5 s gives where 0.75 and travel 0.5, rounded to
    // 2/3: value 2.
    if (lane.steps > 0) travel = std::round(travel * lane.steps) / lane.steps;
    return lane.min + travel * (lane.max - lane.min);
}

}  // namespace ravelino::host
