// Cost of the delay (each type), the reverb (each design), the per-sample
// settings snapshot and the whole effect chain with the Init sound, at 48 kHz
// on stereo noise, in ns per sample (the "per_sample" counter).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "effects/chain.h"
#include "effects/delay.h"
#include "effects/reverb.h"
#include "params/fx.h"
#include "params/fx_settings.h"

namespace {

using namespace tessel;

constexpr float rate = 48000.0f;
constexpr std::size_t block = 1024;

// The seed is fixed, so each call returns the same noise and runs can be compared. The benchmarks
// build it before their timed loop, which keeps generation out of the measured time.
std::vector<StereoFrame> noise_block() {
    std::vector<StereoFrame> frames(block);
    std::uint32_t state = 0x1357bdfu;
    const auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        // The shift drops the low bits, the least random ones in a generator that wraps at 32
        // bits, and leaves 24 bits, which a float holds exactly. A shifted value of 0 gives -1,
        // 8388608 gives 0 and 16777215 gives just under 1.
        return static_cast<float>(state >> 8) / 8388608.0f - 1.0f;
    };
    for (auto& f : frames) f = {0.5f * next(), 0.5f * next()};
    return frames;
}

void per_sample_counter(benchmark::State& state) {
    // The library multiplies the block size by the iteration count, divides by the elapsed time
    // and inverts the result, giving seconds per sample. An iteration of 10.24 us over 1024
    // samples reads as 10 ns. This holds only while one iteration handles exactly one block.
    state.counters["per_sample"] = benchmark::Counter(
        static_cast<double>(block), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_Delay(benchmark::State& state) {
    FxSettings settings{};
    settings.delay_type = static_cast<DelayType>(state.range(0));
    settings.delay_mix = 1.0f;
    // Built once outside the loop, so its state carries over from one pass of the noise to the
    // next.
    Delay delay(rate, fx_delay_max_time);
    const auto input = noise_block();
    float sink = 0.0f;
    for (auto _ : state) {
        for (const StereoFrame& in : input) {
            const StereoFrame out = delay.process(in, settings);
            sink += out.left + out.right;
        }
        // Summing both channels and handing over the total keeps the compiler from discarding the
        // processing as unused.
        benchmark::DoNotOptimize(sink);
    }
    state.SetLabel(std::string(variant_name(settings.delay_type)));
    per_sample_counter(state);
}
BENCHMARK(BM_Delay)->DenseRange(0, 3);

void BM_Reverb(benchmark::State& state) {
    FxSettings settings{};
    settings.reverb_type = static_cast<ReverbType>(state.range(0));
    settings.reverb_mix = 1.0f;
    auto reverb = std::make_unique<Reverb>(rate);
    const auto input = noise_block();
    float sink = 0.0f;
    for (auto _ : state) {
        for (const StereoFrame& in : input) {
            const StereoFrame out = reverb_process(*reverb, in, settings);
            sink += out.left + out.right;
        }
        benchmark::DoNotOptimize(sink);
    }
    state.SetLabel(std::string(variant_name(settings.reverb_type)));
    per_sample_counter(state);
}
BENCHMARK(BM_Reverb)->DenseRange(0, 2);

void BM_SettingsSnapshot(benchmark::State& state) {
    FxParams params(FxSettings{}, default_fx_order_word);
    framework::params::set_sample_rate(fx_chain_param_map(params), rate);
    float sink = 0.0f;
    for (auto _ : state) {
        // One snapshot per sample, repeated for a block's length to match the divisor in
        // per_sample_counter.
        for (std::size_t i = 0; i < block; ++i) {
            const FxSettings s = fx_settings_snapshot(params, 120.0f);
            sink += s.reverb_mix + s.delay_time;
        }
        benchmark::DoNotOptimize(sink);
    }
    per_sample_counter(state);
}
BENCHMARK(BM_SettingsSnapshot);

// The Init sound: snapshot plus the eight slots, reverb on.
void BM_ChainInit(benchmark::State& state) {
    FxParams params(FxSettings{}, default_fx_order_word);
    framework::params::set_sample_rate(fx_chain_param_map(params), rate);
    auto chain = std::make_unique<FxChain>(rate);
    const auto input = noise_block();
    float sink = 0.0f;
    for (auto _ : state) {
        // Runs once per block, so its cost is spread over 1024 samples, while the snapshot below
        // is paid on each one.
        update_fx_chain(params, *chain);
        for (const StereoFrame& in : input) {
            const FxSettings s = fx_settings_snapshot(params, 120.0f);
            // The slots take a mono input, so only the left channel of the noise is used.
            const StereoFrame out = run_fx_slots(*chain, s, in.left);
            sink += out.left + out.right;
        }
        benchmark::DoNotOptimize(sink);
    }
    per_sample_counter(state);
}
BENCHMARK(BM_ChainInit);

}  // namespace
