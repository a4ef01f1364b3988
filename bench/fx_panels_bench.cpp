// Each effect's panel alone, built and drawn cold (view, layout and every
// cache new, as when the effect is selected), in the room the FX page gives
// it in a 900 x 580 and a 1575 x 1015 window (UI scale 1 and 1.75). The
// whole FX page frame is benched with the rack.

#include <benchmark/benchmark.h>

#include <string>

#include "panels/fx_rack_view.h"
#include "runtime/runtime.h"
#include "shell/shell_frame.h"

namespace {

using tessel::FxKind;

constexpr const char* EFFECT_NAMES[] = {"Filter", "Distortion", "Chorus", "Flanger",
                                        "Delay",  "Reverb",     "EQ",     "Rotary"};

// The panel of one effect over real parameters, no route running.
class EffectPanel final : public toolkit::Program<trellis::ParamEdit> {
  public:
    EffectPanel(FxKind kind, float scale) : kind_(kind), scale_(scale) {
        for (auto& slot : matrix_.slots) slot->dst.set_index(0);
    }
    toolkit::Task<trellis::ParamEdit> update(trellis::ParamEdit) override { return {}; }
    toolkit::Element<trellis::ParamEdit> view() override {
        const trellis::UiScale::Scope scale(scale_);
        return trellis::fx_rack_view(kind_, fx_, trellis::ACCENT, inputs_);
    }
    toolkit::Subscription<trellis::ParamEdit> subscription() override { return {}; }

  private:
    FxKind kind_;
    float scale_;
    tessel::ModMatrixParams matrix_;
    tessel::FxParams fx_{tessel::FxSettings{}, tessel::default_fx_order_word};
    tessel::SharedValues offsets_{tessel::MOD_OFFSET_COUNT};
    trellis::ModulationInputs modulation_{matrix_, fx_, &offsets_};
    trellis::FxPanelInputs inputs_{modulation_, std::nullopt, 120.0f};
};

struct Window {
    float width, height, ui_scale;
};
constexpr Window WINDOWS[] = {{900, 580, 1.0f}, {1575, 1015, 1.75f}};

// The effect section's body in such a window: the window less the chain
// column, the page's paddings, the header, the modulation rows, the key-zone
// bar and the keyboard.
toolkit::Size panel_area(const Window& w) {
    return {w.width - 270.0f * (w.width / 900.0f), w.height - 250.0f * (w.height / 580.0f)};
}

void BM_EffectPanelFrame(benchmark::State& state) {
    const auto kind = static_cast<FxKind>(state.range(0));
    const Window& w = WINDOWS[state.range(1)];
    const toolkit::Size area = panel_area(w);
    EffectPanel app(kind, w.ui_scale);
    for (auto _ : state) {
        toolkit::Runtime<trellis::ParamEdit> rt(app, area, 1.0f);
        rt.set_background(trellis::SHELL_BACKGROUND);
        rt.draw();
        benchmark::DoNotOptimize(rt.renderer().surface());
    }
    state.SetLabel(std::string(EFFECT_NAMES[state.range(0)]) + " in " +
                   std::to_string(static_cast<int>(w.width)) + "x" +
                   std::to_string(static_cast<int>(w.height)));
}
BENCHMARK(BM_EffectPanelFrame)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6, 7}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
