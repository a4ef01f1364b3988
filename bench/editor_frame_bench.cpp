// The editor's whole window as it opens and as it ticks: a full frame of
// each page (view, layout, every cache cold), and the steady tick with
// audio running: the redraw flag raised, the scope given a fresh 15 ms of a
// tone and one held key moving up a note each frame, or (a chord held) the
// scope alone; on the FX page the tick of an animated display with a
// modulated knob moving (the rotary: its rotors turning), the tick of an
// effect on at mix 0.5 whose display sweeps while a chord plays, and the
// tick that moves the scope alone; and those ticks while the host automates
// parameters, a value every block. Sizes: 900 x 580 and 1575 x 1015 (UI
// scale 1.75).

#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "editor/ravelino_gui.h"
#include "editor/shell_view.h"
#include "params/mod_types.h"
#include "runtime/frame_clock.h"
#include "runtime/runtime.h"

namespace {

class QuietContext final : public ravelino::GuiContext {
  public:
    void begin_set_parameter(framework::params::Param&) override {}
    void set_parameter_normalized(framework::params::Param& p, float v) override {
        p.set_normalized(v);
    }
    void end_set_parameter(framework::params::Param&) override {}
    ravelino::HostKind host_kind() const override { return ravelino::HostKind::Clap; }
};

struct Editor {
    QuietContext context;
    ravelino::EditorHandles handles{
        std::make_shared<ravelino::OrganParams>(),
        std::make_shared<ravelino::NoteQueue>(),
        std::make_shared<tessel::OscBuffer>(),
        std::make_shared<tessel::SharedValues>(tessel::MOD_SOURCE_COUNT),
        std::make_shared<tessel::SharedValues>(tessel::MOD_OFFSET_COUNT),
        nullptr};  // no host tempo: synced displays take the fallback
    std::unique_ptr<ravelino::RavelinoGui> gui;

    explicit Editor(std::size_t page) {
        ravelino::EditorContext c;
        c.gui = &context;
        gui = ravelino::shell_new(handles, std::move(c));
        gui->page = page;
        play(0);
    }
    // One 15 ms frame of a 220 Hz tone at 48 kHz.
    void play(int frame) {
        for (int k = 0; k < 720; ++k) {
            const float t = static_cast<float>(frame * 720 + k) / 48000.0f;
            handles.osc_buffer->push(0.6f * std::sin(2.0f * 3.14159265f * 220.0f * t));
        }
    }
};

struct Shot {
    std::size_t page;
    float width;
    float height;
};
constexpr Shot SHOTS[] = {{0, 900, 580}, {0, 1575, 1015}, {1, 900, 580}, {1, 1575, 1015}};

void label(benchmark::State& state, const Shot& s) {
    state.SetLabel(std::string(s.page == 0 ? "Organ " : "FX ") +
                   std::to_string(static_cast<int>(s.width)) + "x" +
                   std::to_string(static_cast<int>(s.height)));
}

// The frame a timed loop runs, apart from the set-up's frames, so that an
// instruction count can be limited to it (callgrind --toggle-collect).
[[gnu::noinline]] const toolkit::Renderer* timed_frame(
    toolkit::Runtime<ravelino::ShellMessage>& rt) {
    return rt.frame();
}

void BM_EditorFullFrame(benchmark::State& state) {
    const Shot& s = SHOTS[state.range(0)];
    Editor editor(s.page);
    for (auto _ : state) {
        toolkit::Runtime<ravelino::ShellMessage> rt(*editor.gui, {s.width, s.height}, 1.0f);
        ravelino::prepare_editor_runtime(rt, std::make_shared<std::atomic<bool>>(false));
        rt.draw();
        benchmark::DoNotOptimize(rt.renderer().surface());
    }
    label(state, s);
}
BENCHMARK(BM_EditorFullFrame)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void BM_EditorTickScopeAndKey(benchmark::State& state) {
    const Shot& s = SHOTS[state.range(0)];
    Editor editor(s.page);
    auto flag = std::make_shared<std::atomic<bool>>(false);
    toolkit::Runtime<ravelino::ShellMessage> rt(*editor.gui, {s.width, s.height}, 1.0f);
    ravelino::prepare_editor_runtime(rt, flag);
    rt.draw();
    flag->store(true);
    (void)rt.frame();  // the first tick takes in the editor's state
    int frame = 0;
    for (auto _ : state) {
        ++frame;
        editor.play(frame);
        editor.handles.note_queue->held_keys.clear(60 + (frame - 1) % 12);
        editor.handles.note_queue->held_keys.set(60 + frame % 12);
        flag->store(true);
        benchmark::DoNotOptimize(timed_frame(rt));
    }
    label(state, s);
}
BENCHMARK(BM_EditorTickScopeAndKey)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void BM_EditorTickScopeOnly(benchmark::State& state) {
    const Shot& s = SHOTS[state.range(0)];
    Editor editor(s.page);
    for (const int note : {60, 64, 67}) editor.handles.note_queue->held_keys.set(note);
    auto flag = std::make_shared<std::atomic<bool>>(true);
    toolkit::Runtime<ravelino::ShellMessage> rt(*editor.gui, {s.width, s.height}, 1.0f);
    ravelino::prepare_editor_runtime(rt, flag);
    rt.draw();
    (void)rt.frame();  // the first tick takes in the chord
    int frame = 0;
    for (auto _ : state) {
        editor.play(++frame);
        flag->store(true);
        benchmark::DoNotOptimize(rt.frame());
    }
    label(state, s);
}
BENCHMARK(BM_EditorTickScopeOnly)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// What the audio side publishes for one frame: 15 ms more of the tone, the
// modulation offsets and the rotors a step further; then it raises the redraw flag.
void publish_audio_frame(Editor& editor, int frame, const std::vector<float>& offsets,
                         std::atomic<bool>& flag) {
    editor.play(frame);
    editor.handles.mod_offsets->store_all(offsets);
    const float t = static_cast<float>(frame);
    const std::array<float, 2> phases = {std::fmod(0.013f * t, 1.0f), std::fmod(0.011f * t, 1.0f)};
    editor.handles.params->fx.rotor_phases.store_all(phases);
    flag.store(true);
}

struct FxTick {
    tessel::FxKind kind;
    tessel::ModDestination moving;  // the knob a slot routes the wheel into; None: none
    float width;
    float height;
};
constexpr FxTick FX_TICKS[] = {
    {tessel::FxKind::Flanger, tessel::ModDestination::FxFlangerDepth, 900, 580},
    {tessel::FxKind::Chorus, tessel::ModDestination::FxChorusDepth, 900, 580},
    {tessel::FxKind::Rotary, tessel::ModDestination::None, 900, 580},
    {tessel::FxKind::Flanger, tessel::ModDestination::FxFlangerDepth, 1575, 1015},
    {tessel::FxKind::Chorus, tessel::ModDestination::FxChorusDepth, 1575, 1015},
    {tessel::FxKind::Rotary, tessel::ModDestination::None, 1575, 1015},
};

// The effect on at mix 0.5, as a sound that uses it has it.
void wet(tessel::FxParams& fx, tessel::FxKind kind) {
    fx.on_param(kind).set_value(true);
    switch (kind) {
        case tessel::FxKind::Flanger:
            fx.flanger.mix.set_value(0.5f);
            break;
        case tessel::FxKind::Chorus:
            fx.chorus.mix.set_value(0.5f);
            break;
        case tessel::FxKind::Rotary:
            fx.rotary.mix.set_value(0.5f);
            break;
        default:
            break;
    }
}

// The FX page with `kind` selected (on at mix 0.5 when `on`) and, when
// `moving` is a destination, the first slot routing the wheel into it;
// drawn once and ticked once.
struct FxPage {
    Editor editor{1};
    std::shared_ptr<std::atomic<bool>> flag = std::make_shared<std::atomic<bool>>(true);
    std::optional<toolkit::Runtime<ravelino::ShellMessage>> rt;
    std::vector<float> offsets = std::vector<float>(tessel::MOD_OFFSET_COUNT, 0.0f);

