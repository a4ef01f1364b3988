#pragma once
// Image surfaces whose pixel memory comes from a small process-wide pool.
// A frame makes and drops a few large images (the window's surface when a
// window opens, cached layers, pixels copied out, masks). The allocator
// hands large freed blocks straight back to the kernel, and fresh memory
// costs a page fault per page on first touch; memory kept here has been
// touched already, so an image made on it costs no faults. The pool never
// changes the allocator's own settings: a plug-in shares it with its host.

#include <cairo.h>

#include <cstddef>

namespace toolkit {

enum class ImageContents {
    Cleared,      // every pixel transparent, as cairo_image_surface_create gives
    Unspecified,  // for a caller that writes every pixel before reading any
};

// A new image surface (reference count 1, destroyed as any other) whose
// memory goes back to the pool when Cairo frees the surface. Small images,
// and sizes the pool does not serve, come from Cairo as usual.
[[nodiscard]] cairo_surface_t* create_pooled_image(cairo_format_t format, int width, int height,
                                                   ImageContents contents = ImageContents::Cleared);

// The memory the pool holds for images to come, in bytes.
[[nodiscard]] std::size_t pooled_image_bytes();
// Gives every kept block back to the allocator.
void release_pooled_images();

}  // namespace toolkit
