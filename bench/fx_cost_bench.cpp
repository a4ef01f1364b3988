// What each effect adds to the whole instrument: the Init sound with ten keys
// held, 256-sample blocks at 48 kHz, with every effect off ("Organ") and then with
// one effect on at half mix in each of its types or heavy settings. An
// effect's cost is its case minus "Organ". Reported as ns per sample; for the
// figure of record, instructions per sample, run bench/fx_instructions.sh,
// which counts the instructions of the measured blocks under callgrind.
// Targets over the organ alone, in instructions per sample: plate reverb 700,
// bucket-brigade delay 500, digital delay 450, distortion 1300, flanger 350.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "plugin/organ_plugin.h"

namespace {

namespace fw = framework;
using namespace tessel;

constexpr float kRate = 48000.0f;
constexpr std::uint32_t kBlock = 256;
constexpr int kBlocksPerRun = 8;  // 2048 samples per measured run
constexpr int kWarmBlocks = 40;   // past every smoother, crossfade and first sample

using Setup = std::function<void(FxParams&)>;

struct Rig {
    ravelino::OrganPlugin plugin;
    std::vector<float> left = std::vector<float>(kBlock);
    std::vector<float> right = std::vector<float>(kBlock);
    float* channels[2] = {left.data(), right.data()};
    fw::AudioBuffer buffer{kBlock, 2, channels};
    fw::EventQueue none;
};

// The measured work; callgrind counts only inside it (--toggle-collect).
[[gnu::noinline]] void render_blocks(Rig& rig) {
    for (int b = 0; b < kBlocksPerRun; ++b) {
        fw::ProcessContext ctx{{}, rig.none};
        rig.plugin.process(rig.buffer, ctx);
        benchmark::DoNotOptimize(rig.left.data());
    }
}

void run_case(benchmark::State& state, const Setup& setup) {
    Rig rig;
    auto& fx = rig.plugin.organ_params().fx;
    // The Init sound has the reverb on: start every case from none.
    for (std::size_t k = 0; k < fx_kind_count; ++k)
        fx.on_param(static_cast<FxKind>(k)).set_value(false);
    if (setup) setup(fx);
    rig.plugin.initialize(kRate);
    rig.plugin.reset();
    std::vector<fw::NoteEvent> presses;
    for (int k = 0; k < 10; ++k) {
        presses.push_back(
            {0, fw::EventKind::NoteOn, 0, static_cast<std::int16_t>(48 + 3 * k), 0.8f, 0, 0});
    }
    {
        fw::EventQueue queue(presses);
        fw::ProcessContext ctx{{}, queue};
        rig.plugin.process(rig.buffer, ctx);
    }
    for (int b = 0; b < kWarmBlocks; ++b) {
        fw::ProcessContext ctx{{}, rig.none};
        rig.plugin.process(rig.buffer, ctx);
    }
    for (auto _ : state) render_blocks(rig);
    const double samples = static_cast<double>(state.iterations()) * kBlock * kBlocksPerRun;
    state.counters["ns_per_sample"] = benchmark::Counter(
        samples * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void turn_on(FxParams& fx, FxKind kind, fxp::FloatParam& mix) {
    fx.on_param(kind).set_value(true);
    mix.set_value(0.5f);
}

void reverb(FxParams& fx, ReverbType type) {
    turn_on(fx, FxKind::Reverb, fx.reverb.mix);
    fx.reverb.type.set_index(static_cast<std::int32_t>(type));
}

void delay(FxParams& fx, DelayType type) {
    turn_on(fx, FxKind::Delay, fx.delay.mix);
    fx.delay.type.set_index(static_cast<std::int32_t>(type));
}

// The eight effects as the heavy whole-instrument case sets them.
void heavy_distortion(FxParams& fx) {
    turn_on(fx, FxKind::Distortion, fx.dist.mix);
    fx.dist.drive.set_value(6.0f);
}
void heavy_chorus(FxParams& fx) {
    turn_on(fx, FxKind::Chorus, fx.chorus.mix);
    fx.chorus.voices.set_value(4);
}
void heavy_eq(FxParams& fx) {
    turn_on(fx, FxKind::EQ, fx.eq.mix);
    fx.eq.lcut.set_value(60.0f);
    fx.eq.lgain.set_value(4.0f);
    fx.eq.mgain.set_value(-3.0f);
    fx.eq.hgain.set_value(2.0f);
    fx.eq.hcut.set_value(12000.0f);
}
void heavy_rotary(FxParams& fx) {
    turn_on(fx, FxKind::Rotary, fx.rotary.mix);
    fx.rotary.speed.set_index(static_cast<std::int32_t>(RotarySpeed::Fast));
}

void register_cases() {
    const std::vector<std::pair<std::string, Setup>> cases{
        {"Organ", nullptr},
        {"Filter", [](FxParams& fx) { turn_on(fx, FxKind::Filter, fx.filter.mix); }},
        {"Distortion", heavy_distortion},
        {"DistortionPresenceKeep",
         [](FxParams& fx) {
             heavy_distortion(fx);
             fx.dist.pres.set_value(4.0f);
             fx.dist.keep.set_value(0.3f);
         }},
        {"Chorus", [](FxParams& fx) { turn_on(fx, FxKind::Chorus, fx.chorus.mix); }},
        {"Chorus4Voices", heavy_chorus},
        {"Flanger", [](FxParams& fx) { turn_on(fx, FxKind::Flanger, fx.flanger.mix); }},
        {"DelayDigital", [](FxParams& fx) { delay(fx, DelayType::Digital); }},
        {"DelayPingPong", [](FxParams& fx) { delay(fx, DelayType::PingPong); }},
        {"DelayTape", [](FxParams& fx) { delay(fx, DelayType::Tape); }},
        {"DelayBbd", [](FxParams& fx) { delay(fx, DelayType::Bbd); }},
        {"ReverbRoom", [](FxParams& fx) { reverb(fx, ReverbType::Room); }},
        {"ReverbHall", [](FxParams& fx) { reverb(fx, ReverbType::Hall); }},
        {"ReverbPlate", [](FxParams& fx) { reverb(fx, ReverbType::Plate); }},
        {"Eq", [](FxParams& fx) { turn_on(fx, FxKind::EQ, fx.eq.mix); }},
        {"Eq5Bands", heavy_eq},
        {"Rotary", [](FxParams& fx) { turn_on(fx, FxKind::Rotary, fx.rotary.mix); }},
        {"RotaryFast", heavy_rotary},
    };
    for (const auto& [name, setup] : cases) {
        benchmark::RegisterBenchmark(("BM_Fx/" + name).c_str(),
                                     [setup = setup](benchmark::State& s) { run_case(s, setup); });
    }
}

const int registered = (register_cases(), 0);

}  // namespace