    FxPage(tessel::FxKind kind, tessel::ModDestination moving, toolkit::Size size,
           bool on = false) {
        if (on) wet(editor.handles.params->fx, kind);
        auto& slots = editor.handles.params->mod.slots;
        slots[0]->src.set_index(static_cast<int>(tessel::ModSource::ModWheel));
        slots[0]->dst.set_index(static_cast<int>(moving));
        slots[0]->amt.set_value(0.8f);
        slots[1]->dst.set_index(0);
        editor.gui->rack.selected_kind = static_cast<std::uint8_t>(kind);
        rt.emplace(*editor.gui, size, 1.0f);
        ravelino::prepare_editor_runtime(*rt, flag);
        rt->draw();
        (void)rt->frame();
    }
    // The audio side's frame: 15 ms more of the tone, the routed offset and
    // the rotors a step further.
    void audio(int frame, tessel::ModDestination moving) {
        if (moving != tessel::ModDestination::None)
            offsets[static_cast<std::size_t>(moving)] =
                0.3f * std::sin(0.05f * static_cast<float>(frame));
        publish_audio_frame(editor, frame, offsets, *flag);
    }
};

// The effect's name, what the bench does with it and the window's size.
std::string fx_label(const FxTick& c, const char* what) {
    return std::string(tessel::fx_kind_name(c.kind)) + what +
           std::to_string(static_cast<int>(c.width)) + "x" +
           std::to_string(static_cast<int>(c.height));
}

// Holds a chord and runs the page's first frames, so a bench times the
// sweep rather than the first drawings; gives the last frame's number.
template <class Page>
int hold_chord_and_settle(Page& page) {
    for (const int note : {60, 64, 67, 72}) page.editor.handles.note_queue->held_keys.set(note);
    int frame = 0;
    for (int settle = 0; settle < 8; ++settle) {
        page.audio(++frame, tessel::ModDestination::None);
        (void)page.rt->frame();
    }
    return frame;
}

void BM_EditorTickFxAnimated(benchmark::State& state) {
    const FxTick& c = FX_TICKS[state.range(0)];
    FxPage page(c.kind, c.moving, {c.width, c.height});
    int frame = 0;
    for (auto _ : state) {
        page.audio(++frame, c.moving);
        benchmark::DoNotOptimize(timed_frame(*page.rt));
    }
    state.SetLabel(fx_label(c, " "));
}
BENCHMARK(BM_EditorTickFxAnimated)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

// The effect on at mix 0.5 with a chord held and nothing modulated: its
// display sweeps on every tick, and the scope moves.
void BM_EditorTickFxSweep(benchmark::State& state) {
    const FxTick& c = FX_TICKS[state.range(0)];
    FxPage page(c.kind, tessel::ModDestination::None, {c.width, c.height}, true);
    int frame = hold_chord_and_settle(page);
    for (auto _ : state) {
        page.audio(++frame, tessel::ModDestination::None);
        benchmark::DoNotOptimize(timed_frame(*page.rt));
    }
    state.SetLabel(fx_label(c, " on "));
}
BENCHMARK(BM_EditorTickFxSweep)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

// The same ticks at the window's pace, one every 15 ms (the wait untimed): a
// display that shows fewer pictures than the window has frames draws on some
// ticks only, and the mean tick shows it.
void BM_EditorTickFxSweepPaced(benchmark::State& state) {
    const FxTick& c = FX_TICKS[state.range(0)];
    FxPage page(c.kind, tessel::ModDestination::None, {c.width, c.height}, true);
    int frame = hold_chord_and_settle(page);
    auto next = std::chrono::steady_clock::now();
    for (auto _ : state) {
        state.PauseTiming();
        next += std::chrono::milliseconds(15);
        std::this_thread::sleep_until(next);
        page.audio(++frame, tessel::ModDestination::None);
        state.ResumeTiming();
        benchmark::DoNotOptimize(timed_frame(*page.rt));
    }
    state.SetLabel(fx_label(c, " on, paced "));
}
BENCHMARK(BM_EditorTickFxSweepPaced)
    ->DenseRange(0, 5)
    ->Iterations(200)
    ->Unit(benchmark::kMillisecond);

// One whole idle tick as the window runs it with a chord held: the audio
// side publishes 15 ms more of the tone, the (unmoving) modulation offsets
// and the rotor phases and raises the redraw flag; the frame handles the
// notification and redraws what moved. The Organ page, and the FX page with
// the filter (a display that does not animate) selected.
struct IdleTick {
    std::size_t page;
    tessel::FxKind kind;
    float width;
    float height;
};
constexpr IdleTick IDLE_TICKS[] = {
    {0, tessel::FxKind::Filter, 900, 580},
    {0, tessel::FxKind::Filter, 1575, 1015},
    {1, tessel::FxKind::Filter, 900, 580},
    {1, tessel::FxKind::Filter, 1575, 1015},
};

void BM_EditorIdleTick(benchmark::State& state) {
    const IdleTick& c = IDLE_TICKS[state.range(0)];
    Editor editor(c.page);
    editor.gui->rack.selected_kind = static_cast<std::uint8_t>(c.kind);
    for (const int note : {60, 64, 67, 72}) editor.handles.note_queue->held_keys.set(note);
    auto flag = std::make_shared<std::atomic<bool>>(true);
    toolkit::Runtime<ravelino::ShellMessage> rt(*editor.gui, {c.width, c.height}, 1.0f);
    ravelino::prepare_editor_runtime(rt, flag);
    rt.draw();
    const std::vector<float> offsets(tessel::MOD_OFFSET_COUNT, 0.0f);
    int frame = 0;
    const auto audio = [&] { publish_audio_frame(editor, ++frame, offsets, *flag); };
    for (int settle = 0; settle < 8; ++settle) {
        audio();
        (void)rt.frame();
    }
    for (auto _ : state) {
        audio();
        benchmark::DoNotOptimize(timed_frame(rt));
    }
    state.SetLabel(std::string(c.page == 0 ? "Organ " : "FX filter ") +
                   std::to_string(static_cast<int>(c.width)) + "x" +
                   std::to_string(static_cast<int>(c.height)));
}
BENCHMARK(BM_EditorIdleTick)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// The reverb, shown first, with its echo picture finished: only the scope moves.
void BM_EditorTickFxScopeOnly(benchmark::State& state) {
    const Shot& s = SHOTS[state.range(0)];
    FxPage page(tessel::FxKind::Reverb, tessel::ModDestination::None, {s.width, s.height});
    for (int settle = 0; settle < 8; ++settle) {
        page.editor.play(0);
        page.flag->store(true);
        (void)page.rt->frame();
    }
    int frame = 0;
    for (auto _ : state) {
        page.editor.play(++frame);
        page.flag->store(true);
        benchmark::DoNotOptimize(timed_frame(*page.rt));
    }
    label(state, s);
}
BENCHMARK(BM_EditorTickFxScopeOnly)->DenseRange(2, 3)->Unit(benchmark::kMillisecond);

// The host automating parameters while the window runs: at 48 kHz in blocks
// of 64, 11.25 blocks a 15 ms frame, each carrying `per_block` values (lanes
// taken in turn), which the plug-in's wrapper applies as it applies a host's
// value: the parameter set from the host's side (floats normalized, the rest
// plain on whole steps) and the redraw flag raised. Each lane follows a 3 s
// triangle over its range; lanes in turn start at phases spread over the period.
class HostAutomation {
  public:
    static constexpr std::uint32_t BLOCK = 64;
    static constexpr double RATE = 48000.0;

