// Frame render time of a sample element tree shaped like the editor (header
// with text, gradient buttons and shadows, a scope, panels of knob-like
// canvases with cached faces, a keyboard strip), at scale 1.0 and 1.75; and
// a tick that redraws only the scope while the rest sits in cached layers,
// and finding the changed pixels such a tick sends to the window.

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "elements/elements.h"
#include "runtime/runtime.h"
#include "shell/frame_damage.h"

namespace {

using namespace toolkit;
using M = int;

constexpr Color PANEL_TOP = Color::rgb8(38, 42, 48);
constexpr Color PANEL_BOTTOM = Color::rgb8(27, 30, 34);
constexpr Color TEXT = Color::rgb8(233, 235, 238);
constexpr Color ACCENT = Color::rgb8(255, 138, 61);

// A knob in two parts: a face that does not depend on the value and can be kept, and an arc with
// an indicator stroked on every draw. value runs from 0 to 1.
struct KnobFace {
    struct State {
        // Lives in the widget's state because view() makes a new KnobFace each time; a cache
        // inside KnobFace itself would be lost with it.
        Cache face;
    };
    float value;
    void draw(State& s, Renderer& r, const Rectangle& b, Cursor) const {
        const float d = std::fmin(b.width, b.height);
        // The face is drawn in its own coordinates from 0 to d and then placed at the widget's
        // position. The closure must not read value, or a kept face would show an old one.
        r.draw_geometry(
            s.face.draw(r, {d, d},
                        [&](Frame& f) {
                            const Point c = f.center();
                            // At the 36-pixel size used here the radii are 11 for the dark disc,
                            // 9.5 for the cap and 9 for the edge line, so a dark rim of 1.5 stays
                            // visible around the cap.
                            f.fill(Path::circle(c, d / 2 - 7), Fill{Color::rgb8(14, 15, 17)});
                            Fill cap;
                            // The gradient spans the whole square and not just the cap, so the cap
                            // shows only its middle part: at d = 36, from 8.5 to 27.5 of 36.
                            cap.paint = PointGradient{{c.x, c.y - d / 2}, {c.x, c.y + d / 2}}
                                            .add_stop(0, PANEL_TOP)
                                            .add_stop(1, PANEL_BOTTOM);
                            f.fill(Path::circle(c, d / 2 - 8.5f), cap);
                            Stroke edge;
                            edge.paint = Color::WHITE.with_alpha(0.07f);
                            f.stroke(Path::circle(c, d / 2 - 9), edge);
                        }),
            b.position());
        // The value arc and indicator change every frame.
        const Point c{b.x + d / 2, b.y + d / 2};
        // Angles run clockwise from the right, as y points down. The start is 225 - 90 = 135
        // degrees, at the lower left, and the full sweep is 270 degrees. A value of 0.5 ends at
        // 270 degrees, straight up, and 1 ends at the lower right.
        const float a0 = 3.926991f - PI / 2;
        Path arc;
        // At d = 36 the radius is 15 and the 3-wide stroke covers 13.5 to 16.5, clear of the disc
        // and inside the widget.
        arc.arc(c, d / 2 - 3, a0, a0 + 4.712389f * value);
        Stroke s1;
        s1.paint = ACCENT;
        s1.width = 3;
        s1.cap = LineCap::Round;
        r.stroke_path(arc, s1);
        const float a = a0 + 4.712389f * value;
        Stroke s2;
        s2.paint = TEXT;
        s2.width = 2;
        r.stroke_path(Path::line(c, {c.x + std::cos(a) * d * 0.3f, c.y + std::sin(a) * d * 0.3f}),
                      s2);
    }
    std::pair<Status, std::optional<M>> update(State&, const Event&, const Rectangle&,
                                               Cursor) const {
        // The knob takes no input and sends no message.
        return {Status::Ignored, std::nullopt};
    }
    Interaction mouse_interaction(const State&, const Rectangle&, Cursor) const {
        return Interaction::None;
    }
};

// Only hovering changes the look, by lowering the top colour's opacity from 1 to 0.92; every other
// status gets the same style.
button::Style gradient_button(button::Status status) {
    button::Style s;
    const float h = status == button::Status::Hovered ? 0.08f : 0.0f;
    s.background =
        LinearGradient(PI).add_stop(0, PANEL_TOP.with_alpha(1 - h)).add_stop(1, PANEL_BOTTOM);
    s.text_color = TEXT;
    s.border.radius = Radius::all(6);
    s.shadow = Shadow{Color::BLACK.with_alpha(0.45f), {0, 1}, 2};
    return s;
}

container::Style panel() {
    return {TEXT,
            LinearGradient(PI).add_stop(0, PANEL_BOTTOM).add_stop(0.4f, Color::rgb8(21, 23, 26)),
            Border{Color::TRANSPARENT, 0, Radius::all(3)},
            {}};
}

// The header scope: one thin quad per column of a moving trace, redrawn every tick.
struct Scope {
    struct State {};
    int frame;
    void draw(State&, Renderer& r, const Rectangle& b, Cursor) const {
        r.fill_quad({b, Border{Color::rgb8(5, 5, 6), 1, Radius::all(4)}, {}},
                    Color::rgb8(10, 11, 13));
        const float cy = b.y + b.height / 2;
        // Eight pixels stay free on each side, so the 112-wide scope draws 96 quads.
        for (int i = 0; i < static_cast<int>(b.width) - 16; ++i) {
            // The phase uses i + frame, so each tick moves the trace one column to the left. At a
            // height of 32 the swing is 0.45 * 16 = 7.2 above and below the centre.
            const float v =
                std::sin(0.2f * static_cast<float>(i + frame)) * 0.45f * (b.height - 16);
            // The column is mirrored about the centre line. The minimum height of 1.5 keeps the
            // trace visible where the sine crosses zero.
            r.fill_quad({Rectangle{b.x + 8 + static_cast<float>(i), cy - std::fabs(v), 1,
                                   std::fmax(2 * std::fabs(v), 1.5f)},
                         {},
                         {}},
                        ACCENT);
        }
    }
    std::pair<Status, std::optional<M>> update(State&, const Event&, const Rectangle&,
                                               Cursor) const {
        return {Status::Ignored, std::nullopt};
    }
    Interaction mouse_interaction(const State&, const Rectangle&, Cursor) const {
        return Interaction::None;
    }
};

class Sample final : public Program<M> {
  public:
    // Cached: the static parts sit in cached layers and only the scope moves.
    explicit Sample(bool cached = false) : cached_(cached) {}
    int frame = 0;
    Task<M> update(M m) override {
        // The message is the new frame number itself, not a step, so the caller has to count up to
        // make the picture move.
        frame = m;
        return Task<M>::none();
    }
    Element<M> view() override {
        Row<M> header;
        header.push(Text<M>("Ravelino").size(16).font({"Geist", Weight::Semibold}));
        for (const char* label : {"‹", "Init — Bright Keys", "›", "Organ", "FX"}) {
            header.push(Button<M>(Text<M>(label).size(12)).style(gradient_button).on_press(1));
        }
        header.push(horizontal_space<M>());
        Row<M> panels;
        for (int p = 0; p < 4; ++p) {
            Column<M> knobs;
            for (int row = 0; row < 3; ++row) {
                Row<M> knob_row;
                for (int k = 0; k < 3; ++k) {
                    // In cached mode the knobs ignore frame, so that everything inside the cached
                    // layers is the same in every view.
                    const int moving = cached_ ? 0 : frame;
                    // Spreads the 36 knobs over different values and wraps them below 1. Panel 1,
                    // row 2, knob 0 has index 15, so at frame 10 it gets 1.5 + 0.1 = 1.6, which
                    // becomes 0.6.
                    const float v = std::fmod(
                        0.1f * static_cast<float>(p * 9 + row * 3 + k) + 0.01f * moving, 1.0f);
                    knob_row.push(Column<M>()
                                      .push(Canvas<M, KnobFace>(KnobFace{v})
                                                .width(Length::fixed(36))
                                                .height(Length::fixed(36)))
                                      .push(Text<M>("Cutoff").size(11).font({"Geist Mono"}))
                                      .align_items(Alignment::Center)
                                      .spacing(3));
                }
                knobs.push(std::move(knob_row).spacing(12));
            }
            panels.push(Container<M>(std::move(knobs).spacing(8))
                            .padding(8)
                            .width(Length::fill())
                            .style(panel()));
        }
        Row<M> keys;
        for (int k = 0; k < 36; ++k) {
            // Every third key is lit and the pattern moves with the frame: at frame 4 keys 1, 4, 7
            // and so on. In cached mode it stays at keys 0, 3, 6.
            keys.push(Container<M>(Space<M>(Length::fill(), Length::fixed(48)))
                          .width(Length::fill())
                          .style({std::nullopt,
                                  Background(k % 3 == (cached_ ? 0 : frame % 3)
                                                 ? ACCENT
                                                 : Color::rgb8(220, 220, 220)),
                                  Border{Color::BLACK, 1, Radius{0, 0, 3, 3}},
                                  {}}));
        }
        Element<M> header_left =
            std::move(header).spacing(12).align_items(Alignment::Center).height(Length::fixed(44));
        Element<M> body = Column<M>()
                              .push(std::move(panels).spacing(3))
                              .push(vertical_space<M>())
                              .push(std::move(keys).spacing(1))
                              .spacing(3);
        // Both wrappers get the same constant 0 in every view, which suits content that does not
        // depend on frame. The elements inside are still built each time, so that work remains in
        // the measured tick.
        if (cached_) {
            header_left = Cached<M>(0, std::move(header_left));
            body = Cached<M>(0, std::move(body));
        }
        // Kept outside both cached parts, since it is the one element that still reads frame in
        // cached mode.
        Element<M> scope =
            Canvas<M, Scope>(Scope{frame}).width(Length::fixed(112)).height(Length::fixed(32));
        return Container<M>(Column<M>()
                                .push(Row<M>()
                                          .push(std::move(header_left))
                                          .push(std::move(scope))
                                          .align_items(Alignment::Center))
                                .push(std::move(body))
                                .spacing(3)
                                .padding(Padding{0, 3, 3, 3}))
            .width(Length::fill())
            .height(Length::fill())
            .style({TEXT, Background(Color::rgb8(8, 9, 10)), {}, {}});
    }

