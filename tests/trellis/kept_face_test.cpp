// Kept faces: a part drawn once at rest is put back, pixel for pixel, by a
// later tree (a window or page built anew) asking with the same key, size,
// sub-pixel placement and scale; anything else draws it anew.

#include "kept_face.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "elements/elements.h"
#include "runtime/runtime.h"

namespace trellis {
namespace {

using namespace toolkit;
using M = std::string;

class App final : public Program<M> {
  public:
    std::function<Element<M>()> make_view;
    Task<M> update(M) override { return Task<M>::none(); }
    Element<M> view() override { return make_view(); }
};

// A disc with soft edges (so the sub-pixel placement shows), counting its
// draws; a press on it asks for a redraw.
struct Disc {
    struct State {};
    int* draws;
    Color colour;
    void draw(State&, Renderer& r, const Rectangle& b, Cursor) const {
        ++*draws;
        r.fill_path(
            Path::circle({b.x + b.width / 2.0f, b.y + b.height / 2.0f}, b.width / 2.0f - 1.0f),
            Fill{colour});
    }
    std::pair<Status, std::optional<M>> update(State&, const Event& e, const Rectangle& b,
                                               Cursor c) const {
        if (std::holds_alternative<mouse::ButtonPressed>(e) && c.is_over(b))
            return {Status::Captured, M("press")};
        return {Status::Ignored, std::nullopt};
    }
    mouse::Interaction mouse_interaction(const State&, const Rectangle&, Cursor) const {
        return mouse::Interaction::None;
    }
};

struct Scene {
    std::uint64_t key = 1;
    Color colour = Color::rgb8(230, 120, 40);
    float left = 2.25f;
    float scale = 1.0f;
    bool enabled = true;
};

struct Drawn {
    int draws = 0;
    std::vector<unsigned char> bytes;
};

// A window built anew around the kept disc, drawn once (with the pointer at
// `pointer` when given, then a press there when `press`) as a host would
// open it; returns how often the disc drew and the window's bytes.
Drawn open_window(const Scene& scene, std::optional<Point> pointer = std::nullopt,
                  bool press = false) {
    Drawn out;
    App app;
    app.make_view = [&]() -> Element<M> {
        return Container<M>(Kept<M>(scene.key, Canvas<M, Disc>(Disc{&out.draws, scene.colour})
                                                   .width(Length::fixed(24))
                                                   .height(Length::fixed(24)))
                                .enabled(scene.enabled))
            .padding(Padding{3.5f, 0, 0, scene.left});
    };
    Runtime<M> rt(app, {40, 40}, scene.scale);
    rt.set_background(Color::rgb8(20, 22, 25));
    if (pointer) {
        rt.push_event(mouse::CursorMoved{*pointer});
        if (press) rt.push_event(mouse::ButtonPressed{mouse::Button::Left});
        rt.process();
    }
    rt.draw();
    cairo_surface_flush(rt.renderer().surface());
    const unsigned char* data = cairo_image_surface_get_data(rt.renderer().surface());
    out.bytes.assign(data, data + cairo_image_surface_get_stride(rt.renderer().surface()) *
                                      rt.renderer().height_px());
    return out;
}

TEST(KeptFace, AFaceAtRestIsPutBackPixelForPixelWhereItFits) {
    const Scene base;
    Scene other_key = base;
    other_key.key = 2;
    other_key.colour = Color::rgb8(40, 200, 90);
    Scene other_place = base;
    other_place.left = 2.75f;
    Scene whole_pixels_away = base;
    whole_pixels_away.left = 5.25f;
    Scene other_scale = base;
    other_scale.scale = 1.75f;
    struct Case {
        const char* what;
        Scene scene;
        bool put_back;
    };
    const Case cases[] = {
        {"same key and place", base, true},    {"whole pixels away", whole_pixels_away, true},
        {"another key", other_key, false},     {"another sub-pixel place", other_place, false},
        {"another scale", other_scale, false},
    };
    for (const Case& c : cases) {
        forget_kept_faces();
        const Drawn cold = open_window(c.scene);
        EXPECT_EQ(cold.draws, 1) << c.what;
        forget_kept_faces();
        (void)open_window(base);
        const Drawn again = open_window(c.scene);
        EXPECT_EQ(again.draws, c.put_back ? 0 : 1) << c.what;
        EXPECT_TRUE(again.bytes == cold.bytes) << c.what;
    }
}

TEST(KeptFace, AFaceTurnedOffDrawsItselfAndKeepsNothing) {
    Scene off;
    off.enabled = false;
    forget_kept_faces();
    const Drawn cold = open_window(Scene{});
    const Drawn direct = open_window(off);
    EXPECT_EQ(direct.draws, 1);
    EXPECT_EQ(kept_face_count(), 1u);
    // Drawn straight to the window, its edges blend there directly: the
    // same picture within a step of rounding.
    ASSERT_EQ(direct.bytes.size(), cold.bytes.size());
    for (std::size_t i = 0; i < cold.bytes.size(); ++i) {
        ASSERT_LE(std::abs(direct.bytes[i] - cold.bytes[i]), 1) << i;
    }
}

TEST(KeptFace, AFaceNotAtRestIsNeitherTakenNorKept) {
    const Scene scene;
    const Point on_disc{14.0f, 15.0f};
    const Point elsewhere{39.0f, 39.0f};
    struct Case {
        const char* what;
        Point pointer;
        bool press;
        int later_draws;  // of a window at rest opened afterwards
    };
    const Case cases[] = {
        {"pointer over it", on_disc, false, 1},
        {"pressed", on_disc, true, 1},
        {"pointer elsewhere", elsewhere, false, 0},
    };
    for (const Case& c : cases) {
        forget_kept_faces();
        (void)open_window(scene);
        // A kept face is there, yet a part under the pointer or touched draws itself.
        const bool at_rest = c.later_draws == 0;
        EXPECT_EQ(open_window(scene, c.pointer, c.press).draws, at_rest ? 0 : 1) << c.what;
        forget_kept_faces();
        (void)open_window(scene, c.pointer, c.press);
        EXPECT_EQ(open_window(scene).draws, c.later_draws) << c.what;
    }
}

}  // namespace
}  // namespace trellis