    // One parameter, one value a block.
    HostAutomation(ravelino::OrganParams& params, std::string_view id) : per_block_(1) {
        for (const auto& entry : params.param_map()) {
            if (entry.id == id) lanes_.push_back({entry.param, 0.0});
        }
        if (lanes_.empty()) std::abort();  // a bench naming a parameter that is gone
    }
    // Every parameter the host may automate, in the host's order, `per_block` a block.
    HostAutomation(ravelino::OrganParams& params, std::size_t per_block) : per_block_(per_block) {
        for (const auto& entry : params.param_map()) {
            if (entry.param->is_automatable()) lanes_.push_back({entry.param, 0.0});
        }
        for (std::size_t i = 0; i < lanes_.size(); ++i)
            lanes_[i].phase = static_cast<double>(i) / static_cast<double>(lanes_.size());
    }

    // The blocks the audio thread ran during the next frame: 11 or 12.
    void frame(std::atomic<bool>& flag) {
        const auto until = ++frames_ * 45 / 4;
        for (; block_ < until; ++block_) {
            const double seconds = static_cast<double>(block_) * BLOCK / RATE;
            for (std::size_t k = 0; k < per_block_; ++k)
                apply(lanes_[(block_ * per_block_ + k) % lanes_.size()], seconds);
            flag.store(true, std::memory_order_relaxed);
        }
    }

  private:
    struct Lane {
        framework::params::Param* param;
        double phase;
    };
    static void apply(const Lane& lane, double seconds) {
        const double where = std::fmod(seconds / 3.0 + lane.phase, 1.0);
        const double travel = where < 0.5 ? 2.0 * where : 2.0 - 2.0 * where;
        framework::params::Param& p = *lane.param;
        if (p.kind() == framework::params::ParamKind::Float) {
            p.set_normalized(static_cast<float>(travel));
        } else {
            p.set_plain(p.min_plain() + std::round(travel * (p.max_plain() - p.min_plain())));
        }
    }

