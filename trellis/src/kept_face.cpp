/*
 * Draws a face once into an offscreen Cairo image and blits that image for as long as its key,
 * bounds and scale stay the same. Rendering finds a shareable image in the PixelStore or draws a
 * new one; areas later marked stale are collected and redrawn into the image by a repair. An image
 * that may be shared is copied before a repair changes it. Blitting leaves out what an opaque
 * widget drawn later will cover.
 */
#include "kept_face.h"

#include <cairo.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <optional>

#include "core/numeric.h"
#include "elements/cached.h"

namespace trellis {

namespace {

// Cairo places edges in 1/256 of a device pixel: finer offsets draw alike.
constexpr double PLACEMENT_STEPS = 256.0;

// A shared face: its key, and the size and sub-pixel placement it was drawn at.
struct KeptFaceKey {
    static constexpr toolkit::StoreKind kind = toolkit::StoreKind::KeptFace;
    using Value = toolkit::StoredImage;

    std::uint64_t key = 0;
    int width = 0;
    int height = 0;
    long fx = 0;
    long fy = 0;
    float scale = 0.0f;

    friend bool operator==(const KeptFaceKey&, const KeptFaceKey&) = default;
    [[nodiscard]] std::uint64_t hash() const {
        return toolkit::StoreHash()
            .add(key)
            .add(static_cast<std::uint64_t>(width))
            .add(static_cast<std::uint64_t>(height))
            .add(static_cast<std::uint64_t>(fx))
            .add(static_cast<std::uint64_t>(fy))
            .add(scale)
            .value();
    }
};

// The fraction of a device pixel in steps of 1/256: 10.25 gives 64. A fraction just under 1 rounds
// up to 256, so the range is 0 to 256.
long placement_step(float device) {
    return std::lround((device - std::floor(device)) * PLACEMENT_STEPS);
}

}  // namespace

// Compares exactly, floats included, so the slightest move or rescale asks for a new render. Stale
// areas don't count here; stale_in_part and repair deal with them.
bool KeptFace::fits(std::uint64_t key, const toolkit::Rectangle& bounds, float scale) const {
    return valid_ && image_ && key == key_ && bounds == bounds_ && scale == scale_;
}

// Runs `draw` at most once: into a new image, straight to the renderer when no image can be made,
// or not at all when the store already has the face.
void KeptFace::render(toolkit::Renderer& r, std::uint64_t key, const toolkit::Rectangle& bounds,
                      bool shareable, const std::function<void()>& draw) {
    const float s = r.scale();
    // The image covers whole device pixels, so the blit needs no resampling.
    const float x0 = std::floor(bounds.x * s);
    const float y0 = std::floor(bounds.y * s);
    // The far edges round outwards: at scale 1.5, x 3 to 13 becomes 4.5 to 19.5 in device pixels,
    // so x0 is 4 and the width 16.
    const float w = std::ceil(bounds.right() * s) - x0;
    const float h = std::ceil(bounds.bottom() * s) - y0;
    // Negating the whole test makes a NaN size fail it too. Such a face is drawn directly and
    // keeps no image.
    if (!(w > 0.0f && h > 0.0f && w <= 16384.0f && h <= 16384.0f)) {
        valid_ = false;
        image_.reset();
        draw();
        return;
    }
    const KeptFaceKey wanted{.key = key,
                             .width = static_cast<int>(w),
                             .height = static_cast<int>(h),
                             .fx = placement_step(bounds.x * s),
                             .fy = placement_step(bounds.y * s),
                             .scale = s};
    toolkit::PixelStore& store = toolkit::PixelStore::here();
    std::shared_ptr<const toolkit::StoredImage> found;
    if (shareable) found = store.find(wanted);
    origin_ = {x0 / s, y0 / s};
    if (!found) {
        cairo_surface_t* surface =
            cairo_image_surface_create(CAIRO_FORMAT_ARGB32, wanted.width, wanted.height);
        // Cairo reports failure through the surface's status, not a null pointer, and the failed
        // surface still has to be destroyed.
        if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(surface);
            valid_ = false;
            image_.reset();
            draw();
            return;
        }
        r.start_offscreen(surface, origin_);
        draw();
        r.end_offscreen();
        cairo_surface_mark_dirty(surface);
        found = std::make_shared<const toolkit::StoredImage>(surface);
        if (shareable) store.keep(wanted, found, found->bytes());
        // An image handed to the store may be held by other faces, so repair has to copy it before
        // drawing into it.
        own_ = !shareable;
    } else {
        own_ = false;
    }
    stale_.clear();
    image_ = std::move(found);
    // What was known of the opaque rows belonged to the previous image, so the count towards a new
    // scan starts again.
    opaque_.reset();
    opaque_known_ = false;
    blits_ = 0;
    bounds_ = bounds;
    scale_ = s;
    key_ = key;
    valid_ = true;
    blit(r);
}

void KeptFace::stale(const toolkit::Rectangle& area) {
    // An area inside another is drawn with it (a knob's face square inside
    // the part around it that is built again at the same time).
    const auto holds = [](const toolkit::Rectangle& outer, const toolkit::Rectangle& inner) {
        return outer.x <= inner.x && outer.y <= inner.y && inner.right() <= outer.right() &&
               inner.bottom() <= outer.bottom();
    };
    for (const toolkit::Rectangle& known : stale_) {
        if (holds(known, area)) return;
    }
    // Known areas inside the new one go, so no area on the list lies within another. Areas that
    // merely overlap both stay.
    std::erase_if(stale_, [&](const toolkit::Rectangle& known) { return holds(area, known); });
    stale_.push_back(area);
}

