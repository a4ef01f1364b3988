// The editor's window on the Organ page of both models: a full frame
// (view, layout and the window's caches cold, as when the window opens again
// in a process that has shown it; the first frame of the process also strokes
// its tone curves anew) and one step
// of a drawbar or knob drag (the pointer moves, the control publishes a Set,
// the editor hands it to the host, and the window redraws what shows the
// value: the control, the registration line or the tone curves it feeds).
// Sizes: 900 x 580, 1575 x 1015 (UI scale 1.75), and 900 x 580 at a host
// scale of 1.75.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "editor/ravelino_gui.h"
#include "runtime/runtime.h"
#include "shell/cursor_services.h"
#include "shell/shell_frame.h"
#include "widgets/knob.h"
#include "widgets/tone_curves.h"

namespace {

using namespace ravelino;

// A host that takes every value it is given.
class ApplyingContext final : public GuiContext {
  public:
    void begin_set_parameter(framework::params::Param&) override {}
    void set_parameter_normalized(framework::params::Param& p, float v) override {
        p.set_normalized(v);
        ++sets;
    }
    void end_set_parameter(framework::params::Param&) override {}
    HostKind host_kind() const override { return HostKind::Clap; }
    long sets = 0;
};

// The editor showing the Organ page.
class OrganPage final : public toolkit::Program<ShellMessage> {
  public:
    explicit OrganPage(bool compact) {
        EditorHandles handles{std::make_shared<OrganParams>(),
                              std::make_shared<NoteQueue>(),
                              std::make_shared<tessel::OscBuffer>(),
                              std::make_shared<tessel::SharedValues>(tessel::MOD_SOURCE_COUNT),
                              std::make_shared<tessel::SharedValues>(tessel::MOD_OFFSET_COUNT),
                              nullptr};  // no host tempo: synced displays take the fallback
        handles.params->model.set_index(compact ? 1 : 0);
        EditorContext c;
        c.gui = &context;
        c.state = framework::default_editor_state(900, 580);
        gui = shell_new(std::move(handles), std::move(c));
    }
    toolkit::Task<ShellMessage> update(ShellMessage m) override {
        return gui->update(std::move(m));
    }
    toolkit::Element<ShellMessage> view() override { return gui->view(); }
    toolkit::Subscription<ShellMessage> subscription() override { return {}; }
    std::optional<std::uint64_t> view_key() override { return gui->view_key(); }
    std::optional<std::uint64_t> live_key() override { return gui->live_key(); }

