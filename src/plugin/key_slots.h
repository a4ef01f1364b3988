// Which organ key each MIDI note holds. Two notes that land on the same key share it:
// the key goes up only when its last note lets go, and a second note-on of a note
// that already holds a key retriggers it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "plugin/note_queue.h"

namespace ravelino {

struct KeySlot {
    enum State : std::uint8_t { Continental = 0, Compact = 1, Free = 2 };
    std::uint8_t state = Free;
    bool bass = false;    // the Compact bass manual
    std::uint32_t row = 0;  // Continental 0..60, Compact treble 0..48, Compact bass 0..11

    [[nodiscard]] bool is_free() const { return state == Free; }
    friend bool operator==(const KeySlot&, const KeySlot&) = default;
};

// The key a note plays on the given model, shifted by `octave` (clamped to -2..2)
// octaves; none when it falls outside every manual.
std::optional<KeySlot> key_for_note(int note, bool compact, int octave);

class KeySlots {
public:
    // KeyOps: press_key(const KeySlot&, float velocity) and release_key(const KeySlot&).
    template <class KeyOps>
    void press_note(KeyOps& ops, HeldKeyMask& held, unsigned note, float velocity, bool compact,
                    int octave) {
        if (note > 127) return;
        const auto key = key_for_note(static_cast<int>(note), compact, octave);
        if (!key) return;
        const KeySlot old = take(note);
        if (!old.is_free() && !held_elsewhere(old)) ops.release_key(old);
        held.clear(note);
        // A key another note already holds is down: share it without a retrigger.
        const bool down = held_elsewhere(*key);
        slots_[note] = *key;
        if (!down) ops.press_key(*key, velocity);
        held.set(note);
    }

    template <class KeyOps>
    void release_note(KeyOps& ops, HeldKeyMask& held, unsigned note) {
        if (note > 127) return;
        const KeySlot old = take(note);
        if (!old.is_free() && !held_elsewhere(old)) ops.release_key(old);
        held.clear(note);
    }

    // Frees every slot and clears the bits of the notes that held a key.
    void free_all(HeldKeyMask& held);

    [[nodiscard]] const KeySlot& operator[](unsigned note) const { return slots_[note]; }

private:
    KeySlot take(unsigned note) {
        const KeySlot old = slots_[note];
        slots_[note] = KeySlot{};
        return old;
    }
    [[nodiscard]] bool held_elsewhere(const KeySlot& key) const;

    std::array<KeySlot, 128> slots_{};
};

}  // namespace ravelino
