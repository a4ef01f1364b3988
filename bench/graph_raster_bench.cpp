// One plot stroke rasterised column by column, without the display around
// it: a comb curve as the flanger draws it (a point every 2 px, a notch every
// six or seven points, so nearly every column holds a long steep flank and
// many hold a corner) and a gentle wave as the chorus and tone curves draw
// it, at a panel display's size, at scale 1 and 1.75; and the faint columns
// the flanger fills under its comb, down to a floor.

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "render/graph_raster.h"
#include "render/renderer.h"
#include "theme.h"
#include "widgets/flanger_sweep.h"

namespace {

using toolkit::Color;
using toolkit::Point;

constexpr toolkit::Size CANVAS{431.0f, 249.0f};

std::vector<Point> comb() {
    std::vector<Point> points;
    for (float x = 38.0f; x <= 418.0f; x += 2.0f) {
        // A feedback comb's level in dB over a 72 px scale, notches 13 px apart.
        const double phase = x * (6.283185307179586 / 12.93);
        const double gain = std::hypot(1.0 + 0.9 * std::cos(phase), 0.9 * std::sin(phase)) / 1.9;
        points.push_back({x, static_cast<float>(76.0 - 72.0 * 20.0 * std::log10(gain) / 26.0)});
    }
    return points;
}

std::vector<Point> wave() {
    std::vector<Point> points;
    for (float x = 38.0f; x <= 418.0f; x += 2.0f) {
        points.push_back({x, 120.0f + 60.0f * std::sin(x / 40.0f) + 8.0f * std::sin(x / 7.0f)});
    }
    return points;
}

void stroke(benchmark::State& state, const std::vector<Point>& points) {
    const float scale = state.range(0) == 0 ? 1.0f : 1.75f;
    const float width = state.range(1) == 0 ? 1.8f : 1.2f;
    const Color colour = state.range(1) == 0 ? Color::rgb8(255, 138, 61)
                                             : Color::rgb8(34, 201, 220).with_alpha(0.85f);
    toolkit::Renderer r(CANVAS, scale);
    r.begin_frame(Color::rgb8(12, 13, 15));
    for (auto _ : state) {
        benchmark::DoNotOptimize(toolkit::raster_graph_stroke(r.painter(), points, colour, width));
    }
    r.end_frame();
    state.SetLabel("scale " + std::to_string(scale).substr(0, 4) +
                   (state.range(1) == 0 ? ", 1.8 px opaque" : ", 1.2 px translucent"));
}

void BM_GraphStrokeComb(benchmark::State& state) {
    stroke(state, comb());
}
BENCHMARK(BM_GraphStrokeComb)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMicrosecond);

void BM_GraphStrokeWave(benchmark::State& state) {
    stroke(state, wave());
}
BENCHMARK(BM_GraphStrokeWave)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMicrosecond);

// The flanger's curves at the highest feedback, half wet, as a host moving
// every setting leaves them: notches 150 to 250 Hz apart sampled every 2 px,
// so the curve zigzags between the plot's top and bottom every two or three
// points, nearly all of it steep, with a sharp turn at each end. Three delays
// a round, in the ends' grey at 1 px and the channels' colours at 1.2 and 1.8 px.
void BM_GraphStrokeFlanger(benchmark::State& state) {
    const float scale = state.range(0) == 0 ? 1.0f : 1.75f;
    trellis::FlangerSweepConfig config;
    config.feedback = 0.95f;
    config.mix = 0.5f;
    const trellis::SweepGraph graph{38.0f, 40.0f, 380.0f, 72.0f};
    std::vector<std::vector<Point>> curves;
    for (const float delay : {193.0f, 241.0f, 322.0f}) {
        curves.push_back(trellis::flanger_comb_points(config, graph, delay));
    }
    struct Look {
        Color colour;
        float width;
    };
    const Look looks[] = {{trellis::LINE, 1.0f},
                          {Color::rgb8(34, 201, 220).with_alpha(0.85f), 1.2f},
                          {Color::rgb8(255, 138, 61), 1.8f}};
    const Look& look = looks[state.range(1)];
    toolkit::Renderer r(CANVAS, scale);
    r.begin_frame(Color::rgb8(12, 13, 15));
    for (auto _ : state) {
        for (const std::vector<Point>& points : curves) {
            benchmark::DoNotOptimize(
                toolkit::raster_graph_stroke(r.painter(), points, look.colour, look.width));
        }
    }
    r.end_frame();
    state.SetLabel("scale " + std::to_string(scale).substr(0, 4) + ", " +
                   std::to_string(look.width).substr(0, 3) + " px, three curves");
}
BENCHMARK(BM_GraphStrokeFlanger)->ArgsProduct({{0, 1}, {0, 1, 2}})->Unit(benchmark::kMicrosecond);

// The comb's columns in the flanger's faint tint, down to a floor on a whole
// row (the face holds what lies below it) or to the plot's foot.
void BM_GraphColumnsComb(benchmark::State& state) {
    const std::vector<Point> points = comb();
    const float scale = state.range(0) == 0 ? 1.0f : 1.75f;
    const float bottom = state.range(1) == 0 ? 150.0f : 240.4f;
    const Color colour = Color::rgb8(255, 138, 61).with_alpha(0.12f);
    toolkit::Renderer r(CANVAS, scale);
    r.begin_frame(Color::rgb8(12, 13, 15));
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            toolkit::raster_graph_columns(r.painter(), points, 2.0f, bottom, colour));
    }
    r.end_frame();
    state.SetLabel("scale " + std::to_string(scale).substr(0, 4) +
                   (state.range(1) == 0 ? ", to a floor" : ", to the foot"));
}
BENCHMARK(BM_GraphColumnsComb)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMicrosecond);

}  // namespace
