/*
 * Checks the equaliser display in three layers: the pure mapping between Hz, dB and pixels, the
 * edits that pointer events publish, and the pixels drawn. The helpers x_of and y_of restate the
 * axes on their own, so an error in the widget's mapping cannot hide behind itself. The event
 * tests build a widget over the fixture's parameters, feed it moves, presses and modifiers, then
 * compare the recorded edits as one line of text and read the parameters back. The widget works on
 * the fixture's parameter object, so that object must be in place before a driver is built.
 */
#include "widgets/eq_curve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pixel_probe.h"
#include "widget_event_driver.h"

namespace trellis {
namespace {

using toolkit::Point;
using Interaction = toolkit::mouse::Interaction;
using Mods = toolkit::keyboard::Modifiers;

// The display fills a 216 x 136 window: the plot is (8, 8, 200, 120), its
// 0 dB line at y = 68.
constexpr toolkit::Size WINDOW{216.0f, 136.0f};
constexpr float LEFT = 8.0f;
constexpr float TOP = 8.0f;
constexpr float PW = 200.0f;
constexpr float PH = 120.0f;
constexpr float CENTRE = 68.0f;

// Logarithmic over three decades and not clamped: 20 Hz gives 8, 20 kHz gives 208, and 1 kHz gives
// 8 + 0.5663 * 200 = 121.3.
float x_of(float hz) {
    return LEFT + std::log(hz / 20.0f) / std::log(1000.0f) * PW;
}
// Linear over 48 dB, 2.5 px to the dB, with y growing downwards: +12 dB gives 8 + 0.25 * 120 = 38.
// Not clamped.
float y_of(float db) {
    return TOP + (0.5f - db / 48.0f) * PH;
}

tessel::FxParams fresh_params() {
    return tessel::FxParams(tessel::FxSettings{}, tessel::default_fx_order_word);
}

// Both axes work in fractions of the plot, 0 to 1, and clamp in both directions, so a value or a
// pointer off the axis lands on its nearer end.
TEST(EqCurveGeometry, AxesAndTheirInverses) {
    struct Row {
        float hz, x;
    };
    // 100 Hz lies at ln(5) / ln(1000) = 0.23299; 10 Hz and 40 kHz are outside the axis and share
    // the fractions of its ends.
    for (const Row& r : {Row{20, 0}, Row{10, 0}, Row{100, 0.23299f}, Row{1000, 0.5663233f},
                         Row{10000, 0.8996566f}, Row{20000, 1}, Row{40000, 1}}) {
        EXPECT_NEAR(eq_freq_x(r.hz), r.x, 1e-5f) << r.hz;
    }
    struct Gain {
        float db, y;
    };
    // +30 dB (a shelf beyond the axis) sits on the top edge.
    for (const Gain& g : {Gain{24, 0}, Gain{30, 0}, Gain{12, 0.25f}, Gain{0, 0.5f},
                          Gain{-12, 0.75f}, Gain{-24, 1}, Gain{-40, 1}}) {
        EXPECT_NEAR(eq_gain_y(g.db), g.y, 1e-6f) << g.db;
    }
    // Half way along a logarithmic axis is the geometric mean: 20 * sqrt(1000) = 632.46 Hz. The
    // tolerance widens with the frequency, as the spacing of floats does.
    EXPECT_NEAR(eq_x_freq(0), 20.0f, 1e-4f);
    EXPECT_NEAR(eq_x_freq(-3), 20.0f, 1e-4f);
    EXPECT_NEAR(eq_x_freq(0.5f), 632.4555f, 1e-2f);
    EXPECT_NEAR(eq_x_freq(1.2f), 20000.0f, 1e-1f);
    EXPECT_NEAR(eq_y_gain(0), 24.0f, 1e-6f);
    EXPECT_NEAR(eq_y_gain(0.25f), 12.0f, 1e-6f);
    EXPECT_NEAR(eq_y_gain(2), -24.0f, 1e-6f);

    // 8 px come off each side: 216 - 16 = 200 and 136 - 16 = 120.
    EXPECT_EQ(eq_plot_rect({10, 20, 216, 136}), (toolkit::Rectangle{18, 28, 200, 120}));
    // 12 - 16 and 4 - 16 would be negative, so the size is held at 1 px.
    EXPECT_EQ(eq_plot_rect({10, 20, 12, 4}), (toolkit::Rectangle{18, 28, 1, 1}));
}

TEST(EqCurveGeometry, BandPointsAndActivity) {
    tessel::FxParams fx = fresh_params();
    tessel::FxEqParams& q = fx.eq;
    const toolkit::Rectangle plot{LEFT, TOP, PW, PH};
    // Defaults: every gain 0, both cuts at their off ends, all on the 0 dB line.
    auto points = eq_band_points(q, plot);
    // In band order: low cut, low shelf, mid, high shelf, high cut. eq_band_active and the result
    // of eq_point_at use the same indices.
    const float hz[] = {20, 120, 1000, 6000, 20000};
    for (std::size_t i = 0; i < EQ_BAND_COUNT; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(points[i].x, x_of(hz[i]), 1e-3f);
        EXPECT_NEAR(points[i].y, CENTRE, 1e-4f);
        EXPECT_FALSE(eq_band_active(q, i));
    }
    // Parameters are set by normalised value, so a figure in dB or Hz has to pass through
    // normalize() first.
    q.mgain.set_normalized(q.mgain.normalize(12.0f));
    q.lcut.set_normalized(q.lcut.normalize(200.0f));
    // Not quite 0 dB, but too little to count: band 3 is still expected to be inactive below.
    q.hgain.set_normalized(q.hgain.normalize(0.005f));
    points = eq_band_points(q, plot);
    EXPECT_NEAR(points[2].y, y_of(12), 1e-3f);
    // Expected from the stored value, not from 200, so rounding on the way through normalize()
    // does not matter.
    EXPECT_NEAR(points[0].x, x_of(q.lcut.value()), 1e-3f);
    EXPECT_NEAR(points[0].y, CENTRE, 1e-4f);  // a cut has no gain
    const bool active[] = {true, false, true, false, false};
    for (std::size_t i = 0; i < EQ_BAND_COUNT; ++i) EXPECT_EQ(eq_band_active(q, i), active[i]) << i;

    // Two points within reach of a press: the nearer wins.
    q.lfreq.set_normalized(q.lfreq.normalize(500.0f));
    // Both points now sit at +12 dB, the mid gain being left from above, with x = 101.2 for 500 Hz
    // and 106.5 for 600 Hz. One pixel to either side of the middle is 1.6 px from one point and
    // 3.6 px from the other.
    q.lgain.set_normalized(q.lgain.normalize(12.0f));
    q.mfreq.set_normalized(q.mfreq.normalize(600.0f));
    const toolkit::Rectangle bounds{0, 0, WINDOW.width, WINDOW.height};
    const float between = (x_of(500) + x_of(600)) / 2.0f;
    EXPECT_EQ(eq_point_at(q, bounds, {between - 1.0f, y_of(12)}), 1u);
    EXPECT_EQ(eq_point_at(q, bounds, {between + 1.0f, y_of(12)}), 2u);
    // From here each point is sqrt(10.5^2 + 2.6^2) = 10.8 px away, which is out of reach.
    EXPECT_EQ(eq_point_at(q, bounds, {between, y_of(12) + 10.5f}), std::nullopt);
}

TEST(EqCurveGeometry, CurveIsTheEffectsResponseOnePointPerColumn) {
    tessel::FxParams fx = fresh_params();
    tessel::FxEqParams& q = fx.eq;
    const toolkit::Rectangle plot{LEFT, TOP, PW, PH};
    // Flat: every point on the 0 dB line.
    for (const Point& p : eq_curve_points(eq_curve_values(q), plot)) {
        EXPECT_NEAR(p.y, CENTRE, 1e-3f);
    }
    q.lcut.set_normalized(q.lcut.normalize(100.0f));
    q.mgain.set_normalized(q.mgain.normalize(12.0f));
    q.hgain.set_normalized(q.hgain.normalize(-6.0f));
    const tessel::EqValues v = eq_curve_values(q);
    // Compared without tolerance: the values reach the curve in plain units exactly as the
    // parameter holds them.
    EXPECT_EQ(v.low_cut, q.lcut.value());
    EXPECT_EQ(v.mid_gain, 12.0f);
    EXPECT_EQ(v.high_gain, -6.0f);
    EXPECT_EQ(v.mid_q, q.mq.value());
    const std::vector<Point> points = eq_curve_points(v, plot);
    ASSERT_EQ(points.size(), 200u);
    // A sample across the axis with both end columns: column 50 is 112 Hz, near the low cut, and
    // column 113 is 991 Hz, near the mid peak.
    for (const std::size_t i : {0u, 23u, 50u, 113u, 150u, 199u}) {
        SCOPED_TRACE(i);
        const float f = 20.0f * std::pow(1000.0f, static_cast<float>(i) / PW);
        const auto db = static_cast<float>(tessel::eq_response_db(v, f, 48000.0f));
        EXPECT_EQ(points[i].x, LEFT + static_cast<float>(i));
        EXPECT_NEAR(points[i].y, TOP + eq_gain_y(db) * PH, 1e-3f);
    }
    // The peak at 1 kHz rises towards +12 dB; the low cut pulls 20 Hz down.
    EXPECT_LT(points[113].y, y_of(10));
    // y_of(-20) is 118, and a larger y is a lower level.
    EXPECT_GT(points[0].y, y_of(-20));
    // A plot narrower than a pixel still has one point.
    EXPECT_EQ(eq_curve_points(v, {0, 0, 1, 1}).size(), 1u);
    // The width is rounded down: 2.7 px give two columns.
    EXPECT_EQ(eq_curve_points(v, {0, 0, 2.7f, 1}).size(), 2u);
}

// Events through the toolkit, with the published edits written as
// "B mf" / "S mf 0.25" / "E mf" and parameters named by band.
class EqCurveEvents : public ::testing::Test {
  protected:
    EqCurveEvents() { reset(); }

