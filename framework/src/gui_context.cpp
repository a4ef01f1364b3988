#include "gui_context.h"

#include <algorithm>

namespace framework {

ParamEditQueue::ParamEditQueue(std::size_t capacity, std::size_t param_count)
    : slots_(std::max<std::size_t>(capacity, 2)),
      dirty_(std::make_unique<std::atomic<bool>[]>(param_count)),
      param_count_(param_count),
      open_(param_count, false) {
    for (std::size_t p = 0; p < param_count; ++p) dirty_[p].store(false, std::memory_order_relaxed);
}

std::size_t ParamEditQueue::free_slots() const {
    const std::uint64_t used =
        tail_.load(std::memory_order_relaxed) - head_.load(std::memory_order_acquire);
    return slots_.size() - static_cast<std::size_t>(used);
}

void ParamEditQueue::push(const QueuedEdit& edit) {
    const std::uint64_t tail = tail_.load(std::memory_order_relaxed);
    slots_[tail % slots_.size()] = edit;
    tail_.store(tail + 1, std::memory_order_release);
}

void ParamEditQueue::mark_dirty(std::uint32_t param) {
    dirty_[param].store(true, std::memory_order_release);
    any_dirty_.store(true, std::memory_order_release);
}

bool ParamEditQueue::push_begin(std::uint32_t param) {
    if (param >= param_count_) return false;
    // A second begin of a gesture already told would nest gestures; the first one stands.
    if (open_[param]) return true;
    // Room for this begin and its own end, besides the ends already promised.
    if (free_slots() < open_count_ + 2) return false;
    push({EditKind::Begin, param, 0.0});
    open_[param] = true;
    ++open_count_;
    return true;
}

bool ParamEditQueue::push_value(std::uint32_t param, double value) {
    if (param >= param_count_) return false;
    if (free_slots() < open_count_ + 1) {
        mark_dirty(param);
        return false;
    }
    push({EditKind::Value, param, value});
    // This value is newer than any that found no room and goes out in order: sending the
    // parameter's latest value again after the queue would tell the host a value twice.
    dirty_[param].store(false, std::memory_order_release);
    return true;
}

bool ParamEditQueue::push_end(std::uint32_t param) {
    if (param >= param_count_ || !open_[param]) return false;
    // The slot was held since the begin.
    push({EditKind::End, param, 0.0});
    open_[param] = false;
    --open_count_;
    return true;
}

bool ParamEditQueue::has_pending() const {
    return tail_.load(std::memory_order_acquire) != head_.load(std::memory_order_acquire) ||
           any_dirty_.load(std::memory_order_acquire);
}

}  // namespace framework
