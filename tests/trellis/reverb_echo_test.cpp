#include "widgets/reverb_echo.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "params/fx.h"
#include "pixel_probe.h"
#include "widget_event_driver.h"

namespace trellis {
namespace {

using tessel::ReverbType;
using toolkit::Point;

// A 316 x 216 display: plot (8, 8, 300, 200), centre line at y = 108, the
// envelopes reach 94 px either side.
constexpr toolkit::Size WINDOW{316.0f, 216.0f};
constexpr float X0 = 8.0f;
constexpr float W = 300.0f;
constexpr float CY = 108.0f;
constexpr float REACH = 94.0f;

ReverbEchoConfig hall(float pre_delay = 0.0f) {
    ReverbEchoConfig c;
    c.size = 0.5f;
    c.damping = 0.5f;
    c.width = 1.0f;
    c.pre_delay = pre_delay;
    c.type = ReverbType::Hall;
    return c;
}

TEST(ReverbEcho, KeyQuantisesTheSettings) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float size, pre_delay;
        std::uint32_t size_step, ms;
    };
    const Case cases[] = {
        {0.5f, 0.0102f, 100, 10}, {0.502f, 0.0104f, 100, 10}, {0.503f, 0.1f, 101, 100},
        {1.7f, -0.02f, 200, 0},   {-0.1f, 0.25f, 0, 250},     {nan, nan, 0, 0},
    };
    for (const Case& c : cases) {
        ReverbEchoConfig config = hall(c.pre_delay);
        config.size = c.size;
        const EchoKey k = echo_key(config);
        EXPECT_EQ(k.size, c.size_step) << c.size;
        EXPECT_EQ(k.pre_delay_ms, c.ms) << c.pre_delay;
        EXPECT_EQ(k.damping, 100u);
        EXPECT_EQ(k.width, 200u);
        EXPECT_EQ(k.type, ReverbType::Hall);
    }
}

TEST(ReverbEcho, PatternOfAnImpulseThroughTheReverb) {
    const EchoPattern p = echo_pattern(echo_key(hall(0.1f)), 0.1f);
    ASSERT_EQ(p.bins.size(), ECHO_BINS);
    // 100 ms of pre-delay: the first 24 bins stay silent, then the reverb answers.
    for (std::size_t b = 0; b < 24; ++b) {
        EXPECT_EQ(p.bins[b].left, 0.0f) << b;
        EXPECT_EQ(p.bins[b].right, 0.0f) << b;
    }
    EXPECT_GT(echo_peak(p), 1e-3f);
    // It decays: the last tenth is far below the peak.
    float tail = 0.0f;
    for (std::size_t b = 432; b < ECHO_BINS; ++b) tail = std::fmax(tail, p.bins[b].left);
    EXPECT_LT(tail, 0.5f * echo_peak(p));
    // Width 0 folds the two outputs into one.
    ReverbEchoConfig mono = hall();
    mono.width = 0.0f;
    const EchoPattern m = echo_pattern(echo_key(mono), 0.0f);
    for (std::size_t b = 0; b < ECHO_BINS; ++b) EXPECT_EQ(m.bins[b].left, m.bins[b].right) << b;
    // Every type answers.
    for (const ReverbType type : {ReverbType::Room, ReverbType::Plate}) {
        ReverbEchoConfig c = hall();
        c.type = type;
        EXPECT_GT(echo_peak(echo_pattern(echo_key(c), 0.0f)), 1e-3f);
    }
}

TEST(ReverbEcho, ARunSpreadOverDrawsGivesTheSamePattern) {
    const ReverbEchoConfig c = hall(0.03f);
    const EchoPattern whole = echo_pattern(echo_key(c), c.pre_delay);
    EchoRun run(echo_key(c), c.pre_delay);
    std::size_t steps = 0;
    while (!run.done()) {
        EXPECT_EQ(run.advance(7001), std::min<std::size_t>(7001, ECHO_SAMPLES - 7001 * steps));
        ++steps;
    }
    EXPECT_EQ(steps, 7u);
    const EchoPattern spread = run.take();
    for (std::size_t b = 0; b < ECHO_BINS; ++b) {
        EXPECT_EQ(std::bit_cast<std::uint32_t>(spread.bins[b].left),
                  std::bit_cast<std::uint32_t>(whole.bins[b].left));
        EXPECT_EQ(std::bit_cast<std::uint32_t>(spread.bins[b].right),
                  std::bit_cast<std::uint32_t>(whole.bins[b].right));
    }
}

