/*
 * Plots each chorus voice's delay over the last three seconds as a scrolling curve, newest at the
 * right. chorus_voices_graph fixes the plot area and chorus_delay_y maps milliseconds into it, so
 * grid, drift band and curves line up. What stands still is drawn by draw_chorus_face and summed
 * up in chorus_face_key; draw_chorus_motion then lays the curves, dots, voice count and tone inset
 * over it. Nothing is stored between pictures: the curves are worked out anew from the time passed
 * in.
 */
#include "widgets/chorus_voices.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "draw_helpers.h"
#include "effects/chorus.h"
#include "render/graph_raster.h"

namespace trellis {
namespace {

using toolkit::Point;
using toolkit::Rectangle;

constexpr float INSET = 8.0f;
constexpr float LEFT_LABELS = 30.0f;
constexpr float TOP_LABELS = 14.0f;
constexpr float AXIS_MS = 40.0f;
constexpr float HISTORY_S = 3.0f;
constexpr float MIN_DELAY_MS = 1.0f;
constexpr float DRIFT_MS = 1.6f;
constexpr float TONE_OFF_HZ = 20000.0f;
constexpr float DOT_RADIUS = 3.5f;
constexpr float LABEL_SIZE = 9.0f;
// Bounds the width before it is cast to int, and so the points: at most 16384 / 3 = 5461 steps a
// curve.
constexpr float MAX_COLUMNS = 16384.0f;
constexpr float INSET_W = 130.0f;
constexpr float INSET_H = 50.0f;
constexpr int INSET_COLUMNS = 118;
constexpr Color INSET_FILL = Color::rgb8(10, 11, 13);
constexpr toolkit::Font LABEL_FONT{"Geist Mono", toolkit::Weight::Normal};

struct GridLine {
    float fraction;
    const char* label;
};
// Fractions run down from the top and must agree with AXIS_MS: 10 ms sits at 1 - 10 / 40 = 0.75.
constexpr std::array<GridLine, 5> GRID = {
    {{1.0f, "0"}, {0.75f, "10"}, {0.5f, "20"}, {0.25f, "30"}, {0.0f, "40"}}};

Color lerp(Color a, Color b, float c) {
    return {a.r + c * (b.r - a.r), a.g + c * (b.g - a.g), a.b + c * (b.b - a.b),
            a.a + c * (b.a - a.a)};
}

}  // namespace

// The floors of 1 keep a tiny box from giving a zero width, which chorus_voice_points divides by.
SweepGraph chorus_voices_graph(const Rectangle& b) {
    const float pw = std::fmax(b.width - 2.0f * INSET, 1.0f);
    const float ph = std::fmax(b.height - 2.0f * INSET, 1.0f);
    return {b.x + INSET + LEFT_LABELS, b.y + INSET + TOP_LABELS,
            std::fmax(pw - LEFT_LABELS - 4.0f, 1.0f), std::fmax(ph - 22.0f, 1.0f)};
}

float chorus_delay_y(const SweepGraph& g, float ms) {
    return g.y + g.h * (1.0f - ms / AXIS_MS);
}

std::uint8_t chorus_voice_count(const ChorusVoicesConfig& c) {
    return std::clamp<std::uint8_t>(c.voices, 1, 4);
}

// Caps the depth so that delay minus depth stops at 1 ms: delay 5 with depth 8 gives 4, and a
// delay of 1 or less leaves none.
float chorus_effective_depth(const ChorusVoicesConfig& c) {
    return std::fmin(c.depth, std::fmax(c.delay - MIN_DELAY_MS, 0.0f));
}

float chorus_drift_band(const ChorusVoicesConfig& c) {
    if (!(c.drift > 0.0f)) return 0.0f;
    // Drift gets only what the sweep leaves above 1 ms: delay 5, depth 3 and drift 1 leave room
    // for 1, less than the 1.6 asked for.
    const float room = std::fmax(c.delay - MIN_DELAY_MS - chorus_effective_depth(c), 0.0f);
    return std::fmin(DRIFT_MS * c.drift, room);
}

Color chorus_voice_colour(const ChorusVoicesConfig& c, std::uint8_t voice) {
    const float position = tessel::spread_position(chorus_voice_count(c), voice, c.spread);
    return lerp(c.colour, c.right_colour, std::clamp((position + 1.0f) * 0.5f, 0.0f, 1.0f));
}

std::vector<Point> chorus_voice_points(const ChorusVoicesConfig& c, const SweepGraph& g,
                                       std::uint8_t voice, double seconds) {
    // One point every 3 units, so the last can fall short of the right edge: width 350 gives m =
    // 116 and ends at 348.
    const int m = static_cast<int>(std::floor(std::fmin(g.w, MAX_COLUMNS))) / 3;
    const float depth = chorus_effective_depth(c);
    const double offset = static_cast<double>(voice) * static_cast<double>(c.phase);
    std::vector<Point> points;
    points.reserve(static_cast<std::size_t>(m + 1));
    for (int j = 0; j <= m; ++j) {
        const float x = 3.0f * static_cast<float>(j);
        // The left edge is 3 seconds ago and the right edge is now; halfway is 1.5.
        const double ago = HISTORY_S * (1.0 - static_cast<double>(x / g.w));
        const double turns = offset + static_cast<double>(c.rate) * (seconds - ago);
        const float h = display_lfo(c.triangle, turns);
        points.push_back({g.x + x, chorus_delay_y(g, c.delay + depth * h)});
    }
    return points;
}

void draw_chorus_face(toolkit::Painter& p, const ChorusVoicesConfig& c, const Rectangle& bounds) {
    plot_background(p, bounds);
    const SweepGraph g = chorus_voices_graph(bounds);
    for (const GridLine& line : GRID) {
        const float y = g.y + g.h * line.fraction;
        fill_rect(p, {g.x, y - 0.5f, g.w, 1.0f}, WELL);
        draw_text(p, line.label, LABEL_FONT, TextAlign::Right, TEXT_DIM, LABEL_SIZE, g.x - 6.0f, y,
                  bounds);
    }
    draw_text(p, "delay (ms)", LABEL_FONT, TextAlign::Left, TEXT_MUTED, LABEL_SIZE, bounds.x + 8.0f,
              bounds.y + 12.0f, bounds);
    draw_text(p, "now", LABEL_FONT, TextAlign::Right, TEXT_MUTED, LABEL_SIZE, g.x + g.w,
              bounds.y + 12.0f, bounds);
    if (c.drift > 0.0f) {
        const float b = chorus_drift_band(c);
        const float top = chorus_delay_y(g, c.delay + b);
        fill_rect(p, {g.x, top, g.w, chorus_delay_y(g, c.delay - b) - top},
                  TEXT_SECONDARY.with_alpha(0.1f));
    }
    fill_rect(p, {g.x, chorus_delay_y(g, c.delay) - 0.5f, g.w, 1.0f}, LINE);
}

// Holds the values the face is drawn from; a setting newly used in draw_chorus_face must join it,
// or a kept face goes stale. Drift without room draws a band of zero height, so it can share the
// key of no drift.
std::uint64_t chorus_face_key(const ChorusVoicesConfig& c) {
    // The depth shows on the face only through the drift band's room.
    return face_key({c.delay, chorus_drift_band(c)});
}

void draw_chorus_motion(toolkit::Painter& p, const ChorusVoicesConfig& c, const Rectangle& bounds,
                        double seconds) {
    const SweepGraph g = chorus_voices_graph(bounds);
    const std::uint8_t n = chorus_voice_count(c);
    for (std::uint8_t i = 0; i < n; ++i) {
        const Color colour = chorus_voice_colour(c, i);
        std::vector<Point> points = chorus_voice_points(c, g, i, seconds);
        // Taken before the fallback below moves the points away; there is at least one, as the
        // loop runs for j = 0.
        const Point now = points.back();
        // Straight into the pixels where the target allows it.
        if (!toolkit::raster_graph_stroke(p, points, colour, 1.8f)) {
            stroke_points(p, std::move(points), colour, 1.8f);
        }
        fill_rounded(p,
                     {now.x - DOT_RADIUS, now.y - DOT_RADIUS, 2.0f * DOT_RADIUS, 2.0f * DOT_RADIUS},
                     colour, DOT_RADIUS);
    }
    const std::string count = std::to_string(n) + (n == 1 ? " voice" : " voices");
    draw_text(p, count, LABEL_FONT, TextAlign::Left, TEXT_SECONDARY, LABEL_SIZE, g.x + 8.0f,
              g.y + 8.0f, bounds);

    // Drawn after the curves so that it lies over them; a tone of 20000 or above leaves the inset
    // out.
    if (c.tone < TONE_OFF_HZ) {
        const Rectangle box{g.x + g.w - INSET_W - 8.0f, g.y + 6.0f, INSET_W, INSET_H};
        fill_rounded(p, box, INSET_FILL.with_alpha(0.9f), 4.0f);
        stroke_delay_curve(p, c.tone, box, INSET_COLUMNS, c.colour, 1.5f);
        draw_text(p, "wet tone", LABEL_FONT, TextAlign::Left, TEXT_MUTED, LABEL_SIZE, box.x + 6.0f,
                  box.y + 42.0f, bounds);
    }
}

double chorus_frame_seconds(const ChorusVoicesConfig&) {
    return 1.0 / 30.0;
}

void draw_chorus_voices(toolkit::Painter& p, const ChorusVoicesConfig& c, const Rectangle& bounds,
                        double seconds) {
    // The face goes first, as its background would hide the curves.
    draw_chorus_face(p, c, bounds);
    draw_chorus_motion(p, c, bounds, seconds);
}

}  // namespace trellis
