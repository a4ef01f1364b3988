// Each of the eight effects, switched on alone at full mix behind a chord, changes
// what the instrument plays and keeps it finite.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "plugin/organ_plugin.h"

namespace ravelino {
namespace {

namespace fw = framework;

// Switches every effect off before calling setup, so two renders differ only by what setup
// changes. The parameters are in place before initialize and reset, and the chord is held for 60
// blocks of 512 samples, 0.64 s at 48 kHz.
std::vector<float> play_chord(const std::function<void(tessel::FxParams&)>& setup) {
    OrganPlugin p;
    auto& fx = p.organ_params().fx;
    for (std::size_t k = 0; k < tessel::fx_kind_count; ++k) fx.on_param(static_cast<tessel::FxKind>(k)).set_value(false);
    setup(fx);
    p.initialize(48000.0f);
    p.reset();
    constexpr std::uint32_t frames = 512;
    std::vector<float> left(frames), right(frames), out;
    float* channels[2] = {left.data(), right.data()};
    fw::AudioBuffer buffer{frames, 2, channels};
    std::vector<fw::NoteEvent> chord;
    for (int n : {48, 60, 67}) chord.push_back({0, fw::EventKind::NoteOn, 0, static_cast<std::int16_t>(n), 0.8f, 0, 0});
    for (int block = 0; block < 60; ++block) {
        fw::EventQueue queue(block == 0 ? std::span<const fw::NoteEvent>(chord) : std::span<const fw::NoteEvent>());
        fw::ProcessContext ctx{{}, queue};
        p.process(buffer, ctx);
        out.insert(out.end(), left.begin(), left.end());
        out.insert(out.end(), right.begin(), right.end());
    }
    return out;
}

TEST(OrganEffects, EachEffectAloneChangesTheSound) {
    // An empty setup leaves all the effects off, which gives the reference for every case.
    const auto dry = play_chord([](tessel::FxParams&) {});
    struct Case {
        const char* name;
        std::function<void(tessel::FxParams&)> setup;
    };
    // Full mix alone is not enough for every effect: an equaliser with flat gains would leave the
    // sound as it was, so that row raises one band.
    const Case cases[] = {
        {"filter", [](auto& fx) { fx.filter.on.set_value(true); fx.filter.mix.set_value(1.0f); }},
        {"distortion", [](auto& fx) { fx.dist.on.set_value(true); fx.dist.mix.set_value(1.0f); fx.dist.drive.set_value(8.0f); }},
        {"chorus", [](auto& fx) { fx.chorus.on.set_value(true); fx.chorus.mix.set_value(1.0f); }},
        {"flanger", [](auto& fx) { fx.flanger.on.set_value(true); fx.flanger.mix.set_value(1.0f); }},
        {"delay", [](auto& fx) { fx.delay.on.set_value(true); fx.delay.mix.set_value(1.0f); fx.delay.time.set_value(0.05f); }},
        {"reverb", [](auto& fx) { fx.reverb.on.set_value(true); fx.reverb.mix.set_value(1.0f); }},
        {"eq", [](auto& fx) { fx.eq.on.set_value(true); fx.eq.mix.set_value(1.0f); fx.eq.lgain.set_value(9.0f); }},
        {"rotary", [](auto& fx) { fx.rotary.on.set_value(true); fx.rotary.mix.set_value(1.0f); }},
    };
    for (const auto& c : cases) {
        const auto wet = play_chord(c.setup);
        double difference = 0.0;
        // Both renders have the same length, 61440 values, so indexing dry by the position in wet
        // stays in range.
        for (std::size_t i = 0; i < wet.size(); ++i) {
            // The assert stops at the first bad sample, before a NaN can spoil the sum.
            ASSERT_TRUE(std::isfinite(wet[i])) << c.name;
            difference += std::fabs(wet[i] - dry[i]);
        }
        // The limit applies to the mean absolute difference over both channels, so one stray
        // sample of ordinary size cannot pass for an audible effect.
        EXPECT_GT(difference / static_cast<double>(wet.size()), 1e-4) << c.name;
    }
}

}  // namespace
}  // namespace ravelino
