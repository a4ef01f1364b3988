/*
 * Narrows the size range a parent offers an element and then picks the element's final size from
 * it. The narrowing methods return changed copies, so calls chain and the parent's limits stay
 * intact. Width and height follow the same rules independently, and the compress flags set while
 * narrowing decide later whether a filling length may expand.
 */
#include "layout/limits.h"

#include <algorithm>
#include <cmath>

namespace toolkit {
namespace {

// Clamp that keeps an infinite maximum and never lets max fall below min.
float clamp_to(float v, float lo, float hi) {
    // The minimum is applied last, so it wins when the bounds cross: lo 50 and hi 30 give 50.
    return std::fmax(std::fmin(v, hi), lo);
}

}  // namespace

Limits Limits::width(Length w) const {
    Limits out = *this;
    switch (w.kind()) {
        case Length::Kind::Shrink:
            out.compress_width_ = true;
            break;
        case Length::Kind::Fixed: {
            const float v = clamp_to(w.value(), min_.width, max_.width);
            out.min_.width = v;
            out.max_.width = v;
            // The width is now definite, so filling content inside may expand to it even if the
            // parent was shrinking.
            out.compress_width_ = false;
            break;
        }
        default:
            break;
    }
    return out;
}

Limits Limits::height(Length h) const {
    Limits out = *this;
    switch (h.kind()) {
        case Length::Kind::Shrink:
            out.compress_height_ = true;
            break;
        case Length::Kind::Fixed: {
            const float v = clamp_to(h.value(), min_.height, max_.height);
            out.min_.height = v;
            out.max_.height = v;
            out.compress_height_ = false;
            break;
        }
        default:
            break;
    }
    return out;
}

Limits Limits::max_width(float w) const {
    Limits out = *this;
    out.max_.width = clamp_to(w, min_.width, max_.width);
    return out;
}

Limits Limits::max_height(float h) const {
    Limits out = *this;
    out.max_.height = clamp_to(h, min_.height, max_.height);
    return out;
}

Limits Limits::shrink(const Padding& p) const {
    Limits out = *this;
    out.min_ = {std::fmax(min_.width - p.horizontal(), 0.0f),
                std::fmax(min_.height - p.vertical(), 0.0f)};
    // An infinite maximum stays infinite after subtracting padding; a finite one stops at 0.
    out.max_ = {std::fmax(max_.width - p.horizontal(), 0.0f),
                std::fmax(max_.height - p.vertical(), 0.0f)};
    return out;
}

Limits Limits::loose() const {
    Limits out = *this;
    out.min_ = {0.0f, 0.0f};
    return out;
}

float Limits::resolve_width(Length w, float intrinsic) const {
    // With a maximum of 400 and content of 120, a fill gives 400, but 120 when compressed or
    // unbounded, since there is no definite space to fill.
    if (w.is_fill() && !compress_width_ && std::isfinite(max_.width)) return max_.width;
    if (w.kind() == Length::Kind::Fixed) return clamp_to(w.value(), min_.width, max_.width);
    return clamp_to(intrinsic, min_.width, max_.width);
}

float Limits::resolve_height(Length h, float intrinsic) const {
    if (h.is_fill() && !compress_height_ && std::isfinite(max_.height)) return max_.height;
    if (h.kind() == Length::Kind::Fixed) return clamp_to(h.value(), min_.height, max_.height);
    return clamp_to(intrinsic, min_.height, max_.height);
}

Size Limits::resolve(Length w, Length h, Size intrinsic) const {
    return {resolve_width(w, intrinsic.width), resolve_height(h, intrinsic.height)};
}

}  // namespace toolkit
