// The Cairo renderer checked by reading pixels back from its image surface,
// and text measuring with the embedded fonts.

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "render/frame.h"
#include "render/renderer.h"

namespace toolkit_test {
namespace {

using namespace toolkit;

// Two and a half 8-bit levels: a channel that is 2/255 off passes and one that is 3/255 off fails,
// which leaves room for rounding but not for a wrong colour.
constexpr float TOLERANCE = 2.5f / 255.0f;

// EXPECT rather than ASSERT, so one bad channel doesn't hide the other three. A failure is
// reported at these lines and not at the caller's, so `where` is what tells the calls apart.
void expect_color(Color got, Color want, const char* where) {
    EXPECT_NEAR(got.r, want.r, TOLERANCE) << where;
    EXPECT_NEAR(got.g, want.g, TOLERANCE) << where;
    EXPECT_NEAR(got.b, want.b, TOLERANCE) << where;
    EXPECT_NEAR(got.a, want.a, TOLERANCE) << where;
}

TEST(ToolkitRender, QuadFillsItsBoundsAtScale) {
    Renderer r({100, 60}, 2.0f);
    ASSERT_EQ(r.width_px(), 200);
    ASSERT_EQ(r.height_px(), 120);
    r.begin_frame(Color::BLACK);
    const Color red = Color::rgb8(200, 30, 40);
    // At scale 2 the quad's logical box, x 10 to 30 and y 10 to 20, covers device pixels 20 to 59
    // across and 20 to 39 down. Hence (59, 39) is its last pixel, while x 61 and y 41 lie just
    // beyond it.
    r.fill_quad({Rectangle{10, 10, 20, 10}, {}, {}}, red);
    r.end_frame();
    expect_color(r.pixel(25, 25), red, "inside (device pixels)");
    expect_color(r.pixel(59, 39), red, "last pixel inside");
    expect_color(r.pixel(61, 25), Color::BLACK, "right of the quad");
    expect_color(r.pixel(25, 41), Color::BLACK, "below the quad");
}

TEST(ToolkitRender, GradientAnglesRunAcrossTheBox) {
    const Color top = Color::rgb8(255, 0, 0);
    const Color bottom = Color::rgb8(0, 0, 255);
    struct Case {
        const char* what;
        float angle;
        int start_x, start_y, end_x, end_y;  // pixels near stop 0 and stop 1
    };
    // Angles are in radians and y grows downwards. Each case names a pixel on the edge where stop
    // 0 should sit and one on the opposite edge, so a reversed or rotated axis swaps or mixes red
    // and blue.
    const Case cases[] = {
        {"pi runs top to bottom", PI, 50, 0, 50, 99},
        {"pi/2 runs left to right", PI / 2, 0, 50, 99, 50},
        {"0 runs bottom to top", 0.0f, 50, 99, 50, 0},
    };
    for (const Case& c : cases) {
        Renderer r({100, 100}, 1.0f);
        r.begin_frame(Color::BLACK);
        r.fill_quad({Rectangle{0, 0, 100, 100}, {}, {}},
                    LinearGradient(c.angle).add_stop(0, top).add_stop(1, bottom));
        const Color a = r.pixel(c.start_x, c.start_y);
        const Color b = r.pixel(c.end_x, c.end_y);
        // An edge pixel is sampled about half a pixel into the 100-pixel run, so it is near 0.995
        // of its stop and not exactly 1; the 0.97 and 0.03 limits allow for that.
        EXPECT_GT(a.r, 0.97f) << c.what;
        EXPECT_LT(a.b, 0.03f) << c.what;
        EXPECT_GT(b.b, 0.97f) << c.what;
        EXPECT_LT(b.r, 0.03f) << c.what;
    }
    // Three stops: the middle one holds at its offset.
    Renderer r({10, 100}, 1.0f);
    r.begin_frame(Color::BLACK);
    r.fill_quad(
        {Rectangle{0, 0, 10, 100}, {}, {}},
        LinearGradient(PI).add_stop(0, top).add_stop(0.5f, Color::WHITE).add_stop(1, bottom));
    // Row 50 has its centre at 50.5 of 100, just past the white stop. Green is the telling channel
    // because the red and blue end stops have none, so a gradient that skipped the middle stop
    // would read near 0.
    const Color mid = r.pixel(5, 50);
    EXPECT_GT(mid.g, 0.95f);
}

TEST(ToolkitRender, TallGradientQuadsMatchAFilledPathWhereverTheyLand) {
    // Large gradient backgrounds are put back from pixels kept from their
    // first draw: at every place, scale and sub-pixel offset they must match
    // the same shape filled with the same gradient as a path, but for a level
    // of rounding on the antialiased edge.
    const Radius radius = Radius::all(6.0f);
    const Size size{150.0f, 110.0f};
    const Color top = Color::rgb8(60, 64, 70);
    const Color bottom = Color::rgb8(20, 22, 26);
    struct Case {
        float scale;
        Point at;
    };
    // Scales repeat at places with different device fractions. At 1.75, for example, x 10.3 lands
    // on 18.025 and x 30.3 on 53.025, nearly the same fraction, while x 31 lands on 54.25.
    const Case cases[] = {{1.0f, {10, 10}},        {1.0f, {40, 30.5f}}, {1.75f, {10.3f, 7.6f}},
                          {1.75f, {30.3f, 20.6f}}, {1.75f, {31, 21}},   {2.0f, {5.5f, 4.25f}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "scale " << c.scale << " at " << c.at.x << "," << c.at.y);
        Renderer quad({200, 150}, c.scale);
        Renderer path({200, 150}, c.scale);
        // A backdrop far from both gradient colours makes a wrong blend on the rounded,
        // antialiased edge show up as a large difference.
        const Color backdrop = Color::rgb8(200, 120, 40);
        quad.begin_frame(backdrop);
        path.begin_frame(backdrop);
        quad.fill_quad({Rectangle::from(c.at, size), {.radius = radius}, {}},
                       LinearGradient(PI).add_stop(0, top).add_stop(1, bottom));
        // The reference gradient runs from the top edge of the shape to its bottom edge at a
        // constant x, which is the same axis that angle PI gives the quad.
        path.fill_path(
            Path::rounded_rectangle(c.at, size, radius),
            Fill{PointGradient{c.at, {c.at.x, c.at.y + size.height}}.add_stop(0, top).add_stop(
                1, bottom)});
        // The largest difference over the whole surface is kept in whole 8-bit levels, so a case
        // gives one failure and not thousands. Pixels outside the shape count too, which catches
        // stray drawing. Alpha is not compared.
        int worst = 0;
        for (int y = 0; y < quad.height_px(); ++y) {
            for (int x = 0; x < quad.width_px(); ++x) {
                const Color a = quad.pixel(x, y), b = path.pixel(x, y);
                for (const float d : {a.r - b.r, a.g - b.g, a.b - b.b})
                    worst = std::max(worst, static_cast<int>(std::lround(std::fabs(d) * 255.0f)));
            }
        }
        EXPECT_LE(worst, 1);
    }
}

TEST(ToolkitRender, RoundedCornersBordersAndShadows) {
    Renderer r({100, 100}, 1.0f);
    // Starting from transparent lets alpha stand for coverage: whatever a pixel holds afterwards
    // was put there by the quad, its border or its shadow.
    r.begin_frame(Color::TRANSPARENT);
    const Color fill = Color::rgb8(10, 200, 10);
    const Color edge = Color::rgb8(250, 250, 0);
    // The quad spans 20 to 80 both ways and the radius of 20 applies to the top-left corner alone.
    // That arc is centred on (40, 40), and pixel (21, 21) is about 26 away from it, so it falls
    // outside the curve.
    r.fill_quad({Rectangle{20, 20, 60, 60}, Border{edge, 2, Radius{20, 0, 0, 0}},
                 Shadow{Color::BLACK, {0, 6}, 4}},
                fill);
    r.end_frame();
    EXPECT_LT(r.pixel(21, 21).a, 0.05f) << "the rounded top-left corner is cut away";
    expect_color(r.pixel(78, 21), edge, "square top-right corner carries the border");
    expect_color(r.pixel(50, 50), fill, "the inside");
    // Moved down by 6, the shadow's box ends at y 86. Row 83 is below the quad but still within
    // that box, in the zone softened by the blur; row 98 is 12 past the edge, three times the blur
    // of 4.
    const Color shadow = r.pixel(50, 83);
    EXPECT_GT(shadow.a, 0.2f) << "the offset shadow shows below";
    EXPECT_LT(shadow.a, 0.95f) << "and is blurred";
    EXPECT_LT(r.pixel(50, 98).a, 0.05f) << "the shadow fades out";
}

TEST(ToolkitRender, LayersClipAndNest) {
    Renderer r({100, 100}, 1.0f);
    r.begin_frame(Color::BLACK);
    r.with_layer({0, 0, 50, 100}, [&] {
        // The inner layer is deliberately wider than the outer one. Their intersection is 50 by
        // 30, so white at (60, 10) would mean the inner clip had replaced the outer clip instead
        // of narrowing it.
        r.with_layer({0, 0, 100, 30}, [&] {
            r.fill_quad({Rectangle{0, 0, 100, 100}, {}, {}}, Color::WHITE);
        });
    });
    // Drawn after both callbacks have returned and outside both rectangles, so it shows up only if
    // leaving the layers restores the full drawing area.
    r.fill_quad({Rectangle{90, 90, 10, 10}, {}, {}}, Color::WHITE);
    expect_color(r.pixel(10, 10), Color::WHITE, "inside both clips");
    expect_color(r.pixel(60, 10), Color::BLACK, "outside the outer clip");
    expect_color(r.pixel(10, 40), Color::BLACK, "outside the inner clip");
    expect_color(r.pixel(95, 95), Color::WHITE, "the clip ended");
}

TEST(ToolkitRender, PathsStrokeWithWidthAndGradientPaint) {
    Renderer r({100, 100}, 1.0f);
    r.begin_frame(Color::BLACK);
    Stroke stroke;
    stroke.paint = PointGradient{{0, 50}, {100, 50}}
                       .add_stop(0, Color::rgb8(255, 0, 0))
                       .add_stop(1, Color::rgb8(0, 0, 255));
    // Centred on y 50, a width of 6 covers y 47 to 53. Row 52 is therefore the last one painted,
    // and row 55 is clear of the stroke.
    stroke.width = 6;
    stroke.cap = LineCap::Butt;
    r.stroke_path(Path::line({0, 50}, {100, 50}), stroke);
    EXPECT_GT(r.pixel(2, 50).r, 0.9f);
    EXPECT_GT(r.pixel(97, 52).b, 0.9f);
    // Untouched opaque black sums to exactly 1 here, all of it from alpha, so any red or blue that
    // leaks from the stroke pushes the sum over the limit.
    EXPECT_LT(r.pixel(50, 55).a + r.pixel(50, 55).r + r.pixel(50, 55).b, 1.01f)
        << "beyond half the width is untouched";

    Path curve;
    // Closing the path adds the straight base along y 90. At x 25 the curve reaches its top at y
    // 67.5, so pixel (25, 85) is well inside the filled area.
    curve.move_to({10, 90}).bezier_curve_to({10, 60}, {40, 60}, {40, 90}).close();
    r.fill_path(curve, Fill{Color::WHITE});
    expect_color(r.pixel(25, 85), Color::WHITE, "inside the filled Bezier");
    r.fill_path(Path::circle({80, 80}, 8), Fill{Color::rgb8(0, 255, 0)});
    expect_color(r.pixel(80, 80), Color::rgb8(0, 255, 0), "circle centre");
    expect_color(r.pixel(80, 70), Color::BLACK, "outside the circle");
}

TEST(ToolkitRender, CachedGeometryIsReusedUntilCleared) {
    Renderer r({50, 50}, 1.0f);
    Cache cache;
    int builds = 0;
    // The counter goes up when the callback really runs, which is how a rebuild is told apart from
    // reuse.
    const auto draw = [&](Frame& f) {
        ++builds;
        f.fill_rectangle({0, 0}, {10, 10}, Color::WHITE);
    };
    r.begin_frame(Color::BLACK);
    // The size and the callback match in both calls, and just the placement differs. One build for
    // two draws shows that the position belongs to draw_geometry and not to the cached content.
    r.draw_geometry(cache.draw(r, {10, 10}, draw), {20, 20});
    r.draw_geometry(cache.draw(r, {10, 10}, draw), {0, 0});
    EXPECT_EQ(builds, 1);
    expect_color(r.pixel(25, 25), Color::WHITE, "geometry drawn where placed");
    expect_color(r.pixel(5, 5), Color::WHITE, "and drawn again from the cache");
    // Two separate reasons to rebuild follow: the same size after a clear brings the count to 2,
    // and a new width of 12 without a clear brings it to 3.
    cache.clear();
    (void)cache.draw(r, {10, 10}, draw);
    (void)cache.draw(r, {12, 10}, draw);
    EXPECT_EQ(builds, 3);
}

TEST(ToolkitRender, CachedGeometryLandsOnTheSamePixelsAsDirectDrawing) {
    // Fractional positions at a fractional scale: the rasterised geometry must
    // cover what a direct fill covers, at each of two places. Coverage and its
    // centre of mass match closely; single edge pixels may differ by a few
    // levels of antialiasing.
    Cache cache;
    Renderer direct({40, 40}, 1.75f);
    Renderer cached({40, 40}, 1.75f);
    // The two places have different sub-pixel phases: x 3.3 becomes 5.775 in device pixels and x
    // 17.9 becomes 31.325. The one cache serves both, so a raster made for the first place can't
    // simply be copied to the second.
    for (const Point at : {Point{3.3f, 5.6f}, Point{17.9f, 2.15f}}) {
        // Both surfaces are painted black again for each place, otherwise the first circle would
        // still count in the sums for the second.
        direct.begin_frame(Color::BLACK);
        cached.begin_frame(Color::BLACK);
        direct.fill_path(Path::circle({at.x + 6, at.y + 6}, 6), Fill{Color::WHITE});
        // The geometry is built around its own origin, with the circle's centre at (6, 6), and
        // `at` moves it. The direct path adds the same 6 to `at`, so both describe one circle.
        cached.draw_geometry(cache.draw(cached, {12, 12},
                                        [](Frame& f) {
                                            f.fill(Path::circle({6, 6}, 6), Fill{Color::WHITE});
                                        }),
                             at);
        // Index 0 is the direct drawing and index 1 the cached one. With white on black, red
        // serves as coverage, so dividing the position-weighted sums by the mass gives the centre
        // in device pixels.
        double mass[2] = {0, 0}, cx[2] = {0, 0}, cy[2] = {0, 0};
        for (int y = 0; y < direct.height_px(); ++y) {
            for (int x = 0; x < direct.width_px(); ++x) {
                const double v[2] = {direct.pixel(x, y).r, cached.pixel(x, y).r};
                // Asserting ends the test at the first bad pixel and avoids a message for every
                // pixel of a misplaced circle.
                ASSERT_NEAR(v[0], v[1], 0.1) << x << "," << y;
                for (int k = 0; k < 2; ++k) {
                    mass[k] += v[k];
                    cx[k] += v[k] * x;
                    cy[k] += v[k] * y;
                }
            }
        }
        EXPECT_NEAR(mass[0], mass[1], 0.5);
        // A limit of 0.02 pixel on the centre catches a small overall shift, such as snapping to
        // whole pixels, that the looser per-pixel limit could let through.
        EXPECT_NEAR(cx[0] / mass[0], cx[1] / mass[1], 0.02);
        EXPECT_NEAR(cy[0] / mass[0], cy[1] / mass[1], 0.02);
    }
}

TEST(ToolkitRender, SavesPng) {
    Renderer r({20, 10}, 1.75f);
    r.begin_frame(Color::WHITE);
    const auto path = std::filesystem::temp_directory_path() / "toolkit_render_test.png";
    ASSERT_TRUE(r.save_png(path.string()));
    EXPECT_GT(std::filesystem::file_size(path), 0u);
    std::filesystem::remove(path);
    // A path that can't be written is reported through the return value, not by an exception.
    EXPECT_FALSE(r.save_png("/nonexistent-dir/x.png"));
}

TEST(ToolkitText, MeasuresWithTheEmbeddedFonts) {
    TextEngine& text = *TextEngine::shared();
    const int geist = text.resolve(DEFAULT_FONT);
    EXPECT_EQ(text.family_name(geist), "Geist");
    EXPECT_EQ(text.family_name(text.resolve({"Geist Mono", Weight::Medium})), "Geist Mono");
    // Weights of one family resolve to different face ids, so an id stands for family and weight
    // together.
    EXPECT_NE(text.resolve({"Geist", Weight::Semibold}), geist);

    // Starting from 0 makes the first size prove a positive width, and each later size must then
    // be strictly wider.
    float last = 0;
    for (float size : {8.0f, 11.0f, 16.0f, 24.0f}) {
        const Size s = text.measure({"Ravelino", DEFAULT_FONT, size});
        EXPECT_GT(s.width, last) << size;
        // With no line height given, a line is 1.3 times the font size, so size 8 measures 10.4
        // high.
        EXPECT_FLOAT_EQ(s.height, size * 1.3f);
        last = s.width;
    }
    EXPECT_EQ(text.measure({"", DEFAULT_FONT, 16}).width, 0);
    // The fourth value is the line height as a multiple of the size: two lines of 10 at 1.0 give
    // 20. The newline breaks the text although wrapping was not asked for.
    const Size two = text.measure({"a\nbb", DEFAULT_FONT, 10, 1.0f});
    EXPECT_FLOAT_EQ(two.height, 20);
    // Mono digits are all as wide as each other.
    EXPECT_FLOAT_EQ(text.measure({"111", {"Geist Mono"}, 12}).width,
                    text.measure({"888", {"Geist Mono"}, 12}).width);
}

TEST(ToolkitText, WrapsAtSpacesAndSplitsWordsLongerThanALine) {
    TextEngine& text = *TextEngine::shared();
    TextSpec text_spec{"one two three", DEFAULT_FONT, 10, 1.0f};
    text_spec.wrap = true;
    // Limits are derived from measured widths and not written as numbers, so the expected breaks
    // follow the font's own metrics. The extra 1 in the cases below keeps rounding from deciding
    // whether a line fits.
    const float one_two = text.measure({"one two", DEFAULT_FONT, 10, 1.0f}).width;
    const float three = text.measure({"three", DEFAULT_FONT, 10, 1.0f}).width;
    struct Case {
        const char* what;
        float max;
        float lines;
    };
    const Case cases[] = {
        {"everything fits", INFINITE, 1},
        {"the last word goes down", one_two + 1, 2},
        {"one word a line", three + 1, 3},
    };
    // With size 10 and line height 1.0 a line is 10 high, so the height divided by 10 is the
    // number of lines.
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(text.measure(text_spec, c.max).height, c.lines * 10) << c.what;
    const Size two = text.measure(text_spec, one_two + 1);
    EXPECT_FLOAT_EQ(two.width, one_two) << "the wrapped line leaves its trailing space out";
    // A single word wider than the box breaks between characters and never loops.
    TextSpec word{"abcdefghij", DEFAULT_FONT, 10, 1.0f};
    word.wrap = true;
    const Size broken = text.measure(word, 12);
    EXPECT_GT(broken.height, 20);
    EXPECT_LE(broken.width, 12);
    // Even when nothing fits, a line takes one glyph, so the ten letters give ten lines and a
    // height of 100. This is what guarantees that breaking moves forward.
    EXPECT_FLOAT_EQ(text.measure(word, 0.5f).height, 10 * 10)
        << "narrower than a glyph: one glyph a line";
}

TEST(ToolkitText, KeptLayoutsMeasureAsFreshShapingDoes) {
    // One engine measures every case once, fresh; the other measures them
    // at alternating widths, then again after enough other texts to drop
    // every kept layout, so kept, rebroken and reshaped lines all count.
    struct Case {
        const char* content;
        Font font;
        float size;
        bool wrap;
    };
    // The texts cover the awkward shapes for line breaking: no wrapping, trailing spaces, a hard
    // newline between wrapped words, an empty string, and one word longer than a narrow line.
    const Case cases[] = {
        {"0.50", {"Geist Mono", Weight::Medium}, 11, false},
        {"notches every 331 Hz", DEFAULT_FONT, 12, true},
        {"at 50%  ", DEFAULT_FONT, 10, true},
        {"one two\nthree four five", {"Geist", Weight::Semibold}, 14, true},
        {"", DEFAULT_FONT, 12, true},
        {"abcdefghij", DEFAULT_FONT, 10, true},
    };
    const float widths[] = {INFINITE, 1000, 60, 30, 12, 0.5f};
    // This engine lives through all rounds and collects state, while `fresh` is created inside the
    // innermost loop so that nothing measured earlier can influence the expected value.
    TextEngine kept;
    for (int round = 0; round < 3; ++round) {
        if (round == 2) {
            // 3000 distinct texts are well beyond the 1024 the engine keeps, so the last round has
            // to shape its texts again.
            for (int i = 0; i < 3000; ++i)
                (void)kept.measure({std::to_string(i), DEFAULT_FONT, 12});
        }
        for (const float w : widths) {
            for (const Case& c : cases) {
                TextEngine fresh;
                TextSpec shown{c.content, c.font, c.size};
                shown.wrap = c.wrap;
                const Size want = fresh.measure(shown, w);
                const Size got = kept.measure(shown, w);
                // Exact equality is intended: a kept layout has to give the very same floats,
                // since even a tiny difference could move a line break.
                EXPECT_EQ(got.width, want.width) << c.content << " at " << w << ", round " << round;
                EXPECT_EQ(got.height, want.height)
                    << c.content << " at " << w << ", round " << round;
            }
        }
    }
}

TEST(ToolkitText, KeptMasksDrawTheSamePixelsAsCairo) {
    // A placement's first draw goes to Cairo; its second renders a kept
    // mask and its third reuses it. All three must leave the same bytes,
    // over a table of texts, sizes, scales, sub-pixel positions, colours,
    // backgrounds and clips.
    struct Look {
        Color colour;
        bool opaque_ground;
    };
    const Look looks[] = {
        {{1.0f, 1.0f, 1.0f, 1.0f}, true},
        {{0.9f, 0.3f, 0.1f, 0.6f}, false},
        {{0.2f, 0.7f, 0.95f, 1.0f}, false},
        {{0.05f, 0.05f, 0.1f, 0.85f}, true},
    };
    const char* texts[] = {"0.50",         "at 50%",        "notches every 331 Hz",
                           "AVAWAY Te fi", "x\xEE\x87\x8A", "one two three four five"};
    const float sizes[] = {9.0f, 11.0f, 12.5f, 17.0f};
    const float scales[] = {1.0f, 1.75f};
    const float offsets[] = {0.0f, 0.25f, 0.5f, 0.3f, 0.875f};
    constexpr int W = 200, H = 60;
    int case_index = 0;
    int masked_cases = 0;
    for (const char* content : texts) {
        for (const float size : sizes) {
            for (const float scale : scales) {
                for (const float offset : offsets) {
                    // The look steps on by one extra after every four cases while the clip repeats
                    // every four, so any 16 cases in a row pair each look with each clip.
                    const Look& look = looks[(case_index / 4 + case_index) % 4];
                    // No clip; whole device pixels through the text; a box on
                    // fractional edges around it, and one through it.
                    const int clip = case_index % 4;
                    ++case_index;
                    // The counter has already moved on here, so the first case, with clip 0, gets
                    // DEFAULT_FONT and the fonts alternate from there.
                    TextSpec shown{content, case_index % 2 ? DEFAULT_FONT : Font{"Geist Mono"},
                                   size};
                    shown.wrap = true;
                    // Wrapped at 60: the long texts break into lines.
                    const Rectangle box{3.0f + offset, 2.0f + offset * 0.5f, 60.0f, 40.0f};
                    // A new engine for each case makes pass 0 truly the first draw of its
                    // placement; sharing one would blur which pass creates the mask.
                    TextEngine engine;
                    std::vector<std::vector<unsigned char>> frames;
                    for (int pass = 0; pass < 3; ++pass) {
                        // Each pass gets its own surface, because drawing over the previous pass
                        // would blend the text twice and the bytes could not match.
                        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, W, H);
                        cairo_t* cr = cairo_create(s);
                        if (look.opaque_ground) {
                            cairo_set_source_rgb(cr, 0.12, 0.14, 0.17);
                            cairo_paint(cr);
                        }
                        const double clips[4][4] = {{0, 0, W, H},
                                                    {9, 5, 41, 14},
                                                    {1.3, 0.6, 120.45, 50.7},
                                                    {10.4, 4.6, 30.3, 9.9}};
                        const double* c = clips[clip];
                        // The clip is set before the scale, so its numbers are device pixels and
                        // stay the same at 1.0 and 1.75.
                        cairo_rectangle(cr, c[0], c[1], c[2], c[3]);
                        cairo_clip(cr);
                        cairo_scale(cr, scale, scale);
                        const Color k = look.colour;
                        cairo_set_source_rgba(cr, k.r, k.g, k.b, k.a);
                        engine.draw(cr, shown, box);
                        cairo_destroy(cr);
                        // Cairo requires a flush before the pixel data is read directly. The bytes
                        // are then copied, as the data belongs to the surface and goes away with
                        // it.
                        cairo_surface_flush(s);
                        const unsigned char* d = cairo_image_surface_get_data(s);
                        frames.emplace_back(d, d + cairo_image_surface_get_stride(s) * H);
                        cairo_surface_destroy(s);
                    }
                    const std::string where =
                        std::string(content) + " size " + std::to_string(size) + " scale " +
                        std::to_string(scale) + " offset " + std::to_string(offset) + " clip " +
                        std::to_string(clip);
                    // Glyphs sharing a pixel stay with Cairo, both times.
                    const std::uint64_t masked = engine.masked_draws();
                    // The count is 2 when passes 1 and 2 both used a mask, and 0 when the text
                    // stayed with Cairo throughout. A count of 1 would mean that the engine
                    // changed its mind between identical draws.
                    EXPECT_TRUE(masked == 0 || masked == 2) << where;
                    masked_cases += masked == 2;
                    EXPECT_TRUE(frames[1] == frames[0]) << where << ": mask rendered";
                    EXPECT_TRUE(frames[2] == frames[0]) << where << ": mask kept";
                    // Three blank frames would also be equal. With the clip covering the whole
                    // surface, a frame on transparent ground has to contain some ink.
                    if (clip == 0) {
                        EXPECT_NE(frames[0], std::vector<unsigned char>(frames[0].size(), 0))
                            << where;
                    }
                }
            }
        }
    }
    // The byte comparisons say something about masks just where masks were used, so more than half
    // of the 240 cases must have taken that route.
    EXPECT_GT(masked_cases, case_index / 2);
}

TEST(ToolkitText, KeptLayoutsAndMasksStayBounded) {
    // Every text new and drawn twice, so each keeps a layout and a mask:
    // the engine holds at most 1024 texts and about 4 MiB, whatever it saw.
    TextEngine engine;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 400, 60);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 1, 1, 1);
    std::size_t most = 0;
    for (int i = 0; i < 6000; ++i) {
        // The running number makes every text unique, so no draw can reuse the layout of an
        // earlier iteration.
        const std::string content =
            "value " + std::to_string(i) + " of a long readout " + std::to_string(i * 7919);
        const TextSpec shown{content, DEFAULT_FONT, 14 + static_cast<float>(i % 5)};
        // Two identical draws are needed: the first goes to Cairo and the second makes the mask,
        // so both kinds of kept data grow. The pixels are never read, so drawing over old text
        // does no harm.
        engine.draw(cr, shown, {2, 2, 396, 50});
        engine.draw(cr, shown, {2, 2, 396, 50});
        most = std::max(most, engine.kept_bytes());
        ASSERT_LE(engine.kept_layouts(), 1024u);
    }
    EXPECT_GT(engine.masked_draws(), 5000u) << "the second draws went through masks";
    // 9 shifted left by 19 is 4,718,592 bytes, or 4.5 MiB, half a MiB above the nominal bound. The
    // peak is compared, not the final value, so a temporary overshoot is caught as well.
    EXPECT_LE(most, std::size_t{9} << 19);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
}

