// The distortion's display: four small plots in one well, all worked out
// from the distortion's own maths at 48 kHz on every draw. The static
// transfer curve in a square; two periods of a full-scale sine before and
// after the shaper; the levels of its first fifteen harmonics after the tone
// stage; and the responses of the low cut, the tone and presence stage and
// the clean lows kept below the crossover. No input, no state.
#pragma once

#include <array>
#include <functional>
#include <utility>
#include <vector>

#include "param_edit.h"
#include "params/fx_settings.h"
#include "render/painter.h"
#include "render/renderer.h"
#include "theme.h"
#include "widget/widget.h"

namespace trellis {

inline constexpr Color DIST_BLUE = Color::rgb8(106, 157, 234);
inline constexpr Color DIST_CYAN = Color::rgb8(34, 201, 220);
inline constexpr std::size_t DIST_HARMONICS = 15;
inline constexpr std::size_t DIST_CYCLE = 256;

// What the distortion panel hands the display on every view.
struct DistDisplayConfig {
    float drive = 1.0f;        // 1 .. 20, with modulation
    float tone = 1.0f;         // 0 .. 1, with modulation
    float bias = 0.0f;         // -1 .. 1
    float low_cut = 20.0f;     // Hz
    float presence = 0.0f;     // dB
    float crossover = 200.0f;  // Hz
    float keep = 0.0f;         // 0 .. 1
    tessel::DistShape shape = tessel::DistShape::Soft;
    Color colour = ACCENT;
};

// Where the four plots sit, from the widget's bounds.
struct DistDisplayLayout {
    float top = 0, pw = 1, ph = 1;
    float side = 20, left = 0, square_top = 0;     // the transfer square: S, L, T
    float column = 0, column_w = 20;               // the right column: G, W
    float wave_top = 0, wave_h = 0;                // Y1, H1
    float bars_top = 0, bars_h = 0, baseline = 0;  // Y2, H2, B
    float filters_top = 0, filters_h = 20;         // Y3, H3
};
[[nodiscard]] DistDisplayLayout dist_display_layout(const toolkit::Rectangle& bounds);

// The shaper's output for an input, clamped to -1 .. 1 for plotting.
[[nodiscard]] float dist_plot_value(const DistDisplayConfig& config, float u);

[[nodiscard]] std::vector<toolkit::Point> dist_transfer_points(const DistDisplayConfig& config,
                                                               const DistDisplayLayout& l);
[[nodiscard]] std::vector<toolkit::Point> dist_dry_wave_points(const DistDisplayLayout& l);
[[nodiscard]] std::vector<toolkit::Point> dist_shaped_wave_points(const DistDisplayConfig& config,
                                                                  const DistDisplayLayout& l);
// One period of the shaped full-scale sine.
[[nodiscard]] std::array<float, DIST_CYCLE> dist_cycle_samples(const DistDisplayConfig& config);
// Harmonics 1 .. 15 of the cycle, weighted by the tone stage at 440 Hz times k.
[[nodiscard]] std::array<float, DIST_HARMONICS> dist_harmonic_levels(
    const std::array<float, DIST_CYCLE>& samples, const DistDisplayConfig& config);

// The harmonics caption: even harmonics are told apart once the bias makes them.
[[nodiscard]] const char* dist_harmonics_caption(const DistDisplayConfig& config);
// Harmonic k's bar colour for its level; the fundamental is always grey.
[[nodiscard]] Color dist_bar_colour(const DistDisplayConfig& config, std::size_t k, float level);

// A curve of the filters plot: linear magnitude at a frequency in Hz.
using DistCurve = std::function<float(float)>;
[[nodiscard]] float dist_low_cut_curve(const DistDisplayConfig& config, float hz);
[[nodiscard]] float dist_tone_curve(const DistDisplayConfig& config, float hz);
[[nodiscard]] float dist_clean_lows_curve(const DistDisplayConfig& config, float hz);
// A point every second pixel over the filters box: +6 dB at its top, -36 dB
// at its bottom.
[[nodiscard]] std::vector<toolkit::Point> dist_filter_points(const DistDisplayLayout& l,
                                                             const DistCurve& curve);

// The filters' legend: the entries in order, each with its right edge.
struct DistLegendEntry {
    const char* text;
    Color colour;
    float right;
};
[[nodiscard]] std::vector<DistLegendEntry> dist_legend(const DistDisplayConfig& config,
                                                       const DistDisplayLayout& l);
// Whether the "filters" caption has room left of the legend: in a narrow
// column the three entries need its place, and the caption, which the
// entries say more plainly, is left out.
[[nodiscard]] bool dist_filters_caption_fits(const std::vector<DistLegendEntry>& legend,
                                             const DistDisplayLayout& l);

void draw_dist_display(toolkit::Painter& p, const DistDisplayConfig& config,
                       const toolkit::Rectangle& bounds);

class DistDisplay final : public toolkit::Widget<ParamEdit> {
  public:
    explicit DistDisplay(DistDisplayConfig config) : config_(config) {}

    DistDisplay&& width(toolkit::Length w) && {
        width_ = w;
        return std::move(*this);
    }
    DistDisplay&& height(toolkit::Length h) && {
        height_ = h;
        return std::move(*this);
    }

    toolkit::LengthSize size() const override { return {width_, height_}; }
    toolkit::Node layout(toolkit::Tree& tree, const toolkit::Renderer& renderer,
                         const toolkit::Limits& limits) override;
    void draw(toolkit::Tree& tree, toolkit::Renderer& renderer, const toolkit::DrawStyle& style,
              toolkit::Layout layout, toolkit::Cursor cursor,
              const toolkit::Rectangle& viewport) override;

  private:
    DistDisplayConfig config_;
    toolkit::Length width_ = toolkit::Length::fill();
    toolkit::Length height_ = toolkit::Length::fill();
};

}  // namespace trellis
