// What a reorder of the effect chain costs while it runs, at 48 kHz with every
// effect on (Hall reverb, bucket-brigade delay 2.5 s long lines): the block
// update that starts the crossfade (it copies the running effects the order
// change touches into the twin) and the 10 ms fade after it, in ns per sample.
// The slot pass without a reorder is measured by fx_cost_bench and
// fx_instructions.sh; it must not change.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <memory>

#include "effects/chain.h"

namespace {

using namespace tessel;

constexpr float kRate = 48000.0f;

struct Rig {
    std::unique_ptr<FxParams> params =
        std::make_unique<FxParams>(FxSettings{}, default_fx_order_word);
    std::unique_ptr<FxChain> chain = std::make_unique<FxChain>(kRate);
    FxSettings settings{};
    std::uint32_t seed = 1;

    Rig() {
        framework::params::set_sample_rate(fx_chain_param_map(*params), kRate);
        for (std::size_t k = 0; k < fx_kind_count; ++k)
            params->on_param(static_cast<FxKind>(k)).set_value(true);
        settings.fxfilter_mix = 0.5f;
        settings.dist_mix = 0.5f;
        settings.chorus_mix = 0.5f;
        settings.flanger_mix = 0.5f;
        settings.delay_mix = 0.5f;
        settings.delay_type = DelayType::Bbd;
        settings.reverb_mix = 0.5f;
        settings.reverb_type = ReverbType::Hall;
        settings.eq_mix = 0.5f;
        settings.rotary_mix = 0.5f;
        settings.rotary_speed = RotarySpeed::Fast;
        update_fx_chain(*params, *chain);
        run(4800);
    }

    float run(std::size_t samples) {
        float sink = 0.0f;
        for (std::size_t n = 0; n < samples; ++n) {
            seed = seed * 1664525u + 1013904223u;
            const float x = static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
            sink += run_fx_slots(*chain, settings, 0.3f * x).left;
        }
        return sink;
    }

    void write(const std::array<std::int32_t, fx_kind_count>& slots) {
        for (std::size_t i = 0; i < fx_kind_count; ++i) params->kind[i].set_value(slots[i]);
    }
};

// The distortion and the filter exchanged: every effect behind them is copied.
constexpr std::array<std::int32_t, fx_kind_count> kDefault = {1, 2, 7, 3, 4, 5, 8, 6};
constexpr std::array<std::int32_t, fx_kind_count> kSwapped = {2, 1, 7, 3, 4, 5, 8, 6};

void BM_ReorderStart(benchmark::State& state) {
    Rig rig;
    bool swapped = false;
    for (auto _ : state) {
        state.PauseTiming();
        swapped = !swapped;
        rig.write(swapped ? kSwapped : kDefault);
        state.ResumeTiming();
        update_fx_chain(*rig.params, *rig.chain);
        state.PauseTiming();
        benchmark::DoNotOptimize(rig.run(480));
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ReorderStart)->Unit(benchmark::kMicrosecond);

void BM_ReorderFade(benchmark::State& state) {
    Rig rig;
    bool swapped = false;
    for (auto _ : state) {
        state.PauseTiming();
        swapped = !swapped;
        rig.write(swapped ? kSwapped : kDefault);
        update_fx_chain(*rig.params, *rig.chain);
        state.ResumeTiming();
        benchmark::DoNotOptimize(rig.run(480));
    }
    state.counters["ns_per_sample"] = benchmark::Counter(
        480.0 * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ReorderFade)->Unit(benchmark::kMicrosecond);

void BM_NoReorder(benchmark::State& state) {
    Rig rig;
    for (auto _ : state) benchmark::DoNotOptimize(rig.run(480));
    state.counters["ns_per_sample"] = benchmark::Counter(
        480.0 * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_NoReorder)->Unit(benchmark::kMicrosecond);

}  // namespace
