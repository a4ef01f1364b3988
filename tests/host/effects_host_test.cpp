// The effects as a host hears them through the built bundles: each effect
// switched on alone at full mix changes what a held chord sounds like, and the
// sustain pedal's latch switches the rotary between its speeds through the
// default modulation slot. Parameters travel as a host sends them: CLAP floats
// normalized and stepped values plain, VST3 everything normalized.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "host/vst3_fixture.h"

namespace host_tests {
namespace {

constexpr std::uint32_t FRAMES = 480;  // 10 ms at 48 kHz
constexpr std::uint32_t BLOCKS = 60;   // 600 ms

// One parameter value as each format carries it.
struct Setting {
    std::string id;
    double clap;
    double vst3;
};

const char* const EFFECT_GROUPS[] = {"filter", "dist",   "chorus", "flanger",
                                     "delay",  "reverb", "eq",     "rotary"};

// Every effect off, then `extra`.
std::vector<Setting> effects_off_then(const std::vector<Setting>& extra) {
    std::vector<Setting> out;
    for (const char* group : EFFECT_GROUPS) {
        out.push_back({std::string("fx_") + group + "_on", 0.0, 0.0});
    }
    out.insert(out.end(), extra.begin(), extra.end());
    return out;
}

// A three-note chord from the first sample, plus `first` in the first block.
std::vector<std::vector<HostEvent>> chord(std::vector<HostEvent> first = {}) {
    std::vector<std::vector<HostEvent>> blocks(BLOCKS);
    for (int n : {48, 60, 67}) blocks[0].push_back(HostEvent::note_on(0, n));
    blocks[0].insert(blocks[0].end(), first.begin(), first.end());
    return blocks;
}

// Root mean square of a − b over both channels from `from` on.
double rms_difference(const Channels& a, const Channels& b, std::size_t from = 0) {
    double sum = 0.0;
    std::size_t count = 0;
    for (std::size_t c = 0; c < 2; ++c) {
        for (std::size_t i = from; i < std::min(a[c].size(), b[c].size()); ++i) {
            const double d = static_cast<double>(a[c][i]) - b[c][i];
            sum += d * d;
            ++count;
        }
    }
    return count == 0 ? 0.0 : std::sqrt(sum / static_cast<double>(count));
}

double rms(const Channels& a, std::size_t from = 0) {
    const Channels silence(2, std::vector<float>(a[0].size(), 0.0f));
    return rms_difference(a, silence, from);
}

// The first frame where a and b differ in either channel, or SIZE_MAX.
std::size_t first_difference(const Channels& a, const Channels& b) {
    std::size_t first = SIZE_MAX;
    for (std::size_t c = 0; c < 2; ++c) {
        for (std::size_t i = 0; i < std::min(a[c].size(), b[c].size()); ++i) {
            if (a[c][i] != b[c][i]) {
                first = std::min(first, i);
                break;
            }
        }
    }
    return first;
}

struct EffectCase {
    const char* name;
    std::vector<Setting> settings;
};

// Each effect on alone at full mix; the equaliser needs a band to act.
std::vector<EffectCase> effect_cases() {
    std::vector<EffectCase> cases;
    for (const char* group : EFFECT_GROUPS) {
        const std::string prefix = std::string("fx_") + group;
        std::vector<Setting> s{{prefix + "_on", 1.0, 1.0}, {prefix + "_mix", 1.0, 1.0}};
        if (std::string(group) == "eq") s.push_back({"fx_eq_lgain", 0.8, 0.8});
        if (std::string(group) == "dist") s.push_back({"fx_dist_drive", 0.6, 0.6});
        cases.push_back({group, effects_off_then(s)});
    }
    return cases;
}

// With the rotary alone at full mix and the speed given (CLAP plain, VST3
// normalized).
std::vector<Setting> rotary_alone(double clap_speed, double vst3_speed) {
    return effects_off_then({{"fx_rotary_on", 1.0, 1.0},
                             {"fx_rotary_mix", 1.0, 1.0},
                             {"fx_rotary_speed", clap_speed, vst3_speed}});
}

const HostEvent PEDAL_DOWN = HostEvent::midi_message(0, 0xB0, 64, 127);

// The smoothed latch crosses one half about 3.5 ms (167 samples) after the
// press; only then does the rotary's speed, and so the sound, change.
constexpr std::size_t EARLIEST_SWITCH = 150;
constexpr std::size_t LATEST_SWITCH = 250;

class EffectsClap : public RavelinoClap {
  protected:
    Channels render_with(const std::vector<Setting>& settings,
                         const std::vector<std::vector<HostEvent>>& blocks) {
        std::string error;
        plugin = ravelino::host::HostedPlugin::create(*library, "", error);
        EXPECT_NE(plugin, nullptr) << error;
        for (const Setting& s : settings) set_param(s.id, s.clap);
        return render_blocks(FRAMES, blocks);
    }
};

TEST_F(EffectsClap, EachEffectAloneAtFullMixChangesTheChord) {
    const Channels dry = render_with(effects_off_then({}), chord());
    ASSERT_TRUE(all_finite(dry));
    const double level = rms(dry, 4800);
    ASSERT_GT(level, 1e-3);
    for (const EffectCase& c : effect_cases()) {
        const Channels wet = render_with(c.settings, chord());
        ASSERT_TRUE(all_finite(wet)) << c.name;
        EXPECT_GT(rms_difference(wet, dry, 4800), 0.1 * level) << c.name;
    }
}

TEST_F(EffectsClap, PedalLatchSwitchesTheRotaryThroughTheDefaultSlot) {
    const Channels slow = render_with(rotary_alone(1.0, 0.5), chord());
    const Channels latched = render_with(rotary_alone(1.0, 0.5), chord({PEDAL_DOWN}));
    const Channels fast = render_with(rotary_alone(2.0, 1.0), chord());
    ASSERT_TRUE(all_finite(latched));

    const std::size_t switched = first_difference(slow, latched);
    EXPECT_GE(switched, EARLIEST_SWITCH);
    EXPECT_LE(switched, LATEST_SWITCH);
    // From then on the rotors head for Fast: a few hundred ms later the render
    // has left the Slow one and follows the one set to Fast from the start.
    const std::size_t later = 24000;
    const double from_slow = rms_difference(latched, slow, later);
    const double from_fast = rms_difference(latched, fast, later);
    EXPECT_GT(from_slow, 0.1 * rms(slow, later));
    EXPECT_LT(from_fast, 0.5 * from_slow);
}

TEST_F(EffectsClap, PedalLatchLeavesAStoppedRotaryAlone) {
    const Channels stopped = render_with(rotary_alone(0.0, 0.0), chord());
    const Channels latched = render_with(rotary_alone(0.0, 0.0), chord({PEDAL_DOWN}));
    EXPECT_EQ(first_difference(stopped, latched), SIZE_MAX);
}

class EffectsVst3 : public RavelinoVst3 {
  protected:
    // Renders the chord through a fresh VST3 instance with `settings`,
    // pressing the sustain pedal with the chord when asked.
    Channels render_with(const std::vector<Setting>& settings, bool pedal) {
        std::string error;
        plugin = ravelino::host::vst3::Vst3Plugin::create(*library, error);
        EXPECT_NE(plugin, nullptr) << error;
        for (const Setting& s : settings) set_param(s.id, s.vst3);
        const auto sustain = plugin->midi_param(sv::kCtrlSustainOnOff);
        EXPECT_TRUE(sustain.has_value());
        return render(FRAMES, BLOCKS,
                      [&](std::uint32_t b, EventList& events, ParameterChanges& changes) {
                          if (b != 0) return;
                          for (sb::int16 n : {48, 60, 67}) events.note_on(0, n, 1.0f);
                          if (pedal && sustain) changes.add(*sustain, 0, 1.0);
                      });
    }

