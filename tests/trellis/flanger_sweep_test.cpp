#include "widgets/flanger_sweep.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "pixel_probe.h"
#include "widget_event_driver.h"

namespace trellis {
namespace {

using toolkit::Point;

// A 300 x 216 display: plot 284 x 200, graph from (38, 22), 250 x 170.
constexpr toolkit::Size WINDOW{300.0f, 216.0f};
constexpr SweepGraph GRAPH{38.0f, 22.0f, 250.0f, 170.0f};

// The delays of the comb test cases: 1 ms, a 0.1 ms sweep.
FlangerSweepConfig short_sweep(bool triangle = false) {
    FlangerSweepConfig c;
    c.delay = 1.0f;
    c.depth = 0.1f;
    c.rate = 1.0f;
    c.phase = 0.25f;
    c.triangle = triangle;
    return c;
}

// The exact form: each point from the response in double precision.
std::vector<Point> flanger_comb_points_exact(const FlangerSweepConfig& c, const SweepGraph& g,
                                             float delay) {
    std::vector<Point> out;
    const auto last = static_cast<int>(std::floor(g.w));
    for (int i = 0; i <= last; i += 2) {
        const float x = static_cast<float>(i);
        const float db = flanger_comb_db(c, 10000.0f * x / g.w, delay);
        out.push_back({g.x + x, g.y + std::clamp((18.0f - db) / 54.0f, 0.0f, 1.0f) * g.h});
    }
    return out;
}

TEST(FlangerSweep, GraphSitsInsideTheLabels) {
    struct Case {
        toolkit::Rectangle bounds;
        SweepGraph graph;
    };
    const Case cases[] = {
        {{0, 0, 300, 216}, GRAPH},
        {{10, 20, 316, 216}, {48.0f, 42.0f, 266.0f, 170.0f}},
        {{0, 0, 10, 10}, {38.0f, 22.0f, 1.0f, 1.0f}},  // never narrower than 1 px
    };
    for (const Case& c : cases) {
        const SweepGraph g = flanger_sweep_graph(c.bounds);
        EXPECT_FLOAT_EQ(g.x, c.graph.x);
        EXPECT_FLOAT_EQ(g.y, c.graph.y);
        EXPECT_FLOAT_EQ(g.w, c.graph.w);
        EXPECT_FLOAT_EQ(g.h, c.graph.h);
    }
}

TEST(FlangerSweep, DelaysFollowTheLfoFromTheGivenTime) {
    struct Case {
        bool triangle;
        double seconds;
        float phase;
        FlangerDelays delays;
    };
    // 48 samples of delay, 4.8 of depth; every delay is one sample longer.
    const float lo = 44.2f;
    const float mid = 49.0f;
    const float hi = 53.8f;
    const Case cases[] = {
        {false, 0.0, 0.25f, {mid, hi, lo, hi}},
        {false, 0.25, 0.25f, {hi, mid, lo, hi}},
        {false, 0.75, 0.0f, {lo, lo, lo, hi}},
        {true, 0.25, 0.5f, {hi, lo, lo, hi}},
        {true, 0.125, 0.0f, {mid + 2.4f, mid + 2.4f, lo, hi}},  // half way up the triangle
        {false, 10.25, 0.0f, {hi, hi, lo, hi}},
        {false, 3600.0 * 5 + 0.75, 0.0f, {lo, lo, lo, hi}},  // hours on, still exact
    };
    for (const Case& c : cases) {
        FlangerSweepConfig config = short_sweep(c.triangle);
        config.phase = c.phase;
        const FlangerDelays d = flanger_delays(config, c.seconds);
        EXPECT_NEAR(d.left, c.delays.left, 1e-3f) << c.seconds;
        EXPECT_NEAR(d.right, c.delays.right, 1e-3f) << c.seconds;
        EXPECT_NEAR(d.min, c.delays.min, 1e-3f) << c.seconds;
        EXPECT_NEAR(d.max, c.delays.max, 1e-3f) << c.seconds;
    }
    // A sweep deeper than the delay stops at one sample (plus one).
    FlangerSweepConfig deep = short_sweep();
    deep.depth = 3.0f;
    EXPECT_FLOAT_EQ(flanger_delays(deep, 0.75).left, 2.0f);
    EXPECT_FLOAT_EQ(flanger_delays(deep, 0.0).min, 2.0f);
}

TEST(FlangerSweep, CombResponseInDb) {
    const float minus_60 = -60.0f;  // the floor, 0.001
    struct Case {
        float mix, feedback, damping, hz, delay, db;
    };
    // A delay of 48 samples: 500 Hz is half a turn, 1 kHz a whole turn.
    const Case cases[] = {
        {0.0f, 0.9f, 20000.0f, 500.0f, 48.0f, 0.0f},      // dry: flat
        {1.0f, 0.0f, 20000.0f, 730.0f, 48.0f, 0.0f},      // wet alone: an all-pass
        {0.5f, 0.0f, 20000.0f, 500.0f, 48.0f, minus_60},  // the notch
        {0.5f, 0.0f, 20000.0f, 1000.0f, 48.0f, 0.0f},     // the peak between notches
        {0.5f, 0.0f, 20000.0f, 250.0f, 48.0f, -3.0103f},  // a quarter turn: |cos(pi/4)|
        {1.0f, 0.5f, 20000.0f, 1000.0f, 48.0f, 6.0206f},  // 1 / (1 - 0.5)
        {1.0f, 0.5f, 20000.0f, 500.0f, 48.0f, -3.5218f},  // 1 / (1 + 0.5)
        {1.0f, -0.5f, 20000.0f, 500.0f, 48.0f, 6.0206f},  // negative feedback peaks the odd ones
        {1.0f, 0.5f, 1000.0f, 0.0f, 48.0f, 6.0206f},      // the damping passes 0 Hz whole
        {1.0f, 0.5f, 30000.0f, 500.0f, 48.0f, -3.5218f},  // 20 kHz and up: no damping
    };
    for (const Case& c : cases) {
        FlangerSweepConfig config;
        config.mix = c.mix;
        config.feedback = c.feedback;
        config.damping = c.damping;
        EXPECT_NEAR(flanger_comb_db(config, c.hz, c.delay), c.db, 2e-3f)
            << c.mix << " " << c.feedback << " " << c.hz;
    }
    // Damping just below 20 kHz lowers the fed-back highs a little.
    FlangerSweepConfig damped;
    damped.mix = 1.0f;
    damped.feedback = 0.5f;
    damped.damping = 19999.0f;
    EXPECT_LT(flanger_comb_db(damped, 1000.0f, 48.0f), 6.0206f - 1e-3f);
}

// The fill's floor holds for every delay the sweep can reach: no curve point
// comes within the widest stroke's half width and a device pixel of it, it
// lies on a whole device row, and settings whose notches may reach the bottom
// have none.
TEST(FlangerSweep, FillFloorLiesBelowEveryCurveOfTheSweep) {
    struct Case {
        float mix, feedback, damping;
        bool floor;
    };
    const Case cases[] = {
        {0.0f, 0.0f, 20000.0f, true},    // dry: a flat line at 0 dB
        {0.5f, 0.6f, 8000.0f, true},     // notches at about -14.5 dB
        {0.5f, 0.95f, 20000.0f, true},   // deep peaks, shallow notches
        {0.2f, -0.5f, 3000.0f, true},    // negative feedback, damped
        {0.5f, 0.0f, 20000.0f, false},   // dry and wet cancel whole
        {1.0f, -0.9f, 20000.0f, false},  // wet alone
    };
    for (const float scale : {1.0f, 1.75f}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message()
                         << c.mix << " " << c.feedback << " " << c.damping << " at " << scale);
            FlangerSweepConfig config;
            config.mix = c.mix;
            config.feedback = c.feedback;
            config.damping = c.damping;
            config.delay = 2.0f;
            config.depth = 1.5f;
            const std::optional<float> floor = flanger_fill_floor(config, GRAPH, scale);
            ASSERT_EQ(floor.has_value(), c.floor);
            if (!floor) continue;
            const float row = *floor * scale;
            EXPECT_NEAR(row, std::round(row), 1e-3f);
            EXPECT_LT(*floor, GRAPH.y + GRAPH.h);
            const FlangerDelays ends = flanger_delays(config, 0.0);
            for (float delay = ends.min; delay <= ends.max; delay += 0.37f) {
                for (const Point& p : flanger_comb_points(config, GRAPH, delay)) {
                    ASSERT_LE(p.y + 0.9f + 1.0f / scale, *floor + 1e-3f) << delay << " " << p.x;
                }
            }
        }
    }
}

