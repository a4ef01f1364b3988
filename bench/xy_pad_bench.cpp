// One step of an X/Y pad drag: the pointer moves, the pad publishes a Set on
// each axis, the update applies them, the view is rebuilt and the frame
// redrawn with the puck, its readout and the range labels. The pad sits in
// its three-slot column (cap 240) as on an effect panel, at 900 x 580,
// 1575 x 1015 and 900 x 580 at a host scale of 1.75.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "elements/text.h"
#include "runtime/runtime.h"
#include "shell/cursor_services.h"
#include "widgets/three_slot_column.h"
#include "widgets/xy_pad.h"

namespace {

using framework::params::FloatParam;
using framework::params::FloatRange;
using trellis::ParamEdit;

class PadPanel final : public toolkit::Program<ParamEdit> {
  public:
    FloatParam x{"Cutoff", 0.5f, FloatRange::linear(0, 1)};
    FloatParam y{"Resonance", 0.5f, FloatRange::linear(0, 1)};
    FloatParam mix{"Mix", 0.5f, FloatRange::linear(0, 1)};
    std::int64_t sets = 0;

    toolkit::Task<ParamEdit> update(ParamEdit e) override {
        if (e.kind == ParamEdit::Kind::Set) {
            e.param->set_normalized(e.value);
            ++sets;
        }
        return {};
    }
    toolkit::Element<ParamEdit> view() override {
        using toolkit::Length;
        using toolkit::Text;
        return trellis::ThreeSlotColumn<ParamEdit>(
            Text<ParamEdit>("Y  Resonance").size(11.0f),
            trellis::XyPad(x, y, "Cutoff", "Resonance").shown_x(0.6f).wheel(&mix),
            Text<ParamEdit>("X  Cutoff").size(11.0f), 6.0f, 240.0f);
    }
};

struct Size {
    float width;
    float height;
    float scale;
};
constexpr Size SIZES[] = {{900, 580, 1.0f}, {1575, 1015, 1.0f}, {900, 580, 1.75f}};

void BM_XyPadDragStep(benchmark::State& state) {
    const Size& s = SIZES[state.range(0)];
    toolkit::RecordingCursorServices cursor;
    cursor.position = toolkit::GlobalPoint{400, 300};
    toolkit::set_cursor_services(&cursor);
    PadPanel app;
    toolkit::Runtime<ParamEdit> rt(app, {s.width, s.height}, s.scale);
    // Inside the pad (below the Y row, 240 x 240 at the column's top left).
    const toolkit::Point start{100, 120};
    rt.push_event(toolkit::mouse::CursorMoved{start});
    rt.push_event(toolkit::mouse::ButtonPressed{toolkit::mouse::Button::Left});
    rt.frame();
    float d = 3.0f;
    for (auto _ : state) {
        rt.push_event(toolkit::mouse::CursorMoved{{start.x + d, start.y - d}});
        d = -d;
        benchmark::DoNotOptimize(rt.frame());
    }
    rt.push_event(toolkit::mouse::ButtonReleased{toolkit::mouse::Button::Left});
    rt.frame();
    toolkit::set_cursor_services(nullptr);
    // Every step moved both values: two Sets each.
    state.counters["sets_per_step"] =
        static_cast<double>(app.sets) / static_cast<double>(state.iterations());
    state.SetLabel(std::to_string(static_cast<int>(s.width)) + "x" +
                   std::to_string(static_cast<int>(s.height)) + " host scale " +
                   std::to_string(s.scale).substr(0, 4));
}
BENCHMARK(BM_XyPadDragStep)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace
