/*
 * Copies the held-key mask and queues editor notes under the mutex. The mask's two words are
 * loaded separately, so a snapshot may mix two moments.
 */
#include "plugin/note_queue.h"

namespace ravelino {

std::array<bool, 128> HeldKeyMask::snapshot() const {
    std::array<bool, 128> out{};
    for (unsigned w = 0; w < 2; ++w) {
        const std::uint64_t word = words_[w].load(std::memory_order_relaxed);
        for (unsigned b = 0; b < 64; ++b) out[w * 64 + b] = ((word >> b) & 1u) != 0;
    }
    return out;
}

void NoteQueue::push(NoteEvent event) {
    std::lock_guard lock(mutex_);
    pending_.push_back(event);
}

}  // namespace ravelino
