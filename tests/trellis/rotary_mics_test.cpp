#include "widgets/rotary_mics.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "params/fx.h"
#include "pixel_probe.h"
#include "runtime/runtime.h"
#include "widget_event_driver.h"

namespace trellis {
namespace {

using toolkit::Point;
using Interaction = toolkit::mouse::Interaction;
using Mods = toolkit::keyboard::Modifiers;

// The display fills a 316 x 216 window: plot (8, 8, 300, 200).
constexpr toolkit::Size WINDOW{316.0f, 216.0f};
constexpr toolkit::Rectangle BOUNDS{0, 0, 316, 216};

void set_plain(FloatParam& p, float v) {
    p.set_normalized(p.normalize(v));
}

RotaryMicsConfig values(float distance, float spread) {
    RotaryMicsConfig c;
    c.distance = distance;
    c.spread = spread;
    return c;
}

TEST(RotaryMicsGeometry, ViewAndMicrophonesFromDistanceAndSpread) {
    struct Row {
        const char* name;
        float distance, spread;
        RotaryView view;
        Point lower;  // microphone 1; microphone 2 mirrors it across y = 108
    };
    const Row rows[] = {
        {"1 m, 90 degrees: the height limits the scale",
         1.0f,
         90.0f,
         {113.2658f, 108.0f, 120.9034f, 0.8271f},
         {198.7573f, 193.4916f}},
        {"2 m, no spread: both on the axis, the width limits the scale",
         2.0f,
         0.0f,
         {53.6f, 108.0f, 120.0f, 0.27f},
         {293.6f, 108.0f}},
        {"0.4 m, 180 degrees: level with the rotor",
         0.4f,
         180.0f,
         {144.5385f, 108.0f, 192.3077f, 0.52f},
         {144.5385f, 184.9231f}},
        {"1.5 m, 60 degrees",
         1.5f,
         60.0f,
         {86.7356f, 108.0f, 114.9425f, 0.87f},
         {236.0504f, 194.2069f}},
        {"beyond the ranges: held to 2 m and 180 degrees",
         5.0f,
         400.0f,
         {158.0f - 1.74f * 47.16981f / 2.0f, 108.0f, 47.16981f, 2.12f},
         {158.0f - 1.74f * 47.16981f / 2.0f, 108.0f + 2.0f * 47.16981f}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const RotaryView v = rotary_view(values(r.distance, r.spread), BOUNDS);
        EXPECT_NEAR(v.a, r.view.a, 1e-3f);
        EXPECT_NEAR(v.b, r.view.b, 1e-3f);
        EXPECT_NEAR(v.e, r.view.e, 1e-3f);
        EXPECT_NEAR(v.c, r.view.c, 1e-4f);
        const auto mics = rotary_mic_points(values(r.distance, r.spread), v, BOUNDS);
        EXPECT_NEAR(mics[0].x, r.lower.x, 1e-3f);
        EXPECT_NEAR(mics[0].y, r.lower.y, 1e-3f);
        EXPECT_NEAR(mics[1].x, r.lower.x, 1e-3f);
        EXPECT_NEAR(mics[1].y, std::fmax(216.0f - r.lower.y, 8.0f), 1e-3f);
    }
    // A frozen view that no longer fits the values keeps the microphones on the plot.
    const RotaryView small = rotary_view(values(0.4f, 90.0f), BOUNDS);
    const auto mics = rotary_mic_points(values(2.0f, 90.0f), small, BOUNDS);
    EXPECT_EQ(mics[0].x, 308.0f);
    EXPECT_EQ(mics[0].y, 208.0f);
    EXPECT_EQ(mics[1].y, 8.0f);
}

TEST(RotaryMicsGeometry, RotorTipsFromPhases) {
    const RotaryView v{100.0f, 100.0f, 200.0f, 0.5f};
    struct Row {
        float phase;
        Point horn, drum;  // horn radius 30 px, drum 10 px at this scale
    };
    for (const Row r : {Row{0.0f, {130, 100}, {110, 100}}, Row{0.25f, {100, 130}, {100, 110}},
                        Row{0.5f, {70, 100}, {90, 100}}, Row{1.75f, {100, 70}, {100, 90}},
                        Row{NAN, {130, 100}, {110, 100}}}) {
        SCOPED_TRACE(r.phase);
        const Point horn = rotary_horn_tip(v, r.phase);
        const Point drum = rotary_drum_tip(v, r.phase);
        EXPECT_NEAR(horn.x, r.horn.x, 1e-3f);
        EXPECT_NEAR(horn.y, r.horn.y, 1e-3f);
        EXPECT_NEAR(drum.x, r.drum.x, 1e-3f);
        EXPECT_NEAR(drum.y, r.drum.y, 1e-3f);
    }
}

class RotaryMicsEvents : public ::testing::Test {
  protected:
    RotaryMicsEvents() { reset(); }

    void reset() {
        fx =
            std::make_unique<tessel::FxParams>(tessel::FxSettings{}, tessel::default_fx_order_word);
        set_plain(fx->rotary.dist, 2.0f);
        set_plain(fx->rotary.spread, 0.0f);
        names = {{&fx->rotary.dist, "d"}, {&fx->rotary.spread, "s"}};
    }

    RotaryMicsConfig config() {
        return {&fx->rotary.dist,          &fx->rotary.spread, ACCENT, fx->rotary.dist.value(),
                fx->rotary.spread.value(), std::nullopt,       {}};
    }

    std::unique_ptr<trellis_test::WidgetDriver> driver() {
        return std::make_unique<trellis_test::WidgetDriver>(
            [this](const WidgetClock& clock) {
                return toolkit::Element<ParamEdit>(RotaryMics(config()).clock(clock));
            },
            WINDOW);
    }

    std::string text(const std::vector<ParamEdit>& edits) {
        return trellis_test::named_edits_text(edits, names);
    }

    std::unique_ptr<tessel::FxParams> fx;
    std::map<const framework::params::Param*, std::string> names;
};

TEST_F(RotaryMicsEvents, MicrophoneDrags) {
    // 2 m, no spread: rotor centre (53.6, 108), 120 px per metre, both
    // microphones at (293.6, 108).
    constexpr float A = 53.6f;
    constexpr float B = 108.0f;
    constexpr float E = 120.0f;
    struct Row {
        const char* name;
        std::function<void(trellis_test::WidgetDriver&)> steps;
        std::string expected;
        float distance, spread;  // afterwards
    };
    const Row rows[] = {
        {"coinciding microphones: the first is picked; 1 m off at 45 degrees up",
         [&](trellis_test::WidgetDriver& d) {
             d.move(A + 2.0f * E, B);
             d.press();
             d.move(A + E * 0.7071068f, B - E * 0.7071068f);
             d.release();
         },
         "B d, B s, S d 0.375, S s 0.5, E d, E s", 1.0f, 90.0f},
        {"the scale holds from press to release: 0.4 m, then exactly 1 m at 120 px per metre",
         [&](trellis_test::WidgetDriver& d) {
             d.move(A + 2.0f * E, B);
             d.press();
             d.move(A + 0.4f * E, B);
             d.move(A + 1.0f * E, B);
             d.release();
         },
         "B d, B s, S d 0, S d 0.375, E d, E s", 1.0f, 0.0f},
        {"level with the rotor: the largest spread; behind it likewise",
         [&](trellis_test::WidgetDriver& d) {
             d.move(A + 2.0f * E, B);
             d.press();
             d.move(A, B + 0.8f * E);
             d.move(A - 0.5f * E, B - 0.5f * E);
             d.release();
         },
         "B d, B s, S d 0.25, S s 1, S d 0.1919, E d, E s", 0.5f * std::sqrt(2.0f), 180.0f},
        {"Shift: a tenth of the movement",
         [&](trellis_test::WidgetDriver& d) {
             d.move(A + 2.0f * E, B);
             d.modifiers(Mods::SHIFT);
             d.press();
             d.move(A + 2.0f * E - 120.0f, B);
             d.modifiers(0);
             d.release();
         },
         "B d, B s, S d 0.9375, E d, E s", 1.9f, 0.0f},
        {"a double click resets distance, then spread, to their defaults",
         [&](trellis_test::WidgetDriver& d) {
             d.click_at(A + 2.0f * E, B);
             d.wait(100);
             d.click_at(A + 2.0f * E, B);
         },
         "B d, B s, E d, E s, B d, S d 0.125, E d, B s, S s 0.6667, E s", 0.6f, 120.0f},
        {"away from both microphones, and a bare release: nothing",
         [&](trellis_test::WidgetDriver& d) {
             d.click_at(A + 2.0f * E - 10.5f, B);
             d.release();
         },
         "", 2.0f, 0.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        reset();
        auto d = driver();
        row.steps(*d);
        EXPECT_EQ(text(d->edits), row.expected);
        EXPECT_NEAR(fx->rotary.dist.value(), row.distance, 1e-3f);
        EXPECT_NEAR(fx->rotary.spread.value(), row.spread, 1e-2f);
        EXPECT_EQ(d->cursor_services.hidden_count(), 0);
        EXPECT_TRUE(d->drops.gestures.empty());
    }
}

TEST_F(RotaryMicsEvents, ViewRescalesOnlyAfterTheRelease) {
    auto d = driver();
    const RotaryView before = rotary_view(config(), BOUNDS);
    d->move(before.a + 2.0f * before.e, before.b);
    d->press();
    d->move(before.a + 0.4f * before.e, before.b);
    ASSERT_NEAR(fx->rotary.dist.value(), 0.4f, 1e-4f);
    // The new values would fit a larger picture; the drag keeps the old one.
    EXPECT_NE(rotary_view(config(), BOUNDS), before);
    EXPECT_EQ(d->interaction(), Interaction::Grabbing);
    // The microphone under the pointer is still within reach after a rebuild.
    d->move(before.a + 0.5f * before.e, before.b);
    EXPECT_NEAR(fx->rotary.dist.value(), 0.5f, 1e-4f);
    d->release();
    // Released: the picture follows the values, the old spot is empty.
    d->move(before.a + 0.5f * before.e, before.b + 40.0f);
    EXPECT_EQ(d->interaction(), Interaction::None);
    const RotaryView after = rotary_view(config(), BOUNDS);
    d->move(after.a + 0.5f * after.e + 3.0f, after.b);
    EXPECT_EQ(d->interaction(), Interaction::Grabbing);
}

// Whether the hover ring is drawn round the microphone where the values put
// it now: the pixel on the ring right of it against the bare well below.
bool ring_drawn(trellis_test::WidgetDriver& d, const RotaryMicsConfig& c) {
    const Point mic = rotary_mic_points(c, rotary_view(c, BOUNDS), BOUNDS)[0];
    const toolkit::Renderer& r = d.render(1.0f, Color::BLACK);
    const auto pixel = [&](float x, float y) {
        return r.pixel(static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y)));
    };
    return !trellis_test::near_colour(pixel(mic.x + 9.0f, mic.y),
                                      pixel(mic.x + 9.0f, mic.y + 30.0f), 0.05f);
}

// After a release the picture follows the new values and may rescale: the
// microphone lands where the new scale puts it, and the hover is worked out
// from where the pointer is, not kept from before the press.
TEST_F(RotaryMicsEvents, HoverAfterAReleaseFollowsWhereTheMicrophoneLands) {
    // 2 m, no spread: rotor centre (53.6, 108), 120 px per metre.
    constexpr float A = 53.6f;
    constexpr float B = 108.0f;
    constexpr float E = 120.0f;
    struct Row {
        const char* name;
        float to_x;  // where the pointer drags the microphone and rests
        bool over;   // the microphone lands within reach of the pointer
    };
    const Row rows[] = {
        {"to 1.8 m: the picture grows, the microphone lands 23 px right of the pointer",
         A + 1.8f * E, false},
        {"to 1.9 m: 11 px right, just out of reach", A + 1.9f * E, false},
        {"3 px in: it lands 3 px from the pointer", A + 2.0f * E - 3.0f, true},
        {"no move: it stays under the pointer", A + 2.0f * E, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        reset();
        auto d = driver();
        d->move(A + 2.0f * E, B);
        ASSERT_TRUE(ring_drawn(*d, config()));
        d->press();
        d->move(row.to_x, B);
        d->release();
        const RotaryMicsConfig c = config();
        const Point mic = rotary_mic_points(c, rotary_view(c, BOUNDS), BOUNDS)[0];
        EXPECT_EQ(mic.distance({row.to_x, B}) <= HANDLE_REACH, row.over);
        const Interaction shape = row.over ? Interaction::Grabbing : Interaction::None;
        EXPECT_EQ(d->interaction(), shape);
        EXPECT_EQ(ring_drawn(*d, c), row.over);
        EXPECT_EQ(d->interaction(), shape);
        // A press where the pointer rests grabs the microphone only when lit.
        d->wait(1000);
        d->press();
        EXPECT_EQ(text(d->edits).find("B d", 1) != std::string::npos, row.over);
    }
}

// Values changed from elsewhere (a host, a preset) move the microphones under
// a resting pointer: the next picture lights them from where the pointer is.
TEST_F(RotaryMicsEvents, HoverFollowsMicrophonesMovedUnderARestingPointer) {
    auto d = driver();
    d->move(53.6f + 2.0f * 120.0f, 108.0f);
    ASSERT_TRUE(ring_drawn(*d, config()));
    set_plain(fx->rotary.dist, 0.5f);  // the microphone lands 22 px left of the pointer
    d->rebuild();
    EXPECT_FALSE(ring_drawn(*d, config()));
    EXPECT_EQ(d->interaction(), Interaction::None);
    set_plain(fx->rotary.dist, 2.0f);
    d->rebuild();
    EXPECT_TRUE(ring_drawn(*d, config()));
    EXPECT_EQ(d->interaction(), Interaction::Grabbing);
}

TEST_F(RotaryMicsEvents, DroppedMidDragReportsBothGesturesAndShowsTheCursor) {
    auto d = driver();
    d->move(53.6f + 240.0f, 108.0f);
    d->modifiers(Mods::SHIFT);
    d->press();
    d->move(100, 100);
    ASSERT_EQ(d->cursor_services.hidden_count(), 1);
    d->drop();
    EXPECT_EQ(d->cursor_services.hidden_count(), 0);
    ASSERT_EQ(d->drops.gestures.size(), 2u);
    EXPECT_EQ(d->drops.gestures[0], &fx->rotary.dist);
    EXPECT_EQ(d->drops.gestures[1], &fx->rotary.spread);
}

class RotaryMicsPixels : public ::testing::TestWithParam<float> {
  protected:
    Color at(trellis_test::WidgetDriver& d, Point p) {
        const float s = GetParam();
        toolkit::Renderer& r = d.render(s, Color::BLACK);
        return r.pixel(static_cast<int>(std::floor(p.x * s)),
                       static_cast<int>(std::floor(p.y * s)));
    }
    tessel::FxParams fx{tessel::FxSettings{}, tessel::default_fx_order_word};
    std::optional<std::array<float, 2>> phases;
};

TEST_P(RotaryMicsPixels, MicrophonesRotorAndTurningHorn) {
    trellis_test::WidgetDriver d(
        [this](const WidgetClock&) {
            return toolkit::Element<ParamEdit>(
                RotaryMics({&fx.rotary.dist, &fx.rotary.spread, ACCENT, 1.0f, 90.0f, phases, {}}));
        },
        WINDOW);
    const RotaryView v = rotary_view(values(1.0f, 90.0f), BOUNDS);  // 121 px per metre
    const auto mics = rotary_mic_points(values(1.0f, 90.0f), v, BOUNDS);
    // The horn a quarter turn round (pointing down), the drum half a turn (left).
    const Point on_horn{v.a + 0.2f, v.b + 0.1f * v.e};
    const Point on_drum{v.a - 6.0f, v.b - 1.8f};  // in its tip, clear of its line
    const Color bare_horn = at(d, on_horn);
    const Color bare_drum = at(d, on_drum);
    EXPECT_TRUE(trellis_test::near_colour(at(d, {mics[0].x + 0.2f, mics[0].y + 0.2f}), ACCENT));
    EXPECT_TRUE(trellis_test::near_colour(at(d, {mics[1].x + 0.2f, mics[1].y + 0.2f}), ACCENT));
    EXPECT_TRUE(trellis_test::near_colour(at(d, {v.a + 0.2f, v.b + 0.2f}), ACCENT));
    EXPECT_FALSE(trellis_test::near_colour(bare_horn, ACCENT, 60.0f / 255));

    phases = std::array<float, 2>{0.25f, 0.5f};
    d.rebuild();
    EXPECT_TRUE(trellis_test::near_colour(at(d, on_horn), ACCENT));
    EXPECT_TRUE(trellis_test::near_colour(at(d, {v.a + 0.2f, v.b + 0.15f * v.e}), ACCENT));
    EXPECT_TRUE(trellis_test::near_colour(
        at(d, on_drum), trellis_test::over(ACCENT.with_alpha(0.7f), bare_drum), 4.0f / 255));
}

// The rotors drawn over the kept face give the pixels of the display drawn
// whole, picture after picture, for a turning horn and drum at the slow and
// the fast speed (a step of a picture each), the face blitted after the first.
TEST_P(RotaryMicsPixels, RotorsOverTheKeptFaceDrawTheWholePicture) {
    const float scale = GetParam();
    struct Speed {
        const char* name;
        float horn_step, drum_step;  // turns per picture
    };
    // The window's bounds, and bounds off the pixel grid as a panel may place them.
    for (const toolkit::Rectangle bounds : {BOUNDS, toolkit::Rectangle{3.3f, 2.6f, 301.7f, 207.9f}})
        for (const Speed& speed : {Speed{"slow", 0.8f / 30.0f, 0.67f / 30.0f},
                                   Speed{"fast", 6.7f / 30.0f, 5.7f / 30.0f}}) {
            SCOPED_TRACE(testing::Message() << speed.name << " at x " << bounds.x);
            RotaryMicsState kept;
            forget_kept_faces();
            toolkit::Renderer over(WINDOW, scale);
            toolkit::Renderer whole(WINDOW, scale);
            for (int picture = 0; picture < 5; ++picture) {
                SCOPED_TRACE(picture);
                RotaryMicsConfig c = values(1.3f, 70.0f);
                c.rotor_phases = std::array<float, 2>{0.05f + speed.horn_step * picture,
                                                      0.6f + speed.drum_step * picture};
                const auto now = std::chrono::steady_clock::time_point{};
                over.begin_frame(Color::BLACK);
                draw_rotary_mics_kept(over, kept, c, bounds, now);
                over.end_frame();
                RotaryMicsState fresh;
                whole.begin_frame(Color::BLACK);
                draw_rotary_mics(whole.painter(), fresh, c, bounds, now);
                whole.end_frame();
                int differing = 0;
                for (int y = 0; y < whole.height_px(); ++y) {
                    for (int x = 0; x < whole.width_px(); ++x) {
                        if (!(over.pixel(x, y) == whole.pixel(x, y))) ++differing;
                    }
                }
                EXPECT_EQ(differing, 0);
            }
            EXPECT_EQ(kept_face_count(), 1u) << "one face, drawn once";
        }
}

// A window holding the display alone, reading the test's clock and rotor
// phases; its view key never changes.
struct RotorWindow final : toolkit::Program<ParamEdit> {
    std::chrono::steady_clock::time_point now =
        std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    std::array<float, 2> published{0.1f, 0.2f};
    toolkit::Task<ParamEdit> update(ParamEdit) override { return toolkit::Task<ParamEdit>::none(); }
    toolkit::Element<ParamEdit> view() override {
        RotaryMicsConfig c = values(1.0f, 90.0f);
        c.rotor_phases = published;
        c.rotor_source = [this] { return published; };
        return RotaryMics(std::move(c)).clock([this] { return now; });
    }
    toolkit::Subscription<ParamEdit> subscription() override {
        return toolkit::Subscription<ParamEdit>::frames([] { return ParamEdit{}; });
    }
    std::optional<std::uint64_t> view_key() override { return 1; }
};

// The rotors show a new picture 30 times a second at most, and only when
// they have moved: a tick before the next picture is due asks for no redraw,
// and a window drawn whole meanwhile shows the phases held for the picture
// shown, not those published since.
TEST_P(RotaryMicsPixels, RotorPicturesComeThirtyASecondAndHoldTheirPhases) {
    RotorWindow w;
    const auto start = w.now;
    toolkit::Runtime<ParamEdit> rt(w, WINDOW, GetParam());
    rt.draw();
    struct Tick {
        int ms;
        float horn;    // published before the tick
        bool redrawn;  // the display drawn again
    };
    // Pictures start at 0, 33.3, 66.7, 100 ms (the clock starts on one).
    for (const Tick& t :
         {Tick{10, 0.3f, false}, Tick{33, 0.4f, false}, Tick{34, 0.4f, true}, Tick{50, 0.5f, false},
          Tick{70, 0.5f, true}, Tick{101, 0.5f, false}, Tick{140, 0.6f, true}}) {
        SCOPED_TRACE(testing::Message() << "at " << t.ms << " ms");
        w.now = start + std::chrono::milliseconds(t.ms);
        w.published[0] = t.horn;
        EXPECT_EQ(rt.frame() != nullptr, t.redrawn);
    }
    // Published after the last picture's start: a whole window drawn now
    // shows the held picture, pixel for pixel the window drawn at 140 ms.
    w.published = {0.9f, 0.95f};
    w.now = start + std::chrono::milliseconds(150);
    rt.draw();
    RotorWindow fresh;
    fresh.now = start + std::chrono::milliseconds(140);
    fresh.published = {0.6f, 0.2f};
    toolkit::Runtime<ParamEdit> opened(fresh, WINDOW, GetParam());
    opened.draw();
    int differing = 0;
    for (int y = 0; y < rt.renderer().height_px(); ++y) {
        for (int x = 0; x < rt.renderer().width_px(); ++x) {
            if (!(rt.renderer().pixel(x, y) == opened.renderer().pixel(x, y))) ++differing;
        }
    }
    EXPECT_EQ(differing, 0);
}

INSTANTIATE_TEST_SUITE_P(Scales, RotaryMicsPixels, ::testing::Values(1.0f, 1.75f));

}  // namespace
}  // namespace trellis
