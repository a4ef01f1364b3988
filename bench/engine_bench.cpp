// Cost of the organ engine per sample: Init (Continental) and the Compact,
// each with ten keys held. Reported per sample; at 48 kHz one core gives
// 20833 ns per sample, so the share of a core is ns / 20833.
#include <benchmark/benchmark.h>

#include "engine/organ_engine.h"

namespace {

using ravelino::EngineInputs;
using ravelino::EngineModel;
using ravelino::OrganEngine;

constexpr float FS = 48000.0f;
constexpr double NS_PER_SAMPLE_AT_48K = 1e9 / 48000.0;
constexpr tessel::ContactTiming TIMING{0.4f, 0.0005f, 0.004f};

// Time per rendered sample (shown in seconds) and the share of one core that
// rendering in real time at 48 kHz takes.
void report(benchmark::State& state) {
    const double samples = static_cast<double>(state.iterations()) * 256.0;
    const auto per_sample = benchmark::Counter::kIsRate | benchmark::Counter::kInvert;
    state.counters["time_per_sample"] = benchmark::Counter(samples, per_sample);
    state.counters["core_share_at_48k"] =
        benchmark::Counter(samples * NS_PER_SAMPLE_AT_48K * 1e-9, per_sample);
}

void run(benchmark::State& state, const EngineInputs& inputs, bool bass_keys) {
    OrganEngine engine(FS);
    const std::uint32_t rows[10] = {0, 4, 7, 12, 16, 19, 24, 28, 31, 36};
    for (std::uint32_t row : rows) engine.press_key(inputs.model, false, row, TIMING, 0.8f);
    if (bass_keys) engine.press_key(inputs.model, true, 0, TIMING, 0.8f);
    for (int i = 0; i < 4800; ++i) benchmark::DoNotOptimize(engine.render_organ(inputs));
    for (auto _ : state) {
        for (int i = 0; i < 256; ++i) benchmark::DoNotOptimize(engine.render_organ(inputs));
    }
    report(state);
}

void BM_EngineInitTenKeys(benchmark::State& state) {
    EngineInputs in;  // the Init sound
    run(state, in, false);
}

void BM_EngineCompactTenKeys(benchmark::State& state) {
    EngineInputs in;
    in.model = EngineModel::Compact;
    run(state, in, false);
}

void BM_EngineIdle(benchmark::State& state) {
    OrganEngine engine(FS);
    EngineInputs in;
    for (auto _ : state) {
        for (int i = 0; i < 256; ++i) benchmark::DoNotOptimize(engine.render_organ(in));
    }
    report(state);
}

}  // namespace

BENCHMARK(BM_EngineInitTenKeys);
BENCHMARK(BM_EngineCompactTenKeys);
BENCHMARK(BM_EngineIdle);
