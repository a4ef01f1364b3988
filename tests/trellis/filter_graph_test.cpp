/*
 * Checks the filter display: the response curve against the effect's own filter function, the
 * place of its handle, the edits that dragging it publishes, and the drawn pixels. The handle has
 * two positions, the target its values give and the drawn point held to the plot, and the event
 * tests grab it at the drawn one. Cutoff, resonance and mode reach the widget as plain values in a
 * config, next to pointers to the two parameters that edits go to. A test that changes one of
 * those values itself therefore calls rebuild() before it sends events or renders.
 */
#include "widgets/filter_graph.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "effects/filter.h"
#include "params/fx.h"
#include "pixel_probe.h"
#include "widget_event_driver.h"

namespace trellis {
namespace {

using toolkit::Point;
using Interaction = toolkit::mouse::Interaction;
using Mods = toolkit::keyboard::Modifiers;

// The display fills a 316 x 216 window: plot (8, 8, 300, 200), +12 dB at
// y = 8, 0 dB at y = 48, -48 dB at y = 208.
constexpr toolkit::Size WINDOW{316.0f, 216.0f};
// The window as a rectangle at the origin, so that the geometry calls and the driver's widget work
// on the same plot.
constexpr toolkit::Rectangle BOUNDS{0, 0, 316, 216};
constexpr float PX = 8.0f;
constexpr float PW = 300.0f;
constexpr float TOP = 8.0f;
constexpr float BOTTOM = 208.0f;

// Logarithmic and not clamped: 1 kHz gives 8 + 0.5663 * 300 = 177.9.
float x_of(float hz) {
    return PX + std::log(hz / 20.0f) / std::log(1000.0f) * PW;
}
// 60 dB over 200 px, 3.33 px to the dB. Not clamped, which the handle targets rely on: +33.98 dB
// gives -65.3, above the window.
float y_of(float db) {
    return TOP + 200.0f * (12.0f - db) / 60.0f;
}

// effect_db casts these numbers to tessel::FilterMode and the config takes them as they are, so
// they have to agree with that enum.
enum Mode : std::uint8_t { LP = 0, HP = 1, BP = 2, NOTCH = 3 };

// What the effect's filter does at hz, in dB, at the display's fixed 48 kHz.
float effect_db(std::uint8_t mode, float cutoff, float resonance, float hz) {
    const float m = tessel::svf_response(static_cast<tessel::FilterMode>(mode), cutoff, resonance,
                                         hz, 48000.0f);
    // The floor of 1e-9, or -180 dB, keeps log10 away from 0, which a notch can reach at its
    // centre.
    return 20.0f * std::log10(std::fmax(m, 1e-9f));
}

void set_plain(FloatParam& p, float v) {
    p.set_normalized(p.normalize(v));
}

TEST(FilterGraphGeometry, CurveIsTheEffectsResponse) {
    struct Row {
        std::uint8_t mode;
        float cutoff, resonance;
    };
    const toolkit::Rectangle plot = filter_graph_plot(BOUNDS);
    for (const Row r : {Row{LP, 1000, 0}, Row{LP, 300, 0.6f}, Row{HP, 2000, 0.3f},
                        Row{BP, 500, 0.8f}, Row{NOTCH, 4000, 0.1f}}) {
        SCOPED_TRACE(testing::Message() << int(r.mode) << " " << r.cutoff << " " << r.resonance);
        // The parameter pointers are null: the curve needs only the running cutoff, resonance and
        // mode.
        const auto curve =
            filter_curve_points({nullptr, nullptr, ACCENT, r.cutoff, r.resonance, r.mode}, plot);
        ASSERT_EQ(curve.size(), 300u);
        // Steps of 13 give 24 columns, from 0 to 299, the last one.
        for (std::size_t j = 0; j < curve.size(); j += 13) {
            const float hz = 20.0f * std::pow(1000.0f, static_cast<float>(j) / PW);
            // Where the response leaves the range of +12 to -48 dB the curve runs along the plot's
            // edge, so the expected value is clamped too.
            const float y =
                std::clamp(y_of(effect_db(r.mode, r.cutoff, r.resonance, hz)), TOP, BOTTOM);
            EXPECT_EQ(curve[j].x, PX + static_cast<float>(j));
            EXPECT_NEAR(curve[j].y, y, 0.02f) << hz;
        }
    }
    // A plot narrower than a pixel still has one point.
    EXPECT_EQ(filter_curve_points({}, filter_graph_plot({0, 0, 10, 10})).size(), 1u);
}

// The target may lie above or below the plot, while the handle is held to its top and bottom
// edges. Horizontally both are held to the axis.
TEST(FilterGraphGeometry, HandleSitsAtTheCutoffAndStaysOnThePlot) {
    struct Row {
        const char* name;
        std::uint8_t mode;
        float cutoff, resonance;
        Point target;  // where the values put it
        Point handle;  // where it is drawn and grabbed
    };
    const float x1k = x_of(1000);
    // At its cutoff a low-pass or high-pass has a gain of Q: 20 * log10(0.5) = -6.0206 dB, at y =
    // 68.1, and 20 * log10(50) = 33.9794 dB at full resonance. The notch's target is 8 + 3.2 * 200
    // = 648, held at 208.
    const Row rows[] = {
        {"low-pass, Q 0.5: 6 dB down", LP, 1000, 0, {x1k, y_of(-6.0206f)}, {x1k, y_of(-6.0206f)}},
        {"high-pass likewise", HP, 1000, 0, {x1k, y_of(-6.0206f)}, {x1k, y_of(-6.0206f)}},
        {"low-pass at full resonance: +34 dB, above the top, held at the top edge",
         LP,
         1000,
         1,
         {x1k, y_of(33.9794f)},
         {x1k, TOP}},
        {"band-pass: 0 dB", BP, 1000, 0.5f, {x1k, y_of(0)}, {x1k, y_of(0)}},
        {"notch: 3.2 plot heights down, held at the bottom edge",
         NOTCH,
         1000,
         0.5f,
         {x1k, TOP + 3.2f * 200.0f},
         {x1k, BOTTOM}},
        {"a mode beyond notch reads as low-pass",
         7,
         1000,
         0,
         {x1k, y_of(-6.0206f)},
         {x1k, y_of(-6.0206f)}},
        {"the axis ends", LP, 20000, 0, {PX + PW, y_of(-6.0206f)}, {PX + PW, y_of(-6.0206f)}},
        {"below 20 Hz counts as 20 Hz", LP, 5, 0, {PX, y_of(-6.0206f)}, {PX, y_of(-6.0206f)}},
    };
    const toolkit::Rectangle plot = filter_graph_plot(BOUNDS);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const FilterGraphConfig c{nullptr, nullptr, ACCENT, r.cutoff, r.resonance, r.mode};
        const Point t = filter_handle_target(c, plot);
        const Point h = filter_handle_point(c, plot);
        EXPECT_NEAR(t.x, r.target.x, 1e-2f);
        EXPECT_NEAR(t.y, r.target.y, 1e-2f);
        EXPECT_NEAR(h.x, r.handle.x, 1e-2f);
        EXPECT_NEAR(h.y, r.handle.y, 1e-2f);
    }
}

class FilterGraphEvents : public ::testing::Test {
  protected:
    FilterGraphEvents() { reset(); }

