// A host's automation lanes, for measuring what an editor costs while the host plays them:
// each lane follows a triangle over its parameter's range (bottom to top and back every
// PERIOD seconds), and each block carries the values of a few lanes taken in turn.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "host/plugin_host.h"
#include "host/vst3_host.h"

namespace ravelino::host {

// The plug-in's host ids: a 32-bit FNV-1a hash of the parameter's text id, VST3's
// without the top bit. A host reaches a parameter named on the command line this way.
[[nodiscard]] std::uint32_t clap_id_of(std::string_view text_id);
[[nodiscard]] std::uint32_t vst3_id_of(std::string_view text_id);

// One parameter's lane, in the values its format takes (CLAP: plain, VST3: normalized).
struct AutomationLane {
    std::uint32_t id = 0;
    double min = 0.0;
    double max = 1.0;
    // Steps between min and max for a stepped parameter (each value lands on the nearest
    // one); 0 for a continuous one.
    std::uint32_t steps = 0;
    double phase = 0.0;  // where along its period the lane starts, 0 to 1
};

// A parameter's lane as a host maps it, or nothing when the plug-in does not let the host
// automate it. CLAP takes plain values over the range the info gives (stepped ones on
// whole numbers); VST3 takes normalized values (stepped ones on their steps).
[[nodiscard]] std::optional<AutomationLane> clap_lane(const ParamInfo& info);
[[nodiscard]] std::optional<AutomationLane> vst3_lane(const vst3::Vst3ParamInfo& info);

class AutomationPlan {
  public:
    static constexpr double PERIOD = 3.0;  // seconds

    // Sends `per_block` values a block, lanes taken in turn (at most one value per lane
    // in a block).
    AutomationPlan(std::vector<AutomationLane> lanes, std::size_t per_block);

    // One lane with phase 0, one value a block.
    static AutomationPlan single(const AutomationLane& lane) { return {{lane}, 1}; }
    // Every lane, their phases spread evenly over the period, `per_block` a block.
    static AutomationPlan in_turn(std::vector<AutomationLane> lanes, std::size_t per_block);

    // The lane's value at `seconds`.
    [[nodiscard]] static double value_at(const AutomationLane& lane, double seconds);

    // Calls send(id, value) for block `index`, starting at `seconds`: lanes index·n to
    // index·n + n - 1 (modulo their count), each at its value at the block's start.
    template <class Send>
    void for_block(std::uint64_t index, double seconds, Send&& send) const {
        if (lanes_.empty()) return;
        const std::size_t start = static_cast<std::size_t>((index * per_block_) % lanes_.size());
        for (std::size_t k = 0; k < per_block_; ++k) {
            const AutomationLane& lane = lanes_[(start + k) % lanes_.size()];
            send(lane.id, value_at(lane, seconds));
        }
    }

    [[nodiscard]] const std::vector<AutomationLane>& lanes() const { return lanes_; }
    [[nodiscard]] std::size_t per_block() const { return per_block_; }

  private:
    std::vector<AutomationLane> lanes_;
    std::size_t per_block_ = 0;
};

}  // namespace ravelino::host
