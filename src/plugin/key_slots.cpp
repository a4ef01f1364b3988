/*
 * Maps MIDI notes to organ keys and answers which keys are still held, for the press and release
 * templates in the header.
 */
#include "plugin/key_slots.h"

#include <algorithm>

namespace ravelino {

std::optional<KeySlot> key_for_note(int note, bool compact, int octave) {
    // Note 60 with octave 1 gives m = 72: row 36 on Continental, row 24 on the Compact treble
    // manual.
    const int m = note + 12 * std::clamp(octave, -2, 2);
    if (!compact) {
        if (m >= 36 && m <= 96) return KeySlot{KeySlot::Continental, false, static_cast<std::uint32_t>(m - 36)};
        return std::nullopt;
    }
    if (m >= 36 && m <= 47) return KeySlot{KeySlot::Compact, true, static_cast<std::uint32_t>(m - 36)};
    if (m >= 48 && m <= 96) return KeySlot{KeySlot::Compact, false, static_cast<std::uint32_t>(m - 48)};
    return std::nullopt;
}

void KeySlots::free_all(HeldKeyMask& held) {
    for (unsigned n = 0; n < 128; ++n) {
        // Only the table and mask change; no release_key() goes out, so the caller must silence
        // the keys itself.
        if (!slots_[n].is_free()) held.clear(n);
        slots_[n] = KeySlot{};
    }
}

bool KeySlots::held_elsewhere(const KeySlot& key) const {
    // Callers first take() the note's own slot, or it would count as another holder.
    return std::any_of(slots_.begin(), slots_.end(),
                       [&](const KeySlot& s) { return !s.is_free() && s == key; });
}

}  // namespace ravelino
