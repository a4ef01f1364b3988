// The FX page in the built bundles' editors, driven with real pointer events through the
// X server: the FX tab clicked, then a chain row dragged by its grip onto another row
// reorders the chain as the host sees it, one gesture per "FX Slot" parameter; with the EQ
// selected, its curve's handle and its X/Y pad's puck each move their two parameters; a
// row's power button goes out when the pointer leaves the window. Both formats (the last
// in CLAP alone), on a private Xvfb, with audio running. Every wait polls with a deadline.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "host/clap_gui_host.h"
#include "host/editor_host_fixture.h"
#include "host/vst3_gui_host.h"
#include "host/x_input.h"

namespace host_tests {
namespace {

using namespace std::chrono_literals;
using ravelino::host::ClapEditor;
using ravelino::host::HostParamEvent;
using ravelino::host::Screenshot;
using ravelino::host::vst3::Vst3Editor;

// At 900 x 580: the FX tab in the header, then the chain's rows on the FX page, 30 high
// every 33 from y 176, 224 wide from x 11, with the grip at their left end.
constexpr double FX_TAB_X = 900.0 - 3.0 - 9.0 - 112.0 - 12.0 - 30.0;
constexpr double TAB_Y = 22.0;
constexpr double GRIP_X = 23.0;
constexpr int CHAIN_LEFT = 11;
constexpr int CHAIN_RIGHT = 235;
constexpr int CHAIN_TOP = 176;
constexpr int CHAIN_BOTTOM = 437;
double row_y(int slot) {
    return CHAIN_TOP + 15.0 + 33.0 * slot;
}

constexpr auto DEADLINE = 10s;

// One edit the host saw: 'b'egin, a 'v'alue (normalized), 'e'nd.
struct Seen {
    char kind;
    std::uint32_t id;
    double value;
};

struct ClapSide {
    using Editor = ClapEditor;
    ClapPlayer player;

    bool start() { return player.start(); }
    // The parameter's id and its number of steps, by name.
    std::pair<std::uint32_t, int> param(const std::string& name) const {
        for (const auto& p : player.plugin->params())
            if (p.name == name) return {p.id, static_cast<int>(std::lround(p.max - p.min))};
        ADD_FAILURE() << "no parameter " << name;
        return {0, 1};
    }
    double normalized(std::uint32_t id) const {
        for (const auto& p : player.plugin->params()) {
            if (p.id == id)
                return (player.plugin->param_value(id).value_or(p.min) - p.min) / (p.max - p.min);
        }
        return -1.0;
    }
    void take(std::vector<Seen>& into) {
        for (const auto& e : player.plugin->take_param_events()) {
            const char kind = e.kind == HostParamEvent::Kind::Begin ? 'b'
                              : e.kind == HostParamEvent::Kind::End ? 'e'
                                                                    : 'v';
            double value = e.value;
            if (kind == 'v') {
                for (const auto& p : player.plugin->params())
                    if (p.id == e.id) value = (e.value - p.min) / (p.max - p.min);
            }
            into.push_back({kind, e.id, value});
        }
    }
};

struct Vst3Side {
    using Editor = Vst3Editor;
    Vst3Player player;

    bool start() { return player.start(); }
    std::pair<std::uint32_t, int> param(const std::string& name) const {
        for (const auto& p : player.plugin->params())
            if (p.title == name) return {p.id, p.step_count};
        ADD_FAILURE() << "no parameter " << name;
        return {0, 1};
    }
    double normalized(std::uint32_t id) const {
        return player.plugin->controller()->getParamNormalized(id);
    }
    void take(std::vector<Seen>& into) {
        auto& edits = player.plugin->handler().edits;
        for (const auto& e : edits)
            into.push_back(
                {e.kind == 'p' ? 'v' : e.kind, static_cast<std::uint32_t>(e.id), e.value});
        edits.clear();
    }
};

class FxPageHost : public EditorHostFixture {
  public:
    // Pumps the host's loop until `done` holds or the deadline passes.
    bool wait_until(const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + DEADLINE;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            loop.run_for(20ms);
        }
        return true;
    }

    // Starts `side`, opens its editor in the window and clicks the FX tab with `input`,
    // waiting until the chain shows. It asserts: call it under ASSERT_NO_FATAL_FAILURE.
    template <class Side>
    void open_fx_page(Side& side, std::unique_ptr<typename Side::Editor>& editor,
                      std::optional<XInput>& input);

    template <class Side>
    void reorder_by_grip(const std::string& format);