  private:
    bool cached_;
};

void BM_FrameDraw(benchmark::State& state) {
    // Benchmark arguments are integers, so the scale comes in hundredths: 175 means 1.75.
    const float scale = static_cast<float>(state.range(0)) / 100.0f;
    Sample app;
    Runtime<M> rt(app, {900, 580}, scale);
    rt.draw();  // fills the caches once
    for (auto _ : state) {
        // No message is sent between draws, so the tree and the knob values stay the same and only
        // drawing is timed.
        rt.draw();
        benchmark::DoNotOptimize(rt.renderer().surface());
    }
    // to_string gives six decimals, such as 1.750000; the first four characters leave 1.75.
    state.SetLabel("scale " + std::to_string(scale).substr(0, 4));
}
BENCHMARK(BM_FrameDraw)->Arg(100)->Arg(175)->Unit(benchmark::kMillisecond);

// A message arrives: update, view, reconcile, lay out and draw.
void BM_MessageRebuildDraw(benchmark::State& state) {
    const float scale = static_cast<float>(state.range(0)) / 100.0f;
    Sample app;
    Runtime<M> rt(app, {900, 580}, scale);
    // The first draw, with its cold caches, stays out of the timing.
    rt.draw();
    int frame = 0;
    for (auto _ : state) {
        // Counting up gives each message a new frame, so knobs, lit keys and scope all change
        // before the draw.
        rt.dispatch({++frame});
        rt.draw();
    }
}
BENCHMARK(BM_MessageRebuildDraw)->Arg(100)->Arg(175)->Unit(benchmark::kMillisecond);

// A tick that only moves the scope, with the rest in cached layers: update,
// view, reconcile, lay out, blit the layers and draw the scope.
void BM_TickScopeOnly(benchmark::State& state) {
    const float scale = static_cast<float>(state.range(0)) / 100.0f;
    Sample app(true);
    Runtime<M> rt(app, {900, 580}, scale);
    rt.draw();
    int frame = 0;
    for (auto _ : state) {
        rt.dispatch({++frame});
        rt.draw();
    }
}
BENCHMARK(BM_TickScopeOnly)->Arg(100)->Arg(175)->Unit(benchmark::kMillisecond);

// Finding the pixels a window must send after such a tick (the scope's box).
void BM_TickDamage(benchmark::State& state) {
    const float scale = static_cast<float>(state.range(0)) / 100.0f;
    Sample app(true);
    Runtime<M> rt(app, {900, 580}, scale);
    rt.draw();
    // Compares each picture with the one it was given before. The untimed first update below
    // supplies a full frame to start from, so the timed calls see only the difference of one tick.
    FrameDamage damage;
    const Renderer& r = rt.renderer();
    // The pixel pointer is asked for anew at each update, while the stride is read once, which
    // relies on the surface keeping its width and format.
    const auto data = [&] { return cairo_image_surface_get_data(r.surface()); };
    const int stride = cairo_image_surface_get_stride(r.surface());
    (void)damage.update(data(), r.width_px(), r.height_px(), stride);
    int frame = 0;
    for (auto _ : state) {
        // Producing the new frame costs far more steps than comparing it, so the clock runs only
        // for the update.
        state.PauseTiming();
        rt.dispatch({++frame});
        rt.draw();
        state.ResumeTiming();
        benchmark::DoNotOptimize(damage.update(data(), r.width_px(), r.height_px(), stride));
    }
}
BENCHMARK(BM_TickDamage)->Arg(100)->Arg(175)->Unit(benchmark::kMillisecond);

// A frame that changed everywhere (a page switch, a resize): the comparison finds the box
// of a window whose every pixel differs, at 900 x 580 and 1575 x 1015.
void BM_WholeFrameDamage(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    // The two pictures differ in the three colour bytes of every pixel and share the opaque alpha
    // byte.
    const std::vector<std::uint32_t> a(count, 0xFF101010u), b(count, 0xFF202020u);
    FrameDamage damage;
    const auto bytes = [](const std::vector<std::uint32_t>& v) {
        return reinterpret_cast<const unsigned char*>(v.data());
    };
    (void)damage.update(bytes(a), width, height, width * 4);
    bool flip = false;
    for (auto _ : state) {
        // The picture last compared is a, so the loop begins with b and then alternates. Passing
        // the same one twice would leave no difference to find. Rows have no padding, hence a
        // stride of width * 4: 3600 bytes at 900 pixels.
        flip = !flip;
        benchmark::DoNotOptimize(damage.update(bytes(flip ? b : a), width, height, width * 4));
    }
}
BENCHMARK(BM_WholeFrameDamage)->Args({900, 580})->Args({1575, 1015})->Unit(benchmark::kMillisecond);

}  // namespace