    void reset() {
        // A new object each time, so names is refilled with its addresses, and a driver has to be
        // built after the reset, not before.
        fx =
            std::make_unique<tessel::FxParams>(tessel::FxSettings{}, tessel::default_fx_order_word);
        // Away from the defaults of 2 kHz and 0.2, so that the reset by a double click shows in
        // the values.
        set_plain(fx->filter.cutoff, 1000.0f);
        set_plain(fx->filter.res, 0.0f);
        mode = LP;
        names = {{&fx->filter.cutoff, "c"}, {&fx->filter.res, "r"}};
    }

    // The panel's view: the running values read from the parameters.
    FilterGraphConfig config() {
        // The values are read at the moment of the call, while the pointers stay live.
        return {&fx->filter.cutoff,        &fx->filter.res,        ACCENT,
                fx->filter.cutoff.value(), fx->filter.res.value(), mode};
    }

    std::unique_ptr<trellis_test::WidgetDriver> driver() {
        return std::make_unique<trellis_test::WidgetDriver>(
            [this](const WidgetClock& clock) {
                // config() runs anew at each build, which is how rebuild() picks up changed
                // values.
                return toolkit::Element<ParamEdit>(FilterGraph(config()).clock(clock));
            },
            WINDOW);
    }

    std::string text(const std::vector<ParamEdit>& edits) {
        return trellis_test::named_edits_text(edits, names);
    }

