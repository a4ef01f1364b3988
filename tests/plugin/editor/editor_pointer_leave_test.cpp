// The pointer leaving the window: whatever control it rested on, every hover
// look is dropped and the window shows exactly what it showed before the
// pointer came in.

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "editor/shell_view.h"
#include "editor_fixture.h"
#include "runtime/frame_clock.h"
#include "shell/cursor_services.h"

namespace ravelino {
namespace {

std::vector<unsigned char> pixels_of(const toolkit::Renderer& r) {
    cairo_surface_flush(r.surface());
    const unsigned char* data = cairo_image_surface_get_data(r.surface());
    return {data, data + static_cast<std::size_t>(cairo_image_surface_get_stride(r.surface())) *
                             static_cast<std::size_t>(r.height_px())};
}

// The first device pixel where the window differs from a picture of it
// taken with pixels_of, or none. Compared in place: a sweep compares
// thousands of windows.
std::optional<std::pair<int, int>> first_difference(const toolkit::Renderer& r,
                                                    const std::vector<unsigned char>& picture) {
    cairo_surface_flush(r.surface());
    const unsigned char* data = cairo_image_surface_get_data(r.surface());
    if (std::memcmp(data, picture.data(), picture.size()) == 0) return std::nullopt;
    const auto at = static_cast<int>(std::mismatch(picture.begin(), picture.end(), data).first -
                                     picture.begin());
    const int stride = cairo_image_surface_get_stride(r.surface());
    return std::pair{at % stride / 4, at / stride};
}

// Every page (the Organ page of both models, the FX page with each effect
// selected) at the smallest size: the pointer crosses the window over a grid
// fine enough to land on every control, and leaves wherever it lights
// something new. The window must then show the picture it had at rest.
TEST(EditorPointerLeave, EveryHoverLookDropsWhenThePointerLeavesTheWindow) {
    toolkit::RecordingCursorServices cursor;
    toolkit::set_cursor_services(&cursor);
    // The displays that move with time stand still.
    toolkit::HeldFrameClock clock;
    struct View {
        std::string name;
        bool compact;
        std::size_t page;
        std::uint8_t effect;
        toolkit::Rectangle swept;  // what the pointer crosses
    };
    const toolkit::Size size{900, 580};
    const toolkit::Rectangle window{0, 0, size.width, size.height};
    std::vector<View> views{{"Organ, Continental", false, 0, 0, window},
                            {"Organ, Compact", true, 0, 0, window},
                            {"FX, Filter", false, 1, 0, window}};
    // The other effects: their panels alone, as the rest of the page is the same.
    for (std::uint8_t k = 1; k < tessel::fx_kind_count; ++k) {
        views.push_back({"FX, " + std::string(tessel::fx_kind_name(static_cast<tessel::FxKind>(k))),
                         false, 1, k, toolkit::Rectangle{246, 146, 654, 354}});
    }
    // Every control is wider and taller than this, and a display's handle
    // lights within 10 of its point.
    constexpr float STEP = 8.0f;
    for (const View& v : views) {
        SCOPED_TRACE(v.name);
        editor_test::Fixture f(HostKind::Clap, true);
        f.params->model.set_index(v.compact ? 1 : 0);
        auto gui = f.open();
        gui->page = v.page;
        gui->rack.selected_kind = v.effect;
        // No audio and no host: nothing but the pointer changes the window.
        auto flag = std::make_shared<std::atomic<bool>>(false);
        toolkit::Runtime<ShellMessage> rt(*gui, size, 1.0f);
        prepare_editor_runtime(rt, flag);
        rt.draw();
        (void)rt.frame();
        // The reverb's picture is worked out over the first few frames.
        for (int k = 0; k < 8; ++k) {
            flag->store(true);
            (void)rt.frame();
        }
        const std::vector<unsigned char> rest = pixels_of(rt.renderer());
        // The pointer sweeps the window row by row; wherever it lights
        // something new, it leaves and comes back.
        int failures = 0;
        const toolkit::Rectangle& area = v.swept;
        for (float y = area.y + STEP / 2.0f; y < area.bottom() && failures < 3; y += STEP) {
            for (float x = area.x + STEP / 2.0f; x < area.right() && failures < 3; x += STEP) {
                rt.push_event(toolkit::mouse::CursorMoved{{x, y}});
                if (rt.frame() == nullptr) continue;
                if (!first_difference(rt.renderer(), rest)) continue;  // nothing lit
                rt.push_event(toolkit::mouse::CursorLeft{});
                (void)rt.frame();
                const auto diff = first_difference(rt.renderer(), rest);
                if (diff) {
                    ADD_FAILURE() << "after resting on " << x << ", " << y
                                  << " and leaving, the window differs at " << diff->first << ", "
                                  << diff->second;
                    ++failures;
                }
                rt.push_event(toolkit::mouse::CursorMoved{{x, y}});
                (void)rt.frame();
            }
            // Out at the row's end, as a pointer leaving the window's side.
            rt.push_event(toolkit::mouse::CursorLeft{});
            (void)rt.frame();
        }
    }
    toolkit::set_cursor_services(nullptr);
}

// The chain rows' power buttons, in the chain's kept picture: the pointer
// coming onto one and leaving the window redraws the button's own area, and
// the window then shows what it showed at rest. A row's name lights nothing.
TEST(EditorPointerLeave, AChainRowRedrawsOnlyWhatItsHoverShows) {
    toolkit::RecordingCursorServices cursor;
    toolkit::set_cursor_services(&cursor);
    for (const float scale : {1.0f, 1.75f}) {
        SCOPED_TRACE(scale);
        editor_test::Fixture f(HostKind::Clap, true);
        auto gui = f.open();
        gui->page = 1;
        gui->rack.selected_kind = static_cast<std::uint8_t>(tessel::FxKind::Filter);
        const toolkit::Size size{900, 580};
        toolkit::Runtime<ShellMessage> rt(*gui, size, scale);
        prepare_editor_runtime(rt, std::make_shared<std::atomic<bool>>(false));
        rt.draw();
        (void)rt.frame();
        // The first event draws the window whole once (buttons of the
        // modulation rows take in their look): the steps start after it.
        rt.push_event(toolkit::mouse::CursorMoved{{5, 140}});
        rt.push_event(toolkit::mouse::CursorLeft{});
        (void)rt.frame();
        const std::vector<unsigned char> rest = pixels_of(rt.renderer());
        // What the last frame drew, in device pixels; all of the window when drawn whole.
        const auto drawn_pixels = [&] {
            const auto areas = rt.drawn_areas();
            if (!areas) return std::numeric_limits<int>::max();
            int n = 0;
            for (const toolkit::PixelRect& a : *areas) n += a.width * a.height;
            return n;
        };
        // The Filter row's button (selected) and the Flanger row's.
        for (const toolkit::Point button : {toolkit::Point{43, 200}, toolkit::Point{43, 322}}) {
            SCOPED_TRACE(button.y);
            rt.push_event(toolkit::mouse::CursorMoved{button});
            ASSERT_NE(rt.frame(), nullptr);
            EXPECT_TRUE(first_difference(rt.renderer(), rest)) << "the button lights up";
            EXPECT_LT(drawn_pixels(), 40 * 40 * scale * scale);
            rt.push_event(toolkit::mouse::CursorLeft{});
            ASSERT_NE(rt.frame(), nullptr);
            EXPECT_LT(drawn_pixels(), 40 * 40 * scale * scale);
            EXPECT_FALSE(first_difference(rt.renderer(), rest)) << "as at rest";
        }
        // A row lights nothing of its own while no row is dragged: the
        // pointer crossing it and leaving draws nothing.
        rt.push_event(toolkit::mouse::CursorMoved{{110, 322}});
        EXPECT_EQ(rt.frame(), nullptr);
        rt.push_event(toolkit::mouse::CursorLeft{});
        EXPECT_EQ(rt.frame(), nullptr);
    }
    toolkit::set_cursor_services(nullptr);
}

}  // namespace
}  // namespace ravelino
