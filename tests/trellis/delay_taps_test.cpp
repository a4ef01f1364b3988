/*
 * Pins the geometry, drawing and mouse handling of the delay display: repeats as bars over time
 * and, below them, the response of the filter in the feedback loop. Plain functions turn a config
 * into a layout, then into repeats, handle points and curves, which are compared with computed
 * pixels. The drag tests run the widget in a driver that records parameter edits; the expected
 * strings show these as B for begin, S for set with a normalised value and E for end. Changes made
 * outside the widget reach it through the driver's rebuild().
 */
#include "widgets/delay_taps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "params/fx.h"
#include "pixel_probe.h"
#include "widget_event_driver.h"

namespace trellis {
namespace {

using toolkit::Point;
using Interaction = toolkit::mouse::Interaction;

// The display fills a 316 x 216 window: plot (8, 8, 300, 200), echo area 116
// tall (floor at y = 124), filter area from y = 156, 48 tall, its 0 dB line
// at y = 156 + 48 / 7.
constexpr toolkit::Size WINDOW{316.0f, 216.0f};
constexpr float PX = 8.0f;
constexpr float PW = 300.0f;
constexpr float FLOOR = 124.0f;
constexpr float ZERO_DB = 156.0f + 48.0f / 7.0f;

// The axis is logarithmic: 20 Hz sits at the left edge and 20 kHz at the right. 200 Hz is one of
// three decades in, so x = 8 + 300 / 3 = 108.
float x_of(float hz) {
    return PX + std::log(hz / 20.0f) / std::log(1000.0f) * PW;
}
float z_of_db(float db) {
    return 1.0f + db / 48.0f;
}

void set_plain(FloatParam& p, float v) {
    p.set_normalized(p.normalize(v));
}

class DelayTapsTest : public ::testing::Test {
  protected:
    DelayTapsTest() { reset(); }

    // Gives a table row new parameters, so edits from the row before can't reach it. The name map
    // is keyed by address and has to be refilled after the new FxParams exists.
    void reset() {
        fx =
            std::make_unique<tessel::FxParams>(tessel::FxSettings{}, tessel::default_fx_order_word);
        tessel::FxDelayParams& q = fx->delay;
        set_plain(q.time, 0.5f);
        set_plain(q.fb, 0.5f);
        set_plain(q.lcut, 20.0f);
        set_plain(q.hcut, 20000.0f);
        names = {{&q.time, "t"}, {&q.fb, "fb"}, {&q.lcut, "lc"}, {&q.hcut, "hc"}};
        synced = false;
    }

    // The panel's view: the running values read from the parameters.
    DelayTapsConfig config() {
        tessel::FxDelayParams& q = fx->delay;
        // While synced the time pointer is null and just a running time of 1 second is passed,
        // which leaves the widget no Time parameter to edit.
        return {synced ? nullptr : &q.time,     &q.fb,       &q.lcut, &q.hcut, ACCENT,
                synced ? 1.0f : q.time.value(), q.fb.value()};
    }

    std::unique_ptr<trellis_test::WidgetDriver> driver() {
        // The lambda calls config() each time it runs, so a rebuild picks up changed parameters
        // and the synced flag. It holds the fixture's this pointer, so the driver must not outlive
        // the fixture.
        return std::make_unique<trellis_test::WidgetDriver>(
            [this](const WidgetClock& clock) {
                return toolkit::Element<ParamEdit>(DelayTaps(config()).clock(clock));
            },
            WINDOW);
    }

    std::string text(const std::vector<ParamEdit>& edits) {
        return trellis_test::named_edits_text(edits, names);
    }

