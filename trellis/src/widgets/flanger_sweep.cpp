#include "widgets/flanger_sweep.h"

#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

#include "draw_helpers.h"
#include "render/graph_raster.h"

namespace trellis {
namespace {

using toolkit::Point;
using toolkit::Rectangle;

constexpr float INSET = 8.0f;
constexpr float LEFT_LABELS = 30.0f;
constexpr float TOP_LABELS = 14.0f;
constexpr float RATE = 48000.0f;
constexpr float SAMPLES_PER_MS = RATE / 1000.0f;
constexpr float TOP_DB = 18.0f;
constexpr float RANGE_DB = 54.0f;
constexpr float MAX_HZ = 10000.0f;
constexpr float NO_DAMPING_HZ = 20000.0f;
constexpr float LABEL_SIZE = 9.0f;
constexpr float MAX_COLUMNS = 16384.0f;
constexpr double TWO_PI = 6.283185307179586;
constexpr float FILL_ALPHA = 0.12f;
constexpr float WIDEST_HALF_STROKE = 0.9f;  // the left curve's
constexpr toolkit::Font LABEL_FONT{"Geist Mono", toolkit::Weight::Normal};

struct Level {
    float fraction;
    const char* label;
    Color colour;
};
constexpr std::array<Level, 4> LEVELS = {{{0.0f, "18", WELL},
                                          {1.0f / 3.0f, "0", WELL_RAISED},
                                          {2.0f / 3.0f, "-18", WELL},
                                          {1.0f, "-36", WELL}}};

// The columns under a curve, 2 px wide from each point down to the bottom
// (none where the point lies within half a pixel of it). Side by side they
// make one staircase, filled in strips: each strip's outline has only a few
// edges, where hundreds of separate boxes would each cost a fill's setup.
void fill_columns(toolkit::Painter& p, const std::vector<Point>& points, float bottom,
                  Color colour) {
    if (points.empty()) return;
    float top = bottom;
    for (const Point& q : points) top = std::fmin(top, q.y);
    if (!(top < bottom - 0.5f)) return;
    const auto column_top = [bottom](const Point& q) { return q.y < bottom - 0.5f ? q.y : bottom; };
    const auto ends_before = [](const Point& q, float x) { return q.x + 2.0f <= x; };
    const Rectangle area{points.front().x, top, points.back().x + 2.0f - points.front().x,
                         bottom - top};
    for_each_device_strip(p, area, [&](float l, float r) {
        auto from = std::lower_bound(points.begin(), points.end(), l, ends_before);
        if (from == points.end() || !(from->x < r)) return;
        toolkit::Path staircase;
        staircase.move_to({from->x, bottom});
        auto q = from;
        for (; q != points.end() && q->x < r; ++q) {
            const float y = column_top(*q);
            staircase.line_to({q->x, y}).line_to({q->x + 2.0f, y});
        }
        staircase.line_to({std::prev(q)->x + 2.0f, bottom}).close();
        p.fill_path(staircase, {colour});
    });
}

// The curves and the fill go straight into the pixels where the target
// allows it, through Cairo otherwise.
void stroke_curve(toolkit::Painter& p, const std::vector<Point>& points, Color colour,
                  float width) {
    if (!toolkit::raster_graph_stroke(p, points, colour, width)) {
        stroke_points_in_strips(p, points, colour, width);
    }
}

void fill_under(toolkit::Painter& p, const std::vector<Point>& points, float bottom, Color colour) {
    if (!toolkit::raster_graph_columns(p, points, 2.0f, bottom, colour)) {
        fill_columns(p, points, bottom, colour);
    }
}

}  // namespace

SweepGraph flanger_sweep_graph(const Rectangle& b) {
    const float pw = std::fmax(b.width - 2.0f * INSET, 1.0f);
    const float ph = std::fmax(b.height - 2.0f * INSET, 1.0f);
    return {b.x + INSET + LEFT_LABELS, b.y + INSET + TOP_LABELS,
            std::fmax(pw - LEFT_LABELS - 4.0f, 1.0f), std::fmax(ph - 30.0f, 1.0f)};
}

FlangerDelays flanger_delays(const FlangerSweepConfig& c, double seconds) {
    const float depth_s = c.depth * SAMPLES_PER_MS;
    const float delay_s = c.delay * SAMPLES_PER_MS;
    const double turns = seconds * static_cast<double>(c.rate);
    const float left = display_lfo(c.triangle, turns);
    const float right = display_lfo(c.triangle, turns + static_cast<double>(c.phase));
    auto samples = [](float d) { return std::fmax(d, 1.0f) + 1.0f; };
    return {samples(left * depth_s + delay_s), samples(right * depth_s + delay_s),
            samples(delay_s - depth_s), samples(delay_s + depth_s)};
}

namespace {

// The comb's response for one setting, its complex arithmetic written out
// (no library division) and the damping's pole worked out once.
class CombResponse {
  public:
    explicit CombResponse(const FlangerSweepConfig& c)
        : damped_(!(c.damping >= NO_DAMPING_HZ)),
          pole_(damped_
                    ? std::exp(-TWO_PI * static_cast<double>(std::fmax(c.damping, 10.0f)) / RATE)
                    : 0.0),
          feedback_(static_cast<double>(c.feedback)),
          mix_(static_cast<double>(c.mix)) {}

