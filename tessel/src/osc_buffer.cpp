#include "osc_buffer.h"

#include <bit>

namespace tessel {

namespace {
constexpr std::uint32_t MASK = OscBuffer::RING - 1;
constexpr auto relaxed = std::memory_order_relaxed;
}  // namespace

OscBuffer::OscBuffer() {
    for (auto& s : samples_) s.store(0, relaxed);
}

void OscBuffer::push(float x) {
    const std::uint32_t w = write_pos_.load(relaxed);
    std::uint32_t trigger = trigger_.load(relaxed);
    const float previous = std::bit_cast<float>(previous_.load(relaxed));

    // Arm only on a rise out of the non-positive half: a slow drift across the
    // threshold from above zero is not an edge.
    if (trigger == NO_TRIGGER && previous <= 0.0f && x > THRESHOLD) {
        trigger = w;
        trigger_.store(trigger, relaxed);
    }
    previous_.store(std::bit_cast<std::uint32_t>(x), relaxed);
    samples_[w].store(std::bit_cast<std::uint32_t>(x), relaxed);

    const std::uint32_t next = w + 1;
    const std::uint32_t start = display_start_.load(relaxed);
    if (trigger != NO_TRIGGER && ((next - trigger) & MASK) >= FRAME) {
        display_start_.store(trigger, relaxed);
        trigger_.store(NO_TRIGGER, relaxed);
    } else if (((next - start) & MASK) == RING - 1) {
        // The writer is about to overrun the shown frame: free-run to the latest samples.
        display_start_.store((w - (FRAME - 1)) & MASK, relaxed);
    }
    write_pos_.store(next & MASK, relaxed);
}

std::array<float, OscBuffer::FRAME> OscBuffer::snapshot() const {
    std::array<float, FRAME> out{};
    const std::uint32_t start = display_start_.load(relaxed);
    for (std::uint32_t k = 0; k < FRAME; ++k) {
        out[k] = std::bit_cast<float>(samples_[(start + k) & MASK].load(relaxed));
    }
    return out;
}

}  // namespace tessel