    std::unique_ptr<tessel::FxParams> fx;
    std::uint8_t mode = LP;
    std::map<const framework::params::Param*, std::string> names;
};

// Sideways, the cutoff follows the pointer's own x; up and down, the resonance follows the
// distance from the press, 160 px for its full range.
TEST_F(FilterGraphEvents, HandleDrags) {
    struct Row {
        const char* name;
        std::function<void(trellis_test::WidgetDriver&)> steps;
        std::string expected;
        float cutoff, resonance;  // afterwards
    };
    // Where the values set by reset() put the handle: (177.9, 68.1). Rows that change resonance or
    // mode have to grab it elsewhere.
    const Point handle{x_of(1000), y_of(-6.0206f)};
    const Row rows[] = {
        {"right to 2 kHz and 80 px up: half the resonance's range",
         [&](trellis_test::WidgetDriver& d) {
             // Pressed 3 px right of the handle, yet the result must be 2 kHz to within 0.1 %;
             // keeping that offset would be 7 % off. The 2 px downwards cancel out, as the
             // resonance counts from the press: 80 / 160 = 0.5.
             d.move(handle.x + 3, handle.y + 2);
             d.press();
             d.move(x_of(2000), handle.y + 2 - 80.0f);
             d.release();
         },
         "B c, B r, S c 0.5611, S r 0.5, E c, E r", 2000.0f, 0.5f},
        {"down below the press: the resonance stops at 0",
         [&](trellis_test::WidgetDriver& d) {
             // The resonance is already 0 and the cutoff has not moved, so the gestures open and
             // close with no set between them.
             d.move(handle.x, handle.y);
             d.press();
             d.move(handle.x, handle.y + 50.0f);
             d.release();
         },
         "B c, B r, E c, E r", 1000.0f, 0.0f},
        {"the pointer beyond the plot asks for the axis end",
         [&](trellis_test::WidgetDriver& d) {
             // x is clamped to the left end, 20 Hz, published as 0. y stays at the press, so the
             // resonance gets no set.
             d.move(handle.x, handle.y);
             d.press();
             d.move(-50.0f, handle.y);
             d.release();
         },
         "B c, B r, S c 0, E c, E r", 20.0f, 0.0f},
        {"Shift: a tenth as far, and no jump when it is let go",
         [&](trellis_test::WidgetDriver& d) {
             // 100 px count as 10, and 10 / 160 = 0.0625. The repeated move without Shift must add
             // nothing; counted from the press at full rate it would give 0.625.
             d.move(handle.x, handle.y);
             d.modifiers(Mods::SHIFT);
             d.press();
             d.move(handle.x, handle.y - 100.0f);
             d.modifiers(0);
             d.move(handle.x, handle.y - 100.0f);
             d.release();
         },
         "B c, B r, S r 0.0625, E c, E r", 1000.0f, 0.0625f},
        {"a double click resets cutoff, then resonance, to their defaults",
         [&](trellis_test::WidgetDriver& d) {
             // The new resonance moves the handle, so its place is computed afresh. The first
             // click sets nothing, which leaves the handle there for the second.
             set_plain(fx->filter.res, 0.5f);
             d.rebuild();
             const Point h = filter_handle_point(config(), filter_graph_plot(BOUNDS));
             d.click_at(h.x, h.y);
             d.wait(100);
             d.click_at(h.x, h.y);
         },
         "B c, B r, E c, E r, B c, S c 0.5611, E c, B r, S r 0.2, E r", 2000.0f, 0.2f},
        {"notch: the handle is grabbed at the plot's bottom edge, even from below it",
         [&](trellis_test::WidgetDriver& d) {
             // The press is 9 px under the edge, still within reach. The resonance counts from the
             // press, not from the far lower target: 16 / 160 = 0.1.
             mode = NOTCH;
             d.rebuild();
             d.move(handle.x, BOTTOM + 9.0f);
             d.press();
             d.move(x_of(500), BOTTOM + 9.0f - 16.0f);
             d.release();
         },
         "B c, B r, S c 0.3937, S r 0.1, E c, E r", 500.0f, 0.1f},
        {"full resonance: grabbed at the top edge",
         [&](trellis_test::WidgetDriver& d) {
             // The target is 73 px above the edge where the handle is drawn. 16 px down from the
             // press still take 0.1 off at once, with no dead travel back from the target.
             set_plain(fx->filter.res, 1.0f);
             d.rebuild();
             d.move(handle.x, TOP);
             d.press();
             d.move(handle.x, TOP + 16.0f);
             d.release();
         },
         "B c, B r, S r 0.9, E c, E r", 1000.0f, 0.9f},
        {"out of reach of the edge handle, and a bare release: nothing",
         [&](trellis_test::WidgetDriver& d) {
             // 10.5 px from the drawn handle is too far, where 9 px in the notch row was not.
             set_plain(fx->filter.res, 1.0f);
             d.rebuild();
             d.click_at(handle.x, TOP + 10.5f);
             d.release();
         },
         "", 1000.0f, 1.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The parameters must be replaced before the driver is built on them; the previous driver
        // went away with its loop pass.
        reset();
        auto d = driver();
        row.steps(*d);
        EXPECT_EQ(text(d->edits), row.expected);
        // Relative, 0.1 % of the cutoff: 2 Hz at 2 kHz, but 0.02 Hz at 20 Hz.
        EXPECT_NEAR(fx->filter.cutoff.value(), row.cutoff, row.cutoff * 1e-3f);
        EXPECT_NEAR(fx->filter.res.value(), row.resonance, 1e-4f);
        EXPECT_EQ(d->cursor_services.hidden_count(), 0);
        // Gestures land in drops when a widget goes away during a drag; these drags were released,
        // so none may be there.
        EXPECT_TRUE(d->drops.gestures.empty());
    }
}

TEST_F(FilterGraphEvents, CapturesDragsNotHoverAndShowsTheHand) {
    using toolkit::Status;
    auto d = driver();
    const Point handle{x_of(1000), y_of(-6.0206f)};
    // 30 px above the handle is out of reach, so there is no hand yet.
    EXPECT_EQ(d->move(handle.x, handle.y - 30), Status::Ignored);
    EXPECT_EQ(d->interaction(), Interaction::None);
    EXPECT_EQ(d->move(handle.x + 4, handle.y), Status::Ignored);
    // Coming within reach changes the look, so a redraw is wanted although the move itself is not
    // captured.
    EXPECT_TRUE(d->redraw);
    EXPECT_EQ(d->interaction(), Interaction::Grabbing);
    EXPECT_EQ(d->press(), Status::Captured);
    // Outside the window, but the drag holds on to the pointer until the release.
    EXPECT_EQ(d->move(400, 300), Status::Captured);
    EXPECT_EQ(d->interaction(), Interaction::Grabbing);
    EXPECT_EQ(d->release(), Status::Captured);
    // The drag to x = 400 took the cutoff upwards, so this spot near the left edge is far from the
    // handle.
    EXPECT_EQ(d->move(20, 180), Status::Ignored);
    EXPECT_EQ(d->interaction(), Interaction::None);
}

TEST_F(FilterGraphEvents, DroppedMidDragReportsBothGesturesAndShowsTheCursor) {
    auto d = driver();
    d->move(x_of(1000), y_of(-6.0206f));
    d->modifiers(Mods::SHIFT);
    d->press();
    d->move(10, 10);
    // Shows that the Shift drag did hide the cursor, so the 0 after drop() means it was given
    // back.
    ASSERT_EQ(d->cursor_services.hidden_count(), 1);
    // A Shift drag asks for a hidden pointer, where a plain drag shows the grabbing hand.
    EXPECT_EQ(d->interaction(), Interaction::Hidden);
    d->drop();
    EXPECT_EQ(d->cursor_services.hidden_count(), 0);
    // Stops the test here if the count is wrong, as the lines below index both entries.
    ASSERT_EQ(d->drops.gestures.size(), 2u);
    EXPECT_EQ(d->drops.gestures[0], &fx->filter.cutoff);
    EXPECT_EQ(d->drops.gestures[1], &fx->filter.res);
}

class FilterGraphPixels : public ::testing::TestWithParam<float> {
  protected:
    // Renders a new frame on each call, then reads the device pixel that holds the logical point.
    Color at(trellis_test::WidgetDriver& d, Point p) {
        const float s = GetParam();
        toolkit::Renderer& r = d.render(s, Color::BLACK);
        return r.pixel(static_cast<int>(std::floor(p.x * s)),
                       static_cast<int>(std::floor(p.y * s)));
    }
    tessel::FxParams fx{tessel::FxSettings{}, tessel::default_fx_order_word};
    float resonance = 0.0f;
    std::uint8_t mode = LP;
};

TEST_P(FilterGraphPixels, CurveFillAndHandle) {
    trellis_test::WidgetDriver d(
        [this](const WidgetClock&) {
            // The cutoff is fixed at 1 kHz whatever fx holds; resonance and mode are read from the
            // fixture at each build.
            return toolkit::Element<ParamEdit>(
                FilterGraph({&fx.filter.cutoff, &fx.filter.res, ACCENT, 1000.0f, resonance, mode}));
        },
        WINDOW);
    // Low-pass at 1 kHz: flat at 0 dB below the cutoff, the area under it tinted.
    const Point above_curve{x_of(100), y_of(0) - 12.0f};
    // y = 78.5 stands for -9.2 dB: below the low-pass curve at 0 dB, but above the high-pass
    // curve, which is at about -40 dB at 100 Hz.
    const Point under_curve{x_of(100), y_of(0) + 30.5f};
    const Point on_curve{x_of(100) + 0.5f, y_of(0)};
    const Color background = at(d, above_curve);
    mode = HP;  // nothing under the curve at 100 Hz there
    d.rebuild();
    // The same spot without the fill, as the base over which the 12 % tint is computed.
    const Color bare = at(d, under_curve);
    mode = LP;
    d.rebuild();
    EXPECT_TRUE(trellis_test::near_colour(at(d, on_curve), ACCENT, 30.0f / 255));
    EXPECT_TRUE(trellis_test::near_colour(at(d, under_curve),
                                          trellis_test::over(ACCENT.with_alpha(0.12f), bare)));
    // Guards against a fill that also covers the area above the curve.
    EXPECT_FALSE(trellis_test::near_colour(background, ACCENT, 60.0f / 255));
    EXPECT_TRUE(
        trellis_test::near_colour(at(d, {x_of(1000) + 0.2f, y_of(-6.0206f) + 0.2f}), ACCENT));

    // Full resonance: the handle's dot at the top edge.
    resonance = 1.0f;
    d.rebuild();
    // The dot's centre is on the edge itself, so the sample is taken 3 px inside the plot.
    EXPECT_TRUE(trellis_test::near_colour(at(d, {x_of(1000) + 0.2f, TOP + 3.0f}), ACCENT));
    // Notch: at the bottom edge.
    resonance = 0.0f;
    mode = NOTCH;
    d.rebuild();
    EXPECT_TRUE(trellis_test::near_colour(at(d, {x_of(1000) + 0.2f, BOTTOM - 3.0f}), ACCENT));
}

// At 1.75 many logical positions fall between device pixels, which a scale of 1 alone would not
// exercise.
INSTANTIATE_TEST_SUITE_P(Scales, FilterGraphPixels, ::testing::Values(1.0f, 1.75f));

}  // namespace
}  // namespace trellis
