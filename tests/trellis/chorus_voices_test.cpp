/*
 * Checks the chorus display at two levels: the functions that turn settings into an axis, depths,
 * colours and curve points, and the pixels the finished widget draws. The expected numbers come
 * from one 300 x 216 window and its graph rectangle, so the cases can be worked out by hand. The
 * rendered tests build the widget through a driver whose builder captures the settings by
 * reference, so a rebuild picks up whatever the test has changed since. Time is given explicitly,
 * as seconds passed to the point function or milliseconds waited on the driver.
 */
#include "widgets/chorus_voices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "pixel_probe.h"
#include "widget_event_driver.h"

namespace trellis {
namespace {

using toolkit::Point;

// A 300 x 216 display: plot 284 x 200, graph from (38, 22), 250 x 178.
constexpr toolkit::Size WINDOW{300.0f, 216.0f};
constexpr SweepGraph GRAPH{38.0f, 22.0f, 250.0f, 178.0f};

// One LFO turn per second and no offset between voices, so a time's fraction of a second is its
// place in the turn. Tests that need voices apart set the phase themselves.
ChorusVoicesConfig config(float delay, float depth) {
    ChorusVoicesConfig c;
    c.delay = delay;
    c.depth = depth;
    c.rate = 1.0f;
    c.phase = 0.0f;
    return c;
}

TEST(ChorusVoices, GraphAndDelayAxis) {
    const SweepGraph g = chorus_voices_graph({0, 0, 300, 216});
    EXPECT_FLOAT_EQ(g.x, GRAPH.x);
    EXPECT_FLOAT_EQ(g.y, GRAPH.y);
    EXPECT_FLOAT_EQ(g.w, GRAPH.w);
    EXPECT_FLOAT_EQ(g.h, GRAPH.h);
    // The margins take 50 px of width and 38 of height, more than a 12 px square has; the graph
    // must stop at 1 x 1 rather than turn negative.
    const SweepGraph tiny = chorus_voices_graph({0, 0, 12, 12});
    EXPECT_FLOAT_EQ(tiny.w, 1.0f);
    EXPECT_FLOAT_EQ(tiny.h, 1.0f);
    struct Case {
        float ms, y;
    };
    // The axis spans 0 to 40 ms over 178 px, longer delays higher up: 10 ms lies at 200 - 178 * 10
    // / 40 = 155.5.
    for (const Case& c : {Case{0, 200}, Case{40, 22}, Case{20, 111}, Case{10, 155.5f}}) {
        EXPECT_FLOAT_EQ(chorus_delay_y(GRAPH, c.ms), c.y) << c.ms;
    }
}

TEST(ChorusVoices, VoiceCountDepthAndDriftBand) {
    struct Case {
        std::uint8_t voices;
        float delay, depth, drift;
        std::uint8_t drawn;
        float effective_depth, band;
    };
    // Voices are held to 1 to 4, and the depth to what leaves 1 ms of delay. The band is 1.6 ms
    // times drift, capped by the room left: 6 - 4 - 1 = 1 ms in the fifth case.
    const Case cases[] = {
        {0, 20.0f, 5.0f, 0.0f, 1, 5.0f, 0.0f},  // no voices configured still draws one
        {2, 20.0f, 5.0f, 1.0f, 2, 5.0f, 1.6f}, {4, 20.0f, 5.0f, 0.5f, 4, 5.0f, 0.8f},
        {9, 5.0f, 15.0f, 1.0f, 4, 4.0f, 0.0f},  // the depth leaves 1 ms, no room to drift
        {3, 6.0f, 4.0f, 1.0f, 3, 4.0f, 1.0f},   // the band stops 1 ms above zero
        {1, 0.5f, 3.0f, 1.0f, 1, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        ChorusVoicesConfig v = config(c.delay, c.depth);
        v.voices = c.voices;
        v.drift = c.drift;
        EXPECT_EQ(chorus_voice_count(v), c.drawn);
        EXPECT_FLOAT_EQ(chorus_effective_depth(v), c.effective_depth) << c.delay;
        EXPECT_FLOAT_EQ(chorus_drift_band(v), c.band) << c.delay;
    }
}

TEST(ChorusVoices, VoiceColoursFollowTheirStereoPlace) {
    const Color l = ACCENT;
    const Color r = FX_RIGHT_COLOUR;
    // c runs from 0 at the left colour to 1 at the right. Half spread puts the first of three
    // voices halfway from the centre to the left, 0.25.
    auto between = [&](float c) {
        return Color{l.r + c * (r.r - l.r), l.g + c * (r.g - l.g), l.b + c * (r.b - l.b), 1.0f};
    };
    struct Case {
        std::uint8_t voices;
        float spread;
        std::uint8_t voice;
        Color colour;
    };
    const Case cases[] = {
        {2, 1.0f, 0, l},
        {2, 1.0f, 1, r},
        {3, 0.5f, 0, between(0.25f)},
        {3, 0.5f, 1, between(0.5f)},
        {2, 0.0f, 1, between(0.5f)},
        {1, 1.0f, 0, between(0.5f)},
    };
    for (const Case& c : cases) {
        ChorusVoicesConfig v = config(20.0f, 5.0f);
        v.voices = c.voices;
        v.spread = c.spread;
        EXPECT_TRUE(trellis_test::near_colour(chorus_voice_colour(v, c.voice), c.colour, 1e-5f))
            << int(c.voices) << " " << int(c.voice);
    }
}

TEST(ChorusVoices, PointsSpanTheLastThreeSecondsNowAtTheRight) {
    ChorusVoicesConfig c = config(20.0f, 10.0f);
    c.phase = 0.25f;
    const float top = chorus_delay_y(GRAPH, 30.0f);
    const float bottom = chorus_delay_y(GRAPH, 10.0f);
    // 83 steps of 3 px; the last point is 0.012 s ago.
    const std::vector<Point> now = chorus_voice_points(c, GRAPH, 0, 0.262);
    ASSERT_EQ(now.size(), 84u);
    EXPECT_FLOAT_EQ(now.back().x, GRAPH.x + 249.0f);
    EXPECT_NEAR(now.back().y, top, 1e-3f);
    // Three seconds is three whole turns at 1 Hz, so the sine at 0.262 s equals the one at 0.262 -
    // 3 s.
    const float three_back = 20.0f + 10.0f * std::sin(2.0f * 3.14159265f * 0.262f);
    EXPECT_NEAR(now.front().y, chorus_delay_y(GRAPH, three_back), 1e-3f);
    // The left edge shows the moment three seconds back.
    EXPECT_NEAR(chorus_voice_points(c, GRAPH, 0, 3.25).front().y, top, 1e-3f);
    // The next voice runs a quarter turn ahead; the triangle reaches the same ends.
    EXPECT_NEAR(chorus_voice_points(c, GRAPH, 1, 0.012).back().y, top, 1e-3f);
    c.triangle = true;
    // The last point shows 0.762 - 0.012 = 0.75 s, three quarters through the turn, where the
    // delay is shortest: 20 - 10 = 10 ms.
    EXPECT_NEAR(chorus_voice_points(c, GRAPH, 0, 0.762).back().y, bottom, 1e-3f);
    // Depth beyond the delay keeps the curves above 1 ms.
    const ChorusVoicesConfig deep = config(5.0f, 15.0f);
    // y grows downwards as the delay shrinks, so staying above 1 ms means a y no greater than that
    // of 1 ms.
    for (const Point& p : chorus_voice_points(deep, GRAPH, 0, 0.7)) {
        EXPECT_LE(p.y, chorus_delay_y(GRAPH, 1.0f) + 1e-3f);
    }
}

TEST(ChorusVoices, DotsAtNowInEachVoicesColour) {
    // Two voices half a turn apart, hard left and hard right; 0.262 s after
    // the display appeared the left voice is at its longest delay.
    ChorusVoicesConfig c = config(20.0f, 10.0f);
    c.phase = 0.5f;
    c.spread = 1.0f;
    // The dots sit on the last curve point, 249 px into the graph, which is 0.012 s old: at 262 ms
    // the left voice is a quarter turn in, at 20 + 10 ms, and the right one at 20 - 10 ms.
    const Point left{GRAPH.x + 249.0f, chorus_delay_y(GRAPH, 30.0f)};
    const Point right{GRAPH.x + 249.0f, chorus_delay_y(GRAPH, 10.0f)};
    for (const float scale : {1.0f, 1.75f}) {
        trellis_test::WidgetDriver d(
            [&](const WidgetClock& clock) {
                return toolkit::Element<ParamEdit>(ChorusVoices(c).clock(clock));
            },
            WINDOW);
        d.wait(262);
        toolkit::Renderer& r = d.render(scale, Color::BLACK);
        // Takes a point in unscaled units and reads the physical pixel that contains it, so the
        // same points serve both scales.
        auto at = [&](Point p) {
            return r.pixel(static_cast<int>(std::floor(p.x * scale)),
                           static_cast<int>(std::floor(p.y * scale)));
        };
        EXPECT_TRUE(trellis_test::near_colour(at(left), ACCENT)) << scale;
        EXPECT_TRUE(trellis_test::near_colour(at(right), FX_RIGHT_COLOUR)) << scale;
    }
}

}  // namespace
}  // namespace trellis

namespace trellis {
namespace {

// The first render must come before the settings change, so that the display has already drawn its
// still parts with the old ones. After the rebuild it has to match, pixel for pixel, a display
// that never saw them.
TEST(ChorusVoices, ASettingOfTheStillPartsRedrawsThem) {
    ChorusVoicesConfig c = config(20.0f, 5.0f);
    trellis_test::WidgetDriver changed(
        [&](const WidgetClock& clock) {
            return toolkit::Element<ParamEdit>(ChorusVoices(c).clock(clock));
        },
        WINDOW);
    (void)changed.render(1.0f, Color::BLACK);
    c.drift = 1.0f;
    c.delay = 12.0f;
    changed.rebuild();
    trellis_test::WidgetDriver fresh(
        [&](const WidgetClock& clock) {
            return toolkit::Element<ParamEdit>(ChorusVoices(c).clock(clock));
        },
        WINDOW);
    toolkit::Renderer& a = changed.render(1.0f, Color::BLACK);
    toolkit::Renderer& b = fresh.render(1.0f, Color::BLACK);
    int differing = 0;
    for (int y = 0; y < 216; ++y) {
        for (int x = 0; x < 300; ++x) differing += a.pixel(x, y) == b.pixel(x, y) ? 0 : 1;
    }
    EXPECT_EQ(differing, 0);
}

}  // namespace
}  // namespace trellis