TEST(ToolkitText, IconCodePointsComeFromThePhosphorFace) {
    TextEngine& text = *TextEngine::shared();
    const std::string copy_icon = "\xEE\x87\x8A";  // U+E1CA
    const auto faces = text.faces_used({copy_icon, {"Phosphor"}, 14});
    ASSERT_EQ(faces.size(), 1u);
    EXPECT_EQ(text.family_name(faces[0]), "Phosphor");
    // The same code point asked of Geist falls back to the icon face.
    const auto fallback = text.faces_used({"x" + copy_icon, DEFAULT_FONT, 14});
    // Asserting the size first protects the indexing below. The faces come in text order: the
    // letter's face, then the icon's.
    ASSERT_EQ(fallback.size(), 2u);
    EXPECT_EQ(text.family_name(fallback[0]), "Geist");
    EXPECT_EQ(text.family_name(fallback[1]), "Phosphor");
    EXPECT_GT(text.measure({copy_icon, {"Phosphor"}, 14}).width, 5.0f);
}

TEST(ToolkitText, CodePointsNoEmbeddedFontHasComeFromASystemFont) {
    TextEngine& text = *TextEngine::shared();
    const std::string note = "\xE2\x99\xAA";  // U+266A, in no embedded font
    const auto faces = text.faces_used({"a" + note, DEFAULT_FONT, 14});
    ASSERT_EQ(faces.size(), 2u);
    const std::string family = text.family_name(faces[1]);
    // A second face that is still Geist means no other font supplied the note. That depends on the
    // machine and not on the engine, so the test is skipped instead of failed.
    if (family == "Geist") GTEST_SKIP() << "no system font has U+266A here";
    EXPECT_NE(family, "Phosphor");
    EXPECT_NE(family, "Geist Mono");
    EXPECT_GT(text.measure({note, DEFAULT_FONT, 14}).width, 3.0f);
}

TEST(ToolkitText, DrawsGlyphInkInsideItsBox) {
    Renderer r({60, 30}, 1.0f);
    r.begin_frame(Color::BLACK);
    r.fill_text({"HH", DEFAULT_FONT, 20}, {5, 2, 50, 26}, Color::WHITE);
    int lit = 0;
    int outside = 0;
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 60; ++x) {
            // Counting pixels above half brightness ignores faint antialiasing, which may spill
            // slightly over an edge.
            const bool on = r.pixel(x, y).r > 0.5f;
            lit += on;
            // The box spans x 5 to 55 and y 2 to 28, so ink is checked against its left, top and
            // bottom edges.
            if (on && (x < 5 || y < 2 || y >= 28)) ++outside;
        }
    }
    // Without a minimum amount of ink, a call that drew nothing would also have nothing outside
    // the box and would pass.
    EXPECT_GT(lit, 40);
    EXPECT_EQ(outside, 0);
}

}  // namespace
}  // namespace toolkit_test