    ApplyingContext context;
    std::unique_ptr<RavelinoGui> gui;
};

struct Size {
    float width;
    float height;
    float scale;
};
constexpr Size SIZES[] = {{900, 580, 1.0f}, {1575, 1015, 1.0f}, {900, 580, 1.75f}};

void label(benchmark::State& state, const Size& s, const char* model) {
    state.SetLabel(std::string(model) + " " + std::to_string(static_cast<int>(s.width)) + "x" +
                   std::to_string(static_cast<int>(s.height)) + " host scale " +
                   std::to_string(s.scale).substr(0, 4));
}

// A whole frame drawn in a new runtime; `kept_plots` false empties the tone-curve plots'
// and knob faces' stores first, so the frame strokes its curves and rasterises its faces as
// the first window of a process does.
void organ_page_frame(benchmark::State& state, bool kept_plots) {
    const Size& s = SIZES[state.range(0)];
    const bool compact = state.range(1) != 0;
    OrganPage app(compact);
    for (auto _ : state) {
        if (!kept_plots) {
            trellis::forget_tone_curve_plots();
            trellis::forget_knob_faces();
        }
        toolkit::Runtime<ShellMessage> rt(app, {s.width, s.height}, s.scale);
        rt.set_background(trellis::SHELL_BACKGROUND);
        rt.draw();
        benchmark::DoNotOptimize(rt.renderer().surface());
    }
    label(state, s, compact ? "Compact" : "Continental");
}

void BM_OrganPageFullFrame(benchmark::State& state) {
    organ_page_frame(state, true);
}
BENCHMARK(BM_OrganPageFullFrame)->ArgsProduct({{0, 1, 2}, {0, 1}})->Unit(benchmark::kMillisecond);

void BM_OrganPageFirstFrame(benchmark::State& state) {
    organ_page_frame(state, false);
}
BENCHMARK(BM_OrganPageFirstFrame)->ArgsProduct({{0, 1, 2}, {0, 1}})->Unit(benchmark::kMillisecond);

// The first frame of the process: fonts, glyphs, faces, plots and image memory all cold.
// Only the first case a process runs is: pick one with --benchmark_filter.
void BM_OrganPageProcessFirstFrame(benchmark::State& state) {
    organ_page_frame(state, false);
}
BENCHMARK(BM_OrganPageProcessFirstFrame)
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// One timed step: the pointer moves, then the frame. Apart, so an instruction
// count can take the steps alone (callgrind --toggle-collect='*drag_step_frame*').
[[gnu::noinline]] const toolkit::Renderer* drag_step_frame(toolkit::Runtime<ShellMessage>& rt,
                                                           toolkit::Point at) {
    rt.push_event(toolkit::mouse::CursorMoved{at});
    return rt.frame();
}

void BM_DrawbarDragStep(benchmark::State& state) {
    const Size& s = SIZES[state.range(0)];
    toolkit::RecordingCursorServices cursor;
    cursor.position = toolkit::GlobalPoint{400, 300};
    toolkit::set_cursor_services(&cursor);
    OrganPage app(false);
    toolkit::Runtime<ShellMessage> rt(app, {s.width, s.height}, s.scale);
    rt.set_background(trellis::SHELL_BACKGROUND);
    rt.draw();
    // The 16' drawbar's track runs down from y 163 at x 31, below the header.
    const float x = 31.0f;
    float y = 200.0f;
    rt.push_event(toolkit::mouse::CursorMoved{{x, y}});
    rt.push_event(toolkit::mouse::ButtonPressed{toolkit::mouse::Button::Left});
    rt.frame();
    const long sets_before = app.context.sets;
    for (auto _ : state) {
        y = y == 200.0f ? 300.0f : 200.0f;
        benchmark::DoNotOptimize(drag_step_frame(rt, {x, y}));
    }
    rt.push_event(toolkit::mouse::ButtonReleased{toolkit::mouse::Button::Left});
    rt.frame();
    toolkit::set_cursor_services(nullptr);
    state.counters["sets_per_step"] = static_cast<double>(app.context.sets - sets_before) /
                                      static_cast<double>(state.iterations());
    label(state, s, "Continental");
}
BENCHMARK(BM_DrawbarDragStep)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// One knob dragged from its centre on the page at `small` (900 x 580 windows)
// or `big` (the 1575 x 1015 one); `move` gives each step's offset from the
// press, which a locked drag measures every move from.
template <typename Move>
void knob_drag_step(benchmark::State& state, toolkit::Point small, toolkit::Point big, Move move) {
    const Size& s = SIZES[state.range(0)];
    toolkit::RecordingCursorServices cursor;
    cursor.position = toolkit::GlobalPoint{400, 300};
    toolkit::set_cursor_services(&cursor);
    OrganPage app(state.range(1) != 0);
    toolkit::Runtime<ShellMessage> rt(app, {s.width, s.height}, s.scale);
    rt.set_background(trellis::SHELL_BACKGROUND);
    rt.draw();
    const toolkit::Point centre = s.width > 1000.0f ? big : small;
    rt.push_event(toolkit::mouse::CursorMoved{centre});
    rt.push_event(toolkit::mouse::ButtonPressed{toolkit::mouse::Button::Left});
    rt.frame();
    const long sets_before = app.context.sets;
    long step = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(drag_step_frame(rt, {centre.x, centre.y + move(step++)}));
    }
    rt.push_event(toolkit::mouse::ButtonReleased{toolkit::mouse::Button::Left});
    rt.frame();
    toolkit::set_cursor_services(nullptr);
    state.counters["sets_per_step"] = static_cast<double>(app.context.sets - sets_before) /
                                      static_cast<double>(state.iterations());
    label(state, s, state.range(1) != 0 ? "Compact" : "Continental");
}

// The Output panel's Tuning knob (centred by default), bottom right of the
// page's left column: each step above, then below the press.
void BM_KnobDragStep(benchmark::State& state) {
    knob_drag_step(state, {489, 435}, {1136, 862},
                   [](long step) { return step % 2 == 0 ? -3.0f : 3.0f; });
}
BENCHMARK(BM_KnobDragStep)->ArgsProduct({{0, 1, 2}, {0, 1}})->Unit(benchmark::kMillisecond);

// The Tone panel's first knob, the Continental's Flute or the Compact's Round:
// every step moves the curves it feeds, so the plot strokes its curves anew
// instead of putting back kept pixels. One pixel a step one way (through
// values not seen before), turning back every hundred steps before either
// end of the knob's travel.
void BM_ToneKnobDragStep(benchmark::State& state) {
    const bool compact = state.range(1) != 0;
    knob_drag_step(state, compact ? toolkit::Point{669, 417} : toolkit::Point{669, 455},
                   compact ? toolkit::Point{1335, 840} : toolkit::Point{1337, 883},
                   [](long step) { return (step + 1) / 100 % 2 == 0 ? -1.0f : 1.0f; });
}
BENCHMARK(BM_ToneKnobDragStep)->ArgsProduct({{0, 1, 2}, {0, 1}})->Unit(benchmark::kMillisecond);

}  // namespace
