// Where the audio thread is, as far as a state load on the main thread cares: inside a
// process call or not, and how many calls have ended. A load waits for the call that is
// running when it arrives, and for no other, so a host that processes back to back (an
// offline bounce) never holds its main thread for longer than one block.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace framework {

class ProcessGate {
  public:
    // Audio thread: marks the span of one process call. No allocation, no lock.
    class Call {
      public:
        explicit Call(ProcessGate& gate) : gate_(gate) {
            gate_.in_process_.store(true, std::memory_order_seq_cst);
        }
        ~Call() {
            gate_.exits_.fetch_add(1, std::memory_order_seq_cst);
            gate_.in_process_.store(false, std::memory_order_seq_cst);
        }
        Call(const Call&) = delete;
        Call& operator=(const Call&) = delete;

      private:
        ProcessGate& gate_;
    };

    // Main thread: returns once the call running now (if any) has ended, or false when
    // `limit` passed first.
    [[nodiscard]] bool wait_for_running_call(std::chrono::nanoseconds limit) const;

    // Loads that have taken their place and wait for a call to end: lets a caller know a
    // load is parked before it lets the audio thread go on.
    [[nodiscard]] int waiting_loads() const { return waiting_.load(std::memory_order_seq_cst); }

  private:
    std::atomic<bool> in_process_{false};
    std::atomic<std::uint64_t> exits_{0};
    mutable std::atomic<int> waiting_{0};
};

}  // namespace framework
