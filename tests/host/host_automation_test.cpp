#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "host/automation.h"
#include "host/vst3_fixture.h"

namespace host_tests {
namespace {

using ravelino::host::AutomationLane;
using ravelino::host::AutomationPlan;

TEST(AutomationPlan, LanesFollowTrianglesOverTheirRangesAndTakeTurns) {
    const AutomationLane plain{7, -60.0, 12.0, 0, 0.0};
    for (const auto& [seconds, expected] : std::vector<std::pair<double, double>>{
             {0.0, -60.0}, {0.75, -24.0}, {1.5, 12.0}, {2.25, -24.0}, {3.0, -60.0}, {4.5, 12.0}}) {
        EXPECT_NEAR(AutomationPlan::value_at(plain, seconds), expected, 1e-9) << seconds;
    }
    // A stepped lane lands on the nearest step: 0.2 of the way over 4 steps is step 1.
    const AutomationLane stepped{8, 0.0, 4.0, 4, 0.0};
    EXPECT_EQ(AutomationPlan::value_at(stepped, 0.3), 1.0);
    EXPECT_EQ(AutomationPlan::value_at(stepped, 1.5), 4.0);

    // Five lanes, two a block: block k sends lanes 2k and 2k+1 modulo five, each at its
    // own phase (lane i starts i/5 along the period).
    std::vector<AutomationLane> lanes;
    for (std::uint32_t i = 0; i < 5; ++i) lanes.push_back({100 + i, 0.0, 1.0, 0, 0.0});
    const AutomationPlan plan = AutomationPlan::in_turn(lanes, 2);
    std::vector<std::pair<std::uint32_t, double>> sent;
    const auto record = [&](std::uint32_t id, double v) { sent.emplace_back(id, v); };
    plan.for_block(2, 0.0, record);
    plan.for_block(3, 0.0, record);
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0].first, 104u);
    EXPECT_EQ(sent[1].first, 100u);
    EXPECT_EQ(sent[2].first, 101u);
    EXPECT_EQ(sent[3].first, 102u);
    EXPECT_NEAR(sent[0].second, 0.4, 1e-9);  // phase 0.8: on the way down
    EXPECT_NEAR(sent[1].second, 0.0, 1e-9);
    EXPECT_NEAR(sent[3].second, 0.8, 1e-9);
    // No lane twice in a block, however many values a block are asked for.
    EXPECT_EQ(AutomationPlan::in_turn(lanes, 9).per_block(), 5u);
}

using HostAutomation = RavelinoVst3;

// Every automatable parameter, sent in one block through each format as the editor command
// sends it, reads back as the value sent: the lanes reach the right parameters in the
// values each format takes. Those the host may not automate get no lane.
TEST_F(HostAutomation, EachFormatTakesEveryLanesValue) {
    constexpr double AT = 1.1;  // seconds: every lane somewhere inside its range
    std::vector<AutomationLane> clap_lanes;
    for (const auto& info : clap->params()) {
        if (const auto lane = ravelino::host::clap_lane(info)) clap_lanes.push_back(*lane);
    }
    ASSERT_GT(clap_lanes.size(), 100u);
    const auto has = [](const std::vector<AutomationLane>& lanes, std::uint32_t id) {
        return std::any_of(lanes.begin(), lanes.end(), [&](const auto& l) { return l.id == id; });
    };
    EXPECT_TRUE(has(clap_lanes, ravelino::host::clap_id_of("fx_flanger_mix")));
    EXPECT_FALSE(has(clap_lanes, ravelino::host::clap_id_of("octave")));
    EXPECT_FALSE(has(clap_lanes, ravelino::host::clap_id_of("model")));

    const AutomationPlan clap_plan = AutomationPlan::in_turn(clap_lanes, clap_lanes.size());
    std::vector<HostEvent> events;
    clap_plan.for_block(
        0, AT, [&](std::uint32_t id, double v) { events.push_back(HostEvent::param(0, id, v)); });
    (void)render_clap(64, {events});
    for (const HostEvent& sent : events) {
        const auto value = clap->param_value(sent.param_id);
        ASSERT_TRUE(value.has_value()) << sent.param_id;
        EXPECT_NEAR(*value, sent.value, 1e-6 * std::max(1.0, std::abs(sent.value)))
            << sent.param_id;
    }

    std::vector<AutomationLane> vst3_lanes;
    for (const auto& info : plugin->params()) {
        if (const auto lane = ravelino::host::vst3_lane(info)) vst3_lanes.push_back(*lane);
    }
    EXPECT_EQ(vst3_lanes.size(), clap_lanes.size());
    const AutomationPlan vst3_plan = AutomationPlan::in_turn(vst3_lanes, vst3_lanes.size());
    std::vector<std::pair<std::uint32_t, double>> points;
    (void)render(64, 1, [&](std::uint32_t, EventList&, ParameterChanges& changes) {
        vst3_plan.for_block(0, AT, [&](std::uint32_t id, double v) {
            changes.add(id, 0, v);
            points.emplace_back(id, v);
        });
    });
    for (const auto& [id, sent] : points)
        EXPECT_NEAR(plugin->controller()->getParamNormalized(id), sent, 1e-6) << id;
}

}  // namespace
}  // namespace host_tests