TEST(FlangerSweep, CurvePointsEverySecondPixel) {
    FlangerSweepConfig c;
    c.mix = 0.0f;
    const std::vector<Point> flat = flanger_comb_points(c, GRAPH, 49.0f);
    ASSERT_EQ(flat.size(), 126u);  // 0, 2, ... 250
    EXPECT_FLOAT_EQ(flat.front().x, GRAPH.x);
    EXPECT_FLOAT_EQ(flat.back().x, GRAPH.x + 250.0f);
    for (const Point& p : flat) EXPECT_FLOAT_EQ(p.y, GRAPH.y + GRAPH.h / 3.0f);
    // 60 samples: a notch every 800 Hz from 400 Hz (x = 10, 30, ...), peaks
    // between them; the floor and the top of the scale hold what goes past.
    c.mix = 0.5f;
    const std::vector<Point> comb = flanger_comb_points(c, GRAPH, 60.0f);
    EXPECT_FLOAT_EQ(comb[5].y, GRAPH.y + GRAPH.h);
    EXPECT_FLOAT_EQ(comb[15].y, GRAPH.y + GRAPH.h);
    EXPECT_NEAR(comb[10].y, GRAPH.y + GRAPH.h / 3.0f, 1e-3f);
    c.mix = 1.0f;
    c.feedback = 0.9f;  // +20 dB at the peaks
    EXPECT_FLOAT_EQ(flanger_comb_points(c, GRAPH, 60.0f)[10].y, GRAPH.y);
}

