// The preset work the editor does on every frame (the current sound's record,
// its write list and the modified check), and the browser's search per
// keystroke.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

#include "params/fx.h"
#include "params/matrix.h"
#include "params/organ_params.h"
#include "presets/preset_browser.h"
#include "presets/preset_data.h"
#include "presets/preset_params.h"
#include "presets/preset_text_reader.h"
#include "presets/preset_text_writer.h"

namespace {

struct Instance {
    ravelino::OrganParams organ;
    tessel::FxParams fx{tessel::FxSettings{}, tessel::default_fx_order_word};
    tessel::PresetTargets targets;

    Instance() : targets(tessel::preset_targets(organ, fx, organ.mod)) {}
};

// One frame's check of an unmodified sound: the whole list is compared.
void BM_PresetModifiedCheck(benchmark::State& state) {
    Instance instance;
    const auto preset = tessel::factory_preset(static_cast<std::size_t>(state.range(0)));
    const auto index = static_cast<std::uint8_t>(state.range(0));
    for (const auto& w :
         tessel::preset_param_writes(tessel::preset_data(preset), instance.targets, index)) {
        w.param->set_normalized(w.normalized);
    }
    for (auto _ : state) {
        const auto writes =
            tessel::preset_param_writes(tessel::preset_data(preset), instance.targets, index);
        benchmark::DoNotOptimize(tessel::params_differ_from_writes(writes));
    }
}
BENCHMARK(BM_PresetModifiedCheck)->Arg(0)->Arg(34)->Arg(43);

void BM_PresetBrowserSearch(benchmark::State& state) {
    tessel::PresetBrowser browser;
    browser.query = "Keys wide";
    for (auto _ : state) benchmark::DoNotOptimize(tessel::filter_presets(browser));
}
BENCHMARK(BM_PresetBrowserSearch);

void BM_PresetTextRoundTrip(benchmark::State& state) {
    const tessel::PresetData sound = tessel::preset_data(tessel::FactoryPreset::Wash);
    for (auto _ : state) {
        const auto back = tessel::read_preset_data(tessel::format_preset_text(sound));
        benchmark::DoNotOptimize(back.ok());
    }
}
BENCHMARK(BM_PresetTextRoundTrip);

}  // namespace
