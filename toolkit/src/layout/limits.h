#pragma once
// The minimum and maximum size a parent allows a child, possibly infinite,
// and whether filling lengths are compressed (laid out in a shrinking parent).

#include "layout/length.h"

namespace toolkit {

class Limits {
  public:
    Limits() = default;
    Limits(Size min, Size max) : min_(min), max_(max) {}
    static Limits none() { return {{0.0f, 0.0f}, {INFINITE, INFINITE}}; }

    [[nodiscard]] Size min() const { return min_; }
    [[nodiscard]] Size max() const { return max_; }
    [[nodiscard]] bool compress_width() const { return compress_width_; }
    [[nodiscard]] bool compress_height() const { return compress_height_; }
    Limits& compress(bool width, bool height) {
        compress_width_ = width;
        compress_height_ = height;
        return *this;
    }

    // Narrow the limits by the element's own lengths.
    [[nodiscard]] Limits width(Length w) const;
    [[nodiscard]] Limits height(Length h) const;
    [[nodiscard]] Limits max_width(float w) const;
    [[nodiscard]] Limits max_height(float h) const;
    [[nodiscard]] Limits shrink(const Padding& p) const;
    [[nodiscard]] Limits loose() const;

    // The size an element of these lengths takes, given the size its content needs.
    [[nodiscard]] Size resolve(Length w, Length h, Size intrinsic) const;
    [[nodiscard]] float resolve_width(Length w, float intrinsic) const;
    [[nodiscard]] float resolve_height(Length h, float intrinsic) const;

  private:
    Size min_{0.0f, 0.0f};
    Size max_{INFINITE, INFINITE};
    bool compress_width_ = false;
    bool compress_height_ = false;
};

}  // namespace toolkit
