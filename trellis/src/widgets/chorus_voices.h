// The chorus's display: each voice's delay time over the last three seconds,
// one line per voice coloured by its place in the stereo field with a dot at
// "now", the drift band around the base delay, and an inset with the wet
// signal's tone filter. The voices follow the wall clock from the moment the
// display appeared; they move whenever the window redraws. No input.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "elements/cached.h"
#include "param_edit.h"
#include "render/painter.h"
#include "render/renderer.h"
#include "theme.h"
#include "widget/widget.h"
#include "widgets/animated_display.h"
#include "widgets/display_animation.h"
#include "widgets/flanger_sweep.h"

namespace trellis {

// What the chorus panel hands the display on every view.
struct ChorusVoicesConfig {
    float rate = 0.5f;        // Hz: the synced rate when sync is on, else with modulation
    float depth = 5.0f;       // ms, with modulation
    float delay = 15.0f;      // ms
    float spread = 0.5f;      // 0 .. 1
    float phase = 0.25f;      // LFO offset between neighbouring voices, in turns
    float tone = 20000.0f;    // Hz of the wet low-pass; 20000 is off
    float drift = 0.0f;       // 0 .. 1
    std::uint8_t voices = 2;  // 1 .. 4
    bool triangle = false;
    Color colour = ACCENT;
    Color right_colour = FX_RIGHT_COLOUR;
};

// The graph inside the plot: 30 px of delay labels on the left, 14 px on top.
[[nodiscard]] SweepGraph chorus_voices_graph(const toolkit::Rectangle& bounds);
// The graph's y of a delay in ms: 0 ms at the bottom, 40 ms at the top.
[[nodiscard]] float chorus_delay_y(const SweepGraph& graph, float ms);
// The voices drawn: 0 counts as 1 and anything above 4 as 4.
[[nodiscard]] std::uint8_t chorus_voice_count(const ChorusVoicesConfig& config);
// The depth the delay leaves room for, so no voice reads closer than 1 ms.
[[nodiscard]] float chorus_effective_depth(const ChorusVoicesConfig& config);
// Half the drift band's height in ms (0 without drift).
[[nodiscard]] float chorus_drift_band(const ChorusVoicesConfig& config);
// A voice's colour, between the display colour (hard left) and the right colour.
[[nodiscard]] Color chorus_voice_colour(const ChorusVoicesConfig& config, std::uint8_t voice);
// One voice's delay over the last three seconds, a point every third pixel,
// "now" at the right edge.
[[nodiscard]] std::vector<toolkit::Point> chorus_voice_points(const ChorusVoicesConfig& config,
                                                              const SweepGraph& graph,
                                                              std::uint8_t voice, double seconds);

// What stays while only the clock moves: the well, the delay grid, the
// captions, the drift band and the base delay line.
void draw_chorus_face(toolkit::Painter& p, const ChorusVoicesConfig& config,
                      const toolkit::Rectangle& bounds);
[[nodiscard]] std::uint64_t chorus_face_key(const ChorusVoicesConfig& config);
// What moves: the voices with their dots, the count, and the tone inset above them.
void draw_chorus_motion(toolkit::Painter& p, const ChorusVoicesConfig& config,
                        const toolkit::Rectangle& bounds, double seconds);
// The time between two pictures of the voices: 30 a second.
[[nodiscard]] double chorus_frame_seconds(const ChorusVoicesConfig& config);
// Face and motion.
void draw_chorus_voices(toolkit::Painter& p, const ChorusVoicesConfig& config,
                        const toolkit::Rectangle& bounds, double seconds);

struct ChorusVoicesTraits {
    using Config = ChorusVoicesConfig;
    static std::uint64_t face_key(const Config& c) { return chorus_face_key(c); }
    static void draw_face(toolkit::Painter& p, const Config& c, const toolkit::Rectangle& bounds) {
        draw_chorus_face(p, c, bounds);
    }
    static void draw_motion(toolkit::Painter& p, const Config& c, const toolkit::Rectangle& bounds,
                            double seconds) {
        draw_chorus_motion(p, c, bounds, seconds);
    }
    static double frame_seconds(const Config& c) { return chorus_frame_seconds(c); }
};
using ChorusVoices = AnimatedDisplay<ChorusVoicesTraits>;

}  // namespace trellis
