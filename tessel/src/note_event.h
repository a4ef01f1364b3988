// One note the editor hands to the audio thread, packed in 64 bits: bit 0 off (1) or
// on (0), bits 8..15 the MIDI note, bits 32..63 the velocity's float bits.
#pragma once

#include <bit>
#include <cstdint>

namespace tessel {

struct NoteEvent {
    std::uint64_t bits = 0;

    static constexpr NoteEvent note_on(std::uint8_t note, float velocity) {
        return {(static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(velocity)) << 32) |
                (static_cast<std::uint64_t>(note) << 8)};
    }
    static constexpr NoteEvent note_off(std::uint8_t note) {
        return {(static_cast<std::uint64_t>(note) << 8) | 1u};
    }

    [[nodiscard]] constexpr bool is_off() const { return (bits & 1u) != 0; }
    [[nodiscard]] constexpr std::uint8_t note() const {
        return static_cast<std::uint8_t>((bits >> 8) & 0xffu);
    }
    [[nodiscard]] constexpr float velocity() const {
        return std::bit_cast<float>(static_cast<std::uint32_t>(bits >> 32));
    }
    friend constexpr bool operator==(NoteEvent, NoteEvent) = default;
};

}  // namespace tessel
