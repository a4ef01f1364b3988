// Playing the organ from the computer keyboard: 18 letter keys for the semitones
// 0..17 over a movable octave ("z" down, "x" up). Each key remembers the note it
// sounded, so an octave change while it is held still releases the right note.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "note_event.h"

namespace tessel {

class ComputerKeyboard {
public:
    static constexpr std::array<char, 18> KEYS = {'a', 'w', 's', 'e', 'd', 'f', 't', 'g', 'y',
                                                  'h', 'u', 'j', 'k', 'o', 'l', 'p', ';', '\''};
    static constexpr float VELOCITY = 0.7f;

    struct Key {
        bool held = false;
        std::uint8_t note = 0;
    };

    std::optional<NoteEvent> press(char c);
    std::optional<NoteEvent> release(char c);

    [[nodiscard]] int octave() const { return octave_; }
    [[nodiscard]] const std::array<Key, 18>& keys() const { return keys_; }

private:
    std::array<Key, 18> keys_{};
    float velocity_ = VELOCITY;
    int octave_ = 4;
};

}  // namespace tessel
