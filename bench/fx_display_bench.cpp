// The FX page's computed displays, alone in a window of a panel display's
// size: one animated tick of the flanger sweep and of the chorus voices (the
// window redrawn at a later moment), one draw of the distortion display, and
// the reverb echo display's off-line run: a whole run per type, the first
// draw (the empty plot; the run starts on the next frame), and one frame of a
// size knob drag, each frame asking for a new picture (a slice of the run plus
// the draw).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>

#include "params/fx.h"
#include "runtime/runtime.h"
#include "widgets/chorus_voices.h"
#include "widgets/distortion_display.h"
#include "widgets/flanger_sweep.h"
#include "widgets/reverb_echo.h"

namespace {

using trellis::ParamEdit;
using Clock = std::chrono::steady_clock;

struct Size {
    float width;
    float height;
    float scale;
};
// The display's place in the FX panel at 900 x 580, at 1575 x 1015, and at
// 900 x 580 on a host scale of 1.75.
constexpr Size SIZES[] = {{560, 200, 1.0f}, {1000, 360, 1.0f}, {560, 200, 1.75f}};

std::string label(const Size& s) {
    return std::to_string(static_cast<int>(s.width)) + "x" +
           std::to_string(static_cast<int>(s.height)) + " scale " +
           std::to_string(s.scale).substr(0, 4);
}

class OneDisplay final : public toolkit::Program<ParamEdit> {
  public:
    explicit OneDisplay(std::function<toolkit::Element<ParamEdit>()> build)
        : build_(std::move(build)) {}
    toolkit::Task<ParamEdit> update(ParamEdit e) override {
        if (e.kind == ParamEdit::Kind::Set) e.param->set_normalized(e.value);
        return {};
    }
    toolkit::Element<ParamEdit> view() override { return build_(); }

  private:
    std::function<toolkit::Element<ParamEdit>()> build_;
};

// The animated displays' place in the FX panel as the window lays it out: at
// 900 x 580, at 1575 x 1015 (the largest, UI scale 1.75), and at 900 x 580
// on a host scale of 1.75.
constexpr Size ANIMATED_SIZES[] = {{431, 249, 1.0f}, {1037, 643, 1.0f}, {431, 249, 1.75f}};

// Draws the window at successive moments 15 ms apart, as the frame timer does.
void animated_tick(benchmark::State& state,
                   const std::function<toolkit::Element<ParamEdit>(trellis::WidgetClock)>& make,
                   const Size* sizes = SIZES) {
    const Size& s = sizes[state.range(0)];
    Clock::time_point now = Clock::now();
    const trellis::WidgetClock clock = [&now] { return now; };
    OneDisplay app([&] { return make(clock); });
    toolkit::Runtime<ParamEdit> rt(app, {s.width, s.height}, s.scale);
    rt.draw();
    for (auto _ : state) {
        now += std::chrono::milliseconds(15);
        rt.draw();
        benchmark::DoNotOptimize(rt.renderer());
    }
    state.SetLabel(label(s));
}

void BM_FlangerSweepTick(benchmark::State& state) {
    trellis::FlangerSweepConfig c;
    c.delay = 2.0f;
    c.depth = 1.5f;
    c.feedback = 0.6f;
    c.damping = 8000.0f;
    c.phase = 0.25f;
    animated_tick(
        state,
        [&](trellis::WidgetClock clock) {
            return toolkit::Element<ParamEdit>(trellis::FlangerSweep(c).clock(std::move(clock)));
        },
        ANIMATED_SIZES);
}
BENCHMARK(BM_FlangerSweepTick)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void BM_ChorusVoicesTick(benchmark::State& state) {
    trellis::ChorusVoicesConfig c;
    c.voices = 4;
    c.spread = 1.0f;
    c.drift = 0.5f;
    c.tone = 6000.0f;
    animated_tick(
        state,
        [&](trellis::WidgetClock clock) {
            return toolkit::Element<ParamEdit>(trellis::ChorusVoices(c).clock(std::move(clock)));
        },
        ANIMATED_SIZES);
}
BENCHMARK(BM_ChorusVoicesTick)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void BM_DistDisplayDraw(benchmark::State& state) {
    trellis::DistDisplayConfig c;
    c.drive = 8.0f;
    c.bias = 0.2f;
    c.keep = 0.4f;
    animated_tick(state, [&](trellis::WidgetClock) {
        return toolkit::Element<ParamEdit>(trellis::DistDisplay(c));
    });
}
BENCHMARK(BM_DistDisplayDraw)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void BM_ReverbEchoWholeRun(benchmark::State& state) {
    trellis::ReverbEchoConfig c;
    c.type = static_cast<tessel::ReverbType>(state.range(0));
    c.size = 0.6f;
    c.pre_delay = 0.03f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(trellis::echo_pattern(trellis::echo_key(c), c.pre_delay));
    }
    state.SetLabel(c.type == tessel::ReverbType::Room   ? "Room"
                   : c.type == tessel::ReverbType::Hall ? "Hall"
                                                        : "Plate");
}
BENCHMARK(BM_ReverbEchoWholeRun)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// The reverb panel appears with settings no picture was finished for: the
// first frame draws the empty plot and sets up the run the next frames do.
void BM_ReverbEchoFirstDraw(benchmark::State& state) {
    const Size& s = SIZES[state.range(0)];
    tessel::FxParams fx{tessel::FxSettings{}, tessel::default_fx_order_word};
    trellis::ReverbEchoConfig c;
    c.type = tessel::ReverbType::Hall;
    c.pre_delay_param = &fx.reverb.pre;
    for (auto _ : state) {
        trellis::forget_echo_patterns();
        OneDisplay app([&] { return toolkit::Element<ParamEdit>(trellis::ReverbEcho(c)); });
        toolkit::Runtime<ParamEdit> rt(app, {s.width, s.height}, s.scale);
        rt.draw();
        benchmark::DoNotOptimize(rt.renderer());
    }
    state.SetLabel(label(s));
}
BENCHMARK(BM_ReverbEchoFirstDraw)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// A size knob dragged: every frame sets the size parameter a little further
// (more than a key step), the view is rebuilt from it, and the frame runs a
// slice of the new picture's run and draws the last picture.
void BM_ReverbEchoDragFrame(benchmark::State& state) {
    const Size& s = SIZES[state.range(0)];
    tessel::FxParams fx{tessel::FxSettings{}, tessel::default_fx_order_word};
    const auto type = static_cast<tessel::ReverbType>(state.range(1));
    OneDisplay app([&] {
        trellis::ReverbEchoConfig c;
        c.type = type;
        c.size = fx.reverb.size.value();
        c.pre_delay_param = &fx.reverb.pre;
        return toolkit::Element<ParamEdit>(trellis::ReverbEcho(c));
    });
    toolkit::Runtime<ParamEdit> rt(app, {s.width, s.height}, s.scale);
    rt.draw();
    float size = 0.5f;
    float step = 0.01f;
    double worst = 0.0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        size += step;
        if (size > 0.9f || size < 0.1f) step = -step;
        rt.dispatch({ParamEdit::set(fx.reverb.size, fx.reverb.size.normalize(size))});
        rt.draw();
        benchmark::DoNotOptimize(rt.renderer());
        worst = std::max(worst,
                         std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    // The frame that finishes a run also redraws the envelopes: the longest one.
    state.counters["worst_frame_ms"] = worst;
    state.SetLabel(label(s) + (type == tessel::ReverbType::Hall ? " Hall" : " Plate"));
}
BENCHMARK(BM_ReverbEchoDragFrame)->ArgsProduct({{0, 1, 2}, {1, 2}})->Unit(benchmark::kMillisecond);

}  // namespace
