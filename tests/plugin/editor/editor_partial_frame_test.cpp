// Frames that redraw part of the window: whatever mix of scope frames, held
// keys, host automation and drags came before, the window shows exactly what
// a whole frame of the same state shows.

#include <cairo.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "editor/organ_panel.h"
#include "editor/shell_view.h"
#include "editor_fixture.h"
#include "params/mod_types.h"
#include "runtime/frame_clock.h"
#include "shell/cursor_services.h"

namespace ravelino {
namespace {

// The first differing device pixel, or none when both surfaces match.
std::optional<std::pair<int, int>> first_difference(const toolkit::Renderer& a,
                                                    const toolkit::Renderer& b) {
    if (a.width_px() != b.width_px() || a.height_px() != b.height_px()) return std::pair{-1, -1};
    cairo_surface_flush(a.surface());
    cairo_surface_flush(b.surface());
    const unsigned char* pa = cairo_image_surface_get_data(a.surface());
    const unsigned char* pb = cairo_image_surface_get_data(b.surface());
    const int sa = cairo_image_surface_get_stride(a.surface());
    const int sb = cairo_image_surface_get_stride(b.surface());
    for (int y = 0; y < a.height_px(); ++y) {
        for (int x = 0; x < a.width_px(); ++x) {
            if (std::memcmp(pa + y * sa + x * 4, pb + y * sb + x * 4, 4) != 0)
                return std::pair{x, y};
        }
    }
    return std::nullopt;
}

// The first pixel where the window differs from a whole frame of the same
// state drawn anew, or none.
std::optional<std::pair<int, int>> difference_from_whole_frame(toolkit::Runtime<ShellMessage>& rt,
                                                               RavelinoGui& gui, toolkit::Size size,
                                                               float scale) {
    toolkit::Runtime<ShellMessage> whole(gui, size, scale);
    prepare_editor_runtime(whole, std::make_shared<std::atomic<bool>>(false));
    whole.draw();
    return first_difference(rt.renderer(), whole.renderer());
}

// One tick's worth of a sine for the scope, carrying on from `phase`.
void push_scope_audio(editor_test::Fixture& f, int& phase) {
    for (int k = 0; k < 720; ++k, ++phase) {
        f.osc_buffer->push(0.5f * std::sin(static_cast<float>(phase) * 0.03f));
    }
}

// Lets the parts that put off a new picture (a display shows a value that
// moves at most 30 times a second) catch up, as the frames after a change do.
void settle(toolkit::Runtime<ShellMessage>& rt) {
    for (int k = 0; k < 8 && rt.frame_wanted(); ++k) {
        std::this_thread::sleep_for(std::chrono::milliseconds(35));
        (void)rt.frame();
    }
}

struct Case {
    bool compact;
    toolkit::Size size;
};

TEST(EditorPartialFrame, AWindowDrawnInPartsMatchesAWholeFrame) {
    toolkit::RecordingCursorServices cursor;
    toolkit::set_cursor_services(&cursor);
    for (const Case c :
         {Case{false, {900, 580}}, Case{true, {900, 580}}, Case{true, {1575, 1015}}}) {
        SCOPED_TRACE(c.compact ? "Compact" : "Continental");
        editor_test::Fixture f(HostKind::Clap, true);
        f.params->model.set_index(c.compact ? 1 : 0);
        auto gui = f.open();
        auto flag = std::make_shared<std::atomic<bool>>(false);
        toolkit::Runtime<ShellMessage> rt(*gui, c.size, 1.0f);
        prepare_editor_runtime(rt, flag);
        rt.draw();
        int phase = 0;
        const auto audio_frame = [&] {
            push_scope_audio(f, phase);
            flag->store(true);
        };
        audio_frame();
        (void)rt.frame();  // the first tick takes in the window's state
        audio_frame();
        ASSERT_NE(rt.frame(), nullptr);
        ASSERT_TRUE(rt.drawn_areas().has_value()) << "a scope frame draws part of the window";
        ASSERT_EQ(rt.drawn_areas()->size(), 1u);
        EXPECT_LT(rt.drawn_areas()->front().width * rt.drawn_areas()->front().height,
                  900 * 580 / 20);
        f.note_queue->held_keys.set(64);
        audio_frame();
        (void)rt.frame();
        ASSERT_TRUE(rt.drawn_areas().has_value()) << "a held key lights the keyboard alone";
        EXPECT_EQ(rt.drawn_areas()->size(), 2u) << "the scope and the keyboard";
        f.params->gain.set_normalized(0.2f);  // the host automates a knob
        audio_frame();
        (void)rt.frame();
        // A drag on the left of the page, then more scope frames.
        rt.push_event(toolkit::mouse::CursorMoved{{31, 220}});
        rt.push_event(toolkit::mouse::ButtonPressed{toolkit::mouse::Button::Left});
        (void)rt.frame();
        rt.push_event(toolkit::mouse::CursorMoved{{31, 260}});
        (void)rt.frame();
        rt.push_event(toolkit::mouse::ButtonReleased{toolkit::mouse::Button::Left});
        rt.push_event(toolkit::mouse::CursorLeft{});  // no hover look left behind
        (void)rt.frame();
        f.note_queue->held_keys.clear(64);
        audio_frame();
        (void)rt.frame();
        audio_frame();
        (void)rt.frame();

        const auto diff = difference_from_whole_frame(rt, *gui, c.size, 1.0f);
        EXPECT_EQ(diff, std::nullopt)
            << "first differing pixel " << diff->first << ", " << diff->second;
    }
    toolkit::set_cursor_services(nullptr);
}

// The Organ page leaves the values its controls follow by themselves out of
// its view key: a host change to any of them, one after another, must still
// show at the next tick exactly as a whole frame shows it.
TEST(EditorPartialFrame, EveryValueTheOrganPageFollowsAloneShowsAHostChange) {
    for (const bool compact : {false, true}) {
        SCOPED_TRACE(compact ? "Compact" : "Continental");
        editor_test::Fixture f(HostKind::Clap, true);
        f.params->model.set_index(compact ? 1 : 0);
        auto gui = f.open();
        auto flag = std::make_shared<std::atomic<bool>>(false);
        toolkit::Runtime<ShellMessage> rt(*gui, {900, 580}, 1.0f);
        prepare_editor_runtime(rt, flag);
        rt.draw();
        flag->store(true);
        (void)rt.frame();
        for (const framework::params::Param* live : organ_live_params(*f.params)) {
            SCOPED_TRACE(std::string(live->name()));
            // The fixture's parameters are not const: the host writes them.
            auto* p = const_cast<framework::params::Param*>(live);
            p->set_normalized(p->normalized() < 0.5f ? 0.8f : 0.1f);
            flag->store(true);
            (void)rt.frame();
            settle(rt);
            const auto diff = difference_from_whole_frame(rt, *gui, {900, 580}, 1.0f);
            ASSERT_EQ(diff, std::nullopt)
                << "first differing pixel " << diff->first << ", " << diff->second;
        }
    }
}

// The window's pixels, to compare a frame with one drawn later.
std::vector<unsigned char> pixels_of(const toolkit::Renderer& r) {
    cairo_surface_flush(r.surface());
    const unsigned char* data = cairo_image_surface_get_data(r.surface());
    return {data, data + static_cast<std::size_t>(cairo_image_surface_get_stride(r.surface())) *
                             static_cast<std::size_t>(r.height_px())};
}

// A drag on an Organ-page control, or a press on a tab, redraws only what the
// moved value changes (the control, and the registration line or the tone
// curves it feeds) and keeps the page's view. Every step's window matches a
// whole frame of the same window state, the finished gesture's a whole frame
// drawn anew, and the host sees one begin, the values and one end.
TEST(EditorPartialFrame, ADragStepRedrawsWhatTheValueChangesAlone) {
    struct Drag {
        const char* what;
        bool compact;
        toolkit::Point at;
        float step;  // each move's offset from the last; none: a press and a release
        framework::params::Param& (*param)(OrganParams&);
    };
    const Drag drags[] = {
        {"the 16' drawbar",
         false,
         {31, 220},
         12.0f,
         [](OrganParams& p) -> framework::params::Param& { return p.sliders[0]; }},
        {"the Tuning knob",
         false,
         {489, 435},
         -4.0f,
         [](OrganParams& p) -> framework::params::Param& { return p.tuning; }},
        {"the Flute knob",
         false,
         {669, 455},
         -3.0f,
         [](OrganParams& p) -> framework::params::Param& { return p.flute_hz; }},
        {"the Gain knob",
         true,
         {597, 435},
         5.0f,
         [](OrganParams& p) -> framework::params::Param& { return p.gain; }},
        {"the Round knob",
         true,
         {669, 417},
         -3.0f,
         [](OrganParams& p) -> framework::params::Param& { return p.c_round; }},
        {"the Oboe tab",
         true,
         {153, 185},
         0.0f,
         [](OrganParams& p) -> framework::params::Param& { return p.tabs[2]; }},
    };
    toolkit::RecordingCursorServices cursor;
    toolkit::set_cursor_services(&cursor);
    const toolkit::Size size{900, 580};
    for (const float scale : {1.0f, 1.75f}) {
        for (const Drag& drag : drags) {
            SCOPED_TRACE(std::string(drag.what) + " at scale " + std::to_string(scale));
            editor_test::Fixture f(HostKind::Clap, true);
            f.params->model.set_index(drag.compact ? 1 : 0);
            auto gui = f.open();
            framework::params::Param& param = drag.param(*f.params);
            const float before = param.normalized();
            auto flag = std::make_shared<std::atomic<bool>>(true);
            toolkit::Runtime<ShellMessage> rt(*gui, size, scale);
            prepare_editor_runtime(rt, flag);
            rt.draw();
            (void)rt.frame();  // the first tick takes in the window's state

            // Each step draws areas alone, and what it left matches a whole
            // frame of the same window.
            const auto step = [&](toolkit::Event event, bool changes) {
                rt.push_event(std::move(event));
                const toolkit::Renderer* drawn_frame = rt.frame();
                if (!changes && drawn_frame == nullptr) return;
                ASSERT_NE(drawn_frame, nullptr);
                const auto areas = rt.drawn_areas();
                ASSERT_TRUE(areas.has_value()) << "the page's view is kept";
                float drawn = 0.0f;
                for (const toolkit::PixelRect& a : *areas)
                    drawn += static_cast<float>(a.width * a.height);
                EXPECT_LT(drawn, size.width * size.height * scale * scale / 5.0f);
                const std::vector<unsigned char> parts = pixels_of(rt.renderer());
                rt.draw();
                EXPECT_TRUE(parts == pixels_of(rt.renderer()));
            };
            step(toolkit::mouse::CursorMoved{drag.at}, true);  // lights the control up
            step(toolkit::mouse::ButtonPressed{toolkit::mouse::Button::Left}, true);
            for (int k = 1; drag.step != 0.0f && k <= 3; ++k) {
                step(toolkit::mouse::CursorMoved{{drag.at.x,
                                                  drag.at.y + drag.step * static_cast<float>(k)}},
                     true);
            }
            step(toolkit::mouse::ButtonReleased{toolkit::mouse::Button::Left}, false);
            rt.push_event(toolkit::mouse::CursorLeft{});  // no hover look left behind
            (void)rt.frame();
            settle(rt);
            EXPECT_NE(param.normalized(), before);

            const auto diff = difference_from_whole_frame(rt, *gui, size, scale);
            EXPECT_EQ(diff, std::nullopt)
                << "first differing pixel " << diff->first << ", " << diff->second;

            std::string calls;
            for (const editor_test::Call& c : f.context.calls) {
                if (c.param != &param) continue;
                calls += c.kind == editor_test::Call::Kind::Begin ? 'B'
                         : c.kind == editor_test::Call::Kind::Set ? 'S'
                                                                  : 'E';
            }
            EXPECT_EQ(calls.front(), 'B');
            EXPECT_EQ(calls.back(), 'E');
            EXPECT_EQ(calls.find_first_not_of('S', 1), calls.size() - 1) << calls;
        }
    }
    toolkit::set_cursor_services(nullptr);
}

// The FX page keeps its view between ticks: what moves on its own (the scope,
// the live values under the routes, the rotor phases) and what the host
// automates (the effects' values, switches and routes) redraw the areas that
// show them, and what the host cannot automate (the tempo) or the rack
// changes builds and draws the whole window at the next tick. After every step the window shows
// what a whole frame of the same state shows.
TEST(EditorPartialFrame, TheFxPageRedrawsWhatMovesAloneAndAllOfWhatTheHostChanges) {
    using tessel::FxKind;
    using tessel::ModDestination;
    toolkit::RecordingCursorServices cursor;
    toolkit::set_cursor_services(&cursor);
    // The pictures that follow time (a display takes moved values at most 30
    // times a second) follow this clock, which moves only where a step says:
    // what a step redraws does not hang on how long the steps before it ran.
    toolkit::HeldFrameClock clock;
    // The larger window builds its view at a larger UI scale, which a part
    // built again on its own must keep.
    for (const toolkit::Size size : {toolkit::Size{900, 580}, toolkit::Size{1575, 1015}}) {
        SCOPED_TRACE(size.width);
        editor_test::Fixture f(HostKind::Clap, true);
        tessel::ModSlot& slot = *f.params->mod.slots[0];
        slot.src.set_index(static_cast<int>(tessel::ModSource::ModWheel));
        slot.dst.set_index(static_cast<int>(ModDestination::FxFilterCutoff));
        slot.amt.set_value(0.8f);
        f.params->mod.slots[1]->dst.set_index(0);
        auto gui = f.open();
        gui->page = 1;
        gui->rack.selected_kind = static_cast<std::uint8_t>(FxKind::Filter);
        std::vector<float> offsets(tessel::MOD_OFFSET_COUNT, 0.0f);
        const auto offset = [&](ModDestination d, float v) {
            offsets[static_cast<std::size_t>(d)] = v;
            f.mod_offsets->store_all(offsets);
        };

        auto flag = std::make_shared<std::atomic<bool>>(false);
        toolkit::Runtime<ShellMessage> rt(*gui, size, 1.0f);
        prepare_editor_runtime(rt, flag);
        rt.draw();
        int phase = 0;
        const auto tick = [&] {
            push_scope_audio(f, phase);
            flag->store(true);
            return rt.frame();
        };
        (void)tick();  // the first tick takes in the window's state

        // Areas: the scope and what shows the change (a route moves the
        // rings and the display too). Controls: what shows a switch alone
        // (its chain row and the panel's toggle), not its section.
        // Section: the effect's section is built again, and its area is
        // remembered; InSection: parts of it redraw, none as large as it.
        enum class Redraw { Scope, Areas, Controls, Section, InSection, Whole };
        int section = 0;
        struct Step {
            const char* what;
            std::function<void()> change;
            Redraw redraw;
        };
        const Step steps[] = {
            {"nothing but the scope", [] {}, Redraw::Scope},
            {"the wheel moves the routed cutoff",
             [&] { offset(ModDestination::FxFilterCutoff, 0.3f); }, Redraw::Areas},
            {"the host automates the resonance",
             [&] { f.params->fx.filter.res.set_normalized(0.7f); }, Redraw::Areas},
            {"the host routes the second slot",
             [&] {
                 f.params->mod.slots[1]->dst.set_index(
                     static_cast<int>(ModDestination::FxFilterResonance));
             },
             Redraw::Areas},
            {"the host switches the filter on or off",
             [&] {
                 auto& on = f.params->fx.on_param(FxKind::Filter);
                 on.set_normalized(on.normalized() > 0.5f ? 0.0f : 1.0f);
             },
             Redraw::Controls},
            {"the host switches the filter's mode", [&] { f.params->fx.filter.mode.set_index(2); },
             Redraw::Controls},
            {"the host moves a slot's source, bypass and polarity",
             [&] {
                 tessel::ModSlot& s = *f.params->mod.slots[0];
                 s.src.set_index(static_cast<int>(tessel::ModSource::Velocity));
                 s.byp.set_normalized(1.0f);
                 s.flip.set_normalized(1.0f);
             },
             Redraw::Areas},
            {"the host tempo changes",
             [&] {
                 const float bpm = 96.0f;
                 f.host_tempo->store_all({&bpm, 1});
             },
             Redraw::Whole},
            {"the rack selects the rotary",
             [&] {
                 rt.dispatch({fx_rack_message(
                     trellis::fx_rack::Select{static_cast<std::uint8_t>(FxKind::Rotary)})});
             },
             Redraw::Whole},
            {"the rotors turn",
             [&] {
                 // A new rotor picture is due a 30th of a second after the last.
                 clock.advance(std::chrono::milliseconds(34));
                 const float phases[] = {0.3f, 0.7f};
                 f.params->fx.rotor_phases.store_all(phases);
             },
             Redraw::Areas},
            {"an offset no control on the page shows",
             [&] { offset(ModDestination::FxFilterCutoff, 0.5f); }, Redraw::Scope},
            {"the rack selects the flanger",
             [&] {
                 rt.dispatch({fx_rack_message(
                     trellis::fx_rack::Select{static_cast<std::uint8_t>(FxKind::Flanger)})});
             },
             Redraw::Whole},
            {"the host syncs the flanger's rate", [&] { f.params->fx.flanger.sync.set_index(3); },
             Redraw::Section},
            // The rate knob steps through the divisions and the shape switch
            // follows by itself; the display shows the new rate.
            {"the host moves the flanger's division",
             [&] { f.params->fx.flanger.sync.set_index(5); }, Redraw::InSection},
            {"the host switches the flanger's shape",
             [&] {
                 auto& shape = f.params->fx.flanger.shape;
                 shape.set_index(shape.index() == 0 ? 1 : 0);
             },
             Redraw::InSection},
            // The display takes the new values into its next picture.
            {"the host automates the flanger's depth and feedback",
             [&] {
                 f.params->fx.flanger.depth.set_normalized(0.8f);
                 f.params->fx.flanger.fb.set_normalized(0.2f);
             },
             Redraw::Areas},
        };
        for (const Step& step : steps) {
            SCOPED_TRACE(step.what);
            step.change();
            ASSERT_NE(tick(), nullptr);
            const auto& areas = rt.drawn_areas();
            switch (step.redraw) {
                case Redraw::Scope:
                    ASSERT_TRUE(areas.has_value());
                    EXPECT_EQ(areas->size(), 1u);
                    break;
                case Redraw::Areas: {
                    ASSERT_TRUE(areas.has_value());
                    EXPECT_GE(areas->size(), 2u) << "the scope and what follows the change";
                    int pixels = 0;
                    for (const toolkit::PixelRect& a : *areas) pixels += a.width * a.height;
                    // The display alone takes about two fifths of the larger window.
                    EXPECT_LT(pixels, size.width * size.height / 2.0f);
                    break;
                }
                case Redraw::Controls: {
                    ASSERT_TRUE(areas.has_value());
                    int pixels = 0;
                    for (const toolkit::PixelRect& a : *areas) pixels += a.width * a.height;
                    EXPECT_LT(pixels, size.width * size.height / 20.0f);
                    break;
                }
                case Redraw::Section:
                    ASSERT_TRUE(areas.has_value());
                    for (const toolkit::PixelRect& a : *areas)
                        section = std::max(section, a.width * a.height);
                    break;
                case Redraw::InSection:
                    ASSERT_TRUE(areas.has_value());
                    EXPECT_GE(areas->size(), 2u) << "the scope and what follows the change";
                    for (const toolkit::PixelRect& a : *areas)
                        EXPECT_LT(a.width * a.height, section);
                    break;
                case Redraw::Whole:
                    EXPECT_FALSE(areas.has_value());
                    break;
            }
            for (int k = 0; k < 8 && rt.frame_wanted(); ++k) {
                clock.advance(std::chrono::milliseconds(35));
                (void)rt.frame();
            }
            const auto diff = difference_from_whole_frame(rt, *gui, size, 1.0f);
            EXPECT_EQ(diff, std::nullopt)
                << "first differing pixel " << diff->first << ", " << diff->second;
        }
    }
    toolkit::set_cursor_services(nullptr);
}

// The host plays the X/Y pad's two parameters (the filter's cutoff and
// resonance, a route moving the cutoff's shown value off the set one) while
// the view is kept: each tick redraws the pad's marks and the axis texts,
// never the whole pad beside the display, and once the display's paced
// picture caught up the window shows exactly what a whole frame shows.
TEST(EditorPartialFrame, TheXyPadShowsHostMovesAsAWholeFrameDoes) {
    using tessel::ModDestination;
    toolkit::RecordingCursorServices cursor;
    toolkit::set_cursor_services(&cursor);
    toolkit::HeldFrameClock clock;
    struct Case {
        toolkit::Size size;
        float scale;
    };
    for (const Case c :
         {Case{{900, 580}, 1.0f}, Case{{900, 580}, 1.75f}, Case{{1575, 1015}, 1.0f}}) {
        SCOPED_TRACE(testing::Message() << c.size.width << " at " << c.scale);
        editor_test::Fixture f(HostKind::Clap, true);
        tessel::ModSlot& slot = *f.params->mod.slots[0];
        slot.src.set_index(static_cast<int>(tessel::ModSource::ModWheel));
        slot.dst.set_index(static_cast<int>(ModDestination::FxFilterCutoff));
        slot.amt.set_value(0.5f);
        f.params->mod.slots[1]->dst.set_index(0);
        auto gui = f.open();
        gui->page = 1;
        gui->rack.selected_kind = static_cast<std::uint8_t>(tessel::FxKind::Filter);
        auto flag = std::make_shared<std::atomic<bool>>(false);
        toolkit::Runtime<ShellMessage> rt(*gui, c.size, c.scale);
        prepare_editor_runtime(rt, flag);
        rt.draw();
        flag->store(true);
        (void)rt.frame();  // the first tick takes in the window's state
        std::vector<float> offsets(tessel::MOD_OFFSET_COUNT, 0.0f);
        auto& cutoff = f.params->fx.filter.cutoff;
        auto& res = f.params->fx.filter.res;
        const float window = c.size.width * c.size.height * c.scale * c.scale;
        for (int tick = 1; tick <= 24; ++tick) {
            SCOPED_TRACE(tick);
            const float t = static_cast<float>(tick) / 24.0f;
            cutoff.set_normalized(0.5f + 0.45f * std::cos(7.0f * t));
            res.set_normalized(0.5f + 0.45f * std::sin(5.0f * t));
            offsets[static_cast<std::size_t>(ModDestination::FxFilterCutoff)] =
                tick % 3 == 0 ? 0.0f : 0.2f * std::sin(3.0f * t);
            f.mod_offsets->store_all(offsets);
            clock.advance(std::chrono::milliseconds(5));
            flag->store(true);
            ASSERT_NE(rt.frame(), nullptr);
            const auto areas = rt.drawn_areas();
            ASSERT_TRUE(areas.has_value()) << "the view is kept";
            // The display's picture may wait for its pace; the pad right of
            // it and the axis texts do not, and none of what they redraw
            // takes a third of the pad's column.
            for (const toolkit::PixelRect& a : *areas) {
                if (static_cast<float>(a.x) < 0.77f * c.size.width * c.scale) continue;
                EXPECT_LT(static_cast<float>(a.width * a.height), window / 30.0f)
                    << a.x << ", " << a.y << " " << a.width << " x " << a.height;
            }
            for (int k = 0; k < 8 && rt.frame_wanted(); ++k) {
                clock.advance(std::chrono::milliseconds(35));
                (void)rt.frame();
            }
            const auto diff = difference_from_whole_frame(rt, *gui, c.size, c.scale);
            ASSERT_EQ(diff, std::nullopt)
                << "first differing pixel " << diff->first << ", " << diff->second;
        }
    }
    toolkit::set_cursor_services(nullptr);
}

// A knob shows the face it draws itself, whichever knob of the same look
// drew one less than a thousandth of a pixel away before: the chorus's
// knobs at 1575 x 1015, shown after the reverb's, equal a whole frame drawn
// on a thread of its own, which keeps nothing drawn before.
TEST(EditorPartialFrame, AKnobShowsItsOwnFaceWhateverWasDrawnBefore) {
    toolkit::RecordingCursorServices cursor;
    toolkit::set_cursor_services(&cursor);
    // The chorus display's picture follows this clock, which stands still.
    toolkit::HeldFrameClock clock;
    const toolkit::Size size{1575, 1015};
    editor_test::Fixture f(HostKind::Clap, true);
    auto gui = f.open();
    gui->page = 1;
    gui->rack.selected_kind = static_cast<std::uint8_t>(tessel::FxKind::Reverb);
    auto flag = std::make_shared<std::atomic<bool>>(true);
    toolkit::Runtime<ShellMessage> rt(*gui, size, 1.0f);
    prepare_editor_runtime(rt, flag);
    rt.draw();
    (void)rt.frame();
    gui->rack.selected_kind = static_cast<std::uint8_t>(tessel::FxKind::Chorus);
    flag->store(true);
    ASSERT_NE(rt.frame(), nullptr);
    settle(rt);
    std::optional<std::pair<int, int>> diff;
    std::thread([&] {
        toolkit::Runtime<ShellMessage> fresh(*gui, size, 1.0f);
        prepare_editor_runtime(fresh, std::make_shared<std::atomic<bool>>(false));
        fresh.draw();
        diff = first_difference(rt.renderer(), fresh.renderer());
    }).join();
    EXPECT_EQ(diff, std::nullopt) << "first differing pixel " << diff->first << ", "
                                  << diff->second;
    toolkit::set_cursor_services(nullptr);
}

// The pixels of one rectangle (window coordinates, device pixels) of a frame.
std::vector<unsigned char> pixels_in(const toolkit::Renderer& r, const toolkit::PixelRect& rect) {
    cairo_surface_flush(r.surface());
    const unsigned char* data = cairo_image_surface_get_data(r.surface());
    const int stride = cairo_image_surface_get_stride(r.surface());
    std::vector<unsigned char> out;
    for (int y = std::max(rect.y, 0); y < std::min(rect.y + rect.height, r.height_px()); ++y) {
        const int x0 = std::max(rect.x, 0), x1 = std::min(rect.x + rect.width, r.width_px());
        if (x1 > x0) out.insert(out.end(), data + y * stride + x0 * 4, data + y * stride + x1 * 4);
    }
    return out;
}

// The host plays automation: four values a block (eleven blocks a tick) over
// every automatable parameter in turn, each on a triangle of its own, while
// the window ticks. A knob the host turns shows its new value at the very
// next tick; once the values stop, the window settles on exactly what a whole
// frame of the same values shows. Both pages, both models, both window sizes
// and a host scale that puts the window's parts between device pixels; on the
// FX page with the selected row at the chain's top, middle and foot, and the
// switches of the rows beside it flipped last, as their redraws reach the
// selected row's raised toggle.
TEST(EditorPartialFrame, AfterHostAutomationStopsTheWindowMatchesAWholeFrame) {
    using tessel::FxKind;
    toolkit::RecordingCursorServices cursor;
    toolkit::set_cursor_services(&cursor);
    struct Case {
        std::size_t page;
        bool compact;
        float scale;  // the window's size, and so its UI scale
        FxKind selected;
        float host_scale;
    };
    for (const Case c :
         {Case{0, false, 1.0f, FxKind::Filter, 1.0f}, Case{0, true, 1.75f, FxKind::Filter, 1.0f},
          Case{1, false, 1.75f, FxKind::Filter, 1.0f}, Case{1, true, 1.0f, FxKind::Filter, 1.0f},
          Case{1, false, 1.0f, FxKind::Delay, 1.0f}, Case{1, true, 1.75f, FxKind::Rotary, 1.0f},
          Case{1, false, 1.0f, FxKind::Rotary, 1.5f}}) {
        SCOPED_TRACE(std::string(c.page == 0 ? "Organ" : "FX") +
                     (c.compact ? " Compact " : " Continental ") + std::to_string(c.scale) + " " +
                     std::string(tessel::fx_kind_name(c.selected)) + " at host scale " +
                     std::to_string(c.host_scale));
        editor_test::Fixture f(HostKind::Clap, true);
        f.params->model.set_index(c.compact ? 1 : 0);
        std::vector<framework::params::Param*> lanes;
        for (const auto& entry : f.params->param_map()) {
            if (entry.param->is_automatable() && !entry.param->is_hidden())
                lanes.push_back(entry.param);
        }
        auto gui = f.open();
        gui->page = c.page;
        // Displays that do not move with time, so a whole frame drawn later
        // shows the same picture.
        gui->rack.selected_kind = static_cast<std::uint8_t>(c.selected);
        const toolkit::Size size{900.0f * c.scale, 580.0f * c.scale};
        auto flag = std::make_shared<std::atomic<bool>>(true);
        toolkit::Runtime<ShellMessage> rt(*gui, size, c.host_scale);
        prepare_editor_runtime(rt, flag);
        rt.draw();
        (void)rt.frame();
        int phase = 0;
        std::size_t next = 0;
        for (int tick = 1; tick <= 40; ++tick) {
            for (int value = 0; value < 44; ++value, ++next) {
                framework::params::Param& p = *lanes[next % lanes.size()];
                const double turn = std::fmod(
                    tick / 20.0 + static_cast<double>(next % lanes.size()) / lanes.size(), 1.0);
                const float travel = static_cast<float>(turn < 0.5 ? 2.0 * turn : 2.0 - 2.0 * turn);
                if (p.kind() == framework::params::ParamKind::Float) {
                    p.set_normalized(travel);
                } else {
                    p.set_plain(p.min_plain() +
                                std::round(travel * (p.max_plain() - p.min_plain())));
                }
            }
            push_scope_audio(f, phase);
            flag->store(true);
            (void)rt.frame();
        }
        if (c.page == 1) {
            // The selected effect off, its toggle raised over its shadow, then
            // the switches of the rows beside it, last and alone: each row
            // redraws up to the selected row's toggle.
            const tessel::FxOrderWord order = tessel::fx_chain_order(f.params->fx);
            std::size_t slot = 0;
            while (tessel::fx_order_slot(order, slot) != c.selected) ++slot;
            const auto switch_slot = [&](std::size_t at, bool to_on) {
                f.params->fx.on_param(tessel::fx_order_slot(order, at))
                    .set_normalized(to_on ? 1.0f : 0.0f);
                push_scope_audio(f, phase);
                flag->store(true);
                (void)rt.frame();
            };
            switch_slot(slot, false);
            for (const std::size_t beside : {slot - 1, slot + 1}) {
                if (beside >= tessel::fx_kind_count) continue;
                switch_slot(beside,
                            !f.params->fx.on_param(tessel::fx_order_slot(order, beside)).value());
            }
        }
        // One knob more, alone: its rectangle shows the value at the next tick.
        framework::params::FloatParam& knob = c.page == 0 ? f.params->gain : f.params->fx.delay.mix;
        knob.set_normalized(knob.normalized() > 0.5f ? 0.2f : 0.8f);
        push_scope_audio(f, phase);
        flag->store(true);
        (void)rt.frame();
        const auto areas = rt.drawn_areas();
        ASSERT_TRUE(areas.has_value()) << "the view is kept";
        std::vector<std::vector<unsigned char>> at_once;
        for (const toolkit::PixelRect& a : *areas) at_once.push_back(pixels_in(rt.renderer(), a));
        settle(rt);
        toolkit::Runtime<ShellMessage> whole(*gui, size, c.host_scale);
        prepare_editor_runtime(whole, std::make_shared<std::atomic<bool>>(false));
        whole.draw();
        const auto diff = first_difference(rt.renderer(), whole.renderer());
        EXPECT_EQ(diff, std::nullopt)
            << "first differing pixel " << diff->first << ", " << diff->second;
        // What that tick drew (the scope, and the knob with its value) is
        // already what the settled window shows there.
        ASSERT_GE(areas->size(), 2u) << "the scope and the knob";
        for (std::size_t k = 0; k < areas->size(); ++k) {
            EXPECT_TRUE(at_once[k] == pixels_in(whole.renderer(), (*areas)[k]))
                << "area " << (*areas)[k].x << ", " << (*areas)[k].y;
        }
    }
    toolkit::set_cursor_services(nullptr);
}

}  // namespace
}  // namespace ravelino
