// The animated displays inside a kept view: a tick redraws their own areas
// alone, without painting the panel under their wells, and the window then
// shows what a whole frame at the same moment shows.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

#include "elements/container.h"
#include "elements/live.h"
#include "elements/row_column.h"
#include "elements/stack.h"
#include "elements/text.h"
#include "kept_face.h"
#include "runtime/runtime.h"
#include "theme.h"
#include "widgets/chorus_voices.h"
#include "widgets/flanger_sweep.h"

namespace trellis {
namespace {

using Clock = std::chrono::steady_clock;

// How many pixels two renderers of one size hold differently.
int differing_pixels(const toolkit::Renderer& a, const toolkit::Renderer& b) {
    int differing = 0;
    for (int y = 0; y < a.height_px(); ++y) {
        for (int x = 0; x < a.width_px(); ++x) {
            if (!(a.pixel(x, y) == b.pixel(x, y))) ++differing;
        }
    }
    return differing;
}

// How many pixels a runtime's frame shows differently from a window opened
// at `opened` on the same panel and drawn whole at the panel's moment now.
template <typename Program>
int differing_from_whole(Program& panel, toolkit::Runtime<ParamEdit>& rt, Clock::time_point opened,
                         toolkit::Size size, float scale) {
    const Clock::time_point shown = panel.now;
    panel.now = opened;
    toolkit::Runtime<ParamEdit> whole(panel, size, scale);
    panel.now = shown;
    whole.draw();
    return differing_pixels(rt.renderer(), whole.renderer());
}

// The panels' shaded background, as the FX page's panels have it.
toolkit::container::Style shaded_panel() {
    toolkit::container::Style style;
    style.background =
        toolkit::LinearGradient(toolkit::PI).add_stop(0.0f, PANEL_TOP).add_stop(1.0f, PANEL_BOTTOM);
    return style;
}

// A panel with a shaded background holding a flanger and a chorus display
// that read the test's clock; its view key never changes. Kept, the shaded
// background lies beneath the displays as a kept face, blitted on each tick.
struct Panel final : toolkit::Program<ParamEdit> {
    explicit Panel(bool kept) : kept(kept) {}
    bool kept;
    FlangerSweepConfig flanger;
    Clock::time_point now = Clock::time_point{} + std::chrono::hours(1);
    toolkit::Task<ParamEdit> update(ParamEdit) override { return toolkit::Task<ParamEdit>::none(); }
    toolkit::Element<ParamEdit> view() override {
        const WidgetClock clock = [this] { return now; };
        toolkit::container::Style style = shaded_panel();
        style.border = {LINE, 1.0f, toolkit::Radius::all(6.0f)};
        auto displays =
            toolkit::Container<ParamEdit>(toolkit::Row<ParamEdit>()
                                              .push(FlangerSweep(flanger).clock(clock))
                                              .push(ChorusVoices(ChorusVoicesConfig{}).clock(clock))
                                              .spacing(7.0f))
                .padding(toolkit::Padding::all(9.5f))
                .width(toolkit::Length::fill())
                .height(toolkit::Length::fill());
        if (!kept) return std::move(displays).style(style);
        auto background =
            toolkit::Container<ParamEdit>(
                toolkit::Space<ParamEdit>(toolkit::Length::fill(), toolkit::Length::fill()))
                .style(style)
                .width(toolkit::Length::fill())
                .height(toolkit::Length::fill());
        return toolkit::Stack<ParamEdit>()
            .push(Kept<ParamEdit>(FaceKey("animated display test").value(), std::move(background)))
            .push(std::move(displays));
    }
    toolkit::Subscription<ParamEdit> subscription() override {
        return toolkit::Subscription<ParamEdit>::frames([] { return ParamEdit{}; });
    }
    std::optional<std::uint64_t> view_key() override { return 1; }
};

TEST(AnimatedDisplay, ATickRedrawsTheDisplaysAloneAsAWholeFrameDrawsThem) {
    const toolkit::Size size{613.0f, 231.0f};
    // The flanger redraws only the rows its curves and texts can reach: the
    // deepest notches, feedback's tallest peaks and a damped sweep.
    FlangerSweepConfig deep;
    deep.mix = 1.0f;
    deep.feedback = -0.95f;
    deep.depth = 5.0f;
    FlangerSweepConfig damped = deep;
    damped.feedback = 0.95f;
    damped.damping = 3000.0f;
    struct Case {
        float scale;
        bool kept;
        FlangerSweepConfig flanger;
    };
    for (const auto& [scale, kept, flanger] :
         {Case{1.0f, false, {}}, Case{1.75f, false, {}}, Case{1.0f, true, {}},
          Case{1.75f, true, {}}, Case{1.0f, false, deep}, Case{1.75f, true, deep},
          Case{1.25f, false, damped}, Case{1.75f, false, damped}}) {
        SCOPED_TRACE(testing::Message() << "scale " << scale << (kept ? ", kept" : "") << ", mix "
                                        << flanger.mix << ", feedback " << flanger.feedback);
        forget_kept_faces();
        Panel panel(kept);
        panel.flanger = flanger;
        const Clock::time_point start = panel.now;
        toolkit::Runtime<ParamEdit> rt(panel, size, scale);
        rt.draw();
        for (int tick = 1; tick <= 3; ++tick) {
            panel.now = start + std::chrono::milliseconds(170 * tick);
            ASSERT_NE(rt.frame(), nullptr);
            ASSERT_TRUE(rt.drawn_areas().has_value());
            EXPECT_EQ(rt.drawn_areas()->size(), 2u) << "the two displays";
        }
        // A window opened at the start, drawn whole at the same moment.
        EXPECT_EQ(differing_from_whole(panel, rt, start, size, scale), 0);
    }
}

// A flanger the host automates: a live element builds it again with each
// new set of settings and redraws only what they change, the graph, as a
// new picture does, over a shaded panel.
struct AutomatedPanel final : toolkit::Program<ParamEdit> {
    FlangerSweepConfig flanger;
    std::uint64_t version = 0;  // moves with the settings
    Clock::time_point now = Clock::time_point{} + std::chrono::hours(1);
    toolkit::Task<ParamEdit> update(ParamEdit) override { return toolkit::Task<ParamEdit>::none(); }
    toolkit::Element<ParamEdit> view() override {
        const WidgetClock clock = [this] { return now; };
        const toolkit::container::Style style = shaded_panel();
        return toolkit::Container<ParamEdit>(
                   toolkit::Live<ParamEdit>([this] { return version; },
                                            [this, clock] {
                                                return toolkit::Element<ParamEdit>(
                                                    FlangerSweep(flanger).clock(clock));
                                            })
                       .changes_inside(&FlangerSweep::motion_area))
            .padding(toolkit::Padding::all(9.5f))
            .style(style)
            .width(toolkit::Length::fill())
            .height(toolkit::Length::fill());
    }
    toolkit::Subscription<ParamEdit> subscription() override {
        return toolkit::Subscription<ParamEdit>::frames([] { return ParamEdit{}; });
    }
    std::optional<std::uint64_t> view_key() override { return 1; }
};

// New settings on every picture, or the same for a few pictures (a copy of
// what they drew over the base is then put back instead of drawing their
// curves again), or settings seen before: each tick redraws inside the
// graph alone, and the window shows what a whole frame at the same moment
// shows.
TEST(AnimatedDisplay, AutomatedFlangerSettingsRedrawTheGraphAsAWholeFrameDrawsIt) {
    const toolkit::Size size{450.0f, 260.0f};
    FlangerSweepConfig a, b, c;
    a.mix = 0.5f;
    b.mix = 0.8f;
    b.feedback = 0.7f;
    b.damping = 3000.0f;
    c.depth = 4.0f;
    c.feedback = -0.9f;
    c.rate = 3.0f;
    struct Step {
        const FlangerSweepConfig* settings;
        int ms;  // after the last step
    };
    for (const float scale : {1.0f, 1.75f}) {
        SCOPED_TRACE(testing::Message() << "scale " << scale);
        AutomatedPanel panel;
        panel.flanger = a;
        const Clock::time_point start = panel.now;
        toolkit::Runtime<ParamEdit> rt(panel, size, scale);
        rt.draw();
        const toolkit::Rectangle display{9.5f, 9.5f, size.width - 19.0f, size.height - 19.0f};
        const toolkit::Rectangle graph = FlangerSweep::motion_area(display, scale);
        int step_index = 0;
        for (const Step& step :
             {Step{&b, 40}, Step{&b, 40}, Step{&b, 40}, Step{&b, 40}, Step{&c, 40}, Step{&a, 0},
              Step{&a, 40}, Step{&b, 40}, Step{&c, 40}, Step{&c, 40}}) {
            SCOPED_TRACE(testing::Message() << "step " << step_index++);
            if (&panel.flanger != step.settings) {
                const bool moved = !(panel.flanger.mix == step.settings->mix &&
                                     panel.flanger.depth == step.settings->depth &&
                                     panel.flanger.feedback == step.settings->feedback);
                panel.flanger = *step.settings;
                if (moved) ++panel.version;
            }
            panel.now += std::chrono::milliseconds(step.ms);
            ASSERT_NE(rt.frame(), nullptr);
            const auto areas = rt.drawn_areas();
            ASSERT_TRUE(areas.has_value());
            for (const toolkit::PixelRect& area : *areas) {
                EXPECT_GE(area.x, static_cast<int>(std::floor(graph.x * scale)));
                EXPECT_GE(area.y, static_cast<int>(std::floor(graph.y * scale)));
                EXPECT_LE(area.x + area.width, static_cast<int>(std::ceil(graph.right() * scale)));
                EXPECT_LE(area.y + area.height,
                          static_cast<int>(std::ceil(graph.bottom() * scale)));
            }
            EXPECT_EQ(differing_from_whole(panel, rt, start, size, scale), 0);
        }
    }
}

// A slow display shows a new picture only when the next is due: the flanger
// one every 64th of its LFO's turn (no more than 30 a second, and at least
// one every quarter second), the chorus 30 a second. A tick before that asks
// for no redraw, and a frame drawn whole meanwhile shows the same picture.
TEST(AnimatedDisplay, SlowDisplaysRedrawOnlyWhenTheirNextPictureIsDue) {
    const auto flanger_at = [](float rate) {
        FlangerSweepConfig c;
        c.rate = rate;
        return flanger_frame_seconds(c);
    };
    EXPECT_DOUBLE_EQ(flanger_at(0.25f), 1.0 / 16.0);
    EXPECT_DOUBLE_EQ(flanger_at(4.0f), 1.0 / 30.0);
    EXPECT_DOUBLE_EQ(flanger_at(0.01f), 0.25);
    EXPECT_DOUBLE_EQ(flanger_at(0.0f), 0.25);
    EXPECT_DOUBLE_EQ(chorus_frame_seconds(ChorusVoicesConfig{}), 1.0 / 30.0);

    // The panel's flanger sweeps at 0.25 Hz: a picture every 62.5 ms; the
    // chorus's every 33.3 ms.
    const toolkit::Size size{613.0f, 231.0f};
    Panel panel(false);
    panel.flanger.rate = 0.25f;
    const Clock::time_point start = panel.now;
    toolkit::Runtime<ParamEdit> rt(panel, size, 1.0f);
    rt.draw();
    struct Tick {
        int ms;
        std::size_t redrawn;  // displays drawn again
    };
    for (const Tick& t : {Tick{10, 0}, Tick{30, 0}, Tick{34, 1}, Tick{60, 0}, Tick{64, 1},
                          Tick{67, 1}, Tick{130, 2}}) {
        SCOPED_TRACE(testing::Message() << "at " << t.ms << " ms");
        panel.now = start + std::chrono::milliseconds(t.ms);
        const toolkit::Renderer* drawn = rt.frame();
        EXPECT_EQ(drawn ? rt.drawn_areas().value_or(std::vector<toolkit::PixelRect>{}).size() : 0u,
                  t.redrawn);
    }
    panel.now = start + std::chrono::milliseconds(132);
    ASSERT_EQ(rt.frame(), nullptr) << "both pictures still those due by 130 ms";
    panel.now = start;
    toolkit::Runtime<ParamEdit> opened(panel, size, 1.0f);
    panel.now = start + std::chrono::milliseconds(132);
    opened.draw();
    EXPECT_EQ(differing_pixels(rt.renderer(), opened.renderer()), 0)
        << "a window drawn whole shows the same pictures";
}

// A face is drawn again only when its key changes: settings that give the
// same key must draw the same pixels (a dry flanger, whatever its delays; a
// chorus whose drift band has room, whatever its depth), and settings that
// draw otherwise must give another key.
TEST(AnimatedDisplay, FacesThatShareAKeyDrawTheSamePixels) {
    using Draw = std::function<void(toolkit::Painter&, const toolkit::Rectangle&)>;
    const auto flanger = [](float mix, float depth, float feedback, float delay, float damping) {
        FlangerSweepConfig c;
        c.mix = mix;
        c.depth = depth;
        c.feedback = feedback;
        c.delay = delay;
        c.damping = damping;
        return std::pair{flanger_face_key(c),
                         Draw([c](toolkit::Painter& p, const toolkit::Rectangle& b) {
                             draw_flanger_face(p, c, b);
                         })};
    };
    const auto chorus = [](float delay, float depth, float drift) {
        ChorusVoicesConfig c;
        c.delay = delay;
        c.depth = depth;
        c.drift = drift;
        return std::pair{chorus_face_key(c),
                         Draw([c](toolkit::Painter& p, const toolkit::Rectangle& b) {
                             draw_chorus_face(p, c, b);
                         })};
    };
    struct Case {
        const char* what;
        std::pair<std::uint64_t, Draw> a, b;
        bool same;
    };
    const Case cases[] = {
        {"dry flanger", flanger(0.0f, 0.5f, 0.0f, 1.0f, 2000.0f),
         flanger(0.0f, 3.0f, 0.9f, 5.0f, 20000.0f), true},
        {"wet flanger, another depth", flanger(0.5f, 0.5f, 0.6f, 2.0f, 8000.0f),
         flanger(0.5f, 1.5f, 0.6f, 2.0f, 8000.0f), false},
        {"chorus with room, another depth", chorus(10.0f, 2.0f, 0.5f), chorus(10.0f, 4.0f, 0.5f),
         true},
        {"chorus whose band the depth narrows", chorus(4.0f, 1.0f, 1.0f), chorus(4.0f, 2.5f, 1.0f),
         false},
    };
    const toolkit::Rectangle bounds{0.0f, 0.0f, 431.0f, 249.0f};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.a.first == c.b.first, c.same);
        toolkit::Renderer ra({431.0f, 249.0f}, 1.0f), rb({431.0f, 249.0f}, 1.0f);
        for (auto& [r, draw] : {std::pair{&ra, &c.a.second}, std::pair{&rb, &c.b.second}}) {
            r->begin_frame(toolkit::Color::TRANSPARENT);
            (*draw)(r->painter(), bounds);
            r->end_frame();
        }
        const int differing = differing_pixels(ra, rb);
        EXPECT_EQ(differing == 0, c.same) << differing;
    }
}

}  // namespace
}  // namespace trellis
