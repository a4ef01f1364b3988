// Cost of each effect alone at mix 1 on stereo noise at 48 kHz, in ns per
// stereo sample (the "per_sample" counter), each with its costlier options on
// (drift and tone on the chorus, damping in the flanger's loop, every
// equaliser band active); and the whole instrument with all eight effects on
// and ten keys held ("ns_per_sample" and the share of one core at 48 kHz).
// Targets: filter 10, distortion 250, chorus with 4 voices 50, flanger 30,
// equaliser with 5 bands 30, rotary 120, the whole instrument 1000.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <vector>

#include "effects/chorus.h"
#include "effects/distortion.h"
#include "effects/eq.h"
#include "effects/filter.h"
#include "effects/flanger.h"
#include "effects/rotary.h"
#include "params/fx_settings.h"
#include "plugin/organ_plugin.h"

namespace {

using namespace tessel;

constexpr float kRate = 48000.0f;
constexpr std::size_t kBlock = 1024;

std::vector<StereoFrame> stereo_noise() {
    std::vector<StereoFrame> frames(kBlock);
    std::uint32_t state = 0x2468aceu;
    const auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) / 8388608.0f - 1.0f;
    };
    for (auto& f : frames) f = {0.5f * next(), 0.5f * next()};
    return frames;
}

template <typename Effect>
void run_effect(benchmark::State& state, Effect& effect, const FxSettings& settings) {
    const std::vector<StereoFrame> input = stereo_noise();
    float sink = 0.0f;
    for (auto _ : state) {
        for (const StereoFrame& in : input) {
            const StereoFrame out = effect.process(in, settings);
            sink += out.left + out.right;
        }
        benchmark::DoNotOptimize(sink);
    }
    state.counters["per_sample"] = benchmark::Counter(
        static_cast<double>(kBlock),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_Filter(benchmark::State& state) {
    FxSettings s;
    s.fxfilter_mix = 1.0f;
    s.fxfilter_res = 0.7f;
    StereoFilter filter(kRate);
    run_effect(state, filter, s);
}
BENCHMARK(BM_Filter);

// Driven hard with presence, kept lows and a low cut: every stage at work.
FxSettings distortion_settings() {
    FxSettings s;
    s.dist_mix = 1.0f;
    s.dist_drive = 8.0f;
    s.dist_presence = 4.0f;
    s.dist_keep = 0.3f;
    s.dist_low_cut = 80.0f;
    return s;
}

void BM_Distortion(benchmark::State& state) {
    const FxSettings s = distortion_settings();
    StereoDistortion dist(kRate);
    run_effect(state, dist, s);
}
BENCHMARK(BM_Distortion);

// The same through process_run in 64-sample runs, as the chain calls it.
void BM_DistortionRun(benchmark::State& state) {
    const FxSettings s = distortion_settings();
    StereoDistortion dist(kRate);
    const std::vector<StereoFrame> input = stereo_noise();
    std::vector<float> in_left(kBlock), in_right(kBlock), out_left(kBlock), out_right(kBlock);
    for (std::size_t i = 0; i < kBlock; ++i) {
        in_left[i] = input[i].left;
        in_right[i] = input[i].right;
    }
    constexpr std::size_t run = 64;
    for (auto _ : state) {
        for (std::size_t i = 0; i < kBlock; i += run) {
            dist.process_run(&in_left[i], &in_right[i], &out_left[i], &out_right[i], run, s);
        }
        benchmark::DoNotOptimize(out_left.data());
        benchmark::DoNotOptimize(out_right.data());
    }
    state.counters["per_sample"] = benchmark::Counter(
        static_cast<double>(kBlock),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DistortionRun);

void BM_Chorus4Voices(benchmark::State& state) {
    FxSettings s;
    s.chorus_mix = 1.0f;
    s.chorus_voices = 4;
    s.chorus_drift = 0.5f;
    s.chorus_tone = 6000.0f;
    Chorus chorus(kRate);
    run_effect(state, chorus, s);
}
BENCHMARK(BM_Chorus4Voices);

void BM_Flanger(benchmark::State& state) {
    FxSettings s;
    s.flanger_mix = 1.0f;
    s.flanger_feedback = 0.8f;
    s.flanger_damp = 5000.0f;
    Flanger flanger(kRate);
    run_effect(state, flanger, s);
}
BENCHMARK(BM_Flanger);

void BM_Eq5Bands(benchmark::State& state) {
    FxSettings s;
    s.eq_mix = 1.0f;
    s.eq_low_cut = 60.0f;
    s.eq_low_gain = 4.0f;
    s.eq_mid_gain = -3.0f;
    s.eq_high_gain = 2.0f;
    s.eq_high_cut = 12000.0f;
    Equalizer eq(kRate);
    run_effect(state, eq, s);
}
BENCHMARK(BM_Eq5Bands);

void BM_RotaryFast(benchmark::State& state) {
    FxSettings s;
    s.rotary_mix = 1.0f;
    s.rotary_speed = RotarySpeed::Fast;
    Rotary rotary(kRate);
    run_effect(state, rotary, s);
}
BENCHMARK(BM_RotaryFast);

// The whole instrument as a host drives it: Hall reverb, bucket-brigade delay,
// rotary at Fast, four chorus voices and all five equaliser bands, every
// effect on at half mix, ten keys held, 256-sample blocks.
void BM_AllEffectsTenKeys(benchmark::State& state) {
    namespace fw = framework;
    constexpr std::uint32_t block = 256;
    ravelino::OrganPlugin plugin;
    auto& fx = plugin.organ_params().fx;
    for (std::size_t k = 0; k < fx_kind_count; ++k)
        fx.on_param(static_cast<FxKind>(k)).set_value(true);
    for (auto* mix : {&fx.filter.mix, &fx.dist.mix, &fx.chorus.mix, &fx.flanger.mix, &fx.delay.mix,
                      &fx.reverb.mix, &fx.eq.mix, &fx.rotary.mix}) {
        mix->set_value(0.5f);
    }
    fx.reverb.type.set_index(static_cast<std::int32_t>(ReverbType::Hall));
    fx.delay.type.set_index(static_cast<std::int32_t>(DelayType::Bbd));
    fx.rotary.speed.set_index(static_cast<std::int32_t>(RotarySpeed::Fast));
    fx.chorus.voices.set_value(4);
    fx.dist.drive.set_value(6.0f);
    fx.eq.lcut.set_value(60.0f);
    fx.eq.lgain.set_value(4.0f);
    fx.eq.mgain.set_value(-3.0f);
    fx.eq.hgain.set_value(2.0f);
    fx.eq.hcut.set_value(12000.0f);
    plugin.initialize(kRate);
    plugin.reset();

    std::vector<float> left(block);
    std::vector<float> right(block);
    float* channels[2] = {left.data(), right.data()};
    fw::AudioBuffer buffer{block, 2, channels};
    std::vector<fw::NoteEvent> presses;
    for (int k = 0; k < 10; ++k) {
        presses.push_back(
            {0, fw::EventKind::NoteOn, 0, static_cast<std::int16_t>(48 + 3 * k), 0.8f, 0, 0});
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
    const double samples = static_cast<double>(state.iterations()) * block;
    const auto per = benchmark::Counter::kIsRate | benchmark::Counter::kInvert;
    state.counters["ns_per_sample"] = benchmark::Counter(samples * 1e-9, per);
    state.counters["core_share_48k"] = benchmark::Counter(samples / kRate, per);
}
BENCHMARK(BM_AllEffectsTenKeys);

}  // namespace
