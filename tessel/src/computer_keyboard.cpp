/*
 * Turns key characters into note-on and note-off events, a held flag per key pairing each press
 * with one release.
 */
#include "computer_keyboard.h"

#include <algorithm>

namespace tessel {

namespace {
int semitone_of(char c) {
    const auto& keys = ComputerKeyboard::KEYS;
    const auto it = std::find(keys.begin(), keys.end(), c);
    return it == keys.end() ? -1 : static_cast<int>(it - keys.begin());
}
}  // namespace

std::optional<NoteEvent> ComputerKeyboard::press(char c) {
    if (c == 'x') {
        octave_ = std::min(octave_ + 1, 8);
        return std::nullopt;
    }
    if (c == 'z') {
        octave_ = std::max(octave_ - 1, 0);
        return std::nullopt;
    }
    const int s = semitone_of(c);
    // Auto-repeat of a key still held must not sound a second note-on.
    if (s < 0 || keys_[s].held) return std::nullopt;
    // Octaves 0 to 8 keep this within 12..125; 'a' at octave 4 gives 4 * 12 + 0 + 12 = 60.
    const auto note = static_cast<std::uint8_t>(octave_ * 12 + s + 12);
    keys_[s] = {true, note};
    return NoteEvent::note_on(note, velocity_);
}

std::optional<NoteEvent> ComputerKeyboard::release(char c) {
    const int s = semitone_of(c);
    if (s < 0 || !keys_[s].held) return std::nullopt;
    // The note stays stored, since the note-off still reads it.
    keys_[s].held = false;
    return NoteEvent::note_off(keys_[s].note);
}

}  // namespace tessel
