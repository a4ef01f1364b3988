// What the instrument remembers of the player's MIDI gestures between events: the
// sustain pedal and its latch, the notes the pedal holds, the mod wheel and the
// expression. handle_midi_event applies one host event and answers with the key
// actions it causes as a small lazy sequence, so even "release all 128" is a range,
// never a list, and nothing allocates.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "process.h"

namespace ravelino {

// A set of the 128 MIDI notes: note n at bit n mod 64 of word n div 64.
struct NoteSet {
    std::array<std::uint64_t, 2> words{};

    void insert(unsigned n) { words[n >> 6] |= std::uint64_t{1} << (n & 63); }
    void erase(unsigned n) { words[n >> 6] &= ~(std::uint64_t{1} << (n & 63)); }
    [[nodiscard]] bool contains(unsigned n) const { return (words[n >> 6] >> (n & 63)) & 1u; }
    [[nodiscard]] bool empty() const { return (words[0] | words[1]) == 0; }
    void clear() { words = {}; }
    void insert_range(unsigned first, unsigned last);
};

struct KeyAction {
    enum class Kind : std::uint8_t { Press, Release };
    Kind kind;
    std::uint8_t note;
    float velocity;  // Press only
    friend bool operator==(const KeyAction&, const KeyAction&) = default;
};

class KeyActions {
public:
    static KeyActions nothing() { return {}; }
    static KeyActions one(KeyAction a);
    static KeyActions release_range(std::uint8_t first, std::uint8_t last);
    static KeyActions pedal_up_walk(NoteSet notes);

    std::optional<KeyAction> next();

private:
    enum class Kind : std::uint8_t { Nothing, One, Range, Walk };
    Kind kind_ = Kind::Nothing;
    KeyAction action_{KeyAction::Kind::Release, 0, 0.0f};
    std::uint8_t first_ = 0;
    std::uint8_t last_ = 0;
    NoteSet walk_{};
};

struct PerformanceState {
    NoteSet sustained{};
    float mod_wheel = 0.0f;
    float expression = 1.0f;
    bool pedal_down = false;
    bool pedal_latch = false;
    bool pedal_holds_notes = true;

    // Called by a reset: the pedal counts as up and holds nothing, the latch is off.
    void clear_sustain();
};

// The note-off rule for a note range: a down pedal that holds notes keeps them.
KeyActions sustain_or_release(PerformanceState& state, std::uint8_t first, std::uint8_t last);

KeyActions handle_midi_event(PerformanceState& state, const framework::NoteEvent& event);

}  // namespace ravelino
