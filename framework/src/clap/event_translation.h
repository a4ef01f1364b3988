// Translation of the host's CLAP input events into the plug-in's NoteEvents, and the
// fixed-capacity store the wrapper collects one piece of a block in. Nothing here
// allocates after construction.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "clap/clap_ext_extra.h"
#include "process.h"

namespace framework::clap {

// Note on/off/choke and the MIDI channel messages the plug-in understands. Keys and
// channels out of range are dropped (-1, the host's wildcard, stays); velocities are
// clamped to 0..1 with NaN as 0. `timing` is stored unchanged.
[[nodiscard]] std::optional<NoteEvent> translate_note_event(const clap_event_header_t& header,
                                                            std::uint32_t timing);

// The tempo a transport record reports, when it has a usable one.
[[nodiscard]] std::optional<double> transport_tempo(const clap_event_transport_t* transport);

class EventStore {
  public:
    explicit EventStore(std::size_t capacity);

    [[nodiscard]] bool full() const { return size_ == events_.size(); }
    [[nodiscard]] bool empty() const { return size_ == 0; }
    [[nodiscard]] std::size_t size() const { return size_; }
    [[nodiscard]] std::size_t capacity() const { return events_.size(); }

    // Caller checks full() first; timings are absolute within the host block.
    void push(const NoteEvent& event) { events_[size_++] = event; }
    // The latest timing stored (0 when empty); a linear scan, for the rare overflow.
    [[nodiscard]] std::uint32_t latest_timing() const;

    // Hands out the events stamped before `end` (every event when `end` is empty), with
    // timings rebased to a piece that starts at `start`. The rest stay for the next piece,
    // so an event at a split point is never lost. release_taken() drops the handed-out ones.
    std::span<const NoteEvent> take(std::uint32_t start, std::optional<std::uint32_t> end);
    void release_taken();
    void clear() { size_ = taken_ = 0; }

  private:
    std::vector<NoteEvent> events_;
    std::size_t size_ = 0;
    std::size_t taken_ = 0;
};

}  // namespace framework::clap
