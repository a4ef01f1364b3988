// The flanger's display: the comb filter's response over 0 .. 10 kHz for the
// delays the sweep passes through, the two ends of the sweep in grey and the
// current delays of the right and the left channel in colour, with the notch
// spacing beside them. The sweep follows the wall clock from the moment the
// display appeared; it moves whenever the window redraws. No input.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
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

namespace trellis {

// What the flanger panel hands the display on every view.
struct FlangerSweepConfig {
    float rate = 0.5f;         // Hz: the synced rate when sync is on, else with modulation
    float depth = 2.0f;        // ms, with modulation
    float delay = 2.0f;        // ms
    float feedback = 0.0f;     // -0.95 .. 0.95, with modulation
    float mix = 0.5f;          // 0 .. 1, with modulation
    float phase = 0.0f;        // the right channel's LFO offset in turns
    float damping = 20000.0f;  // Hz of the feedback's low-pass; 20000 and up is none
    bool triangle = false;
    Color colour = ACCENT;
    Color right_colour = FX_RIGHT_COLOUR;
};

// The graph inside the plot: 30 px of level labels on the left, 14 px on top.
struct SweepGraph {
    float x = 0, y = 0, w = 1, h = 1;
};
[[nodiscard]] SweepGraph flanger_sweep_graph(const toolkit::Rectangle& bounds);

// The four delays in samples at 48 kHz that the display draws at a moment.
struct FlangerDelays {
    float left = 1, right = 1, min = 1, max = 1;
};
[[nodiscard]] FlangerDelays flanger_delays(const FlangerSweepConfig& config, double seconds);

// The comb's response in dB at a frequency for a delay in samples.
[[nodiscard]] float flanger_comb_db(const FlangerSweepConfig& config, float hz, float delay);
// One curve: a point every second pixel over the graph's width.
[[nodiscard]] std::vector<toolkit::Point> flanger_comb_points(const FlangerSweepConfig& config,
                                                              const SweepGraph& graph, float delay);

// The curves of one setting: what hangs on the frequency alone (each
// column's frequency and the damped feedback path's gain there) is worked
// out once, kept while the setting stays, and each curve turns its phase
// from column to column instead of taking a sine and a cosine at each.
class FlangerComb {
  public:
    void prepare(const FlangerSweepConfig& config, const SweepGraph& graph);
    // The curve for a delay in samples, into `out` (its room kept).
    void points(float delay, std::vector<toolkit::Point>& out) const;

  private:
    struct Column {
        float x;        // from the graph's left edge
        double offset;  // the column's phase per sample of delay past the step's
        double gr, gi;  // the feedback path's gain
    };
    std::vector<Column> columns_;
    double step_ = 0.0;  // phase per sample of delay per pixel
    bool prepared_ = false;
    float feedback_ = 0, mix_ = 0, damping_ = 0, width_ = 0, x_ = 0, y_ = 0, h_ = 0;
};

// Where the fill under the left curve stops moving: no curve at any moment,
// nor the strokes around them, comes below the least level the comb's
// response can take at each drawn frequency, whatever the delay, so the
// fill's rows from a whole device row under the lowest of those (the widest
// stroke's half width and a device pixel further) are the same on every
// frame and belong to the still face. None when that leaves less than a row
// or a curve can reach the bottom.
[[nodiscard]] std::optional<float> flanger_fill_floor(const FlangerSweepConfig& config,
                                                      const SweepGraph& graph, float scale);

// What stays while only the clock moves: the well, the grids and their
// labels, the two ends of the sweep and the fill below its floor. The key
// changes with all it shows.
void draw_flanger_face(toolkit::Painter& p, const FlangerSweepConfig& config,
                       const toolkit::Rectangle& bounds);
// The face in two: what no setting moves (the well, the grids, their labels),
// and over it the two ends and the fill, which every sweep setting moves.
void draw_flanger_base(toolkit::Painter& p, const toolkit::Rectangle& bounds);
void draw_flanger_ends(toolkit::Painter& p, const FlangerSweepConfig& config,
                       const toolkit::Rectangle& bounds);
[[nodiscard]] std::uint64_t flanger_face_key(const FlangerSweepConfig& config);
// What moves: the two channels' curves, the fill under the left one, the texts.
void draw_flanger_motion(toolkit::Painter& p, const FlangerSweepConfig& config,
                         const toolkit::Rectangle& bounds, double seconds);
// The time between two pictures of the sweep: it moves with the LFO alone, so
// a picture every 64th of the LFO's turn, but no more than 30 a second, shows
// it as smoothly as every frame would.
[[nodiscard]] double flanger_frame_seconds(const FlangerSweepConfig& config);
// What the motion and the ends can reach: the graph, the widest stroke's
// half width beyond it and the fill's last column past its right edge (the
// texts lie inside, across the top of the graph). The labels around it stay.
[[nodiscard]] toolkit::Rectangle flanger_motion_box(const toolkit::Rectangle& bounds);
// Face and motion.
void draw_flanger_sweep(toolkit::Painter& p, const FlangerSweepConfig& config,
                        const toolkit::Rectangle& bounds, double seconds);

struct FlangerSweepTraits {
    using Config = FlangerSweepConfig;
    static std::uint64_t face_key(const Config& c) { return flanger_face_key(c); }
    static void draw_face(toolkit::Painter& p, const Config& c, const toolkit::Rectangle& bounds) {
        draw_flanger_face(p, c, bounds);
    }
    static std::uint64_t base_key(const Config&) { return 1; }
    static void draw_base(toolkit::Painter& p, const Config&, const toolkit::Rectangle& bounds) {
        draw_flanger_base(p, bounds);
    }
    static void draw_over_base(toolkit::Painter& p, const Config& c,
                               const toolkit::Rectangle& bounds) {
        draw_flanger_ends(p, c, bounds);
    }
    static void draw_motion(toolkit::Painter& p, const Config& c, const toolkit::Rectangle& bounds,
                            double seconds) {
        draw_flanger_motion(p, c, bounds, seconds);
    }
    static double frame_seconds(const Config& c) { return flanger_frame_seconds(c); }
    static toolkit::Rectangle motion_box(const toolkit::Rectangle& bounds) {
        return flanger_motion_box(bounds);
    }
};
using FlangerSweep = AnimatedDisplay<FlangerSweepTraits>;

}  // namespace trellis