    // Drags on the EQ's panel from `from` by `by` and expects both parameters to grow,
    // each inside one gesture of its own, and nothing else to move.
    template <class Side>
    void eq_drag(const std::string& format, const std::array<std::string, 2>& names,
                 std::pair<double, double> from, std::pair<double, double> by);
};

// At 900 x 580 with the EQ selected: its curve's low-shelf handle (30 to 500 Hz, at 100 Hz
// and 0 dB in a new instance) and the pad's puck (Mid freq across, Mid gain up, both at
// their middles in a new instance).
constexpr std::pair<double, double> LOW_SHELF_HANDLE{370.0, 300.0};
constexpr std::pair<double, double> PAD_PUCK{800.0, 300.0};

template <class Side>
void FxPageHost::open_fx_page(Side& side, std::unique_ptr<typename Side::Editor>& editor,
                              std::optional<XInput>& input) {
    ASSERT_TRUE(side.start());
    std::string error;
    editor = Side::Editor::open(*side.player.plugin, loop, *window, 1.0, error);
    ASSERT_NE(editor, nullptr) << error;
    input.emplace(loop, window->id());
    ASSERT_TRUE(input->ok()) << input->error();
    input->settle(200ms);
    const auto organ = screenshot();
    ASSERT_TRUE(organ);
    input->click(FX_TAB_X, TAB_Y);
    ASSERT_TRUE(wait_until([&] {
        const auto now = screenshot();
        return now && changed_pixels(*organ, *now, CHAIN_LEFT, CHAIN_TOP, CHAIN_RIGHT,
                                     CHAIN_BOTTOM) > 3000;
    })) << "the FX page shows the chain";
}

template <class Side>
void FxPageHost::reorder_by_grip(const std::string& format) {
    Side side;
    std::unique_ptr<typename Side::Editor> editor;
    std::optional<XInput> input;
    ASSERT_NO_FATAL_FAILURE(open_fx_page(side, editor, input));
    std::vector<Seen> seen;
    side.take(seen);
    seen.clear();

    std::array<std::uint32_t, 8> slot_ids{};
    std::array<int, 8> steps{};
    for (int i = 0; i < 8; ++i) {
        std::tie(slot_ids[i], steps[i]) = side.param("FX Slot " + std::to_string(i + 1));
    }
    auto slot_value = [&](int i) {
        return static_cast<int>(std::lround(side.normalized(slot_ids[i]) * steps[i]));
    };
    // A new instance's chain: Filter, Distortion, EQ, Chorus, Flanger, Delay, Rotary,
    // Reverb, each slot holding its effect's kind plus one.
    const std::array<int, 8> before = {1, 2, 7, 3, 4, 5, 8, 6};
    for (int i = 0; i < 8; ++i) ASSERT_EQ(slot_value(i), before[i]) << "slot " << i + 1;

    // Distortion's grip, released over the fifth row: it lands below Flanger.
    input->drag(GRIP_X, row_y(1), 0.0, row_y(4) - row_y(1));
    const std::array<int, 8> after = {1, 7, 3, 4, 2, 5, 8, 6};
    const bool reordered = wait_until([&] {
        for (int i = 0; i < 8; ++i)
            if (slot_value(i) != after[i]) return false;
        return true;
    });
    EXPECT_TRUE(reordered) << "the host reads the new order";
    // The gestures' ends reach the host after the values; wait for all eight.
    EXPECT_TRUE(wait_until([&] {
        side.take(seen);
        return std::count_if(seen.begin(), seen.end(),
                             [](const Seen& s) { return s.kind == 'e'; }) >= 8;
    }));
    // One begin, value, end per slot parameter, in slot order, and nothing else.
    std::string kinds;
    std::vector<std::uint32_t> ids;
    for (const Seen& s : seen) {
        kinds += s.kind;
        ids.push_back(s.id);
    }
    ASSERT_EQ(kinds, "bvebvebvebvebvebvebvebve") << format;
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(ids[3 * i], slot_ids[i]);
        EXPECT_EQ(ids[3 * i + 1], slot_ids[i]);
        EXPECT_EQ(ids[3 * i + 2], slot_ids[i]);
        EXPECT_EQ(std::lround(seen[3 * i + 1].value * steps[i]), after[i]) << "slot " << i + 1;
    }
    const auto shot = screenshot();
    if (shot) save(*shot, "fx_page_" + format + "_reordered.png");
    EXPECT_TRUE(editor->close());
    EXPECT_FALSE(side.player.audio->failed());
}

