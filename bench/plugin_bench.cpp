// The cost of one audio block of the whole instrument for named patches, reported as
// time per sample and as the share of one core it takes at 48 kHz.
#include <benchmark/benchmark.h>

#include <array>
#include <vector>

#include "plugin/organ_plugin.h"

namespace {

namespace fw = framework;
constexpr float RATE = 48000.0f;
constexpr std::uint32_t BLOCK = 256;

void run_patch(benchmark::State& state, bool compact, int keys, bool all_effects = false) {
    ravelino::OrganPlugin plugin;
    plugin.organ_params().model.set_index(compact ? 1 : 0);
    if (all_effects) {
        auto& fx = plugin.organ_params().fx;
        for (std::size_t k = 0; k < tessel::fx_kind_count; ++k) {
            fx.on_param(static_cast<tessel::FxKind>(k)).set_value(true);
        }
        for (auto* mix : {&fx.filter.mix, &fx.dist.mix, &fx.chorus.mix, &fx.flanger.mix, &fx.delay.mix,
                          &fx.reverb.mix, &fx.eq.mix, &fx.rotary.mix}) {
            mix->set_value(0.5f);
        }
    }
    plugin.initialize(RATE);
    plugin.reset();
    std::vector<float> left(BLOCK), right(BLOCK);
    float* channels[2] = {left.data(), right.data()};
    fw::AudioBuffer buffer{BLOCK, 2, channels};

    std::vector<fw::NoteEvent> presses;
    for (int k = 0; k < keys; ++k) {
        presses.push_back({0, fw::EventKind::NoteOn, 0, static_cast<std::int16_t>(48 + 3 * k), 0.8f, 0, 0});
    }
    {
        fw::EventQueue queue(presses);
        fw::ProcessContext ctx{{}, queue};
        plugin.process(buffer, ctx);
    }
    fw::EventQueue none;
    for (auto _ : state) {
        fw::ProcessContext ctx{{}, none};
        plugin.process(buffer, ctx);
        benchmark::DoNotOptimize(left.data());
    }
    const double samples = static_cast<double>(state.iterations()) * BLOCK;
    // Elapsed time over samples: nanoseconds per sample, and the share of real time at 48 kHz.
    const auto per = benchmark::Counter::kIsRate | benchmark::Counter::kInvert;
    state.counters["ns_per_sample"] = benchmark::Counter(samples * 1e-9, per);
    state.counters["core_share_48k"] = benchmark::Counter(samples / RATE, per);
}

void BM_Idle(benchmark::State& state) { run_patch(state, false, 0); }
void BM_InitTenKeys(benchmark::State& state) { run_patch(state, false, 10); }
void BM_CompactTenKeys(benchmark::State& state) { run_patch(state, true, 10); }

void BM_AllEffectsTenKeys(benchmark::State& state) { run_patch(state, false, 10, true); }

BENCHMARK(BM_Idle);
BENCHMARK(BM_InitTenKeys);
BENCHMARK(BM_CompactTenKeys);
BENCHMARK(BM_AllEffectsTenKeys);

}  // namespace
