// A fixed-length array of floats that the audio thread publishes and the editor
// reads without locks: one relaxed atomic word per value, so a reader may see a
// mix of two blocks, which is fine for display.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace tessel {

class SharedValues {
public:
    explicit SharedValues(std::size_t n);

    [[nodiscard]] std::size_t size() const { return size_; }

    // Element i <- source[i] for i < source.size(), else 0.
    void store_all(std::span<const float> source);

    // Element i, or 0 past the end.
    [[nodiscard]] float get(std::size_t i) const;

private:
    std::size_t size_;
    std::unique_ptr<std::atomic<std::uint32_t>[]> bits_;
};

}  // namespace tessel
