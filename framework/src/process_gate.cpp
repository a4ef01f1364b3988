#include "process_gate.h"

#include <thread>

namespace framework {

bool ProcessGate::wait_for_running_call(std::chrono::nanoseconds limit) const {
    // The count is read first: a call that ends after this read moves it, and a call that
    // starts afterwards is not waited for.
    const std::uint64_t exits_seen = exits_.load(std::memory_order_seq_cst);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (in_process_.load(std::memory_order_seq_cst) &&
           exits_.load(std::memory_order_seq_cst) == exits_seen) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
    return true;
}

}  // namespace framework