    [[nodiscard]] float db(float hz, float delay) const {
        const double w = TWO_PI * static_cast<double>(hz) / static_cast<double>(RATE);
        // The feedback path's gain: f (1 - p) / (1 - p e^-iw) when damped.
        double gr = feedback_, gi = 0.0;
        if (damped_) {
            const double dr = 1.0 - pole_ * std::cos(w), di = pole_ * std::sin(w);
            const double k = feedback_ * (1.0 - pole_) / (dr * dr + di * di);
            gr = k * dr;
            gi = -k * di;
        }
        // z = e^-iw(delay); wet = z / (1 - g z).
        const double phase = w * static_cast<double>(delay);
        const double zr = std::cos(phase), zi = -std::sin(phase);
        const double br = 1.0 - (gr * zr - gi * zi), bi = -(gr * zi + gi * zr);
        const double n = br * br + bi * bi;
        const double wr = (zr * br + zi * bi) / n, wi = (zi * br - zr * bi) / n;
        const double outr = (1.0 - mix_) + mix_ * wr, outi = mix_ * wi;
        const double m = std::sqrt(outr * outr + outi * outi);
        return static_cast<float>(20.0 * std::log10(std::fmax(m, 0.001)));
    }

    // The least magnitude the response can take at a frequency, whatever
    // the delay: with g the feedback path's gain there, the output is
    // ((1 - m) + z (m - (1 - m) g)) / (1 - g z) for some z on the unit
    // circle, so its magnitude is at least (|1 - m| - |m - (1 - m) g|) /
    // (1 + |g|). None where that bound says nothing.
    [[nodiscard]] std::optional<double> least(float hz) const {
        if (mix_ == 0.0) return 1.0;  // dry: exactly 0 dB
        double gr = feedback_, gi = 0.0;
        if (damped_) {
            const double w = TWO_PI * static_cast<double>(hz) / static_cast<double>(RATE);
            const double dr = 1.0 - pole_ * std::cos(w), di = pole_ * std::sin(w);
            const double k = feedback_ * (1.0 - pole_) / (dr * dr + di * di);
            gr = k * dr;
            gi = -k * di;
        }
        const double nr = mix_ - (1.0 - mix_) * gr, ni = -(1.0 - mix_) * gi;
        const double bound = (std::fabs(1.0 - mix_) - std::sqrt(nr * nr + ni * ni)) /
                             (1.0 + std::sqrt(gr * gr + gi * gi));
        if (!(bound > 0.001)) return std::nullopt;
        return bound;
    }
    [[nodiscard]] bool damped() const { return damped_; }
    [[nodiscard]] double pole() const { return pole_; }

