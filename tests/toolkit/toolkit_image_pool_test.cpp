// Images on pooled memory: what one gives back is kept and handed out again,
// cleared when asked, and the pool stays within its bounds.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "render/image_pool.h"

namespace toolkit_test {
namespace {

using namespace toolkit;

// Fills every byte of the image, as a drawing would.
void scribble(cairo_surface_t* s) {
    cairo_surface_flush(s);
    std::memset(cairo_image_surface_get_data(s), 0xA5,
                static_cast<std::size_t>(cairo_image_surface_get_stride(s)) *
                    static_cast<std::size_t>(cairo_image_surface_get_height(s)));
    cairo_surface_mark_dirty(s);
}

bool all_clear(cairo_surface_t* s) {
    cairo_surface_flush(s);
    const unsigned char* d = cairo_image_surface_get_data(s);
    const std::size_t n = static_cast<std::size_t>(cairo_image_surface_get_stride(s)) *
                          static_cast<std::size_t>(cairo_image_surface_get_height(s));
    for (std::size_t i = 0; i < n; ++i) {
        if (d[i] != 0) return false;
    }
    return true;
}

TEST(ToolkitImagePool, GivenBackMemoryIsReusedAndClearedOnRequest) {
    release_pooled_images();
    struct Case {
        cairo_format_t format;
        int width;
        int height;
        bool pooled;
    };
    const Case cases[] = {
        {CAIRO_FORMAT_ARGB32, 900, 580, true},
        {CAIRO_FORMAT_ARGB32, 300, 200, true},
        {CAIRO_FORMAT_A8, 1024, 64, true},
        {CAIRO_FORMAT_ARGB32, 40, 40, false},  // small: the allocator keeps these itself
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        cairo_surface_t* first = create_pooled_image(c.format, c.width, c.height);
        ASSERT_EQ(cairo_surface_status(first), CAIRO_STATUS_SUCCESS);
        EXPECT_EQ(cairo_image_surface_get_width(first), c.width);
        EXPECT_EQ(cairo_image_surface_get_format(first), c.format);
        EXPECT_TRUE(all_clear(first));
        const unsigned char* memory = cairo_image_surface_get_data(first);
        scribble(first);
        const std::size_t kept_before = pooled_image_bytes();
        cairo_surface_destroy(first);
        EXPECT_EQ(pooled_image_bytes() > kept_before, c.pooled);

        cairo_surface_t* again = create_pooled_image(c.format, c.width, c.height);
        if (c.pooled) {
            EXPECT_EQ(cairo_image_surface_get_data(again), memory);
        }
        EXPECT_TRUE(all_clear(again)) << "a reused block comes back cleared";
        EXPECT_EQ(pooled_image_bytes(), kept_before);
        cairo_surface_destroy(again);
    }
    release_pooled_images();
    EXPECT_EQ(pooled_image_bytes(), 0u);
}

TEST(ToolkitImagePool, KeepsBoundedMemoryAndFitsBlocksToSize) {
    release_pooled_images();
    // A block far larger than asked for is not handed out for a small image.
    cairo_surface_t* big = create_pooled_image(CAIRO_FORMAT_ARGB32, 2000, 1000);
    const unsigned char* big_memory = cairo_image_surface_get_data(big);
    cairo_surface_destroy(big);
    cairo_surface_t* small =
        create_pooled_image(CAIRO_FORMAT_ARGB32, 200, 100, ImageContents::Unspecified);
    EXPECT_NE(cairo_image_surface_get_data(small), big_memory);
    cairo_surface_destroy(small);

    // Many large images given back at once: the pool keeps at most some tens of megabytes.
    std::vector<cairo_surface_t*> images;
    for (int i = 0; i < 12; ++i)
        images.push_back(create_pooled_image(CAIRO_FORMAT_ARGB32, 1600, 1000));
    for (cairo_surface_t* s : images) cairo_surface_destroy(s);
    EXPECT_LE(pooled_image_bytes(), std::size_t{64} << 20);
    EXPECT_GE(pooled_image_bytes(), std::size_t{1600} * 1000 * 4);
    release_pooled_images();
}

}  // namespace
}  // namespace toolkit_test
