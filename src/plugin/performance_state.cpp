/*
 * Turns one host event into an update of the player state and the key actions that follow from it.
 * Note-offs pass through the pedal rule, which either parks the notes in `sustained` or releases
 * them; lifting the pedal hands the parked set back as releases. The answer is a small state
 * machine that works out one action per next() call, and OrganPlugin::process pulls it until it is
 * empty before it takes another event.
 */
#include "plugin/performance_state.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace ravelino {

namespace {

constexpr std::uint8_t CC_MOD_WHEEL = 1;
constexpr std::uint8_t CC_EXPRESSION = 11;
constexpr std::uint8_t CC_SUSTAIN = 64;
constexpr std::uint8_t CC_ALL_SOUND_OFF = 120;
constexpr std::uint8_t CC_ALL_NOTES_OFF = 123;

// 7-bit 64 and above: a value of exactly one half counts as down.
constexpr float PEDAL_DOWN_AT = 0.5f;

float clamp01(float v) {
    // NaN-dropping: a NaN controller value leaves the control at 0.
    return std::fmin(std::fmax(v, 0.0f), 1.0f);
}

bool valid_note(std::int16_t n) { return n >= 0 && n <= 127; }

KeyActions note_off(PerformanceState& state, std::int16_t note) {
    // A negative note means every note. Under a holding pedal this parks all 128, sounding or not,
    // and pedal-up then releases each of them.
    if (note < 0) return sustain_or_release(state, 0, 127);
    // Checked before the narrowing cast: 300 would otherwise wrap to note 44.
    if (!valid_note(note)) return KeyActions::nothing();
    const auto n = static_cast<std::uint8_t>(note);
    return sustain_or_release(state, n, n);
}

// Acts on edges only: values 0.2, 0.7, 0.9, 0.1 flip the latch once at 0.7 and release at 0.1. NaN
// compares false and so counts as up.
KeyActions pedal(PerformanceState& state, float v) {
    const bool down = v >= PEDAL_DOWN_AT;
    if (state.pedal_down) {
        if (down) return KeyActions::nothing();
        state.pedal_down = false;
        // Copied before the clear, so the walk owns its notes. The hold setting isn't consulted
        // here: notes parked earlier are released even if it has since been switched off.
        const NoteSet held = state.sustained;
        state.sustained.clear();
        return KeyActions::pedal_up_walk(held);
    }
    if (down) {
        state.pedal_latch = !state.pedal_latch;
        state.pedal_down = true;
    }
    return KeyActions::nothing();
}

}  // namespace

// Both ends are included, and `last` must stay at or below 127 because the set has only two words.
void NoteSet::insert_range(unsigned first, unsigned last) {
    for (unsigned n = first; n <= last; ++n) insert(n);
}

KeyActions KeyActions::one(KeyAction a) {
    KeyActions k;
    k.kind_ = Kind::One;
    k.action_ = a;
    return k;
}

KeyActions KeyActions::release_range(std::uint8_t first, std::uint8_t last) {
    KeyActions k;
    k.kind_ = Kind::Range;
    k.first_ = first;
    k.last_ = last;
    return k;
}

KeyActions KeyActions::pedal_up_walk(NoteSet notes) {
    KeyActions k;
    k.kind_ = Kind::Walk;
    k.walk_ = notes;
    return k;
}

std::optional<KeyAction> KeyActions::next() {
    switch (kind_) {
        case Kind::Nothing:
            return std::nullopt;
        case Kind::One:
            kind_ = Kind::Nothing;
            return action_;
        case Kind::Range: {
            const KeyAction a{KeyAction::Kind::Release, first_, 0.0f};
            // Compared before stepping, so `last_` is released too: 60 to 60 gives one action.
            // `first_` must not start above `last_`, or it would count up through 255 and wrap.
            if (first_ == last_) {
                kind_ = Kind::Nothing;
            } else {
                ++first_;
            }
            return a;
        }
        case Kind::Walk: {
            if (walk_.empty()) {
                kind_ = Kind::Nothing;
                return std::nullopt;
            }
            // Lowest note first: for 60 and 67, word 0 gives 60, then word 1 has bit 3 set and
            // gives 64 + 3 = 67. The empty check above keeps n below 128.
            const unsigned n = walk_.words[0] != 0
                                   ? static_cast<unsigned>(std::countr_zero(walk_.words[0]))
                                   : 64u + static_cast<unsigned>(std::countr_zero(walk_.words[1]));
            walk_.erase(n);
            return KeyAction{KeyAction::Kind::Release, static_cast<std::uint8_t>(n), 0.0f};
        }
    }
    return std::nullopt;
}

void PerformanceState::clear_sustain() {
    sustained.clear();
    pedal_down = false;
    pedal_latch = false;
}

KeyActions sustain_or_release(PerformanceState& state, std::uint8_t first, std::uint8_t last) {
    if (state.pedal_down && state.pedal_holds_notes) {
        state.sustained.insert_range(first, last);
        return KeyActions::nothing();
    }
    return KeyActions::release_range(first, last);
}

KeyActions handle_midi_event(PerformanceState& state, const framework::NoteEvent& event) {
    using framework::EventKind;
    switch (event.kind) {
        case EventKind::NoteOn: {
            if (event.note < 0) return KeyActions::nothing();
            if (!valid_note(event.note)) return KeyActions::nothing();
            // A velocity of 0 (or NaN) is the running-status spelling of a note-off.
            if (!(event.velocity > 0.0f)) return note_off(state, event.note);
            const auto n = static_cast<std::uint8_t>(event.note);
            // A key struck again belongs to the finger, not the pedal, so lifting the pedal must
            // not cut it.
            state.sustained.erase(n);
            return KeyActions::one({KeyAction::Kind::Press, n, std::fmin(event.velocity, 1.0f)});
        }
        case EventKind::NoteOff:
            return note_off(state, event.note);
        case EventKind::Choke:
            if (event.note < 0) {
                // A choke bypasses the pedal, and the parked notes are dropped so that pedal-up
                // doesn't release them a second time.
                state.sustained.clear();
                return KeyActions::release_range(0, 127);
            }
            if (!valid_note(event.note)) return KeyActions::nothing();
            state.sustained.erase(static_cast<unsigned>(event.note));
            return KeyActions::release_range(static_cast<std::uint8_t>(event.note),
                                             static_cast<std::uint8_t>(event.note));
        case EventKind::MidiCC:
            switch (event.cc) {
                case CC_MOD_WHEEL:
                    state.mod_wheel = clamp01(event.value);
                    return KeyActions::nothing();
                case CC_EXPRESSION:
                    state.expression = clamp01(event.value);
                    return KeyActions::nothing();
                case CC_SUSTAIN:
                    return pedal(state, event.value);
                case CC_ALL_SOUND_OFF:
                case CC_ALL_NOTES_OFF:
                    // Pedal and latch stay as they are, so a pedal still down goes on catching
                    // later note-offs.
                    state.sustained.clear();
                    return KeyActions::release_range(0, 127);
                default:
                    return KeyActions::nothing();
            }
        default:
            return KeyActions::nothing();
    }
}

}  // namespace ravelino