    // The same through the CLAP build, for a side-by-side check.
    Channels render_clap_with(const std::vector<Setting>& settings, bool pedal) {
        std::string error;
        clap = ravelino::host::HostedPlugin::create(*clap_library, "", error);
        EXPECT_NE(clap, nullptr) << error;
        for (const Setting& s : settings) clap->flush({HostEvent::param(0, fnv1a(s.id), s.clap)});
        return render_clap(
            FRAMES, chord(pedal ? std::vector<HostEvent>{PEDAL_DOWN} : std::vector<HostEvent>{}));
    }
};

TEST_F(EffectsVst3, EachEffectAloneAtFullMixChangesTheChordAsUnderClap) {
    const Channels dry = render_with(effects_off_then({}), false);
    const double level = rms(dry, 4800);
    ASSERT_GT(level, 1e-3);
    for (const EffectCase& c : effect_cases()) {
        const Channels wet = render_with(c.settings, false);
        ASSERT_TRUE(all_finite(wet)) << c.name;
        EXPECT_GT(rms_difference(wet, dry, 4800), 0.1 * level) << c.name;
        EXPECT_EQ(wet, render_clap_with(c.settings, false)) << c.name;
    }
}

TEST_F(EffectsVst3, PedalLatchSwitchesTheRotaryAsUnderClap) {
    const Channels slow = render_with(rotary_alone(1.0, 0.5), false);
    const Channels latched = render_with(rotary_alone(1.0, 0.5), true);
    const std::size_t switched = first_difference(slow, latched);
    EXPECT_GE(switched, EARLIEST_SWITCH);
    EXPECT_LE(switched, LATEST_SWITCH);
    EXPECT_GT(rms_difference(latched, slow, 24000), 0.1 * rms(slow, 24000));
    EXPECT_EQ(latched, render_clap_with(rotary_alone(1.0, 0.5), true));
}

}  // namespace
}  // namespace host_tests
