// The scope's view of the output: a 2048-sample ring the audio thread writes one mono
// sample at a time, with a rising-edge trigger so a periodic signal stands still on
// screen. Every field is a lone relaxed atomic: one writer, one reader, no waiting;
// a frame read while it moves may come out stitched from two moments.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace tessel {

class OscBuffer {
public:
    static constexpr std::uint32_t RING = 2048;
    static constexpr std::uint32_t FRAME = 1024;
    static constexpr float THRESHOLD = 0.01f;

    OscBuffer();

    // Audio thread, once per output sample.
    void push(float x);

    // Editor thread: the frame, oldest first.
    [[nodiscard]] std::array<float, FRAME> snapshot() const;

    [[nodiscard]] std::uint32_t display_start() const {
        return display_start_.load(std::memory_order_relaxed);
    }

private:
    static constexpr std::uint32_t NO_TRIGGER = 0xffffffffu;

    std::array<std::atomic<std::uint32_t>, RING> samples_;
    std::atomic<std::uint32_t> write_pos_{0};
    std::atomic<std::uint32_t> display_start_{0};
    std::atomic<std::uint32_t> trigger_{NO_TRIGGER};
    std::atomic<std::uint32_t> previous_{0};
};

}  // namespace tessel