// The curves a picture draws turn their phase from column to column and
// share what hangs on the frequency: every point lies where the response in
// double precision, taken anew at each column's frequency, puts it, over
// graphs of even, odd and fractional widths and the whole range of settings
// and delays.
TEST(FlangerSweep, CurvesFollowTheExactResponse) {
    std::vector<SweepGraph> graphs = {GRAPH, {262.0f, 198.0f, 381.0f, 203.0f}, {0, 0, 777.5f, 90}};
    int differing = 0;
    FlangerComb comb;
    std::vector<Point> fast;
    for (const SweepGraph& g : graphs) {
        for (const float mix : {0.0f, 0.13f, 0.5f, 0.87f, 1.0f}) {
            for (const float feedback : {-0.95f, -0.4f, 0.0f, 0.6f, 0.95f}) {
                for (const float damping : {20000.0f, 19999.0f, 6000.0f, 700.0f}) {
                    FlangerSweepConfig c;
                    c.mix = mix;
                    c.feedback = feedback;
                    c.damping = damping;
                    comb.prepare(c, g);
                    for (float delay = 2.0f; delay < 700.0f; delay = delay * 1.37f + 0.61f) {
                        comb.points(delay, fast);
                        const std::vector<Point> exact = flanger_comb_points_exact(c, g, delay);
                        ASSERT_EQ(fast.size(), exact.size());
                        for (std::size_t i = 0; i < fast.size(); ++i) {
                            ASSERT_EQ(fast[i].x, exact[i].x);
                            if (fast[i].y != exact[i].y) ++differing;
                        }
                    }
                }
            }
        }
    }
    // 1.2 million points, every one the same float.
    EXPECT_EQ(differing, 0);
}

Color pixel(trellis_test::WidgetDriver& d, float scale, Point p) {
    toolkit::Renderer& r = d.render(scale, Color::BLACK);
    return r.pixel(static_cast<int>(p.x * scale), static_cast<int>(p.y * scale));
}

TEST(FlangerSweep, TheLeftCurveFollowsTheTimeSinceTheDisplayAppeared) {
    // 0.1 ms of delay swept by 0.1 ms at 1 Hz: the left delay is 5.8 samples
    // at first and 10.6 a quarter second later, where it meets the sweep's
    // top end. Near 4.52 kHz (x = 113) 10.6 samples make a broad peak at
    // 0 dB; 5.8 samples a trough 4 dB down.
    FlangerSweepConfig c;
    c.delay = 0.1f;
    c.depth = 0.1f;
    c.rate = 1.0f;
    c.phase = 0.5f;
    c.mix = 0.2f;
    const Point peak{GRAPH.x + 113.0f, GRAPH.y + GRAPH.h / 3.0f};
    for (const float scale : {1.0f, 1.75f}) {
        trellis_test::WidgetDriver d(
            [&](const WidgetClock& clock) {
                return toolkit::Element<ParamEdit>(FlangerSweep(c).clock(clock));
            },
            WINDOW);
        EXPECT_FALSE(trellis_test::near_colour(pixel(d, scale, peak), ACCENT)) << scale;
        d.wait(250);
        EXPECT_TRUE(trellis_test::near_colour(pixel(d, scale, peak), ACCENT)) << scale;
        // Dry: every curve lies on the 0 dB line, the left one on top.
        c.mix = 0.0f;
        d.rebuild();
        EXPECT_TRUE(trellis_test::near_colour(
            pixel(d, scale, {GRAPH.x + 101.0f, GRAPH.y + GRAPH.h / 3.0f}), ACCENT))
            << scale;
        c.mix = 0.2f;
    }
}