template <class Side>
void FxPageHost::eq_drag(const std::string& format, const std::array<std::string, 2>& names,
                         std::pair<double, double> from, std::pair<double, double> by) {
    Side side;
    std::unique_ptr<typename Side::Editor> editor;
    std::optional<XInput> input;
    ASSERT_NO_FATAL_FAILURE(open_fx_page(side, editor, input));
    const auto reverb = screenshot();
    ASSERT_TRUE(reverb);
    input->click(120.0, row_y(2));  // EQ, third in a new instance's chain
    ASSERT_TRUE(wait_until([&] {
        const auto now = screenshot();
        return now && changed_pixels(*reverb, *now, 250, 170, 890, 430) > 3000;
    })) << "the EQ's panel shows";
    std::vector<Seen> seen;
    side.take(seen);
    seen.clear();

    const auto [first, first_steps] = side.param(names[0]);
    const auto [second, second_steps] = side.param(names[1]);
    (void)first_steps;
    (void)second_steps;
    const double first_before = side.normalized(first);
    const double second_before = side.normalized(second);
    input->drag(from.first, from.second, by.first, by.second);
    const bool moved = wait_until([&] {
        return side.normalized(first) > first_before + 0.02 &&
               side.normalized(second) > second_before + 0.02;
    });
    EXPECT_TRUE(moved) << names[0] << " " << side.normalized(first) << " from " << first_before
                       << ", " << names[1] << " " << side.normalized(second) << " from "
                       << second_before;
    auto ends = [&] {
        return std::count_if(seen.begin(), seen.end(), [](const Seen& s) { return s.kind == 'e'; });
    };
    EXPECT_TRUE(wait_until([&] {
        side.take(seen);
        return ends() >= 2;
    }));
    input->settle(100ms);
    side.take(seen);
    for (const std::uint32_t id : {first, second}) {
        std::string kinds;
        for (const Seen& s : seen)
            if (s.id == id) kinds += s.kind;
        ASSERT_GE(kinds.size(), 3u) << format;
        EXPECT_EQ(kinds.front(), 'b') << format;
        EXPECT_EQ(kinds.back(), 'e') << format;
        EXPECT_EQ(std::count(kinds.begin(), kinds.end(), 'b'), 1) << format;
        EXPECT_EQ(std::count(kinds.begin(), kinds.end(), 'e'), 1) << format;
    }
    for (const Seen& s : seen) EXPECT_TRUE(s.id == first || s.id == second) << "nothing else moved";
    const auto shot = screenshot();
    if (shot) save(*shot, "fx_page_" + format + "_" + names[0] + ".png");
    EXPECT_TRUE(editor->close());
    EXPECT_FALSE(side.player.audio->failed());
}

// The Flanger row's power button in a new instance's chain, and a place off the window.
constexpr double POWER_X = 43.0;
constexpr double OFF_X = 1000.0;
constexpr double OFF_Y = 700.0;

// The pointer comes onto a chain row's power button, which lights up, and goes straight
// out of the window: the chain is drawn again exactly as before the pointer came.
TEST_F(FxPageHost, ClapPowerButtonGoesOutWhenThePointerLeavesTheWindow) {
    ClapSide side;
    std::unique_ptr<ClapEditor> editor;
    std::optional<XInput> input;
    ASSERT_NO_FATAL_FAILURE(open_fx_page(side, editor, input));
    input->move_to(OFF_X, OFF_Y);
    input->settle(100ms);
    const auto rest = screenshot();
    ASSERT_TRUE(rest);

    input->move_to(POWER_X, row_y(4));
    ASSERT_TRUE(wait_until([&] {
        const auto now = screenshot();
        return now &&
               changed_pixels(*rest, *now, CHAIN_LEFT, CHAIN_TOP, CHAIN_RIGHT, CHAIN_BOTTOM) > 0;
    })) << "the button lights up";
    input->move_to(OFF_X, OFF_Y);
    EXPECT_TRUE(wait_until([&] {
        const auto now = screenshot();
        return now &&
               changed_pixels(*rest, *now, CHAIN_LEFT, CHAIN_TOP, CHAIN_RIGHT, CHAIN_BOTTOM) == 0;
    })) << "the chain as it was";
    EXPECT_TRUE(editor->close());
    EXPECT_FALSE(side.player.audio->failed());
}

TEST_F(FxPageHost, ClapEqHandleDragMovesTheBandsFrequencyAndGain) {
    eq_drag<ClapSide>("clap", {"EQ Low Freq", "EQ Low Gain"}, LOW_SHELF_HANDLE, {40.0, -30.0});
}

TEST_F(FxPageHost, Vst3EqHandleDragMovesTheBandsFrequencyAndGain) {
    eq_drag<Vst3Side>("vst3", {"EQ Low Freq", "EQ Low Gain"}, LOW_SHELF_HANDLE, {40.0, -30.0});
}

TEST_F(FxPageHost, ClapPadDragMovesItsTwoControls) {
    eq_drag<ClapSide>("clap", {"EQ Mid Freq", "EQ Mid Gain"}, PAD_PUCK, {30.0, -30.0});
}

TEST_F(FxPageHost, Vst3PadDragMovesItsTwoControls) {
    eq_drag<Vst3Side>("vst3", {"EQ Mid Freq", "EQ Mid Gain"}, PAD_PUCK, {30.0, -30.0});
}

TEST_F(FxPageHost, ClapGripDragReordersTheChainOneGesturePerSlot) {
    reorder_by_grip<ClapSide>("clap");
}

TEST_F(FxPageHost, Vst3GripDragReordersTheChainOneGesturePerSlot) {
    reorder_by_grip<Vst3Side>("vst3");
}

}  // namespace
}  // namespace host_tests