  private:
    bool damped_;
    double pole_;
    double feedback_;
    double mix_;
};

}  // namespace

float flanger_comb_db(const FlangerSweepConfig& c, float hz, float delay) {
    return CombResponse(c).db(hz, delay);
}

void FlangerComb::prepare(const FlangerSweepConfig& c, const SweepGraph& g) {
    if (prepared_ && c.feedback == feedback_ && c.mix == mix_ && c.damping == damping_ &&
        g.w == width_ && g.x == x_ && g.y == y_ && g.h == h_)
        return;
    prepared_ = true;
    feedback_ = c.feedback;
    mix_ = c.mix;
    damping_ = c.damping;
    width_ = g.w;
    x_ = g.x;
    y_ = g.y;
    h_ = g.h;
    const CombResponse comb(c);
    const double pole = comb.pole(), feedback = c.feedback;
    const auto last = static_cast<int>(std::floor(std::fmin(g.w, MAX_COLUMNS)));
    columns_.clear();
    // The phase per pixel of x were the frequencies exact; each column's
    // own frequency, a float as the exact form rounds it, lies a little off.
    step_ = TWO_PI * static_cast<double>(MAX_HZ) / (static_cast<double>(g.w) * RATE);
    for (int i = 0; i <= last; i += 2) {
        const float x = static_cast<float>(i);
        const float hz = MAX_HZ * x / g.w;
        const double w = TWO_PI * static_cast<double>(hz) / static_cast<double>(RATE);
        Column col{x, w - step_ * static_cast<double>(i), feedback, 0.0};
        if (comb.damped()) {
            const double dr = 1.0 - pole * std::cos(w), di = pole * std::sin(w);
            const double k = feedback * (1.0 - pole) / (dr * dr + di * di);
            col.gr = k * dr;
            col.gi = -k * di;
        }
        columns_.push_back(col);
    }
}

void FlangerComb::points(float delay, std::vector<Point>& out) const {
    out.clear();
    if (columns_.empty()) return;
    const double d = delay, mix = mix_, dry = 1.0 - mix;
    // e^-iw(delay) column by column: a turn by the pixels' step, and the
    // column's own small offset from it to second order (under 1e-4 rad:
    // what that leaves out is below 2e-13).
    const double turn = 2.0 * step_ * d;
    const double tr = std::cos(turn), ti = -std::sin(turn);
    double lr = 1.0, li = 0.0;
    // Levels past either end of the scale need no logarithm: the point
    // lies on the end whatever it is (with room for the rounding).
    constexpr double ABOVE = 63.0957344480193 * 1.000001;      // 18 dB as power
    constexpr double BELOW = 0.000251188643150958 * 0.999999;  // -36 dB
    for (std::size_t k = 0; k < columns_.size(); ++k) {
        const Column& col = columns_[k];
        const double delta = col.offset * d;
        const double cr = 1.0 - 0.5 * delta * delta, ci = -delta;
        const double zr = lr * cr - li * ci, zi = lr * ci + li * cr;
        const double nr = lr * tr - li * ti;
        li = lr * ti + li * tr;
        lr = nr;
        // wet = z / (1 - g z)
        const double br = 1.0 - (col.gr * zr - col.gi * zi), bi = -(col.gr * zi + col.gi * zr);
        const double inv = 1.0 / (br * br + bi * bi);
        const double wr = (zr * br + zi * bi) * inv, wi = (zi * br - zr * bi) * inv;
        const double outr = dry + mix * wr, outi = mix * wi;
        const double power = outr * outr + outi * outi;
        float fraction;
        if (power > ABOVE) {
            fraction = 0.0f;
        } else if (power < BELOW) {
            fraction = 1.0f;
        } else {
            const auto db = static_cast<float>(10.0 * std::log10(power));
            fraction = std::clamp((TOP_DB - db) / RANGE_DB, 0.0f, 1.0f);
        }
        out.push_back({x_ + col.x, y_ + fraction * h_});
    }
}

std::vector<Point> flanger_comb_points(const FlangerSweepConfig& c, const SweepGraph& g,
                                       float delay) {
    FlangerComb comb;
    comb.prepare(c, g);
    std::vector<Point> points;
    comb.points(delay, points);
    return points;
}

std::optional<float> flanger_fill_floor(const FlangerSweepConfig& c, const SweepGraph& g,
                                        float scale) {
    if (!(scale > 0.0f)) return std::nullopt;
    const auto last = static_cast<int>(std::floor(std::fmin(g.w, MAX_COLUMNS)));
    const CombResponse comb(c);
    // The lowest level is the least magnitude's; undamped, every frequency
    // has the same bound.
    double least = 1.0e9;
    for (int i = 0; i <= last; i += 2) {
        const std::optional<double> here = comb.least(MAX_HZ * static_cast<float>(i) / g.w);
        if (!here) return std::nullopt;
        least = std::fmin(least, *here);
        if (!comb.damped()) break;
    }
    const float fraction =
        std::clamp((TOP_DB - static_cast<float>(20.0 * std::log10(least))) / RANGE_DB, 0.0f, 1.0f);
    const float lowest = g.y + fraction * g.h;
    const double s = scale;
    const double row = std::ceil(s * (lowest + WIDEST_HALF_STROKE) + 1.0);
    const auto floor_y = static_cast<float>(row / s);
    if (!(floor_y < g.y + g.h - static_cast<float>(1.0 / s))) return std::nullopt;
    return floor_y;
}

namespace {

// What the curves of a picture share, kept from one picture to the next
// (the display draws on one thread): the comb's columns, the fill's floor,
// and the points' room.
struct Scratch {
    FlangerComb comb;
    std::vector<Point> curve, flat;
    bool floor_known = false;
    float floor_feedback = 0, floor_mix = 0, floor_damping = 0, floor_scale = 0;
    SweepGraph floor_graph;
    std::optional<float> floor;
};
Scratch& scratch() {
    thread_local Scratch s;
    return s;
}

// The fill floor at the painter's scale.
std::optional<float> fill_floor(toolkit::Painter& p, const FlangerSweepConfig& c,
                                const SweepGraph& g) {
    cairo_matrix_t m;
    cairo_get_matrix(p.context(), &m);
    if (m.xy != 0.0 || m.yx != 0.0) return std::nullopt;
    const auto scale = static_cast<float>(m.yy);
    Scratch& s = scratch();
    const SweepGraph& k = s.floor_graph;
    if (!(s.floor_known && s.floor_feedback == c.feedback && s.floor_mix == c.mix &&
          s.floor_damping == c.damping && s.floor_scale == scale && k.x == g.x && k.y == g.y &&
          k.w == g.w && k.h == g.h)) {
        s.floor_known = true;
        s.floor_feedback = c.feedback;
        s.floor_mix = c.mix;
        s.floor_damping = c.damping;
        s.floor_scale = scale;
        s.floor_graph = g;
        s.floor = flanger_fill_floor(c, g, scale);
    }
    return s.floor;
}

// The curve's columns, flat at a height.
const std::vector<Point>& flat_points(const SweepGraph& g, float y) {
    const auto last = static_cast<int>(std::floor(std::fmin(g.w, MAX_COLUMNS)));
    std::vector<Point>& points = scratch().flat;
    points.clear();
    for (int i = 0; i <= last; i += 2) points.push_back({g.x + static_cast<float>(i), y});
    return points;
}

// One curve of the picture's setting, in the scratch room.
const std::vector<Point>& comb_curve(const FlangerSweepConfig& c, const SweepGraph& g,
                                     float delay) {
    Scratch& s = scratch();
    s.comb.prepare(c, g);
    s.comb.points(delay, s.curve);
    return s.curve;
}

}  // namespace

void draw_flanger_base(toolkit::Painter& p, const Rectangle& bounds) {
    plot_background(p, bounds);
    const SweepGraph g = flanger_sweep_graph(bounds);
    for (int i = 0; i <= 10; i += 2) {
        const float x = g.x + static_cast<float>(i) / 10.0f * g.w;
        fill_rect(p, {x - 0.5f, g.y, 1.0f, g.h}, WELL);
        const std::string label = i == 0 ? "0" : std::to_string(i) + "k";
        draw_text(p, label, LABEL_FONT, TextAlign::Centre, TEXT_DIM, LABEL_SIZE, x,
                  g.y + g.h + 10.0f, bounds);
    }
    for (const Level& level : LEVELS) {
        const float y = g.y + level.fraction * g.h;
        fill_rect(p, {g.x, y - 0.5f, g.w, 1.0f}, level.colour);
        draw_text(p, level.label, LABEL_FONT, TextAlign::Right, TEXT_DIM, LABEL_SIZE, g.x - 6.0f, y,
                  bounds);
    }
}

void draw_flanger_ends(toolkit::Painter& p, const FlangerSweepConfig& c, const Rectangle& bounds) {
    const SweepGraph g = flanger_sweep_graph(bounds);
    const FlangerDelays d = flanger_delays(c, 0.0);  // the ends do not move
    stroke_curve(p, comb_curve(c, g, d.min), LINE, 1.0f);
    stroke_curve(p, comb_curve(c, g, d.max), LINE, 1.0f);
    if (const std::optional<float> floor_y = fill_floor(p, c, g)) {
        fill_under(p, flat_points(g, *floor_y), g.y + g.h, c.colour.with_alpha(FILL_ALPHA));
    }
}

void draw_flanger_face(toolkit::Painter& p, const FlangerSweepConfig& c, const Rectangle& bounds) {
    draw_flanger_base(p, bounds);
    draw_flanger_ends(p, c, bounds);
}

std::uint64_t flanger_face_key(const FlangerSweepConfig& c) {
    // Dry, every curve lies flat at 0 dB whatever the delays, the feedback
    // and the damping: a modulated depth moves nothing on the face.
    if (c.mix == 0.0f) return face_key({c.mix, c.colour.r, c.colour.g, c.colour.b, c.colour.a});
    return face_key({c.depth, c.delay, c.feedback, c.mix, c.damping, c.colour.r, c.colour.g,
                     c.colour.b, c.colour.a});
}

void draw_flanger_motion(toolkit::Painter& p, const FlangerSweepConfig& c, const Rectangle& bounds,
                         double seconds) {
    const SweepGraph g = flanger_sweep_graph(bounds);
    const FlangerDelays d = flanger_delays(c, seconds);
    stroke_curve(p, comb_curve(c, g, d.right), c.right_colour.with_alpha(0.85f), 1.2f);
    const std::vector<Point>& left = comb_curve(c, g, d.left);
    // The face holds the fill below its floor.
    fill_under(p, left, fill_floor(p, c, g).value_or(g.y + g.h), c.colour.with_alpha(FILL_ALPHA));
    stroke_curve(p, left, c.colour, 1.8f);

    const float text_y = g.y + 8.0f;
    draw_text(p, "left orange, right cyan", LABEL_FONT, TextAlign::Left, TEXT_SECONDARY, LABEL_SIZE,
              g.x + 8.0f, text_y, bounds);
    std::string notches = "mix 0: dry, no comb";
    if (c.mix > 0.001f) {
        char buf[48];
        std::snprintf(buf, sizeof buf, "notches every %.0f Hz", static_cast<double>(RATE / d.left));
        notches = buf;
    }
    draw_text(p, notches, LABEL_FONT, TextAlign::Right, TEXT_SECONDARY, LABEL_SIZE,
              g.x + g.w - 4.0f, text_y, bounds);
}

double flanger_frame_seconds(const FlangerSweepConfig& c) {
    constexpr double STEPS_PER_TURN = 64.0;
    constexpr double FASTEST = 1.0 / 30.0;
    // Without a sweep nothing moves but the notch text with the settings.
    constexpr double SLOWEST = 0.25;
    const double rate = c.rate;
    if (!(rate > 0.0)) return SLOWEST;
    return std::clamp(1.0 / (STEPS_PER_TURN * rate), FASTEST, SLOWEST);
}

Rectangle flanger_motion_box(const Rectangle& bounds) {
    const SweepGraph g = flanger_sweep_graph(bounds);
    // A curve's last point lies at most on the graph's right edge; the fill's
    // column from it is 2 px wide.
    const float right = g.x + g.w + std::fmax(2.0f, WIDEST_HALF_STROKE);
    return {g.x - WIDEST_HALF_STROKE, g.y - WIDEST_HALF_STROKE, right - (g.x - WIDEST_HALF_STROKE),
            g.h + 2.0f * WIDEST_HALF_STROKE};
}

void draw_flanger_sweep(toolkit::Painter& p, const FlangerSweepConfig& c, const Rectangle& bounds,
                        double seconds) {
    draw_flanger_face(p, c, bounds);
    draw_flanger_motion(p, c, bounds, seconds);
}

}  // namespace trellis
