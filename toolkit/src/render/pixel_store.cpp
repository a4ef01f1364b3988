/*
 * Keeps three things in step: the entry list, the hash index into it and the byte total. New
 * entries go in at the front, and find moves a hit there too, so the back is what goes first. The
 * index holds list iterators, which stay valid through splices and through the erasing of other
 * entries.
 */
#include "render/pixel_store.h"

#include <cairo.h>

#include <bit>

namespace toolkit {

const char* store_kind_name(StoreKind kind) {
    switch (kind) {
        case StoreKind::GradientQuad:
            return "gradient quads";
        case StoreKind::KeptFace:
            return "kept faces";
        case StoreKind::KnobFace:
            return "knob faces";
        case StoreKind::TonePlot:
            return "tone-curve plots";
        case StoreKind::EchoPicture:
            return "reverb echo pictures";
    }
    return "?";
}

StoreHash& StoreHash::add(float v) {
    return add(static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(v)));
}

StoreHash& StoreHash::add(double v) {
    return add(std::bit_cast<std::uint64_t>(v));
}

StoredImage::~StoredImage() {
    cairo_surface_destroy(surface_);
}

std::size_t StoredImage::bytes() const {
    return static_cast<std::size_t>(cairo_image_surface_get_stride(surface_)) *
           static_cast<std::size_t>(cairo_image_surface_get_height(surface_));
}

PixelStore& PixelStore::here() {
    thread_local PixelStore store;
    return store;
}

// The caller has already dropped any entry with an equal key; insert does not look for one.
void PixelStore::insert(Entry entry) {
    bytes_ += entry.bytes;
    const std::uint64_t s = slot(entry.kind, entry.hash);
    entries_.push_front(std::move(entry));
    index_.emplace(s, entries_.begin());
    while (entries_.size() > 1 && (bytes_ > STORE_BYTES || entries_.size() > STORE_ENTRIES)) {
        drop(entries_.back());
    }
}

void PixelStore::drop(const Entry& entry) {
    const auto [from, to] = index_.equal_range(slot(entry.kind, entry.hash));
    for (auto it = from; it != to; ++it) {
        // Different keys can share a slot, so the match is by address.
        if (&*it->second != &entry) continue;
        // The bytes come off first, as entry lies in the list node erased below and dangles after
        // that.
        bytes_ -= entry.bytes;
        const Entries::iterator e = it->second;
        index_.erase(it);
        entries_.erase(e);
        return;
    }
}

void PixelStore::forget(StoreKind kind) {
    for (auto e = entries_.begin(); e != entries_.end();) {
        // The successor is taken first, since drop may erase e.
        const auto next = std::next(e);
        if (e->kind == kind) drop(*e);
        e = next;
    }
}

void PixelStore::forget_all() {
    index_.clear();
    entries_.clear();
    bytes_ = 0;
}

std::size_t PixelStore::count(StoreKind kind) const {
    std::size_t n = 0;
    for (const Entry& e : entries_) n += e.kind == kind;
    return n;
}

}  // namespace toolkit
