// A small frequency-response plot: a dark well with a log frequency axis
// from 20 Hz to 20 kHz and a level axis from +6 dB at the top to -48 dB at
// the bottom, the 0 dB line, grid lines at 100 Hz, 1 kHz and 10 kHz, and
// labelled curves given as dB values on an even log grid. It only draws (its
// state is which curves it drew last); no interaction. A curve that leaves
// the range runs along the plot's edge and is clipped there.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "render/renderer.h"
#include "theme.h"
#include "widget/widget.h"

namespace trellis {

struct ToneCurve {
    // The first value belongs to 20 Hz, the last to 20 kHz, the others evenly
    // spaced on a log frequency scale.
    std::vector<float> values;
    std::string label;
    Color colour;
};

// How far in from its bounds a plot draws the same whatever its curves: its
// well's rim, and a pixel to spare. New curves need only the inside drawn.
inline constexpr float TONE_PLOT_STILL_RIM = 5.0f;

// 0 at 20 Hz and below, 1 at 20 kHz and above.
[[nodiscard]] float log_freq_x(float hz);
// 0 at +6 dB and above, 1 at -48 dB and below.
[[nodiscard]] float db_y(float db);

// The plot area: the bounds inset by 8 on every side, at least 1 x 1.
[[nodiscard]] toolkit::Rectangle tone_plot_rect(const toolkit::Rectangle& bounds);
// One point per pixel column of the plot, linearly interpolated between the
// values; a value that is not finite sits at -54 dB. Fewer than two values:
// no points.
[[nodiscard]] std::vector<toolkit::Point> tone_curve_points(const std::vector<float>& values,
                                                            const toolkit::Rectangle& plot);

// Strokes the open polyline through the points; none draws nothing.
void tone_curve_plot(toolkit::Painter& p, const std::vector<toolkit::Point>& points, Color colour,
                     float width);
// The whole plot. The finished pixels inside the well are kept for a few
// recent sets of curves, sizes and placements, and put back when the same
// plot is drawn again.
// With `drawn` (the curves a widget drew last), a plot is kept only once it
// is drawn twice in a row: curves a setting the host moves change with every
// picture, and keeping each would copy pixels no later picture shows.
void tone_curves_draw(toolkit::Painter& p, const std::vector<ToneCurve>& curves,
                      const toolkit::Rectangle& bounds,
                      std::optional<std::uint64_t>* drawn = nullptr);
// What lies on the well: grid, labels and curves.
void tone_curves_draw_inside(toolkit::Painter& p, const std::vector<ToneCurve>& curves,
                             const toolkit::Rectangle& bounds);
// Drops the kept plots (the next draw of each strokes its curves again).
void forget_tone_curve_plots();

template <typename Message>
class ToneCurves final : public toolkit::Widget<Message> {
  public:
    explicit ToneCurves(std::vector<ToneCurve> curves) : curves_(std::move(curves)) {}

    ToneCurves&& width(toolkit::Length w) && {
        width_ = w;
        return std::move(*this);
    }
    ToneCurves&& height(toolkit::Length h) && {
        height_ = h;
        return std::move(*this);
    }

    toolkit::LengthSize size() const override { return {width_, height_}; }
    toolkit::Node layout(toolkit::Tree&, const toolkit::Renderer&,
                         const toolkit::Limits& limits) override {
        return toolkit::Node(
            limits.width(width_).height(height_).resolve(width_, height_, {0.0f, 0.0f}));
    }
    void draw(toolkit::Tree& tree, toolkit::Renderer& r, const toolkit::DrawStyle&,
              toolkit::Layout layout, toolkit::Cursor,
              const toolkit::Rectangle& viewport) override {
        const toolkit::Rectangle bounds = layout.bounds();
        if (!bounds.intersects(viewport)) return;
        tone_curves_draw(r.painter(), curves_, bounds, &tree.state_as<State>().drawn);
    }
    toolkit::Tag tag() const override { return toolkit::Tag::of<State>(); }
    std::unique_ptr<toolkit::State> state() const override { return toolkit::make_state<State>(); }

  private:
    struct State {
        std::optional<std::uint64_t> drawn;  // the curves drawn last
    };

    std::vector<ToneCurve> curves_;
    toolkit::Length width_ = toolkit::Length::fill();
    toolkit::Length height_ = toolkit::Length::fill();
};

}  // namespace trellis
