// A fingerprint of every sample the whole instrument renders through a session
// that exercises the block loop, the effect slots (switching on, crossfading,
// mix gates), both modulation slots and the output stage. Faster forms of the
// code around the effects must leave it unchanged; a deliberate change of an
// effect's output needs a new value here.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <vector>

#include "plugin/organ_plugin.h"

namespace ravelino {
namespace {

namespace fw = framework;

// Renders 300 blocks of 64 samples, 0.4 s at 48 kHz, with parameters, notes and controllers
// changed at fixed block numbers. The hash depends on each of these steps and on their timing, so
// changing any of them calls for a new value.
std::vector<float> instrument_session() {
    OrganPlugin plugin;
    auto& fx = plugin.organ_params().fx;
    for (std::size_t k = 0; k < tessel::fx_kind_count; ++k) {
        fx.on_param(static_cast<tessel::FxKind>(k)).set_value(k % 2 == 0);
    }
    for (auto* mix : {&fx.filter.mix, &fx.dist.mix, &fx.chorus.mix, &fx.flanger.mix, &fx.delay.mix,
                      &fx.reverb.mix, &fx.eq.mix, &fx.rotary.mix}) {
        mix->set_value(0.6f);
    }
    fx.reverb.type.set_index(static_cast<std::int32_t>(tessel::ReverbType::Hall));
    fx.delay.type.set_index(static_cast<std::int32_t>(tessel::DelayType::Bbd));
    fx.rotary.speed.set_index(static_cast<std::int32_t>(tessel::RotarySpeed::Fast));
    fx.eq.lgain.set_value(4.0f);
    // One mod wheel feeds both slots with amounts of opposite sign, so a single move pushes the
    // filter cutoff and the reverb mix in opposite directions.
    auto& mod = plugin.organ_params().mod;
    mod.slots[0]->src.set_index(static_cast<std::int32_t>(tessel::ModSource::ModWheel));
    mod.slots[0]->dst.set_index(static_cast<std::int32_t>(tessel::ModDestination::FxFilterCutoff));
    mod.slots[0]->amt.set_value(0.5f);
    mod.slots[1]->src.set_index(static_cast<std::int32_t>(tessel::ModSource::ModWheel));
    mod.slots[1]->dst.set_index(static_cast<std::int32_t>(tessel::ModDestination::FxReverbMix));
    mod.slots[1]->amt.set_value(-0.3f);
    plugin.initialize(48000.0f);
    plugin.reset();

    constexpr std::uint32_t frames = 64;
    std::vector<float> left(frames), right(frames), out;
    float* channels[2] = {left.data(), right.data()};
    fw::AudioBuffer buffer{frames, 2, channels};
    for (int block = 0; block < 300; ++block) {
        std::vector<fw::NoteEvent> events;
        if (block == 0) {
            for (int k = 0; k < 10; ++k) {
                // The ten notes 48, 51, up to 75 start one sample apart, so the first block has to
                // be handled at several event positions.
                events.push_back({static_cast<std::uint32_t>(k), fw::EventKind::NoteOn, 0,
                                  static_cast<std::int16_t>(48 + 3 * k), 0.8f, 0, 0.0f});
            }
        }
        // The wheel moves at sample 7 of blocks 5, 25, 45 and so on, through 5/60, 25/60 and 45/60
        // and then round again.
        if (block % 20 == 5) {
            events.push_back(
                {7, fw::EventKind::MidiCC, 0, -1, 0.0f, 1, static_cast<float>(block % 60) / 60.0f});
        }
        // Every effect flips at once: the four that were on go off while the other four come on.
        if (block == 60) {
            for (std::size_t k = 0; k < tessel::fx_kind_count; ++k) {
                fx.on_param(static_cast<tessel::FxKind>(k)).set_value(k % 2 == 1);
            }
        }
        if (block == 120) fx.chorus.mix.set_value(0.0f);
        // Turns on all the effects together and, in the same step, lifts the chorus mix from the
        // zero it has held since block 120.
        if (block == 150) {
            for (std::size_t k = 0; k < tessel::fx_kind_count; ++k) {
                fx.on_param(static_cast<tessel::FxKind>(k)).set_value(true);
            }
            fx.chorus.mix.set_value(0.4f);
        }
        // All 61 notes from 36 to 96 arrive at sample 0. The ten from the first block are among
        // them and have had no note-off, so they are struck again while held.
        if (block == 200) {
            for (int note = 36; note <= 96; ++note) {
                events.push_back(
                    {0, fw::EventKind::NoteOn, 0, static_cast<std::int16_t>(note), 0.6f, 0, 0.0f});
            }
        }
        fw::EventQueue queue(events);
        fw::ProcessContext ctx{{}, queue};
        plugin.process(buffer, ctx);
        // Each block adds its 64 left samples and then its 64 right ones, so the hash also depends
        // on the block size.
        out.insert(out.end(), left.begin(), left.end());
        out.insert(out.end(), right.begin(), right.end());
    }
    return out;
}

TEST(InstrumentFingerprint, EveryBuildRendersTheSameSamples) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (float y : instrument_session()) {
        hash ^= std::bit_cast<std::uint32_t>(y);
        hash *= 0x100000001b3ull;
    }
    EXPECT_EQ(hash, 9555516926934255559ull);
}

}  // namespace
}  // namespace ravelino