    // Fresh parameters at their defaults.
    void reset() {
        // A new object on each call, so pointers into the old one die here. reset() has to run
        // before driver(), and names is refilled because its keys are addresses inside the object.
        fx = std::make_unique<tessel::FxParams>(fresh_params());
        tessel::FxEqParams& q = fx->eq;
        names = {{&q.lcut, "lc"},  {&q.lfreq, "lf"}, {&q.lgain, "lg"}, {&q.mfreq, "mf"},
                 {&q.mgain, "mg"}, {&q.hfreq, "hf"}, {&q.hgain, "hg"}, {&q.hcut, "hc"}};
    }

    std::unique_ptr<trellis_test::WidgetDriver> driver() {
        // The lambda reads fx when the driver calls it, so the fixture must outlive the driver.
        return std::make_unique<trellis_test::WidgetDriver>(
            [this](const WidgetClock& clock) {
                return toolkit::Element<ParamEdit>(EqCurve(fx->eq, ACCENT).clock(clock));
            },
            WINDOW);
    }

    std::string text(const std::vector<ParamEdit>& edits) {
        return trellis_test::named_edits_text(edits, names);
    }

    std::unique_ptr<tessel::FxParams> fx;
    std::map<const framework::params::Param*, std::string> names;
};

// Each row runs on fresh parameters and a fresh driver. The whole edit sequence is compared, so a
// surplus, missing or reordered edit fails as well as a wrong value.
TEST_F(EqCurveEvents, DragsResetsAndFineDrags) {
    using Eq = tessel::FxEqParams;
    // Holds a member pointer rather than an address: the rows are built before the loop calls
    // reset(), which replaces the object an address would point into.
    struct Plain {
        FloatParam Eq::*param;
        float value;
        float tolerance;
    };
    struct Row {
        const char* name;
        std::function<void(trellis_test::WidgetDriver&, Eq&)> steps;
        std::string expected;
        std::vector<Plain> after;
    };
    const float mid_x = x_of(1000);
    const float low_x = x_of(120);
    const Row rows[] = {
        {"the mid point dragged to the top-left corner asks for 20 Hz and +24 dB",
         [&](trellis_test::WidgetDriver& d, Eq&) {
             // (0, 0) clamps to both axis ends, but the parameters stop at their own limits, 100
             // Hz and +18 dB, published as 0 and 1. Both gestures begin before the first set and
             // end after the last.
             d.move(mid_x, CENTRE);
             d.press();
             d.move(0, 0);
             d.release();
         },
         "B mf, B mg, S mf 0, S mg 1, E mf, E mg",
         {{&Eq::mfreq, 100.0f, 1e-3f}, {&Eq::mgain, 18.0f, 1e-4f}}},
        {"a cut point sets only its frequency, clamped by its range",
         [&](trellis_test::WidgetDriver& d, Eq&) {
             // 2 kHz is within the parameter's range; 200 Hz is below its bottom of 1 kHz, so the
             // second set is 0. The pointer's y has no effect.
             d.move(x_of(20000), CENTRE);
             d.press();
             d.move(x_of(2000), 0);
             d.move(x_of(200), 0);
             d.release();
         },
         "B hc, S hc 0.479, S hc 0, E hc",
         {{&Eq::hcut, 1000.0f, 1e-2f}}},
        {"a double click on the high cut resets only it",
         [&](trellis_test::WidgetDriver& d, Eq& q) {
             // Moved off its default first, or the reset would show no change. The press must find
             // the point at 5 kHz although no rebuild() follows.
             q.hcut.set_normalized(q.hcut.normalize(5000.0f));
             d.click_at(x_of(5000), CENTRE);
             d.wait(100);
             d.click_at(x_of(5000), CENTRE);
         },
         "B hc, E hc, B hc, S hc 1, E hc",
         {{&Eq::hcut, 20000.0f, 1e-1f}}},
        {"a double click on a shelf resets frequency then gain",
         [&](trellis_test::WidgetDriver& d, Eq& q) {
             // The first click opens and closes both gestures without a set. The second resets in
             // two complete gestures, one after the other, not overlapping as in a drag; 0.6615 is
             // 120 Hz normalised and 0.5 is 0 dB.
             q.lfreq.set_normalized(q.lfreq.normalize(300.0f));
             q.lgain.set_normalized(q.lgain.normalize(6.0f));
             d.click_at(x_of(300), y_of(6));
             d.wait(100);
             d.click_at(x_of(300), y_of(6));
         },
         "B lf, B lg, E lf, E lg, B lf, S lf 0.6615, E lf, B lg, S lg 0.5, E lg",
         {{&Eq::lfreq, 120.0f, 1e-3f}, {&Eq::lgain, 0.0f, 1e-5f}}},
        {"Shift drags a tenth as far, without a jump when let go",
         [&](trellis_test::WidgetDriver& d, Eq&) {
             // 100 px with Shift count as 10, so the frequency becomes 120 * 1000^(10 / 200) =
             // 169.5 Hz.
             d.move(low_x, CENTRE);
             d.modifiers(Mods::SHIFT);
             d.press();
             d.move(low_x + 100.0f, CENTRE);
             d.modifiers(0);
             // The same place without Shift: counting from the press at full rate would leap to
             // 3.8 kHz, but no further set is expected.
             d.move(low_x + 100.0f, CENTRE);
             d.release();
         },
         "B lf, B lg, S lf 0.7381, E lf, E lg",
         {{&Eq::lfreq, 120.0f * std::pow(1000.0f, 10.0f / PW), 0.5f}, {&Eq::lgain, 0.0f, 0.0f}}},
        {"a press away from every point and a bare release publish nothing",
         [&](trellis_test::WidgetDriver& d, Eq&) {
             // x = 60 is the low shelf's column, but its point is 48 px further down.
             d.click_at(60, 20);
             d.release();
         },
         "",
         {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Order matters: parameters first, then a driver on them, then the steps.
        reset();
        auto d = driver();
        row.steps(*d, fx->eq);
        EXPECT_EQ(text(d->edits), row.expected);
        for (const Plain& p : row.after) {
            EXPECT_NEAR((fx->eq.*p.param).value(), p.value, p.tolerance);
        }
        // A Shift drag hides the cursor, so a count above 0 here would mean it stayed hidden after
        // the release.
        EXPECT_EQ(d->cursor_services.hidden_count(), 0);
        EXPECT_TRUE(d->drops.gestures.empty());
    }
}

TEST_F(EqCurveEvents, CapturesDragsNotHoverAndShowsTheHand) {
    using toolkit::Status;
    auto d = driver();
    const float mid_x = x_of(1000);
    EXPECT_EQ(d->move(mid_x + 3, CENTRE), Status::Ignored);
    EXPECT_TRUE(d->redraw);
    EXPECT_EQ(d->interaction(), Interaction::Grabbing);
    EXPECT_EQ(d->move(mid_x + 4, CENTRE), Status::Ignored);
    // Still over the same point, so nothing changes on screen and no redraw is requested.
    EXPECT_FALSE(d->redraw);
    EXPECT_EQ(d->press(), Status::Captured);
    // Outside the 216 x 136 window: a drag keeps the pointer until the release.
    EXPECT_EQ(d->move(300, 300), Status::Captured);
    EXPECT_EQ(d->interaction(), Interaction::Grabbing);
    EXPECT_EQ(d->release(), Status::Captured);
    EXPECT_EQ(d->move(100, 120), Status::Ignored);
    EXPECT_EQ(d->interaction(), Interaction::None);
    EXPECT_EQ(d->release(), Status::Ignored);
}

// A widget that goes away during a drag must show the cursor again and report the gestures it
// began, frequency before gain, or they would stay open.
TEST_F(EqCurveEvents, DroppedMidDragReportsBothGestures) {
    auto d = driver();
    d->move(x_of(1000), CENTRE);
    d->modifiers(Mods::SHIFT);
    d->press();
    d->move(10, 10);
    // Without a hidden cursor here, the 0 after drop() would prove nothing.
    ASSERT_EQ(d->cursor_services.hidden_count(), 1);
    d->drop();
    EXPECT_EQ(d->cursor_services.hidden_count(), 0);
    ASSERT_EQ(d->drops.gestures.size(), 2u);
    EXPECT_EQ(d->drops.gestures[0], &fx->eq.mfreq);
    EXPECT_EQ(d->drops.gestures[1], &fx->eq.mgain);
}

// The float parameter is the render scale, in device pixels per logical pixel.
class EqCurvePixels : public ::testing::TestWithParam<float> {
  protected:
    Color at(toolkit::Renderer& r, Point p) {
        const float s = GetParam();
        // Rounded down to the device pixel that holds the point: at 1.75, y = 61.5 becomes 107.6
        // and so row 107.
        return r.pixel(static_cast<int>(std::floor(p.x * s)),
                       static_cast<int>(std::floor(p.y * s)));
    }
    Color render_at(trellis_test::WidgetDriver& d, Point p) {
        return at(d.render(GetParam(), Color::BLACK), p);
    }
    tessel::FxParams fx = fresh_params();
};

TEST_P(EqCurvePixels, PointsFillAndLitRadius) {
    trellis_test::WidgetDriver d(
        [this](const WidgetClock&) { return toolkit::Element<ParamEdit>(EqCurve(fx.eq, ACCENT)); },
        WINDOW);
    const Point mid{x_of(1000), CENTRE};
    const Point inside_fill{110.5f, 61.5f};  // under the boosted mid band's curve
    // Within the lit radius of a point at 2 kHz, outside the plain one.
    const Point ring{x_of(2000), CENTRE - 5.4f};
    // Flat: inactive points in LINE, no fill.
    EXPECT_TRUE(trellis_test::near_colour(render_at(d, mid), LINE));
    // The low cut's point at the left edge. The 0.2 keeps the sample off a pixel boundary, since 8
    // and 68 fall right on one at both scales (14 and 119 at 1.75).
    EXPECT_TRUE(trellis_test::near_colour(render_at(d, {LEFT + 0.2f, CENTRE + 0.2f}), LINE));
    // Taken while the curve is flat and the spot unfilled, as the base for the tint below.
    const Color background = render_at(d, inside_fill);
    // Shows that the spot is not in LINE beforehand, so that the match at the end means something.
    EXPECT_FALSE(trellis_test::near_colour(render_at(d, ring), LINE, 40.0f / 255));

    // The mid band boosted: its point in the display colour, the area under
    // the curve tinted with it.
    fx.eq.mgain.set_normalized(fx.eq.mgain.normalize(12.0f));
    d.rebuild();
    EXPECT_TRUE(trellis_test::near_colour(render_at(d, {mid.x, y_of(12)}), ACCENT));
    EXPECT_TRUE(trellis_test::near_colour(
        render_at(d, inside_fill), trellis_test::over(ACCENT.with_alpha(0.12f), background)));

    // Hovered: the point grows.
    fx.eq.mgain.set_normalized(fx.eq.mgain.normalize(0.0f));
    // With its gain back at 0 the band is inactive, hence LINE rather than ACCENT below. The
    // pointer then rests on the point's centre, 5.4 px under the sampled spot.
    fx.eq.mfreq.set_normalized(fx.eq.mfreq.normalize(2000.0f));
    d.move(x_of(2000), CENTRE);
    EXPECT_TRUE(trellis_test::near_colour(render_at(d, ring), LINE, 20.0f / 255));
}

INSTANTIATE_TEST_SUITE_P(Scales, EqCurvePixels, ::testing::Values(1.0f, 1.75f));

}  // namespace
}  // namespace trellis
