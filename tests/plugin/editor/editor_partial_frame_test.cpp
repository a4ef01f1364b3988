// Frames that redraw part of the window: whatever mix of scope frames, held
// keys, host automation and drags came before, the window shows exactly what
// a whole frame of the same state shows.

#include <cairo.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>

#include "editor/shell_view.h"
#include "editor_fixture.h"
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
            for (int k = 0; k < 720; ++k, ++phase) {
                f.osc_buffer->push(0.5f * std::sin(static_cast<float>(phase) * 0.03f));
            }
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

        toolkit::Runtime<ShellMessage> whole(*gui, c.size, 1.0f);
        prepare_editor_runtime(whole, std::make_shared<std::atomic<bool>>(false));
        whole.draw();
        const auto diff = first_difference(rt.renderer(), whole.renderer());
        EXPECT_EQ(diff, std::nullopt)
            << "first differing pixel " << diff->first << ", " << diff->second;
    }
    toolkit::set_cursor_services(nullptr);
}

}  // namespace
}  // namespace ravelino
