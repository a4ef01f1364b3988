/*
 * Turns one distortion setting into plotted points, bar levels and a legend, and paints them as
 * four plots. draw_dist_display first derives a layout from the bounds, then passes that layout
 * and the config to the point and legend functions, so curves, grid and labels share one geometry.
 * The shaper feeds both the drawn waves and a one-period sample buffer, from which the harmonic
 * levels are measured and then weighted by the tone response. Nothing is kept between draws; the
 * free functions work from their arguments alone.
 */
#include "widgets/distortion_display.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "draw_helpers.h"
#include "effects/distortion.h"

namespace trellis {
namespace {

using toolkit::Point;
using toolkit::Rectangle;

constexpr float RATE = 48000.0f;
constexpr float MIN_SIDE = 20.0f;
constexpr int CURVE_POINTS = 120;
// A value of 1 lands 0.45 of the box height from the middle, which leaves 5% free above and below
// the wave.
constexpr float WAVE_SWING = 0.45f;
constexpr float FUNDAMENTAL_HZ = 440.0f;
// A square wave of height 1 has a fundamental of 4/pi, about 1.27, so before tone weighting its
// bar fills about 98% of the box.
constexpr float FULL_BAR_LEVEL = 1.3f;
constexpr float EVEN_BIAS = 0.01f;
constexpr float TOP_DB = 6.0f;
constexpr float RANGE_DB = 42.0f;
constexpr float LABEL_SIZE = 9.0f;
constexpr float LEGEND_GAP = 12.0f;
constexpr const char* FILTERS_CAPTION = "filters";
constexpr float MAX_COLUMNS = 16384.0f;
constexpr double TWO_PI = 6.283185307179586;
constexpr toolkit::Font LABEL_FONT{"Geist Mono", toolkit::Weight::Normal};

struct GridLine {
    float fraction;
    const char* label;
};
// Fractions of the column width on the 20 Hz to 20 kHz log axis of dist_filter_points: log10(hz /
// 20) / 3. For 1k that is log10(50) / 3 = 0.5663. They must change together with that axis.
constexpr GridLine GRID[] = {{0.23299f, "100"}, {0.5663233f, "1k"}, {0.8996567f, "10k"}};

float shaped(const DistDisplayConfig& c, float u) {
    return tessel::dist_transfer(c.shape, c.drive, c.bias, u);
}

float wave_y(const DistDisplayLayout& l, float v) {
    return l.wave_top + l.wave_h / 2.0f - WAVE_SWING * l.wave_h * v;
}

// Two periods over CURVE_POINTS steps, so 60 steps a period: i = 15 is the first peak and i = 60
// starts the second period.
float dry_sine(int i) {
    return static_cast<float>(std::sin(2.0 * TWO_PI * i / CURVE_POINTS));
}

// The labels are set in a monospaced face: 0.6 of the size a character.
float label_width(const char* text) {
    // Gives 5.4 pixels a character at size 9. strlen counts bytes, so the estimate holds for ASCII
    // labels.
    return static_cast<float>(std::strlen(text)) * LABEL_SIZE * 0.6f;
}

// The caption and the bar colours both ask here, so they cannot disagree. The sign of the bias
// does not matter, and exactly 0.01 still counts as unbiased.
bool even_in_cyan(const DistDisplayConfig& c) {
    return std::fabs(c.bias) > EVEN_BIAS;
}

}  // namespace

// Works downwards, each plot's top resting on the one above, and the filters take the height that
// is left. With a height of 300, ph is 284, the waves are 59.84 high and the bars 70.72, the
// baseline lies 176.56 below b.y, and the filters start at 210.56 and are 67.44 high. The 14 kept
// below them hold the frequency labels.
DistDisplayLayout dist_display_layout(const Rectangle& b) {
    DistDisplayLayout l;
    l.top = b.y + 8.0f;
    l.pw = std::fmax(b.width - 16.0f, 1.0f);
    l.ph = std::fmax(b.height - 16.0f, 1.0f);
    // The square is limited by the height or by 40% of the width, whichever is less. The MIN_SIDE
    // floors keep sizes positive in tiny bounds, where the plots may then reach past the edge.
    l.side = std::fmax(std::fmin(l.ph - 24.0f, 0.4f * l.pw), MIN_SIDE);
    l.left = b.x + 16.0f;
    l.square_top = l.top + (l.ph - l.side) / 2.0f;
    l.column = l.left + l.side + 24.0f;
    l.column_w = std::fmax(b.x + 8.0f + l.pw - 8.0f - l.column, MIN_SIDE);
    l.wave_top = l.top + 14.0f;
    l.wave_h = 0.22f * (l.ph - 12.0f);
    l.bars_top = l.wave_top + l.wave_h + 24.0f;
    l.bars_h = 0.26f * (l.ph - 12.0f);
    l.baseline = l.bars_top + l.bars_h;
    l.filters_top = l.baseline + 34.0f;
    l.filters_h = std::fmax(l.top + l.ph - l.filters_top - 14.0f, MIN_SIDE);
    return l;
}

float dist_plot_value(const DistDisplayConfig& c, float u) {
    return std::clamp(std::clamp(shaped(c, u), -1.1f, 1.1f), -1.0f, 1.0f);
}

std::vector<Point> dist_transfer_points(const DistDisplayConfig& c, const DistDisplayLayout& l) {
    std::vector<Point> points;
    points.reserve(CURVE_POINTS + 1);
    for (int i = 0; i <= CURVE_POINTS; ++i) {
        // The 60 is half of CURVE_POINTS, so u runs from -1 to 1; change both together. Screen y
        // grows downwards, hence the flip: v = 1 lies on the square's top edge and v = -1 on its
        // bottom.
        const float u = static_cast<float>(i) / 60.0f - 1.0f;
        const float v = dist_plot_value(c, u);
        points.push_back({l.left + l.side * (u + 1.0f) / 2.0f,
                          l.square_top + l.side * (1.0f - (v + 1.0f) / 2.0f)});
    }
    return points;
}

std::vector<Point> dist_dry_wave_points(const DistDisplayLayout& l) {
    std::vector<Point> points;
    points.reserve(CURVE_POINTS + 1);
    for (int i = 0; i <= CURVE_POINTS; ++i) {
        points.push_back(
            {l.column + l.column_w * static_cast<float>(i) / CURVE_POINTS, wave_y(l, dry_sine(i))});
    }
    return points;
}

// Uses the same x steps and the same sine as dist_dry_wave_points, so both curves line up point by
// point.
std::vector<Point> dist_shaped_wave_points(const DistDisplayConfig& c, const DistDisplayLayout& l) {
    std::vector<Point> points;
    points.reserve(CURVE_POINTS + 1);
    for (int i = 0; i <= CURVE_POINTS; ++i) {
        points.push_back({l.column + l.column_w * static_cast<float>(i) / CURVE_POINTS,
                          wave_y(l, dist_plot_value(c, dry_sine(i)))});
    }
    return points;
}

std::array<float, DIST_CYCLE> dist_cycle_samples(const DistDisplayConfig& c) {
    std::array<float, DIST_CYCLE> out{};
    for (std::size_t n = 0; n < DIST_CYCLE; ++n) {
        // The period is divided by DIST_CYCLE and its end point is left out, so the samples repeat
        // without a seam and every harmonic completes whole turns in the buffer. No window is
        // needed.
        const auto s = static_cast<float>(std::sin(TWO_PI * static_cast<double>(n) / DIST_CYCLE));
        // The limit here is 1.1, not the plot's 1, so an overshoot of up to 10% still counts
        // towards the harmonics.
        out[n] = std::clamp(shaped(c, s), -1.1f, 1.1f);
    }
    return out;
}

// Correlates the cycle with a sine and a cosine at k turns per buffer, a direct Fourier sum.
// Starting at k = 1 leaves out the constant offset that a bias can add. Harmonic k is stored at
// index k - 1.
std::array<float, DIST_HARMONICS> dist_harmonic_levels(const std::array<float, DIST_CYCLE>& c,
                                                       const DistDisplayConfig& config) {
    std::array<float, DIST_HARMONICS> levels{};
    for (std::size_t k = 1; k <= DIST_HARMONICS; ++k) {
        double re = 0.0;
        double im = 0.0;
        for (std::size_t n = 0; n < DIST_CYCLE; ++n) {
            const double a = TWO_PI * static_cast<double>(n * k) / DIST_CYCLE;
            im += c[n] * std::sin(a);
            re += c[n] * std::cos(a);
        }
        // The root of the squares makes the level independent of phase, and 2 / DIST_CYCLE scales
        // it to peak amplitude: a plain full-scale sine sums to 128 in im, and 2 / 256 * 128 = 1.
        const double amplitude = 2.0 / DIST_CYCLE * std::sqrt(re * re + im * im);
        levels[k - 1] = static_cast<float>(amplitude) *
                        tessel::dist_tone_response(config.tone, config.presence,
                                                   FUNDAMENTAL_HZ * static_cast<float>(k), RATE);
    }
    return levels;
}

const char* dist_harmonics_caption(const DistDisplayConfig& c) {
    return even_in_cyan(c) ? "harmonics (even in cyan)" : "harmonics";
}

Color dist_bar_colour(const DistDisplayConfig& c, std::size_t k, float level) {
    if (k <= 1) return LINE;
    const Color base = (k % 2 == 0 && even_in_cyan(c)) ? DIST_CYAN : c.colour;
    // Opacity grows from 0.35 at silence to 1 at a level of 0.5 and above; a level of 0.25 gives
    // 0.675.
    return base.with_alpha(0.35f + 0.65f * std::clamp(2.0f * level, 0.0f, 1.0f));
}

float dist_low_cut_curve(const DistDisplayConfig& c, float hz) {
    return tessel::highpass_response(c.low_cut, hz, RATE).magnitude;
}

float dist_tone_curve(const DistDisplayConfig& c, float hz) {
    return tessel::dist_tone_response(c.tone, c.presence, hz, RATE);
}

float dist_clean_lows_curve(const DistDisplayConfig& c, float hz) {
    // keep scales the low band linearly, so 0.5 lowers the whole curve by about 6 dB.
    return tessel::crossover_response(c.crossover, hz, RATE).low * c.keep;
}

std::vector<Point> dist_filter_points(const DistDisplayLayout& l, const DistCurve& curve) {
    // The cap limits the result to 8192 points however wide the column is.
    const auto n = static_cast<int>(std::floor(std::fmin(l.column_w, MAX_COLUMNS)));
    std::vector<Point> points;
    points.reserve(static_cast<std::size_t>(n / 2 + 1));
    for (int i = 0; i < n; i += 2) {
        const float x = static_cast<float>(i);
        // Equal steps in x are equal frequency ratios: the left edge is 20 Hz, the middle about
        // 632 Hz, the right edge 20 kHz.
        const float hz = 20.0f * std::pow(1000.0f, std::clamp(x / l.column_w, 0.0f, 1.0f));
        // The floor of 1e-6 keeps log10 away from zero; it equals -120 dB, far below the plot, so
        // it is drawn on the bottom edge.
        const float db = 20.0f * std::log10(std::fmax(curve(hz), 1e-6f));
        const float fraction = std::clamp((TOP_DB - db) / RANGE_DB, 0.0f, 1.0f);
        points.push_back({l.column + x, l.filters_top + fraction * l.filters_h});
    }
    return points;
}

std::vector<DistLegendEntry> dist_legend(const DistDisplayConfig& c, const DistDisplayLayout& l) {
    std::vector<DistLegendEntry> entries = {{"low cut", DIST_BLUE, 0.0f},
                                            {"tone + presence", c.colour, 0.0f}};
    if (c.keep > 0.0f) entries.push_back({"clean lows", DIST_CYAN, 0.0f});
    float x = l.column + l.column_w;
    // Placed from the right, so the last entry ends at the column's edge and the order still reads
    // left to right. If the column ends at 300 with three entries, "clean lows" ends at 300, "tone
    // + presence" at 300 - 54 - 12 = 234 and "low cut" at 141.
    for (auto e = entries.rbegin(); e != entries.rend(); ++e) {
        e->right = x;
        x -= label_width(e->text) + LEGEND_GAP;
    }
    return entries;
}

bool dist_filters_caption_fits(const std::vector<DistLegendEntry>& legend,
                               const DistDisplayLayout& l) {
    if (legend.empty()) return true;
    const float legend_left = legend.front().right - label_width(legend.front().text);
    // With three entries the column must be at least about 246.6 wide for the caption, with two
    // about 180.6.
    return l.column + label_width(FILTERS_CAPTION) + LEGEND_GAP <= legend_left;
}

void draw_dist_display(toolkit::Painter& p, const DistDisplayConfig& c, const Rectangle& bounds) {
    auto text = [&](const std::string& s, TextAlign align, Color colour, float x, float y) {
        draw_text(p, s, LABEL_FONT, align, colour, LABEL_SIZE, x, y, bounds);
    };
    plot_background(p, bounds);
    const DistDisplayLayout l = dist_display_layout(bounds);

    // Transfer square.
    const float s = l.side;
    // Guides go down before the curves so that the curves stay on top. The half pixel centres a
    // one-pixel line on zero input or output.
    fill_rect(p, {l.left, l.square_top + s / 2.0f - 0.5f, s, 1.0f}, WELL);
    fill_rect(p, {l.left + s / 2.0f - 0.5f, l.square_top, 1.0f, s}, WELL);
    // The diagonal is where output equals input, the reference for the curve.
    stroke_line(p, LINE, {l.left, l.square_top + s}, {l.left + s, l.square_top}, 1.0f);
    stroke_points(p, dist_transfer_points(c, l), c.colour, 2.0f);
    text("transfer", TextAlign::Left, TEXT_MUTED, l.left + 4.0f, l.square_top + 8.0f);

    // In and out.
    text("in and out", TextAlign::Left, TEXT_MUTED, l.column, l.top + 6.0f);
    fill_rect(p, {l.column, l.wave_top + l.wave_h / 2.0f - 0.5f, l.column_w, 1.0f}, WELL);
    stroke_points(p, dist_dry_wave_points(l), LINE, 1.2f);
    stroke_points(p, dist_shaped_wave_points(c, l), c.colour, 1.8f);

    // Harmonics.
    text(dist_harmonics_caption(c), TextAlign::Left, TEXT_MUTED, l.column, l.bars_top - 10.0f);
    const std::array<float, DIST_HARMONICS> levels = dist_harmonic_levels(dist_cycle_samples(c), c);
    const float pitch = l.column_w / static_cast<float>(DIST_HARMONICS);
    const float bar_w = std::fmax(pitch - 4.0f, 1.0f);
    for (std::size_t k = 1; k <= DIST_HARMONICS; ++k) {
        const float level = levels[k - 1];
        const float x = l.column + static_cast<float>(k - 1) * pitch;
        // A silent harmonic still gets a bar one pixel high, so its slot stays visible.
        const float h = std::fmax(std::clamp(level / FULL_BAR_LEVEL, 0.0f, 1.0f) * l.bars_h, 1.0f);
        fill_rect(p, {x + 2.0f, l.baseline - h, bar_w, h}, dist_bar_colour(c, k, level));
        text(std::to_string(k), TextAlign::Centre, TEXT_DIM, x + pitch / 2.0f, l.baseline + 8.0f);
    }

    // Filters.
    const std::vector<DistLegendEntry> legend = dist_legend(c, l);
    if (dist_filters_caption_fits(legend, l)) {
        text(FILTERS_CAPTION, TextAlign::Left, TEXT_MUTED, l.column, l.filters_top - 10.0f);
    }
    for (const GridLine& line : GRID) {
        const float x = l.column + l.column_w * line.fraction;
        fill_rect(p, {x - 0.5f, l.filters_top, 1.0f, l.filters_h}, WELL);
        text(line.label, TextAlign::Centre, TEXT_DIM, x, l.filters_top + l.filters_h + 8.0f);
    }
    // The 0 dB line: (6 - 0) / 42 is one seventh of the box, so it depends on TOP_DB and RANGE_DB.
    fill_rect(p, {l.column, l.filters_top + l.filters_h / 7.0f - 0.5f, l.column_w, 1.0f},
              WELL_RAISED);
    stroke_points(p, dist_filter_points(l, [&](float hz) { return dist_low_cut_curve(c, hz); }),
                  DIST_BLUE, 1.6f);
    stroke_points(p, dist_filter_points(l, [&](float hz) { return dist_tone_curve(c, hz); }),
                  c.colour, 1.6f);
    // The same test as in dist_legend, so the curve and its entry appear together.
    if (c.keep > 0.0f) {
        stroke_points(p,
                      dist_filter_points(l, [&](float hz) { return dist_clean_lows_curve(c, hz); }),
                      DIST_CYAN, 1.4f);
    }
    for (const DistLegendEntry& e : legend) {
        text(e.text, TextAlign::Right, e.colour, e.right, l.filters_top - 10.0f);
    }
}

toolkit::Node DistDisplay::layout(toolkit::Tree&, const toolkit::Renderer&,
                                  const toolkit::Limits& limits) {
    return toolkit::Node(
        limits.width(width_).height(height_).resolve(width_, height_, {0.0f, 0.0f}));
}

void DistDisplay::draw(toolkit::Tree&, toolkit::Renderer& renderer, const toolkit::DrawStyle&,
                       toolkit::Layout layout, toolkit::Cursor, const Rectangle& viewport) {
    const Rectangle bounds = layout.bounds();
    // Leaves before any curve or harmonic is computed when the widget lies outside the viewport.
    if (!bounds.intersects(viewport)) return;
    draw_dist_display(renderer.painter(), config_, bounds);
}

}  // namespace trellis
