// How the plug-in's editor changes parameters the way a host expects (a gesture: begin, set
// the normalized value, end) and learns which plug-in interface hosts it. Each wrapper
// implements the context; the editor only ever sees this interface. Also the bounded queue
// that carries the editor's edits from the main thread to whoever next talks to the host.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace framework {

namespace params {
class Param;
}

// Which interface hosts the instance; the numbers are the ones the editor tests.
enum class HostKind : std::uint32_t { Clap = 0, Standalone = 1, Vst3 = 2 };

class GuiContext {
  public:
    virtual ~GuiContext() = default;

    [[nodiscard]] virtual HostKind host_kind() const = 0;

    // One gesture on one parameter, in this order, all on the main thread. Each returns
    // false when the parameter is not one of the instance's, when the host refused the
    // call, or when the instance is gone; the value is stored in the parameter all the same.
    virtual bool begin_set_parameter(const params::Param& param) = 0;
    virtual bool set_parameter_normalized(const params::Param& param, float normalized) = 0;
    virtual bool end_set_parameter(const params::Param& param) = 0;
};

// One edit waiting for the host. `param` is the wrapper's index of the parameter; `value`
// is what the host is told (Value only).
enum class EditKind : std::uint8_t { Begin, Value, End };
struct QueuedEdit {
    EditKind kind = EditKind::Value;
    std::uint32_t param = 0;
    double value = 0.0;
};

// The editor's edits on their way to the host, in order: one producer (the main thread) and
// one consumer at a time (the audio thread's process, or the host's flush). Preallocated and
// lock-free. A gesture is never left half told: a begin is only queued when its end is sure
// to fit, an end whose begin was refused is dropped with it, and a value that finds no room
// marks its parameter so that its latest value is sent once room returns.
class ParamEditQueue {
  public:
    ParamEditQueue(std::size_t capacity, std::size_t param_count);
    ParamEditQueue(const ParamEditQueue&) = delete;
    ParamEditQueue& operator=(const ParamEditQueue&) = delete;

    // Producer side.
    bool push_begin(std::uint32_t param);
    bool push_value(std::uint32_t param, double value);
    bool push_end(std::uint32_t param);

    // Consumer side: hands each edit to `emit` in order, then the latest value (from
    // `current`) of every parameter whose value found no room. An edit `emit` refuses stays
    // queued for the next drain, and the drain stops there. No allocation, no lock.
    template <class Emit, class Current>
    void drain(Emit&& emit, Current&& current);

    [[nodiscard]] bool has_pending() const;
    [[nodiscard]] std::size_t capacity() const { return slots_.size(); }

  private:
    [[nodiscard]] std::size_t free_slots() const;
    void push(const QueuedEdit& edit);
    void mark_dirty(std::uint32_t param);

    std::vector<QueuedEdit> slots_;
    std::atomic<std::uint64_t> head_{0};  // next to read (consumer)
    std::atomic<std::uint64_t> tail_{0};  // next to write (producer)
    std::unique_ptr<std::atomic<bool>[]> dirty_;
    std::size_t param_count_;
    std::atomic<bool> any_dirty_{false};
    // Producer-only: gestures begun and not yet ended, each holding a slot for its end.
    std::vector<bool> open_;
    std::size_t open_count_ = 0;
};

template <class Emit, class Current>
void ParamEditQueue::drain(Emit&& emit, Current&& current) {
    std::uint64_t head = head_.load(std::memory_order_relaxed);
    const std::uint64_t tail = tail_.load(std::memory_order_acquire);
    while (head != tail) {
        if (!emit(slots_[head % slots_.size()])) {
            head_.store(head, std::memory_order_release);
            return;
        }
        ++head;
    }
    head_.store(head, std::memory_order_release);
    if (!any_dirty_.exchange(false, std::memory_order_acq_rel)) return;
    for (std::uint32_t p = 0; p < param_count_; ++p) {
        if (!dirty_[p].exchange(false, std::memory_order_acq_rel)) continue;
        if (!emit(QueuedEdit{EditKind::Value, p, current(p)})) {
            mark_dirty(p);
            return;
        }
    }
}

}  // namespace framework
