// The filter graph and the rotary mics display on their own: a frame (the
// view rebuilt from the values, laid out and drawn, as after any change), a
// drag step on the handle (the pointer moves, the display publishes its Sets,
// the update applies them, the view is rebuilt and the frame redrawn), and
// the rotary's animated tick (new rotor phases from the audio side, the view
// rebuilt and redrawn). Display sizes: 360 x 160 and 630 x 280 (what the
// panels give them at 900 x 580 and 1575 x 1015), and 360 x 160 at a host
// scale of 1.75.

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "params/fx.h"
#include "runtime/runtime.h"
#include "shell/cursor_services.h"
#include "widgets/filter_graph.h"
#include "widgets/rotary_mics.h"

namespace {

using trellis::ParamEdit;

struct Tick {};
using Message = std::variant<ParamEdit, Tick>;

enum class Display : std::uint8_t { Filter, Rotary };

// A host that takes every value it is given, and an audio side whose rotors
// turn a little between ticks.
class DisplayApp final : public toolkit::Program<Message> {
  public:
    explicit DisplayApp(Display display) : display_(display) {
        fx.filter.cutoff.set_normalized(fx.filter.cutoff.normalize(1000.0f));
        fx.filter.res.set_normalized(fx.filter.res.normalize(0.5f));
    }

    toolkit::Task<Message> update(Message m) override {
        if (const auto* e = std::get_if<ParamEdit>(&m)) {
            if (e->kind == ParamEdit::Kind::Set) {
                e->param->set_normalized(e->value);
                ++sets;
            }
        } else {
            phases[0] += 0.11f;
            phases[1] -= 0.1f;
            for (float& p : phases) p -= static_cast<float>(static_cast<int>(p));
        }
        return {};
    }

    toolkit::Element<Message> view() override {
        auto to_message = [](ParamEdit e) { return Message{e}; };
        if (display_ == Display::Filter) {
            return toolkit::Element<ParamEdit>(
                       trellis::FilterGraph({&fx.filter.cutoff, &fx.filter.res, trellis::ACCENT,
                                             fx.filter.cutoff.value(), fx.filter.res.value(), 0}))
                .map(to_message);
        }
        return toolkit::Element<ParamEdit>(trellis::RotaryMics({&fx.rotary.dist,
                                                                &fx.rotary.spread,
                                                                trellis::ACCENT,
                                                                fx.rotary.dist.value(),
                                                                fx.rotary.spread.value(),
                                                                phases,
                                                                {}}))
            .map(to_message);
    }

    tessel::FxParams fx{tessel::FxSettings{}, tessel::default_fx_order_word};
    std::array<float, 2> phases{0.3f, 0.7f};
    std::int64_t sets = 0;

  private:
    Display display_;
};

struct Size {
    float width;
    float height;
    float scale;
};
constexpr Size SIZES[] = {{360, 160, 1.0f}, {630, 280, 1.0f}, {360, 160, 1.75f}};

void label(benchmark::State& state, const Size& s, const char* what) {
    state.SetLabel(std::string(what) + " " + std::to_string(static_cast<int>(s.width)) + "x" +
                   std::to_string(static_cast<int>(s.height)) + " host scale " +
                   std::to_string(s.scale).substr(0, 4));
}

const char* name(Display d) {
    return d == Display::Filter ? "filter" : "rotary";
}

void BM_DisplayFrame(benchmark::State& state) {
    const Size& s = SIZES[state.range(0)];
    const auto display = static_cast<Display>(state.range(1));
    DisplayApp app(display);
    toolkit::Runtime<Message> rt(app, {s.width, s.height}, s.scale);
    for (auto _ : state) {
        rt.dispatch({Message{Tick{}}});
        rt.draw();
        benchmark::DoNotOptimize(rt.renderer().surface());
    }
    label(state, s, name(display));
}
BENCHMARK(BM_DisplayFrame)->ArgsProduct({{0, 1, 2}, {0, 1}})->Unit(benchmark::kMillisecond);

// The handle's point at the display's size: the filter's cutoff handle
// (1 kHz, resonance 0.5) or the rotary's first microphone at its defaults.
toolkit::Point handle_point(DisplayApp& app, Display display, const Size& s) {
    const toolkit::Rectangle bounds{0, 0, s.width, s.height};
    if (display == Display::Filter) {
        const trellis::FilterGraphConfig c{&app.fx.filter.cutoff,     &app.fx.filter.res,
                                           trellis::ACCENT,           app.fx.filter.cutoff.value(),
                                           app.fx.filter.res.value(), 0};
        return trellis::filter_handle_point(c, trellis::filter_graph_plot(bounds));
    }
    trellis::RotaryMicsConfig c;
    c.distance = app.fx.rotary.dist.value();
    c.spread = app.fx.rotary.spread.value();
    return trellis::rotary_mic_points(c, trellis::rotary_view(c, bounds), bounds)[0];
}

void BM_DisplayDragStep(benchmark::State& state) {
    const Size& s = SIZES[state.range(0)];
    const auto display = static_cast<Display>(state.range(1));
    toolkit::RecordingCursorServices cursor;
    cursor.position = toolkit::GlobalPoint{400, 300};
    toolkit::set_cursor_services(&cursor);
    DisplayApp app(display);
    toolkit::Runtime<Message> rt(app, {s.width, s.height}, s.scale);
    const toolkit::Point at = handle_point(app, display, s);
    rt.push_event(toolkit::mouse::CursorMoved{at});
    rt.push_event(toolkit::mouse::ButtonPressed{toolkit::mouse::Button::Left});
    rt.frame();
    float d = -6.0f;
    for (auto _ : state) {
        rt.push_event(toolkit::mouse::CursorMoved{{at.x + d, at.y + d}});
        d = -d;
        benchmark::DoNotOptimize(rt.frame());
    }
    rt.push_event(toolkit::mouse::ButtonReleased{toolkit::mouse::Button::Left});
    rt.frame();
    toolkit::set_cursor_services(nullptr);
    state.counters["sets_per_step"] =
        static_cast<double>(app.sets) / static_cast<double>(state.iterations());
    label(state, s, name(display));
}
BENCHMARK(BM_DisplayDragStep)->ArgsProduct({{0, 1, 2}, {0, 1}})->Unit(benchmark::kMillisecond);

// The rotary display's place in its panel as the window lays it out: at
// 900 x 580, at 1575 x 1015, and at 900 x 580 on a host scale of 1.75.
constexpr Size ROTARY_SIZES[] = {{431, 249, 1.0f}, {1037, 643, 1.0f}, {431, 249, 1.75f}};

// The rotary's animation: a tick that brings new rotor phases, through the
// runtime as the editor's subscription would deliver it.
void BM_RotaryAnimatedTick(benchmark::State& state) {
    const Size& s = ROTARY_SIZES[state.range(0)];
    DisplayApp app(Display::Rotary);
    toolkit::Runtime<Message> rt(app, {s.width, s.height}, s.scale);
    rt.frame();
    for (auto _ : state) {
        rt.dispatch({Message{Tick{}}});
        benchmark::DoNotOptimize(rt.frame());
    }
    label(state, s, "rotary");
}
BENCHMARK(BM_RotaryAnimatedTick)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace
