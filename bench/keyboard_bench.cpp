// The on-screen keyboard's draw in the editor's size (36..96, 48 high, the
// window's width) at host scales 1.0 and 1.75. A tick that only changes the
// held keys blits the cached unlit keyboard and redraws the lit strips; the
// cold draw is the first one (or one after the labels or palette changed),
// which also renders the cache; the uncached draw is every key in one pass;
// idle is the cached keyboard with nothing lit.

#include <benchmark/benchmark.h>

#include "render/renderer.h"
#include "widgets/keyboard.h"

namespace {

using trellis::HeldKeys;
using trellis::KeyboardLook;
using trellis::KeyboardState;

constexpr float SCALES[] = {1.0f, 1.75f};
constexpr toolkit::Rectangle BOUNDS{0.0f, 532.0f, 900.0f, 48.0f};

KeyboardLook look_with(const HeldKeys& held) {
    return KeyboardLook{trellis::NoteRange{36, 96},
                        {{60, 'A'}, {61, 'W'}, {62, 'S'}, {63, 'E'}, {64, 'D'}, {65, 'F'}},
                        held,
                        trellis::ACCENT,
                        true};
}

// A four-note chord moving up a semitone on every tick.
HeldKeys chord(int tick) {
    HeldKeys held{};
    const int root = 48 + tick % 24;
    for (const int step : {0, 4, 7, 11}) held[static_cast<std::size_t>(root + step)] = true;
    return held;
}

void BM_KeyboardTick(benchmark::State& state) {
    const float scale = SCALES[state.range(0)];
    toolkit::Renderer r({900.0f, 580.0f}, scale);
    const toolkit::Cursor cursor = toolkit::Cursor::available({412.0f, 560.0f});
    const trellis::KeyGeometry g = trellis::keyboard_geometry(BOUNDS, trellis::NoteRange{36, 96});
    KeyboardState keys;
    int tick = 0;
    r.begin_frame(toolkit::Color::BLACK);
    trellis::keyboard_draw_cached(r, look_with(chord(tick)), g, keys, cursor);
    for (auto _ : state) {
        trellis::keyboard_draw_cached(r, look_with(chord(++tick)), g, keys, cursor);
    }
    r.end_frame();
    state.SetLabel("host scale " + std::to_string(scale).substr(0, 4));
}
BENCHMARK(BM_KeyboardTick)->DenseRange(0, 1)->Unit(benchmark::kMicrosecond);

void BM_KeyboardColdDraw(benchmark::State& state) {
    const float scale = SCALES[state.range(0)];
    toolkit::Renderer r({900.0f, 580.0f}, scale);
    const trellis::KeyGeometry g = trellis::keyboard_geometry(BOUNDS, trellis::NoteRange{36, 96});
    r.begin_frame(toolkit::Color::BLACK);
    for (auto _ : state) {
        KeyboardState keys;
        trellis::keyboard_draw_cached(r, look_with(chord(0)), g, keys,
                                      toolkit::Cursor::unavailable());
    }
    r.end_frame();
    state.SetLabel("host scale " + std::to_string(scale).substr(0, 4));
}
BENCHMARK(BM_KeyboardColdDraw)->DenseRange(0, 1)->Unit(benchmark::kMicrosecond);

void BM_KeyboardUncachedDraw(benchmark::State& state) {
    const float scale = SCALES[state.range(0)];
    toolkit::Renderer r({900.0f, 580.0f}, scale);
    const trellis::KeyGeometry g = trellis::keyboard_geometry(BOUNDS, trellis::NoteRange{36, 96});
    KeyboardState keys;
    r.begin_frame(toolkit::Color::BLACK);
    for (auto _ : state) {
        trellis::keyboard_draw(r.painter(), look_with(chord(0)), g, keys,
                               toolkit::Cursor::unavailable());
    }
    r.end_frame();
    state.SetLabel("host scale " + std::to_string(scale).substr(0, 4));
}
BENCHMARK(BM_KeyboardUncachedDraw)->DenseRange(0, 1)->Unit(benchmark::kMicrosecond);

// Nothing lit: the cached keyboard alone.
void BM_KeyboardIdle(benchmark::State& state) {
    const float scale = SCALES[state.range(0)];
    toolkit::Renderer r({900.0f, 580.0f}, scale);
    const trellis::KeyGeometry g = trellis::keyboard_geometry(BOUNDS, trellis::NoteRange{36, 96});
    KeyboardState keys;
    r.begin_frame(toolkit::Color::BLACK);
    for (auto _ : state) {
        trellis::keyboard_draw_cached(r, look_with({}), g, keys, toolkit::Cursor::unavailable());
    }
    r.end_frame();
}
BENCHMARK(BM_KeyboardIdle)->DenseRange(0, 1)->Unit(benchmark::kMicrosecond);

}  // namespace