// Answers false when the viewport holds the whole face, even if areas are stale; otherwise true if
// a stale area meets the viewport.
bool KeptFace::stale_in_part(const toolkit::Rectangle& viewport) const {
    if (stale_.empty()) return false;
    if (viewport.x <= bounds_.x && viewport.y <= bounds_.y && bounds_.right() <= viewport.right() &&
        bounds_.bottom() <= viewport.bottom())
        return false;
    return std::any_of(stale_.begin(), stale_.end(),
                       [&](const toolkit::Rectangle& area) { return area.intersects(viewport); });
}

void KeptFace::repair(toolkit::Renderer& r,
                      const std::function<void(const toolkit::Rectangle&)>& draw) {
    if (stale_.empty() || !image_) return;
    std::vector<toolkit::Rectangle> areas;
    // The list is emptied before drawing, so an area marked stale while `draw` runs waits for the
    // next repair.
    areas.swap(stale_);
    cairo_surface_t* source = image_->surface();
    const int width = cairo_image_surface_get_width(source);
    const int height = cairo_image_surface_get_height(source);
    if (!own_) {
        cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
        if (cairo_surface_status(copy) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(copy);
            // The stale areas are already off the list, so the image must stop counting as valid:
            // fits then fails until the next render.
            valid_ = false;
            return;
        }
        cairo_t* cr = cairo_create(copy);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(cr, source, 0.0, 0.0);
        cairo_paint(cr);
        cairo_destroy(cr);
        image_ = std::make_shared<const toolkit::StoredImage>(copy);
        own_ = true;
    }
    cairo_surface_t* surface = image_->surface();
    // Cairo may hold drawing back; the flush brings the pixels up to date before they are
    // repaired.
    cairo_surface_flush(surface);
    toolkit::repair_image(r, surface, origin_, areas, draw);
    opaque_.reset();
    // Known but empty: paint won't scan a repaired image again and draws it without opaque rows
    // until the next render.
    opaque_known_ = true;
}

void KeptFace::paint(toolkit::Renderer& r) const {
    cairo_surface_t* surface = image_->surface();
    // The scan waits for the second paint, so an image replaced after one paint never costs it.
    if (!opaque_known_ && ++blits_ >= 2) {
        opaque_ = toolkit::OpaqueRows::of(surface);
        opaque_known_ = true;
    }
    // Placed as the renderer places an image: on the device pixel nearest
    // its origin.
    cairo_t* cr = r.painter().context();
    double x = origin_.x, y = origin_.y;
    cairo_user_to_device(cr, &x, &y);
    cairo_save(cr);
    // The origin is already in device coordinates, so with the identity matrix one image pixel
    // lands on one device pixel.
    cairo_identity_matrix(cr);
    const int ix = toolkit::image_position(std::round(x)),
              iy = toolkit::image_position(std::round(y));
    if (!toolkit::paint_image(cr, surface, ix, iy, opaque_ ? &*opaque_ : nullptr)) {
        cairo_set_source_surface(cr, surface, ix, iy);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
        cairo_paint(cr);
    }
    cairo_restore(cr);
}

void KeptFace::blit(toolkit::Renderer& r) const {
    if (!image_) return;
    const std::optional<toolkit::Rectangle> cover = paints_cover_ ? std::nullopt : r.opaque_cover();
    const float s = r.scale();
    const toolkit::Rectangle extent{
        origin_.x, origin_.y,
        static_cast<float>(cairo_image_surface_get_width(image_->surface())) / s,
        static_cast<float>(cairo_image_surface_get_height(image_->surface())) / s};
    toolkit::Rectangle hidden;
    if (!cover || !extent.intersection(*cover, hidden)) {
        paint(r);
        return;
    }
    // A widget drawn later paints the cover with opaque pixels: only the
    // bands around it are blitted, each clipped to whole device pixels.
    const toolkit::Rectangle bands[] = {
        {extent.x, extent.y, extent.width, hidden.y - extent.y},
        {extent.x, hidden.bottom(), extent.width, extent.bottom() - hidden.bottom()},
        {extent.x, hidden.y, hidden.x - extent.x, hidden.height},
        {hidden.right(), hidden.y, extent.right() - hidden.right(), hidden.height},
    };
    // For a face of 100x50 at 0,0 and a cover of 30x20 at 20,10, the bands are 100x10 above,
    // 100x20 below, 20x20 left and 50x20 right. A cover over the whole face leaves four empty
    // bands, and nothing is painted.
    for (const toolkit::Rectangle& band : bands) {
        if (band.width <= 0.0f || band.height <= 0.0f) continue;
        r.with_layer(band, [&] { paint(r); });
    }
}

FaceKey::FaceKey(std::string_view part) {
    // Going through unsigned char gives bytes above 127 the same key whether or not char is
    // signed.
    for (const char c : part) add(static_cast<std::uint64_t>(static_cast<unsigned char>(c)));
}

// Mixes in eight bytes, lowest first, in the FNV-1a manner: xor, then multiply. The order of the
// adds matters, so equal faces must add their values in the same order.
FaceKey& FaceKey::add(std::uint64_t v) {
    for (int byte = 0; byte < 8; ++byte) {
        hash_ = (hash_ ^ ((v >> (8 * byte)) & 0xFFu)) * 1099511628211ull;
    }
    return *this;
}

// Hashes the bit pattern, so 0.0 and -0.0 count as different values.
FaceKey& FaceKey::add(float v) {
    return add(static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(v)));
}

// Empties only the store's side: a face still holding an image keeps it through its own shared
// pointer.
void forget_kept_faces() {
    toolkit::PixelStore::here().forget(toolkit::StoreKind::KeptFace);
}

std::size_t kept_face_count() {
    return toolkit::PixelStore::here().count(toolkit::StoreKind::KeptFace);
}

}  // namespace trellis
