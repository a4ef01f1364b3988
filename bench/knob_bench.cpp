// One step of a knob drag in a window of knobs: the pointer moves, the knob
// publishes a Set, the update applies it, the view is rebuilt and the frame
// redrawn, every other knob blitting its cached face. Two rows of twelve
// labelled knobs (more than any page shows) at 900 x 580, 1575 x 1015 and
// 900 x 580 at a host scale of 1.75.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <deque>
#include <string>

#include "elements/row_column.h"
#include "runtime/runtime.h"
#include "shell/cursor_services.h"
#include "widgets/knob.h"

namespace {

using framework::params::FloatParam;
using framework::params::FloatRange;
using trellis::ParamEdit;

constexpr int KNOBS = 24;

class KnobPanel final : public toolkit::Program<ParamEdit> {
  public:
    KnobPanel() {
        for (int i = 0; i < KNOBS; ++i) {
            params.emplace_back("Knob " + std::to_string(i), 0.5f, FloatRange::linear(0, 1));
        }
    }
    std::deque<FloatParam> params;
    std::int64_t sets = 0;

    toolkit::Task<ParamEdit> update(ParamEdit e) override {
        if (e.kind == ParamEdit::Kind::Set) {
            e.param->set_normalized(e.value);
            ++sets;
        }
        return {};
    }
    toolkit::Element<ParamEdit> view() override {
        toolkit::Column<ParamEdit> rows;
        for (int r = 0; r < 2; ++r) {
            toolkit::Row<ParamEdit> row;
            for (int c = 0; c < KNOBS / 2; ++c) {
                row.push(trellis::Knob(params[static_cast<std::size_t>(r * KNOBS / 2 + c)], 36)
                             .label("Depth")
                             .label_font(trellis::KNOB_LABEL_FONT));
            }
            rows.push(std::move(row).spacing(20));
        }
        return std::move(rows).spacing(12).padding(20);
    }
};

struct Size {
    float width;
    float height;
    float scale;
};
constexpr Size SIZES[] = {{900, 580, 1.0f}, {1575, 1015, 1.0f}, {900, 580, 1.75f}};

void BM_KnobDragStep(benchmark::State& state) {
    const Size& s = SIZES[state.range(0)];
    toolkit::RecordingCursorServices cursor;
    cursor.position = toolkit::GlobalPoint{400, 300};
    toolkit::set_cursor_services(&cursor);
    KnobPanel app;
    toolkit::Runtime<ParamEdit> rt(app, {s.width, s.height}, s.scale);
    // The first knob's face centre: padding 20, box 48 wide, face 36 high.
    const toolkit::Point centre{44, 38};
    rt.push_event(toolkit::mouse::CursorMoved{centre});
    rt.push_event(toolkit::mouse::ButtonPressed{toolkit::mouse::Button::Left});
    rt.frame();
    float dy = -3.0f;
    for (auto _ : state) {
        // A locked drag measures from the press: alternate above and below it.
        rt.push_event(toolkit::mouse::CursorMoved{{centre.x, centre.y + dy}});
        dy = -dy;
        benchmark::DoNotOptimize(rt.frame());
    }
    rt.push_event(toolkit::mouse::ButtonReleased{toolkit::mouse::Button::Left});
    rt.frame();
    toolkit::set_cursor_services(nullptr);
    // Every step moved the value: one Set each.
    state.counters["sets_per_step"] =
        static_cast<double>(app.sets) / static_cast<double>(state.iterations());
    state.SetLabel(std::to_string(static_cast<int>(s.width)) + "x" +
                   std::to_string(static_cast<int>(s.height)) + " host scale " +
                   std::to_string(s.scale).substr(0, 4));
}
BENCHMARK(BM_KnobDragStep)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace
