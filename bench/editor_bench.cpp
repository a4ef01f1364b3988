// The editor window's frame as it stands: the shell background, the product
// name and the header scope, built for the window's UI scale. A full frame
// is the first one after the window opens (view, layout, every cache cold);
// a Tick is the steady case: the frame notification, the update, the view
// rebuilt, the name blitted from its cached layer and the scope drawn from
// a fresh snapshot. Sizes: 900 x 580, 1575 x 1015 (UI scale 1.75), and
// 900 x 580 at a host scale of 1.75 (the same device pixels).

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>

#include "runtime/runtime.h"
#include "shell/shell_frame.h"

namespace {

using M = int;

class Skeleton final : public toolkit::Program<M> {
  public:
    std::shared_ptr<tessel::OscBuffer> buffer = std::make_shared<tessel::OscBuffer>();
    toolkit::Task<M> update(M) override { return {}; }
    toolkit::Element<M> view() override {
        return trellis::scaled_root_view<M>([this] { return trellis::skeleton_view<M>(buffer); });
    }
    toolkit::Subscription<M> subscription() override {
        return toolkit::Subscription<M>::frames([] { return 0; });
    }
    // One 15 ms frame of a 220 Hz tone at 48 kHz.
    void play(int frame) {
        for (int k = 0; k < 720; ++k) {
            const float t = static_cast<float>(frame * 720 + k) / 48000.0f;
            buffer->push(0.6f * std::sin(2.0f * 3.14159265f * 220.0f * t) +
                         0.2f * std::sin(2.0f * 3.14159265f * 660.0f * t));
        }
    }
};

struct Size {
    float width;
    float height;
    float scale;
};
constexpr Size SIZES[] = {{900, 580, 1.0f}, {1575, 1015, 1.0f}, {900, 580, 1.75f}};

void label(benchmark::State& state, const Size& s) {
    state.SetLabel(std::to_string(static_cast<int>(s.width)) + "x" +
                   std::to_string(static_cast<int>(s.height)) + " host scale " +
                   std::to_string(s.scale).substr(0, 4));
}

void BM_FullFrame(benchmark::State& state) {
    const Size& s = SIZES[state.range(0)];
    Skeleton app;
    app.play(0);
    for (auto _ : state) {
        toolkit::Runtime<M> rt(app, {s.width, s.height}, s.scale);
        rt.set_background(trellis::SHELL_BACKGROUND);
        rt.draw();
        benchmark::DoNotOptimize(rt.renderer().surface());
    }
    label(state, s);
}
BENCHMARK(BM_FullFrame)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void BM_TickScopeRedraw(benchmark::State& state) {
    const Size& s = SIZES[state.range(0)];
    Skeleton app;
    toolkit::Runtime<M> rt(app, {s.width, s.height}, s.scale);
    rt.set_background(trellis::SHELL_BACKGROUND);
    rt.draw();
    int frame = 0;
    for (auto _ : state) {
        app.play(++frame);
        benchmark::DoNotOptimize(rt.frame());
    }
    label(state, s);
}
BENCHMARK(BM_TickScopeRedraw)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace
