// Images put straight into a target's pixels compared with Cairo's own paint
// of the same image under the same operator and clip: every byte equal.

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "render/pixel_blit.h"

namespace toolkit_test {
namespace {

using namespace toolkit;

// Premultiplied pixels of every kind: opaque, clear and partly covered runs
// (so the four- and eight-pixel steps meet every mix), with the most and
// least of each channel its alpha allows.
cairo_surface_t* random_image(int w, int h, std::mt19937& rng) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    // Cairo wants a flush before its pixels are touched directly and a mark_dirty after they are
    // written.
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    // Of six equally likely kinds, 0 and 1 give opaque runs, 2 a clear run and 3 to 5 a random
    // alpha for each pixel. Runs are 1 to 12 pixels long, so they start and end at varying offsets
    // within a four- or eight-pixel step.
    std::uniform_int_distribution<int> kind(0, 5), byte(0, 255), run(1, 12);
    for (int y = 0; y < h; ++y) {
        // The stride counts bytes and may exceed w * 4, so the row is found on the byte pointer
        // before the cast.
        auto* row = reinterpret_cast<std::uint32_t*>(data + y * stride);
        int x = 0;
        while (x < w) {
            const int k = kind(rng);
            // The inner loop moves x on as well, and stops at the right edge when a run would pass
            // it.
            for (int n = run(rng); n > 0 && x < w; --n, ++x) {
                const std::uint32_t a = k <= 1   ? 255u
                                        : k == 2 ? 0u
                                                 : static_cast<std::uint32_t>(byte(rng));
                const auto channel = [&] {
                    // A premultiplied channel may not exceed its alpha: with a = 100 the remainder
                    // of 101 gives 0..100. A clear pixel has to be 0 in each channel.
                    return a == 0 ? 0u : static_cast<std::uint32_t>(byte(rng)) % (a + 1);
                };
                // ARGB32 is a native 32-bit value with alpha in the top byte, so shifts build it
                // correctly whatever the byte order.
                row[x] = a << 24 | channel() << 16 | channel() << 8 | channel();
            }
        }
    }
    cairo_surface_mark_dirty(s);
    return s;
}

// The caller owns the copy and has to destroy it.
cairo_surface_t* copy_of(cairo_surface_t* s) {
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    cairo_surface_t* c = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_surface_flush(c);
    for (int y = 0; y < h; ++y) {
        // Copies row by row, each surface with its own stride, and leaves out any padding after
        // the w * 4 bytes of pixels.
        std::memcpy(cairo_image_surface_get_data(c) + y * cairo_image_surface_get_stride(c),
                    cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s),
                    static_cast<std::size_t>(w) * 4);
    }
    cairo_surface_mark_dirty(c);
    return c;
}

// The first pixel (x, y) where the two differ; none: (-1, -1).
std::pair<int, int> first_difference(cairo_surface_t* a, cairo_surface_t* b) {
    // Makes sure that drawing Cairo still holds back is in memory before the bytes are read.
    cairo_surface_flush(a);
    cairo_surface_flush(b);
    // The size is taken from the first surface, so both must be equally large.
    const int w = cairo_image_surface_get_width(a), h = cairo_image_surface_get_height(a);
    for (int y = 0; y < h; ++y) {
        const auto* ra = reinterpret_cast<const std::uint32_t*>(
            cairo_image_surface_get_data(a) + y * cairo_image_surface_get_stride(a));
        const auto* rb = reinterpret_cast<const std::uint32_t*>(
            cairo_image_surface_get_data(b) + y * cairo_image_surface_get_stride(b));
        for (int x = 0; x < w; ++x) {
            // Compares the whole 32-bit pixel, alpha included, without any tolerance.
            if (ra[x] != rb[x]) return {x, y};
        }
    }
    return {-1, -1};
}

struct Clip {
    // False means no clip at all, which differs from a set box of zero size, where nothing may be
    // painted.
    bool set;
    int x, y, w, h;
};

void apply(cairo_t* cr, const Clip& c) {
    if (!c.set) return;
    cairo_rectangle(cr, c.x, c.y, c.w, c.h);
    // cairo_clip also clears the path, so the rectangle does not leak into a later fill.
    cairo_clip(cr);
}

TEST(ToolkitPixelBlit, PaintingAnImageGivesCairosPixels) {
    // A fixed seed repeats the same images on each run, so a failure can be reproduced.
    std::mt19937 rng(7);
    // Placements inside, across each edge and outside the target, under no
    // clip, a box, a box cutting the image, and an empty box.
    const int places[][2] = {{5, 3}, {-7, 2}, {30, -4}, {-3, -5}, {41, 20}, {60, 60}};
    // The image is 23 x 17 and the target 48 x 36. At (5, 3) the image spans columns 5..28 and
    // rows 3..20, so the third box, 9..22 by 6..11, cuts it on all four sides.
    const Clip clips[] = {
        {false, 0, 0, 0, 0}, {true, 2, 1, 40, 30}, {true, 9, 6, 13, 5}, {true, 10, 10, 0, 0}};
    for (const cairo_operator_t op : {CAIRO_OPERATOR_OVER, CAIRO_OPERATOR_SOURCE}) {
        for (const auto& at : places) {
            for (const Clip& clip : clips) {
                cairo_surface_t* image = random_image(23, 17, rng);
                cairo_surface_t* want = random_image(48, 36, rng);
                // Copied before anything is painted, since OVER blends with what lies beneath and
                // both targets must start equal.
                cairo_surface_t* got = copy_of(want);
                cairo_t* w = cairo_create(want);
                apply(w, clip);
                cairo_set_operator(w, op);
                // Under SOURCE, cairo_paint also clears what lies outside the image but inside the
                // clip, so at (60, 60) the unclipped target ends up wholly clear. paint_image has
                // to match that too.
                cairo_set_source_surface(w, image, at[0], at[1]);
                cairo_paint(w);
                cairo_destroy(w);
                cairo_t* g = cairo_create(got);
                apply(g, clip);
                cairo_set_operator(g, op);
                // True says the image was painted directly; the comparison below then checks the
                // pixels.
                EXPECT_TRUE(paint_image(g, image, at[0], at[1]));
                cairo_destroy(g);
                const auto [x, y] = first_difference(want, got);
                EXPECT_EQ(x, -1) << "operator " << op << " at " << at[0] << "," << at[1] << " clip "
                                 << clip.x << "," << clip.y << " first at " << x << "," << y;
                cairo_surface_destroy(image);
                cairo_surface_destroy(want);
                cairo_surface_destroy(got);
            }
        }
    }
}

TEST(ToolkitPixelBlit, OpaqueRowsCopyWhatCompositingWould) {
    std::mt19937 rng(11);
    // A rounded box, opaque inside and antialiased at its corners, as the
    // kept gradient quads are.
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 37, 29);
    cairo_t* ic = cairo_create(image);
    cairo_new_sub_path(ic);
    // The angles run clockwise from the left side, and Cairo joins each arc to the one before with
    // a straight line. Radius 6.3 puts the box at 1.2..35.8 across and 1.2..27.8 down.
    cairo_arc(ic, 7.5, 7.5, 6.3, 3.1416, 4.7124);
    cairo_arc(ic, 29.5, 7.5, 6.3, 4.7124, 6.2832);
    cairo_arc(ic, 29.5, 21.5, 6.3, 0.0, 1.5708);
    cairo_arc(ic, 7.5, 21.5, 6.3, 1.5708, 3.1416);
    cairo_close_path(ic);
    cairo_set_source_rgba(ic, 0.3, 0.5, 0.7, 1.0);
    cairo_fill(ic);
    cairo_destroy(ic);
    // Taken once the drawing is done; the runs describe the image as it is now, so it must not
    // change while they are in use.
    const OpaqueRows rows = OpaqueRows::of(image);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.run(14).begin, 2);  // the edge at 1.2 covers pixel 1 in part
    // The end is exclusive: the right edge at 35.8 covers pixel 35 in part, so pixel 34 is the
    // last opaque one.
    EXPECT_EQ(rows.run(14).end, 35);
    // A row outside the image gives an empty run.
    EXPECT_EQ(rows.run(-1).end, 0);
    // With the image at x = 3 the opaque run 2..35 of a middle row lands on 5..38. The second
    // clip, 4..25, cuts that run short and keeps the partly covered column on its left.
    for (const Clip& clip : {Clip{false, 0, 0, 0, 0}, Clip{true, 4, 0, 21, 40}}) {
        cairo_surface_t* want = random_image(48, 36, rng);
        cairo_surface_t* got = copy_of(want);
        cairo_t* w = cairo_create(want);
        apply(w, clip);
        cairo_set_source_surface(w, image, 3, 4);
        cairo_paint(w);
        cairo_destroy(w);
        cairo_t* g = cairo_create(got);
        apply(g, clip);
        // Passing the rows must not change the result: an opaque pixel under OVER replaces what is
        // beneath, so a copy gives the same bytes.
        EXPECT_TRUE(paint_image(g, image, 3, 4, &rows));
        cairo_destroy(g);
        EXPECT_EQ(first_difference(want, got).first, -1);
        cairo_surface_destroy(want);
        cairo_surface_destroy(got);
    }
    cairo_surface_destroy(image);
}

TEST(ToolkitPixelBlit, CopyingAnImageFillsItsBoxAsCairoDoes) {
    std::mt19937 rng(3);
    // At (-2, 5) the image loses its first two columns and covers 0..18 by 5..17. The clip narrows
    // that to 6..15 and reaches below the target's 24 rows.
    for (const Clip& clip : {Clip{false, 0, 0, 0, 0}, Clip{true, 6, 2, 9, 30}}) {
        cairo_surface_t* image = random_image(20, 12, rng);
        cairo_surface_t* want = random_image(32, 24, rng);
        cairo_surface_t* got = copy_of(want);
        cairo_t* w = cairo_create(want);
        apply(w, clip);
        cairo_set_operator(w, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(w, image, -2, 5);
        // Filling the image's own box, in place of painting, keeps SOURCE from clearing the target
        // around it.
        cairo_rectangle(w, -2, 5, 20, 12);
        cairo_fill(w);
        cairo_destroy(w);
        cairo_t* g = cairo_create(got);
        apply(g, clip);
        // The context keeps its default operator, OVER, yet the result must equal SOURCE:
        // copy_image replaces pixels whatever their alpha.
        EXPECT_TRUE(copy_image(g, image, -2, 5));
        cairo_destroy(g);
        EXPECT_EQ(first_difference(want, got).first, -1);
        cairo_surface_destroy(image);
        cairo_surface_destroy(want);
        cairo_surface_destroy(got);
    }
}

TEST(ToolkitPixelBlit, LeavesToCairoWhatItCannotWriteDirectly) {
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 16, 16);
    cairo_t* cr = cairo_create(target);
    // A clip off the pixel grid, and an operator other than OVER or SOURCE.
    cairo_save(cr);
    // The left and right edges at 0.5 and 8.5 would cover their pixels by half, which a plain box
    // of whole pixels cannot express.
    cairo_rectangle(cr, 0.5, 0.0, 8.0, 8.0);
    cairo_clip(cr);
    EXPECT_FALSE(paint_image(cr, image, 0, 0));
    EXPECT_FALSE(copy_image(cr, image, 0, 0));
    // Drops the clip, so the next refusal is due to the operator alone.
    cairo_restore(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_ADD);
    EXPECT_FALSE(paint_image(cr, image, 0, 0));
    cairo_destroy(cr);
    // A target that is not plain ARGB32 pixels.
    cairo_surface_t* a8 = cairo_image_surface_create(CAIRO_FORMAT_A8, 16, 16);
    // A new context has no clip and the default operator, so here the one-byte A8 format alone is
    // the reason to refuse.
    cairo_t* ac = cairo_create(a8);
    EXPECT_FALSE(paint_image(ac, image, 0, 0));
    cairo_destroy(ac);
    cairo_surface_destroy(a8);
    cairo_surface_destroy(target);
    cairo_surface_destroy(image);
}

}  // namespace
}  // namespace toolkit_test
