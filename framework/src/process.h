// What one process call receives: the block's note and MIDI events in time order, the
// output buffers and the host's transport. The wrappers fill these from the host's own
// structures; the plug-in never sees a host ABI type.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace framework {

enum class EventKind : std::uint8_t {
    NoteOn,
    NoteOff,
    Choke,
    MidiCC,
    ChannelPressure,
    PitchBend,
    Other
};

struct NoteEvent {
    std::uint32_t timing = 0;  // sample offset within the (sub)block
    EventKind kind = EventKind::Other;
    std::int16_t channel = -1;  // 0..15, or -1 for all
    std::int16_t note = -1;     // 0..127, or -1 meaning every note (the host's wildcard)
    float velocity = 0.0f;      // 0..1 (note on/off)
    std::uint8_t cc = 0;        // controller number (MidiCC)
    float value =
        0.0f;  // MidiCC: 7-bit value / 127; ChannelPressure 0..1; PitchBend 0..1 (0.5 centre)
};

// The events of one process call, in time order, timings rebased to the call's first
// sample. A view over storage the wrapper owns, so reading it never allocates.
class EventQueue {
  public:
    EventQueue() = default;
    explicit EventQueue(std::span<const NoteEvent> events) : events_(events) {}

    // Next event or nullptr.
    [[nodiscard]] const NoteEvent* peek() const {
        return pos_ < events_.size() ? &events_[pos_] : nullptr;
    }
    void pop() {
        if (pos_ < events_.size()) ++pos_;
    }
    bool next(NoteEvent& out) {
        if (pos_ >= events_.size()) return false;
        out = events_[pos_++];
        return true;
    }
    [[nodiscard]] std::size_t remaining() const { return events_.size() - pos_; }

  private:
    std::span<const NoteEvent> events_;
    std::size_t pos_ = 0;
};

struct AudioBuffer {
    std::uint32_t frames = 0;
    std::uint32_t channel_count = 0;
    float* const* channels = nullptr;
};

struct Transport {
    std::optional<double> tempo;  // beats per minute, when the host reports one
};

struct ProcessContext {
    Transport transport;
    EventQueue& events;
};

enum class ProcessStatus { Error, Continue, ContinueIfNotQuiet, Tail, Sleep };

}  // namespace framework
