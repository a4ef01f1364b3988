// The editor's window on the FX page with each effect selected in the rack:
// a full frame (view, layout and every cache cold, as when the window opens
// on that page, with the faces and pictures kept for the process from an
// earlier frame), at 900 x 580 and at 1575 x 1015 (UI scale 1.75); the same
// frame with nothing kept; and the rack's chain list alone, cold, for its
// share of that frame.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "editor/ravelino_gui.h"
#include "fx_rack/fx_chain_view.h"
#include "kept_face.h"
#include "runtime/runtime.h"
#include "shell/shell_frame.h"
#include "widgets/knob.h"
#include "widgets/reverb_echo.h"

namespace {

using namespace ravelino;

class NullContext final : public GuiContext {
  public:
    void begin_set_parameter(framework::params::Param&) override {}
    void set_parameter_normalized(framework::params::Param& p, float v) override {
        p.set_normalized(v);
    }
    void end_set_parameter(framework::params::Param&) override {}
    HostKind host_kind() const override { return HostKind::Clap; }
};

// The editor on the FX page with one effect's panel showing.
class FxPage final : public toolkit::Program<ShellMessage> {
  public:
    explicit FxPage(std::uint8_t kind) {
        EditorHandles handles{std::make_shared<OrganParams>(),
                              std::make_shared<NoteQueue>(),
                              std::make_shared<tessel::OscBuffer>(),
                              std::make_shared<tessel::SharedValues>(tessel::MOD_SOURCE_COUNT),
                              std::make_shared<tessel::SharedValues>(tessel::MOD_OFFSET_COUNT),
                              nullptr};  // no host tempo: synced displays take the fallback
        EditorContext c;
        c.gui = &context;
        c.state = framework::default_editor_state(900, 580);
        gui = shell_new(std::move(handles), std::move(c));
        gui->page = 1;
        (void)gui->update(fx_rack_message(trellis::fx_rack::Select{kind}));
    }
    toolkit::Task<ShellMessage> update(ShellMessage m) override {
        return gui->update(std::move(m));
    }
    toolkit::Element<ShellMessage> view() override { return gui->view(); }
    toolkit::Subscription<ShellMessage> subscription() override { return {}; }

    NullContext context;
    std::unique_ptr<RavelinoGui> gui;
};

constexpr toolkit::Size SIZES[] = {{900, 580}, {1575, 1015}};

void draw_full_frame(FxPage& app, toolkit::Size s) {
    toolkit::Runtime<ShellMessage> rt(app, s, 1.0f);
    rt.set_background(trellis::SHELL_BACKGROUND);
    rt.draw();
    benchmark::DoNotOptimize(rt.renderer().surface());
}

// The measured frame; callgrind counts only inside it
// (--toggle-collect='*measured_full_frame*'), after one frame that loads the
// fonts and the process's shared caches.
[[gnu::noinline]] void measured_full_frame(FxPage& app, toolkit::Size s) {
    draw_full_frame(app, s);
}

void BM_FxPageFullFrame(benchmark::State& state) {
    const auto kind = static_cast<std::uint8_t>(state.range(0));
    const toolkit::Size s = SIZES[state.range(1)];
    FxPage app(kind);
    draw_full_frame(app, s);
    for (auto _ : state) measured_full_frame(app, s);
    state.SetLabel(std::string(tessel::fx_kind_name(static_cast<tessel::FxKind>(kind))) + " " +
                   std::to_string(static_cast<int>(s.width)) + "x" +
                   std::to_string(static_cast<int>(s.height)));
}
BENCHMARK(BM_FxPageFullFrame)
    ->ArgsProduct({benchmark::CreateDenseRange(0, 7, 1), {0, 1}})
    ->Unit(benchmark::kMillisecond);

// The first frame of a window opened on the FX page when nothing is kept yet
// (no kept faces, knob faces or finished echo pictures): what a musician
// waits for when the page first shows. Fonts and shaped text stay loaded; the
// very first iteration of a fresh process (--benchmark_min_time=0) shows
// them loaded too.
void BM_FxPageFirstFrame(benchmark::State& state) {
    const auto kind = static_cast<std::uint8_t>(state.range(0));
    const toolkit::Size s = SIZES[state.range(1)];
    for (auto _ : state) {
        state.PauseTiming();
        trellis::forget_kept_faces();
        trellis::forget_echo_patterns();
        trellis::forget_knob_faces();
        FxPage app(kind);
        state.ResumeTiming();
        measured_full_frame(app, s);
    }
    state.SetLabel(std::string(tessel::fx_kind_name(static_cast<tessel::FxKind>(kind))) + " " +
                   std::to_string(static_cast<int>(s.width)) + "x" +
                   std::to_string(static_cast<int>(s.height)));
}
BENCHMARK(BM_FxPageFirstFrame)
    ->ArgsProduct({benchmark::CreateDenseRange(0, 7, 1), {0, 1}})
    ->Unit(benchmark::kMillisecond);

// The chain list in the room the FX page gives it at 900 x 580.
class ChainSection final : public toolkit::Program<trellis::FxRackMessage> {
  public:
    toolkit::Task<trellis::FxRackMessage> update(trellis::FxRackMessage) override { return {}; }
    toolkit::Element<trellis::FxRackMessage> view() override {
        return trellis::fx_chain_section(state_, params_.fx);
    }
    toolkit::Subscription<trellis::FxRackMessage> subscription() override { return {}; }

  private:
    OrganParams params_;
    trellis::FxRackState state_;
};

void BM_FxChainSectionFrame(benchmark::State& state) {
    ChainSection app;
    for (auto _ : state) {
        toolkit::Runtime<trellis::FxRackMessage> rt(app, {240.0f, 330.0f}, 1.0f);
        rt.set_background(trellis::SHELL_BACKGROUND);
        rt.draw();
        benchmark::DoNotOptimize(rt.renderer().surface());
    }
}
BENCHMARK(BM_FxChainSectionFrame)->Unit(benchmark::kMillisecond);

}  // namespace
