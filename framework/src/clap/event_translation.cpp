/*
 * Turns CLAP note and raw MIDI events into NoteEvents, reads a usable tempo, and holds events in a
 * fixed array. Translation checks an event's space, type and size before casting its header, and
 * an empty result means the event is dropped. The store works in cycles: push events, take a
 * piece, read the span, call release_taken, then take the next piece.
 */
#include "clap/event_translation.h"

#include <algorithm>
#include <cmath>

namespace framework::clap {

namespace {

constexpr float MIDI_7BIT_MAX = 127.0f;
constexpr float MIDI_14BIT_MAX = 16383.0f;

float unit_clamp(double value) {
    // fmax drops NaN, so a NaN velocity becomes 0.
    return static_cast<float>(std::fmin(std::fmax(value, 0.0), 1.0));
}

std::optional<NoteEvent> from_note(const clap_event_note_t& note, EventKind kind,
                                   std::uint32_t timing) {
    if (note.key < -1 || note.key > 127 || note.channel < -1 || note.channel > 15)
        return std::nullopt;
    NoteEvent out;
    out.timing = timing;
    out.kind = kind;
    out.channel = note.channel;
    out.note = note.key;
    // A choke carries no meaningful velocity, so the host's number is ignored.
    out.velocity = kind == EventKind::Choke ? 0.0f : unit_clamp(note.velocity);
    return out;
}

std::optional<NoteEvent> from_midi(const clap_event_midi_t& midi, std::uint32_t timing) {
    const std::uint8_t status = midi.data[0];
    const std::uint8_t data1 = midi.data[1];
    const std::uint8_t data2 = midi.data[2];
    // Running status is not allowed in CLAP, and a data byte with its top bit set is garbage.
    if (status < 0x80 || status >= 0xF0) return std::nullopt;
    NoteEvent out;
    out.timing = timing;
    // The low nibble is the channel, counted from 0: status 0x93 is a note-on for channel 3.
    out.channel = static_cast<std::int16_t>(status & 0x0F);
    switch (status & 0xF0) {
        case 0x80:
        case 0x90:
            if (data1 > 127 || data2 > 127) return std::nullopt;
            // A note-on of velocity 0 stays a NoteOn: the plug-in decides what it means.
            out.kind = (status & 0xF0) == 0x90 ? EventKind::NoteOn : EventKind::NoteOff;
            out.note = data1;
            out.velocity = static_cast<float>(data2) / MIDI_7BIT_MAX;
            return out;
        case 0xB0:
            if (data1 > 127 || data2 > 127) return std::nullopt;
            out.kind = EventKind::MidiCC;
            out.cc = data1;
            out.value = static_cast<float>(data2) / MIDI_7BIT_MAX;
            return out;
        case 0xD0:
            if (data1 > 127) return std::nullopt;
            out.kind = EventKind::ChannelPressure;
            out.value = static_cast<float>(data1) / MIDI_7BIT_MAX;
            return out;
        case 0xE0:
            if (data1 > 127 || data2 > 127) return std::nullopt;
            out.kind = EventKind::PitchBend;
            // Two 7-bit halves, low one first. Data bytes 0x00 and 0x40 give 64 << 7 = 8192, and
            // 8192 / 16383 is about 0.50003, so a centred wheel lands just above one half.
            out.value = static_cast<float>((data2 << 7) | data1) / MIDI_14BIT_MAX;
            return out;
        // Polyphonic pressure (0xA0) and program change (0xC0) end here and are dropped.
        default:
            return std::nullopt;
    }
}

}  // namespace

std::optional<NoteEvent> translate_note_event(const clap_event_header_t& header,
                                              std::uint32_t timing) {
    if (header.space_id != CLAP_CORE_EVENT_SPACE_ID) return std::nullopt;
    switch (header.type) {
        case CLAP_EVENT_NOTE_ON:
        case CLAP_EVENT_NOTE_OFF:
        case CLAP_EVENT_NOTE_CHOKE: {
            // The size must be checked before the cast, or a short record would be read past its
            // end.
            if (header.size < sizeof(clap_event_note_t)) return std::nullopt;
            const auto& note = reinterpret_cast<const clap_event_note_t&>(header);
            const EventKind kind = header.type == CLAP_EVENT_NOTE_ON    ? EventKind::NoteOn
                                   : header.type == CLAP_EVENT_NOTE_OFF ? EventKind::NoteOff
                                                                        : EventKind::Choke;
            return from_note(note, kind, timing);
        }
        case CLAP_EVENT_MIDI: {
            if (header.size < sizeof(clap_event_midi_t)) return std::nullopt;
            return from_midi(reinterpret_cast<const clap_event_midi_t&>(header), timing);
        }
        default:
            return std::nullopt;
    }
}

std::optional<double> transport_tempo(const clap_event_transport_t* transport) {
    if (transport == nullptr || (transport->flags & CLAP_TRANSPORT_HAS_TEMPO) == 0)
        return std::nullopt;
    // A tempo the plug-in could not use (NaN, zero, negative, infinite) counts as none.
    if (!std::isfinite(transport->tempo) || transport->tempo <= 0.0) return std::nullopt;
    return transport->tempo;
}

// Creates all entries at once, so events_.size() is the capacity while size_ counts the entries in
// use.
EventStore::EventStore(std::size_t capacity) : events_(capacity) {}

// Stops at the first event stamped at or after end, so events must be pushed in ascending time.
// With start 64, end 128 and timings 60, 70 and 128, the first two become 0 and 6 and the third
// stays untouched. Timings are rewritten in place: a second take without release_taken would
// rebase the same events twice.
std::span<const NoteEvent> EventStore::take(std::uint32_t start, std::optional<std::uint32_t> end) {
    taken_ = 0;
    while (taken_ < size_ && (!end || events_[taken_].timing < *end)) {
        NoteEvent& event = events_[taken_];
        event.timing = event.timing >= start ? event.timing - start : 0;
        ++taken_;
    }
    return {events_.data(), taken_};
}

std::uint32_t EventStore::latest_timing() const {
    std::uint32_t latest = 0;
    for (std::size_t i = 0; i < size_; ++i) latest = std::max(latest, events_[i].timing);
    return latest;
}

// Closes the gap left by the handed-out events: with size_ 5 and taken_ 2, entries 2 to 4 move to
// 0 to 2 and size_ becomes 3. This overwrites the storage behind the last span, so the caller must
// be done reading it. The remaining events keep their absolute timings for the next take.
void EventStore::release_taken() {
    std::copy(events_.begin() + static_cast<std::ptrdiff_t>(taken_),
              events_.begin() + static_cast<std::ptrdiff_t>(size_), events_.begin());
    size_ -= taken_;
    taken_ = 0;
}

}  // namespace framework::clap
