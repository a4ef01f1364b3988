// The cost of one audio block of the whole instrument for named patches, reported as
// time per sample and as the share of one core it takes at 48 kHz. Every timed block
// goes through process_block, so `bench/instructions.sh` can count its instructions
// with callgrind.
#include <benchmark/benchmark.h>

#include <array>
#include <vector>

#include "plugin/organ_plugin.h"

namespace {

namespace fw = framework;
constexpr float RATE = 48000.0f;

enum class Effects { None, Light, Heavy };

struct Patch {
    bool compact = false;
    int keys = 0;  // 61 holds every key from C2 to C7
    Effects effects = Effects::None;
    std::uint32_t block = 256;
};

// Every effect on at half mix with the types and settings that cost least.
void light_effects(tessel::FxParams& fx) {
    for (std::size_t k = 0; k < tessel::fx_kind_count; ++k) {
        fx.on_param(static_cast<tessel::FxKind>(k)).set_value(true);
    }
    for (auto* mix : {&fx.filter.mix, &fx.dist.mix, &fx.chorus.mix, &fx.flanger.mix, &fx.delay.mix,
                      &fx.reverb.mix, &fx.eq.mix, &fx.rotary.mix}) {
        mix->set_value(0.5f);
    }
}

// The dearest: Hall reverb, bucket-brigade delay, rotary at Fast, four chorus voices,
// every equaliser band at work, and distortion, filter and flanger.
void heavy_effects(tessel::FxParams& fx) {
    light_effects(fx);
    fx.reverb.type.set_index(static_cast<std::int32_t>(tessel::ReverbType::Hall));
    fx.delay.type.set_index(static_cast<std::int32_t>(tessel::DelayType::Bbd));
    fx.rotary.speed.set_index(static_cast<std::int32_t>(tessel::RotarySpeed::Fast));
    fx.chorus.voices.set_value(4);
    fx.dist.drive.set_value(6.0f);
    fx.eq.lcut.set_value(60.0f);
    fx.eq.lgain.set_value(4.0f);
    fx.eq.mgain.set_value(-3.0f);
    fx.eq.hgain.set_value(2.0f);
    fx.eq.hcut.set_value(12000.0f);
}

std::vector<fw::NoteEvent> key_presses(int keys) {
    std::vector<fw::NoteEvent> presses;
    for (int k = 0; k < keys; ++k) {
        // Up to ten keys: a spread chord; more: every key from C2 up.
        const int note = keys <= 10 ? 48 + 3 * k : 36 + k;
        presses.push_back(
            {0, fw::EventKind::NoteOn, 0, static_cast<std::int16_t>(note), 0.8f, 0, 0});
    }
    return presses;
}

[[gnu::noinline]] void process_block(ravelino::OrganPlugin& plugin, fw::AudioBuffer& buffer) {
    fw::EventQueue none;
    fw::ProcessContext ctx{{}, none};
    plugin.process(buffer, ctx);
}

void run_patch(benchmark::State& state, const Patch& patch) {
    ravelino::OrganPlugin plugin;
    plugin.organ_params().model.set_index(patch.compact ? 1 : 0);
    if (patch.effects == Effects::Light) light_effects(plugin.organ_params().fx);
    if (patch.effects == Effects::Heavy) heavy_effects(plugin.organ_params().fx);
    plugin.initialize(RATE);
    plugin.reset();
    std::vector<float> left(patch.block), right(patch.block);
    float* channels[2] = {left.data(), right.data()};
    fw::AudioBuffer buffer{patch.block, 2, channels};

    {
        const std::vector<fw::NoteEvent> presses = key_presses(patch.keys);
        fw::EventQueue queue(presses);
        fw::ProcessContext ctx{{}, queue};
        plugin.process(buffer, ctx);
    }
    // Half a second lets the contacts settle and the smoothers and the voicing's level
    // glides (about 0.2 s) rest, so the timed blocks hold the keys steadily and the count
    // does not depend on how many blocks the run times.
    fw::EventQueue none;
    for (std::uint32_t done = patch.block; done < 24000; done += patch.block) {
        fw::ProcessContext ctx{{}, none};
        plugin.process(buffer, ctx);
    }
    for (auto _ : state) {
        process_block(plugin, buffer);
        benchmark::DoNotOptimize(left.data());
    }
    const double samples = static_cast<double>(state.iterations()) * patch.block;
    // Elapsed time over samples: nanoseconds per sample, and the share of real time at 48 kHz.
    const auto per = benchmark::Counter::kIsRate | benchmark::Counter::kInvert;
    state.counters["ns_per_sample"] = benchmark::Counter(samples * 1e-9, per);
    state.counters["core_share_48k"] = benchmark::Counter(samples / RATE, per);
    state.counters["block"] = patch.block;
}

void BM_Idle(benchmark::State& state) {
    run_patch(state, {});
}
void BM_InitTenKeys(benchmark::State& state) {
    run_patch(state, {.keys = 10});
}
void BM_CompactTenKeys(benchmark::State& state) {
    run_patch(state, {.compact = true, .keys = 10});
}
void BM_AllEffectsTenKeys(benchmark::State& state) {
    run_patch(state, {.keys = 10, .effects = Effects::Light});
}

// The dearest effect settings at a common host block size.
void BM_HeavyEffectsTenKeys(benchmark::State& state) {
    run_patch(state, {.keys = 10, .effects = Effects::Heavy, .block = 64});
}

// Held keys, organ alone: the cost should hardly grow from 10 keys to all 61.
void BM_HeldKeys(benchmark::State& state) {
    run_patch(
        state,
        {.compact = state.range(0) != 0, .keys = static_cast<int>(state.range(1)), .block = 64});
}

BENCHMARK(BM_Idle);
BENCHMARK(BM_InitTenKeys);
BENCHMARK(BM_CompactTenKeys);
BENCHMARK(BM_AllEffectsTenKeys);
BENCHMARK(BM_HeavyEffectsTenKeys);
BENCHMARK(BM_HeldKeys)->ArgNames({"compact", "keys"})->ArgsProduct({{0, 1}, {0, 10, 61}});

}  // namespace
