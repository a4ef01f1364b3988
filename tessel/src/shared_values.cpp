/*
 * Keeps each float as its bit pattern in a 32-bit atomic, converted with std::bit_cast on both
 * sides, so a single value is not seen half written; the zero words set at construction read as
 * 0.0f.
 */
#include "shared_values.h"

#include <bit>

namespace tessel {

SharedValues::SharedValues(std::size_t n)
    : size_(n), bits_(std::make_unique<std::atomic<std::uint32_t>[]>(n)) {
    for (std::size_t i = 0; i < n; ++i) bits_[i].store(0, std::memory_order_relaxed);
}

void SharedValues::store_all(std::span<const float> source) {
    for (std::size_t i = 0; i < size_; ++i) {
        const float v = i < source.size() ? source[i] : 0.0f;
        bits_[i].store(std::bit_cast<std::uint32_t>(v), std::memory_order_relaxed);
    }
}

float SharedValues::get(std::size_t i) const {
    if (i >= size_) return 0.0f;
    return std::bit_cast<float>(bits_[i].load(std::memory_order_relaxed));
}

}  // namespace tessel