TEST(ReverbEcho, RecomputesOnlyWhenTheKeyChangesAndKeepsTheLastPictureMeanwhile) {
    forget_echo_patterns();
    ReverbEchoState s;
    ReverbEchoConfig c = hall(0.0102f);
    // The first picture in one go.
    EXPECT_FALSE(reverb_echo_refresh(s, c, ECHO_SAMPLES));
    ASSERT_TRUE(s.pattern);
    const EchoKey first = s.pattern->key;
    // Changes within the quantisation redraw the stored picture.
    c.size = 0.502f;
    c.pre_delay = 0.0104f;
    EXPECT_FALSE(reverb_echo_refresh(s, c, ECHO_SLICE));
    EXPECT_FALSE(s.run);
    // A real change starts a run; four slices later its picture replaces the old one.
    c.size = 0.503f;
    for (int slice = 1; slice <= 3; ++slice) {
        EXPECT_TRUE(reverb_echo_refresh(s, c, ECHO_SLICE)) << slice;
        EXPECT_EQ(s.pattern->key, first);
    }
    EXPECT_FALSE(reverb_echo_refresh(s, c, ECHO_SLICE));
    EXPECT_EQ(s.pattern->key, echo_key(c));
    EXPECT_FALSE(s.run);
    // A change during a run: that run finishes, then one for the latest settings.
    c.size = 0.6f;
    EXPECT_TRUE(reverb_echo_refresh(s, c, ECHO_SLICE));
    c.size = 0.7f;
    EXPECT_TRUE(reverb_echo_refresh(s, c, 3 * ECHO_SLICE));
    EXPECT_EQ(s.pattern->key.size, 120u);
    EXPECT_FALSE(s.run);  // the budget is spent; the next draw starts it
    EXPECT_FALSE(reverb_echo_refresh(s, c, ECHO_SAMPLES));
    EXPECT_EQ(s.pattern->key.size, 140u);
    // The frame tick asks for another draw only while a picture is owed.
    EditList out;
    const ReverbEchoInput input{{0, 0, 316, 216}, toolkit::mouse::Cursor::unavailable(), {}};
    const toolkit::Event tick = toolkit::window::RedrawRequested{};
    EXPECT_FALSE(reverb_echo_update(s, c, input, tick, out).redraw);
    c.type = ReverbType::Plate;
    EXPECT_TRUE(reverb_echo_update(s, c, input, tick, out).redraw);
    // So does a display that has no picture yet.
    ReverbEchoState fresh;
    EXPECT_TRUE(reverb_echo_update(fresh, c, input, tick, out).redraw);
    EXPECT_TRUE(out.empty());
}

TEST(ReverbEcho, EnvelopeHeightsAndTimeAxis) {
    const float peak = 0.5f;
    struct Case {
        float value, height;
    };
    const Case cases[] = {
        {0.5f, 1.0f},
        {0.5f * std::pow(10.0f, -27.0f / 20.0f), 0.5f},
        {0.5f * std::pow(10.0f, -54.0f / 20.0f), 0.0f},
        {1e-9f, 0.0f},
        {0.0f, 0.0f},
        {std::numeric_limits<float>::quiet_NaN(), 0.0f},
    };
    for (const Case& c : cases) EXPECT_NEAR(echo_height(c.value, peak), c.height, 1e-5f) << c.value;
    EXPECT_EQ(echo_height(0.3f, 0.0f), 0.0f);

    const EchoPlot plot = echo_plot({0, 0, 316, 216});
    EXPECT_FLOAT_EQ(plot.centre(), CY);
    EXPECT_FLOAT_EQ(echo_time_x(plot, 0.1f), X0 + 0.05f * W);
    EXPECT_FLOAT_EQ(echo_time_x(plot, 0.25f), X0 + W / 8.0f);
    EXPECT_FLOAT_EQ(echo_time_x(plot, 5.0f), X0 + W);
    EXPECT_FLOAT_EQ(echo_time_x(plot, -1.0f), X0);
    const EchoPlot thin = echo_plot({0, 0, 10, 10});
    EXPECT_FLOAT_EQ(thin.w, 1.0f);
}

class ReverbEchoHandle : public ::testing::Test {
  protected:
    std::unique_ptr<trellis_test::WidgetDriver> driver(bool with_param = true) {
        return std::make_unique<trellis_test::WidgetDriver>(
            [this, with_param](const WidgetClock& clock) {
                ReverbEchoConfig c = hall(fx.reverb.pre.value());
                c.pre_delay_param = with_param ? &fx.reverb.pre : nullptr;
                return toolkit::Element<ParamEdit>(ReverbEcho(c).clock(clock));
            },
            WINDOW);
    }
    float handle_x() const { return X0 + W * fx.reverb.pre.value() * 0.5f; }

    tessel::FxParams fx{tessel::FxSettings{}, tessel::default_fx_order_word};
};

