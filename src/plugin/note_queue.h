// The hand-over of on-screen notes from the editor to the audio thread, and the
// held-key mask the editor's keyboard shows. The editor waits for the list's mutex;
// the audio thread only tries it and leaves the notes for a later block when busy.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "note_event.h"

namespace ravelino {

using tessel::NoteEvent;

// One bit per MIDI note, set while the note holds an organ key; single bits change
// by atomic OR and AND, so the editor can read it at any time.
class HeldKeyMask {
public:
    void set(unsigned note) {
        words_[(note >> 6) & 1].fetch_or(bit(note), std::memory_order_relaxed);
    }
    void clear(unsigned note) {
        words_[(note >> 6) & 1].fetch_and(~bit(note), std::memory_order_relaxed);
    }
    void clear_all() {
        words_[0].store(0, std::memory_order_relaxed);
        words_[1].store(0, std::memory_order_relaxed);
    }
    [[nodiscard]] bool test(unsigned note) const {
        return (words_[(note >> 6) & 1].load(std::memory_order_relaxed) & bit(note)) != 0;
    }
    [[nodiscard]] std::array<bool, 128> snapshot() const;

private:
    static std::uint64_t bit(unsigned note) { return std::uint64_t{1} << (note & 63); }
    std::array<std::atomic<std::uint64_t>, 2> words_{};
};

class NoteQueue {
public:
    static constexpr std::size_t RESERVED = 64;

    NoteQueue() { pending_.reserve(RESERVED); }

    HeldKeyMask held_keys;

    // Editor thread: waits for the lock.
    void push(NoteEvent event);

    // Audio thread: applies every queued note in order through apply(NoteEvent) while
    // holding the lock, keeping the list's capacity. Returns false, doing nothing,
    // when the editor holds the lock.
    template <class Apply>
    bool drain(Apply&& apply) {
        std::unique_lock lock(mutex_, std::try_to_lock);
        if (!lock.owns_lock()) return false;
        for (const NoteEvent& e : pending_) apply(e);
        pending_.clear();
        return true;
    }

    // For tests: hold the lock as the editor would.
    std::mutex& mutex_for_testing() { return mutex_; }

private:
    std::mutex mutex_;
    std::vector<NoteEvent> pending_;
};

inline void push_note_event(NoteQueue& queue, NoteEvent event) { queue.push(event); }

inline std::array<bool, 128> held_keys_snapshot(const NoteQueue& queue) {
    return queue.held_keys.snapshot();
}

}  // namespace ravelino