// The fill under the left curve is drawn in strips, its lower part with the
// still face: along a row under a flat curve it must be one even tint, and
// down a column from the curve to the bottom too, with no seam and no strip
// or row drawn twice.
TEST(FlangerSweep, TheFillUnderTheLeftCurveIsOneEvenTint) {
    FlangerSweepConfig c;
    c.mix = 0.0f;  // every curve flat on the 0 dB line
    const Color tint = trellis_test::over(ACCENT.with_alpha(0.12f), PLOT_WELL_FILL);
    const toolkit::Rectangle bounds{0.0f, 0.0f, 600.0f, 216.0f};
    for (const float scale : {1.0f, 1.75f}) {
        toolkit::Renderer r({600.0f, 216.0f}, scale);
        r.begin_frame(Color::BLACK);
        draw_flanger_sweep(r.painter(), c, bounds, 0.0);
        r.end_frame();
        const SweepGraph g = flanger_sweep_graph(bounds);
        ASSERT_TRUE(flanger_fill_floor(c, g, scale).has_value()) << scale;
        // Away from the vertical grid lines.
        const auto on_grid_line = [&](int x) {
            for (int i = 0; i <= 10; i += 2) {
                if (std::fabs(static_cast<float>(x) + 0.5f -
                              (g.x + static_cast<float>(i) / 10.0f * g.w) * scale) < 1.5f * scale)
                    return true;
            }
            return false;
        };
        const int y = static_cast<int>((g.y + 0.8f * g.h) * scale);
        const int first = static_cast<int>(std::ceil(g.x * scale));
        const int last = static_cast<int>((g.x + g.w) * scale);
        int off = 0;
        for (int x = first; x < last; ++x) {
            if (!on_grid_line(x) && !trellis_test::near_colour(r.pixel(x, y), tint, 1.5f / 255.0f))
                ++off;
        }
        EXPECT_EQ(off, 0) << scale;
        const int x = first + 40;
        ASSERT_FALSE(on_grid_line(x));
        const int below_curve = static_cast<int>(std::ceil((g.y + g.h / 3.0f + 0.9f) * scale));
        const int bottom = static_cast<int>((g.y + g.h) * scale) - 1;
        const int skip = static_cast<int>((g.y + 2.0f * g.h / 3.0f) * scale);  // the -18 line
        for (int row = below_curve; row < bottom; ++row) {
            if (std::abs(row - skip) <= 2) continue;
            EXPECT_TRUE(trellis_test::near_colour(r.pixel(x, row), tint, 1.5f / 255.0f))
                << scale << " row " << row;
        }
        // Above the curve nothing is filled.
        EXPECT_TRUE(
            trellis_test::near_colour(r.pixel(x, static_cast<int>((g.y + 0.2f * g.h) * scale)),
                                      PLOT_WELL_FILL, 1.5f / 255.0f))
            << scale;
    }
}

}  // namespace
}  // namespace trellis

namespace trellis {
namespace {

// Every pixel of two renders at the same scale.
bool same_pixels(toolkit::Renderer& a, toolkit::Renderer& b, const toolkit::Size& size,
                 float scale) {
    const int w = static_cast<int>(size.width * scale);
    const int h = static_cast<int>(size.height * scale);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (!(a.pixel(x, y) == b.pixel(x, y))) return false;
        }
    }
    return true;
}

TEST(FlangerSweep, ASettingOfTheStillPartsRedrawsThemAndKeepsTheClock) {
    for (const float scale : {1.0f, 1.75f}) {
        FlangerSweepConfig c;
        trellis_test::WidgetDriver changed(
            [&](const WidgetClock& clock) {
                return toolkit::Element<ParamEdit>(FlangerSweep(c).clock(clock));
            },
            WINDOW);
        (void)changed.render(scale, Color::BLACK);
        c.feedback = 0.7f;
        c.depth = 1.2f;
        changed.rebuild();
        changed.wait(300);
        trellis_test::WidgetDriver fresh(
            [&](const WidgetClock& clock) {
                return toolkit::Element<ParamEdit>(FlangerSweep(c).clock(clock));
            },
            WINDOW);
        fresh.wait(300);
        EXPECT_TRUE(same_pixels(changed.render(scale, Color::BLACK),
                                fresh.render(scale, Color::BLACK), WINDOW, scale))
            << scale;
    }
}

}  // namespace
}  // namespace trellis