TEST_F(ReverbEchoHandle, DragsThePreDelay) {
    struct Row {
        const char* name;
        float start;  // seconds
        float to_x;
        const char* edits;
        float after;
    };
    const Row rows[] = {
        {"a fifth of a second along", 0.1f, X0 + 0.1f * W, "B S0.8 E", 0.2f},
        {"to the right end asks for 2 s and gets 0.25 s", 0.1f, X0 + W + 40.0f, "B S1 E", 0.25f},
        {"left of the plot is no pre-delay", 0.1f, X0 - 30.0f, "B S0 E", 0.0f},
        {"no movement, no Set", 0.05f, X0 + 0.025f * W, "B E", 0.05f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fx.reverb.pre.set_normalized(fx.reverb.pre.normalize(row.start));
        auto d = driver();
        d->move(handle_x(), CY - 4.0f);
        EXPECT_EQ(d->interaction(), toolkit::mouse::Interaction::Grabbing);
        d->press();
        d->move(row.to_x, 30.0f);
        d->release();
        EXPECT_EQ(d->text(), row.edits);
        EXPECT_NEAR(fx.reverb.pre.value(), row.after, 1e-5f);
        EXPECT_TRUE(d->drops.gestures.empty());
    }
    // The handle follows the parameter: at 0.25 s it sits at an eighth of the width.
    fx.reverb.pre.set_normalized(1.0f);
    auto d = driver();
    d->move(X0 + W / 8.0f, CY);
    EXPECT_EQ(d->interaction(), toolkit::mouse::Interaction::Grabbing);
    d->move(X0 + W / 8.0f + 12.0f, CY);
    EXPECT_EQ(d->interaction(), toolkit::mouse::Interaction::None);
}

TEST_F(ReverbEchoHandle, DoubleClickResetsAndAMissingParameterIgnoresInput) {
    fx.reverb.pre.set_normalized(fx.reverb.pre.normalize(0.1f));
    auto d = driver();
    d->click_at(handle_x(), CY);
    d->wait(120);
    d->click_at(handle_x(), CY);
    EXPECT_EQ(d->text(), "B E B S0 E");
    EXPECT_EQ(fx.reverb.pre.value(), 0.0f);

    auto bare = driver(false);
    bare->move(X0, CY);
    EXPECT_EQ(bare->press(), toolkit::Status::Ignored);
    bare->release();
    EXPECT_EQ(bare->text(), "");
    EXPECT_EQ(bare->interaction(), toolkit::mouse::Interaction::None);
}

TEST_F(ReverbEchoHandle, ADroppedDragReportsItsGesture) {
    auto d = driver();
    d->move(X0, CY);
    d->press();
    d->move(X0 + 30.0f, CY);
    d->drop();
    ASSERT_EQ(d->drops.gestures.size(), 1u);
    EXPECT_EQ(d->drops.gestures[0], &fx.reverb.pre);
}

TEST(ReverbEchoPixels, EnvelopeAndHandle) {
    // Pre-delay 0.25 s leaves the first quarter second empty: the background
    // there is the reference for the envelope drawn when the pre-delay is 0.
    // Each pass starts as a new process would, with no finished pictures.
    tessel::FxParams fx{tessel::FxSettings{}, tessel::default_fx_order_word};
    float pre = 0.0f;
    for (const float scale : {1.0f, 1.75f}) {
        forget_echo_patterns();
        const ReverbEchoConfig base = hall();
        const EchoPattern pattern = echo_pattern(echo_key(base), 0.0f);
        const float peak = echo_peak(pattern);
        const std::size_t column = 22;  // 0.147 s
        const float f = echo_height(pattern.bins[column * ECHO_BINS / 300].left, peak);
        ASSERT_GT(f * REACH, 4.0f);
        const Point bar{X0 + static_cast<float>(column) + 0.5f, CY - 0.5f * f * REACH};
        trellis_test::WidgetDriver d(
            [&](const WidgetClock&) {
                fx.reverb.pre.set_normalized(fx.reverb.pre.normalize(pre));
                ReverbEchoConfig c = base;
                c.pre_delay = pre;
                c.pre_delay_param = &fx.reverb.pre;
                return toolkit::Element<ParamEdit>(ReverbEcho(c));
            },
            WINDOW);
        auto at = [&](Point p) {
            toolkit::Renderer& r = d.render(scale, Color::BLACK);
            return r.pixel(static_cast<int>(std::floor(p.x * scale)),
                           static_cast<int>(std::floor(p.y * scale)));
        };
        // The first draw shows the empty plot and the handle; the run for
        // its picture goes on over the next four.
        pre = 0.25f;
        d.rebuild();
        const Color background = at(bar);
        EXPECT_TRUE(trellis_test::near_colour(at({X0 + W / 8.0f, CY}), ACCENT)) << scale;
        for (int draw = 0; draw < 3; ++draw) (void)at(bar);
        // New settings: the draw that finds them and three more show the old
        // picture; the fifth shows the new one.
        pre = 0.0f;
        d.rebuild();
        for (int draw = 0; draw < 4; ++draw) {
            EXPECT_TRUE(trellis_test::near_colour(at(bar), background)) << scale << " " << draw;
        }
        EXPECT_TRUE(trellis_test::near_colour(
            at(bar), trellis_test::over(ACCENT.with_alpha(0.85f), background)))
            << scale;
        EXPECT_TRUE(trellis_test::near_colour(at({X0 + 0.5f, CY}), ACCENT)) << scale;
        // Settings that come back show their finished picture at once.
        pre = 0.25f;
        d.rebuild();
        EXPECT_TRUE(trellis_test::near_colour(at(bar), background)) << scale;
        pre = 0.0f;
        d.rebuild();
        EXPECT_TRUE(trellis_test::near_colour(
            at(bar), trellis_test::over(ACCENT.with_alpha(0.85f), background)))
            << scale;
    }
}

}  // namespace
}  // namespace trellis