    std::unique_ptr<tessel::FxParams> fx;
    std::map<const framework::params::Param*, std::string> names;
    bool synced = false;
};

TEST_F(DelayTapsTest, LayoutAxesAndTone) {
    const toolkit::Rectangle bounds{0, 0, WINDOW.width, WINDOW.height};
    DelayTapsLayout l = delay_taps_layout(config(), bounds);
    EXPECT_EQ(l.px, 8.0f);
    EXPECT_EQ(l.py, 8.0f);
    EXPECT_EQ(l.pw, 300.0f);
    EXPECT_EQ(l.ph, 200.0f);
    EXPECT_EQ(l.c, 116.0f);
    EXPECT_EQ(l.d, 156.0f);
    EXPECT_EQ(l.e, 48.0f);
    EXPECT_FLOAT_EQ(l.span, 2.0f);  // the Time parameter's maximum

    // Synced: 6.5 times the delay time, between 0.6 and 8 seconds.
    synced = true;
    struct Span {
        float time, span;
    };
    // 6.5 x 1 = 6.5 lies within the limits, 6.5 x 2 = 13 is cut to 8, and 6.5 x 0.05 = 0.325 is
    // raised to 0.6.
    for (const Span s : {Span{1.0f, 6.5f}, Span{2.0f, 8.0f}, Span{0.05f, 0.6f}}) {
        DelayTapsConfig c = config();
        c.time = s.time;
        EXPECT_FLOAT_EQ(delay_taps_layout(c, bounds).span, s.span) << s.time;
    }
    // A tiny box still has a plot.
    const DelayTapsLayout tiny = delay_taps_layout(config(), {0, 0, 10, 10});
    EXPECT_EQ(tiny.pw, 1.0f);
    EXPECT_EQ(tiny.e, 1.0f);

    struct Level {
        float level, z;
    };
    // The scale ends at -48 dB, a level of 10^(-48/20) = 0.00398107. Quieter levels stay at 0 and
    // levels above 1 stay at 1.
    for (const Level v : {Level{1, 1}, Level{0.5f, z_of_db(-6.0206f)}, Level{0.00398107f, 0},
                          Level{0.0001f, 0}, Level{2, 1}}) {
        EXPECT_NEAR(delay_level_z(v.level), v.z, 1e-4f) << v.level;
    }
    // +6 dB at the top, 0 dB at a seventh, -36 dB at the bottom; three passes triple.
    EXPECT_NEAR(delay_response_y(l, 6, 1), 156.0f, 1e-4f);
    // The scale covers 42 dB in 48 px, so 0 dB lies 6/42 of the way down, at 156 + 6.857 =
    // 162.857.
    EXPECT_NEAR(delay_response_y(l, 0, 1), ZERO_DB, 1e-4f);
    EXPECT_NEAR(delay_response_y(l, -36, 1), 204.0f, 1e-4f);
    EXPECT_NEAR(delay_response_y(l, -12, 3), 204.0f, 1e-4f);
    EXPECT_NEAR(delay_response_y(l, 12, 1), 156.0f, 1e-4f);

    // The tone grows from 0.12 to 0.62 with the share of the three decades that the cuts remove.
    // 200 to 2000 Hz keeps one decade and loses two thirds: 0.12 + 0.5 x 2/3 = 0.453. In the last
    // case no band is left, with 5 Hz counting as 20.
    EXPECT_NEAR(delay_tone(20, 20000), 0.12f, 1e-6f);
    EXPECT_NEAR(delay_tone(200, 2000), 0.12f + 0.5f * 2.0f / 3.0f, 1e-4f);
    EXPECT_NEAR(delay_tone(5, 20), 0.62f, 1e-6f);
}

TEST_F(DelayTapsTest, RepeatsOnTheTimeAxis) {
    struct Row {
        const char* name;
        float time, feedback;
        std::size_t count;
        std::vector<float> xs;   // of the first repeats
        std::vector<float> dbs;  // their levels
    };
    // The 2 s span over 300 px gives 150 px per second, so repeats 0.5 s apart land at 8 + 75 =
    // 83, then 158, 233 and 308. Repeat k has the level feedback^k. The 63 in the second row is a
    // limit on the count: the last repeat, at 1.26 s and about -28 dB, is still inside the span
    // and above -48 dB. With feedback 0.1 the third repeat would be at -60 dB and is dropped.
    const Row rows[] = {
        {"0.5 s at 0.5: the repeat at 2 s lies on the edge and is drawn",
         0.5f,
         0.5f,
         4,
         {83, 158, 233, 308},
         {-6.0206f, -12.0412f, -18.0618f, -24.0824f}},
        {"0.95 at 20 ms: 63 repeats, the last at 1.26 s", 0.02f, 0.95f, 63, {11, 14}, {}},
        {"quieter than -48 dB ends the series", 0.1f, 0.1f, 2, {23, 38}, {-20, -40}},
        {"no feedback: only the direct sound", 0.5f, 0.0f, 0, {}, {}},
        {"negative feedback counts as none", 0.5f, -0.2f, 0, {}, {}},
    };
    const toolkit::Rectangle bounds{0, 0, WINDOW.width, WINDOW.height};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DelayTapsConfig c = config();
        c.time = row.time;
        c.feedback = row.feedback;
        const DelayTapsLayout l = delay_taps_layout(c, bounds);
        const std::vector<DelayRepeat> r = delay_repeats(c, l);
        ASSERT_EQ(r.size(), row.count);
        for (std::size_t k = 0; k < row.xs.size(); ++k) EXPECT_NEAR(r[k].x, row.xs[k], 1e-3f) << k;
        for (std::size_t k = 0; k < row.dbs.size(); ++k) {
            EXPECT_NEAR(r[k].z, z_of_db(row.dbs[k]), 1e-4f) << k;
            EXPECT_NEAR(r[k].top, FLOOR - 0.9f * 116.0f * z_of_db(row.dbs[k]), 1e-2f) << k;
        }
        if (row.count == 63) {
            EXPECT_NEAR(r.back().x, PX + 1.26f / 2.0f * PW, 1e-2f);
        }
    }
}

TEST_F(DelayTapsTest, HandlesAndFilterCurves) {
    const toolkit::Rectangle bounds{0, 0, WINDOW.width, WINDOW.height};
    DelayTapsLayout l = delay_taps_layout(config(), bounds);
    // Both cuts off: the loop filter is flat, its points on the 0 dB line.
    std::vector<Point> h = delay_tap_points(config(), l);
    // The handle order is echo, low cut, high cut. The echo point sits on top of the first
    // repeat's bar, so its x stands for the time and its y for the feedback.
    ASSERT_EQ(h.size(), 3u);
    EXPECT_NEAR(h[0].x, 83.0f, 1e-3f);
    EXPECT_NEAR(h[0].y, FLOOR - 0.9f * 116.0f * z_of_db(-6.0206f), 1e-2f);
    EXPECT_NEAR(h[1].x, PX, 1e-3f);
    EXPECT_NEAR(h[2].x, PX + PW, 1e-2f);
    for (const int passes : {1, 3}) {
        const auto curve =
            feedback_filter_points(l, tessel::delay_feedback_coeffs(20, 20000, 48000), passes);
        ASSERT_EQ(curve.size(), 300u);
        for (const Point& p : curve) EXPECT_NEAR(p.y, ZERO_DB, 0.05f);
    }

    // Narrowed: each point sits on the one-pass response at its frequency.
    set_plain(fx->delay.lcut, 200.0f);
    set_plain(fx->delay.hcut, 3000.0f);
    set_plain(fx->delay.fb, 0.0f);
    h = delay_tap_points(config(), l);
    const auto coeffs = tessel::delay_feedback_coeffs(200, 3000, 48000);
    auto y_at = [&](float hz, int passes) {
        return delay_response_y(
            l, 20.0f * std::log10(tessel::delay_feedback_response(coeffs, hz, 48000)), passes);
    };
    EXPECT_NEAR(h[0].y, FLOOR - 1.0f, 1e-4f);  // no feedback: the floor
    EXPECT_NEAR(h[1].x, x_of(200), 1e-2f);
    EXPECT_NEAR(h[1].y, y_at(200, 1), 1e-3f);
    EXPECT_NEAR(h[2].x, x_of(3000), 1e-2f);
    EXPECT_NEAR(h[2].y, y_at(3000, 1), 1e-3f);
    const auto three = feedback_filter_points(l, coeffs, 3);
    for (const std::size_t i : {0u, 120u, 299u}) {
        // Undoes x_of for whole pixels: index 120 is 20 x 1000^0.4, about 317 Hz.
        const float hz = 20.0f * std::pow(1000.0f, static_cast<float>(i) / PW);
        EXPECT_NEAR(three[i].y, y_at(hz, 3), 1e-3f) << i;
    }

    // Synced: no echo point; the loop points are handles 0 and 1.
    synced = true;
    h = delay_tap_points(config(), delay_taps_layout(config(), bounds));
    ASSERT_EQ(h.size(), 2u);
    EXPECT_NEAR(h[0].x, x_of(200), 1e-2f);
}

TEST_F(DelayTapsTest, HandleDragsPublishGestures) {
    using Delay = tessel::FxDelayParams;
    // The parameter is named by member pointer because reset() replaces the parameter object
    // before each row runs.
    struct Plain {
        FloatParam Delay::*param;
        float value;
        float tolerance;
    };
    struct Row {
        const char* name;
        std::function<void(trellis_test::WidgetDriver&, Delay&)> steps;
        std::string expected;
        std::vector<Plain> after;
    };
    const Point echo{83.0f, FLOOR - 0.9f * 116.0f * z_of_db(-6.0206f)};
    const Row rows[] = {
        {"the echo point dragged to the floor: about -48 dB, never 0",
         [&](trellis_test::WidgetDriver& d, Delay&) {
             // The echo handle opens a gesture for time and one for feedback, even if the drag
             // changes just one of them. The floor stands for -48 dB, a feedback of 0.00398, and S
             // shows it normalised: 0.00398 / 0.95 = 0.00419.
             d.move(echo.x, echo.y);
             d.press();
             d.move(echo.x, FLOOR + 30.0f);
             d.release();
         },
         "B t, B fb, S fb 0.004191, E t, E fb",
         {{&Delay::fb, 0.00398f, 1e-4f}, {&Delay::time, 0.5f, 1e-4f}}},
        {"above the top asks for 1 and gets the maximum; left of the axis, the shortest time",
         [&](trellis_test::WidgetDriver& d, Delay&) {
             d.move(echo.x, echo.y);
             d.press();
             d.move(-40, -40);
             d.release();
         },
         "B t, B fb, S t 0, S fb 1, E t, E fb",
         {{&Delay::fb, 0.95f, 1e-5f}, {&Delay::time, 0.02f, 1e-5f}}},
        {"a loop point moves left-right only",
         [&](trellis_test::WidgetDriver& d, Delay&) {
             d.move(PX + PW, ZERO_DB);
             d.press();
             // 5000 Hz lies 0.799 along the axis, yet the edit reads 0.6931: the position becomes
             // hertz first and then the parameter's own normalised scale. The large change in y
             // has no effect.
             d.move(x_of(5000), 10);
             d.release();
         },
         "B hc, S hc 0.6931, E hc",
         {{&Delay::hcut, 5000.0f, 2.0f}}},
        {"a double click on a loop point resets only that cut",
         [&](trellis_test::WidgetDriver& d, Delay& q) {
             set_plain(q.lcut, 200.0f);
             d.rebuild();
             const float y = ZERO_DB + 0.5f;
             d.click_at(x_of(200), y);
             // Clicks 100 ms apart count as a double click. The first opens and closes a gesture
             // without a set; the second puts the reset between its own begin and end.
             d.wait(100);
             d.click_at(x_of(200), y);
         },
         "B lc, E lc, B lc, S lc 0, E lc",
         {{&Delay::lcut, 20.0f, 1e-3f}, {&Delay::hcut, 20000.0f, 1e-2f}}},
        {"while synced the low cut is handle 0",
         [&](trellis_test::WidgetDriver& d, Delay&) {
             synced = true;
             d.rebuild();
             d.move(PX, ZERO_DB);
             d.press();
             d.move(x_of(100), 0);
             d.release();
         },
         "B lc, S lc 0.4483, E lc",
         {{&Delay::lcut, 100.0f, 0.05f}}},
        {"sync switched on under an echo drag ends its gestures",
         [&](trellis_test::WidgetDriver& d, Delay&) {
             d.move(echo.x, echo.y);
             d.press();
             // The drag loses its Time parameter halfway. Both open gestures still have to be
             // closed, and the later move must publish no value.
             synced = true;
             d.rebuild();
             d.move(150, 10);
             d.release();
         },
         "B t, B fb, E t, E fb",
         {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        reset();
        auto d = driver();
        row.steps(*d, fx->delay);
        EXPECT_EQ(text(d->edits), row.expected);
        for (const Plain& p : row.after) {
            EXPECT_NEAR((fx->delay.*p.param).value(), p.value, p.tolerance);
        }
        EXPECT_EQ(d->cursor_services.hidden_count(), 0);
        EXPECT_TRUE(d->drops.gestures.empty());
    }
}

TEST_F(DelayTapsTest, CursorAndDroppedState) {
    auto d = driver();
    // The echo handle is at about (83, 32.7), so this point, 27 px below it, is out of reach,
    // while 4 px to the side is within it.
    d->move(83, 60);
    EXPECT_EQ(d->interaction(), Interaction::None);
    const Point echo{83.0f, FLOOR - 0.9f * 116.0f * z_of_db(-6.0206f)};
    d->move(echo.x + 4, echo.y);
    EXPECT_EQ(d->interaction(), Interaction::Grabbing);
    d->press();
    d->move(200, 20);
    EXPECT_EQ(d->interaction(), Interaction::Grabbing);
    // A widget dropped in mid-drag gets no release event to close its gestures, so both open
    // parameters are handed over in drops, time first.
    d->drop();
    ASSERT_EQ(d->drops.gestures.size(), 2u);
    EXPECT_EQ(d->drops.gestures[0], &fx->delay.time);
    EXPECT_EQ(d->drops.gestures[1], &fx->delay.fb);
}

class DelayTapsPixels : public ::testing::TestWithParam<float> {
  protected:
    Color at(trellis_test::WidgetDriver& d, Point p) {
        const float s = GetParam();
        toolkit::Renderer& r = d.render(s, Color::BLACK);
        return r.pixel(static_cast<int>(std::floor(p.x * s)),
                       static_cast<int>(std::floor(p.y * s)));
    }
    tessel::FxParams fx{tessel::FxSettings{}, tessel::default_fx_order_word};
    float feedback = 0.5f;
};

TEST_P(DelayTapsPixels, BarsHandleAndCurve) {
    set_plain(fx.delay.time, 0.5f);
    set_plain(fx.delay.lcut, 20.0f);
    set_plain(fx.delay.hcut, 20000.0f);
    trellis_test::WidgetDriver d(
        [this](const WidgetClock&) {
            return toolkit::Element<ParamEdit>(
                DelayTaps({&fx.delay.time, &fx.delay.fb, &fx.delay.lcut, &fx.delay.hcut, ACCENT,
                           0.5f, feedback}));
        },
        WINDOW);
    const Point direct{PX + 0.2f, FLOOR - 20.0f};
    // The repeat at 1 s is centred on 8 + 300 / 2 = 158 and about 78 px tall, so a point 30 px
    // above the floor is well inside the bar.
    const Point second_repeat{157.2f, FLOOR - 30.0f};
    const Point echo_handle{83.2f, FLOOR - 0.9f * 116.0f * z_of_db(-6.0206f) + 0.2f};
    const Point one_pass{100.5f, ZERO_DB};

    // Without feedback there are no repeats, so this sample shows what lies behind the second bar.
    // The bar is translucent, and its expected colour is blended over this background below.
    feedback = 0.0f;
    d.rebuild();
    const Color background = at(d, second_repeat);
    feedback = 0.5f;
    d.rebuild();
    EXPECT_TRUE(trellis_test::near_colour(at(d, direct), TEXT_SECONDARY));
    EXPECT_TRUE(trellis_test::near_colour(at(d, echo_handle), ACCENT));
    EXPECT_TRUE(trellis_test::near_colour(at(d, one_pass), ACCENT));
    // The second repeat: 2 x 0.12 x 0.4 of the way to blue, alpha by its level.
    const float c = 2.0f * 0.12f * 0.4f;
    const Color tint{ACCENT.r + c * (DELAY_DARK_BLUE.r - ACCENT.r),
                     ACCENT.g + c * (DELAY_DARK_BLUE.g - ACCENT.g),
                     ACCENT.b + c * (DELAY_DARK_BLUE.b - ACCENT.b),
                     0.35f + 0.65f * z_of_db(-12.0412f)};
    EXPECT_TRUE(
        trellis_test::near_colour(at(d, second_repeat), trellis_test::over(tint, background)));
}

INSTANTIATE_TEST_SUITE_P(Scales, DelayTapsPixels, ::testing::Values(1.0f, 1.75f));

}  // namespace
}  // namespace trellis
