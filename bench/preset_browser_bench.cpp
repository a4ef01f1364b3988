// The preset browser in the editor's window: a full frame of the window
// while the browser opens (the view rebuilt, laid out and drawn with the
// browser in the page's place) and a keystroke in its search field (the
// field publishes the new text, the list is filtered again, the window is
// redrawn). Sizes: 900 x 580 and 1575 x 1015 (UI scale 1.75).

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "editor/ravelino_gui.h"
#include "runtime/runtime.h"
#include "shell/shell_frame.h"

namespace {

using namespace ravelino;

class ApplyingContext final : public GuiContext {
  public:
    void begin_set_parameter(framework::params::Param&) override {}
    void set_parameter_normalized(framework::params::Param& p, float v) override {
        p.set_normalized(v);
    }
    void end_set_parameter(framework::params::Param&) override {}
    HostKind host_kind() const override { return HostKind::Clap; }
};

struct Window {
    Window(float width, float height) {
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
        rt = std::make_unique<toolkit::Runtime<ShellMessage>>(*gui, toolkit::Size{width, height},
                                                              1.0f);
        rt->set_background(trellis::SHELL_BACKGROUND);
        rt->draw();
    }
    void send(tessel::PresetBrowserMessage m) {
        std::vector<ShellMessage> messages;
        messages.push_back(event_message(std::move(m)));
        rt->dispatch(std::move(messages));
    }

    ApplyingContext context;
    std::unique_ptr<RavelinoGui> gui;
    std::unique_ptr<toolkit::Runtime<ShellMessage>> rt;
};

constexpr toolkit::Size SIZES[] = {{900, 580}, {1575, 1015}};

void label(benchmark::State& state, toolkit::Size s) {
    state.SetLabel(std::to_string(static_cast<int>(s.width)) + "x" +
                   std::to_string(static_cast<int>(s.height)));
}

// The name button's Toggle, then the frame that shows the browser; closing
// it again between iterations is not timed.
void BM_BrowserOpens(benchmark::State& state) {
    const toolkit::Size s = SIZES[state.range(0)];
    Window w(s.width, s.height);
    for (auto _ : state) {
        w.send(tessel::PresetBrowserMessage::toggle(w.gui->current_preset()));
        benchmark::DoNotOptimize(w.rt->frame());
        state.PauseTiming();
        w.send(tessel::PresetBrowserMessage::cancel());
        w.rt->frame();
        state.ResumeTiming();
    }
    label(state, s);
}
BENCHMARK(BM_BrowserOpens)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

// Typing into the focused search field: alternately "f" and Backspace, each
// key press handled by the field, published, filtered and drawn.
void BM_SearchKeystroke(benchmark::State& state) {
    using namespace toolkit::keyboard;
    const toolkit::Size s = SIZES[state.range(0)];
    Window w(s.width, s.height);
    w.send(tessel::PresetBrowserMessage::toggle(w.gui->current_preset()));
    w.rt->frame();
    const KeyPressed letter{{Named::None, "f"}, Code::KeyF, {}, "f", false};
    const KeyPressed erase{{Named::Backspace, ""}, Code::Backspace, {}, "", false};
    bool typed = false;
    for (auto _ : state) {
        typed = !typed;
        w.rt->push_event(typed ? letter : erase);
        benchmark::DoNotOptimize(w.rt->frame());
        if (w.gui->browser.query != (typed ? "f" : "")) {
            state.SkipWithError("the search field did not take the key");
            break;
        }
    }
    label(state, s);
}
BENCHMARK(BM_SearchKeystroke)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

}  // namespace