    std::vector<Lane> lanes_;
    std::size_t per_block_;
    std::uint64_t frames_ = 0;
    std::uint64_t block_ = 0;
};

// What the host automates: one parameter by its id, or (id empty) four values a
// block over every automatable parameter in turn.
struct AutomatedTick {
    std::size_t page;
    const char* id;
    float width;
    float height;
};
constexpr AutomatedTick AUTOMATED_TICKS[] = {
    {0, "gain", 900, 580},
    {0, "flute_hz", 900, 580},
    {0, "", 900, 580},
    {0, "gain", 1575, 1015},
    {0, "flute_hz", 1575, 1015},
    {0, "", 1575, 1015},
    {1, "fx_flanger_mix", 900, 580},
    {1, "fx_flanger_depth", 900, 580},
    {1, "", 900, 580},
    {1, "fx_flanger_mix", 1575, 1015},
    {1, "fx_flanger_depth", 1575, 1015},
    {1, "", 1575, 1015},
};

HostAutomation automation_of(const AutomatedTick& c, ravelino::OrganParams& params) {
    if (*c.id == '\0') return {params, 4};
    return {params, c.id};
}

std::string automated_label(const AutomatedTick& c) {
    return std::string(c.page == 0 ? "Organ " : "FX flanger on ") +
           (*c.id == '\0' ? std::string("all, 4 a block") : std::string(c.id)) + " " +
           std::to_string(static_cast<int>(c.width)) + "x" +
           std::to_string(static_cast<int>(c.height));
}

// The Organ page as the idle tick has it (the filter selected on the FX page
// behind it), drawn once and ticked once.
struct OrganPage {
    Editor editor{0};
    std::shared_ptr<std::atomic<bool>> flag = std::make_shared<std::atomic<bool>>(true);
    std::optional<toolkit::Runtime<ravelino::ShellMessage>> rt;
    std::vector<float> offsets = std::vector<float>(tessel::MOD_OFFSET_COUNT, 0.0f);

    explicit OrganPage(toolkit::Size size) {
        editor.gui->rack.selected_kind = static_cast<std::uint8_t>(tessel::FxKind::Filter);
        rt.emplace(*editor.gui, size, 1.0f);
        ravelino::prepare_editor_runtime(*rt, flag);
        rt->draw();
        (void)rt->frame();
    }
    void audio(int frame, tessel::ModDestination) {
        publish_audio_frame(editor, frame, offsets, *flag);
    }
};

// A chord held and its scope moving as in the idle and swept ticks, with the
// host's values of the frame's blocks applied before each tick: the Organ
// page, and the FX page with the flanger on at mix 0.5 and its panel shown.
//
// The ticks are 15 ms apart on the clock the window's timed pictures follow,
// however long one takes to run (under callgrind many times that): displays
// draw the pictures, and put off the values, that a running window does.
struct PacedClock {
    toolkit::HeldFrameClock clock;
    void tick() { clock.advance(std::chrono::milliseconds(15)); }
};

template <class Page>
void run_automated(benchmark::State& state, const AutomatedTick& c, Page& page, PacedClock& clock) {
    HostAutomation host = automation_of(c, *page.editor.handles.params);
    for (const int note : {60, 64, 67, 72}) page.editor.handles.note_queue->held_keys.set(note);
    int frame = 0;
    for (int settle = 0; settle < 8; ++settle) {
        clock.tick();
        page.audio(++frame, tessel::ModDestination::None);
        (void)page.rt->frame();
    }
    for (auto _ : state) {
        clock.tick();
        host.frame(*page.flag);
        page.audio(++frame, tessel::ModDestination::None);
        benchmark::DoNotOptimize(timed_frame(*page.rt));
    }
    state.SetLabel(automated_label(c));
}

void BM_EditorTickAutomated(benchmark::State& state) {
    const AutomatedTick& c = AUTOMATED_TICKS[state.range(0)];
    PacedClock clock;
    if (c.page == 0) {
        OrganPage page({c.width, c.height});
        run_automated(state, c, page, clock);
    } else {
        FxPage page(tessel::FxKind::Flanger, tessel::ModDestination::None, {c.width, c.height},
                    true);
        run_automated(state, c, page, clock);
    }
}
// 200 frames are 3 s, one whole period of every lane: a count or a mean
// covers every value the host sends, whatever the clock of the machine.
BENCHMARK(BM_EditorTickAutomated)
    ->DenseRange(0, 11)
    ->Iterations(200)
    ->Unit(benchmark::kMillisecond);

}  // namespace
