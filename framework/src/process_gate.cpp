#include "process_gate.h"

#include <thread>

namespace framework {

bool ProcessGate::wait_for_running_call(std::chrono::nanoseconds limit) const {
    // The count is read first: a call that ends after this read moves it, and a call that
    // starts afterwards is not waited for.
    const std::uint64_t exits_seen = exits_.load(std::memory_order_seq_cst);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    waiting_.fetch_add(1, std::memory_order_seq_cst);
    bool ended = true;
    while (in_process_.load(std::memory_order_seq_cst) &&
           exits_.load(std::memory_order_seq_cst) == exits_seen) {
        if (std::chrono::steady_clock::now() > deadline) {
            ended = false;
            break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
    waiting_.fetch_sub(1, std::memory_order_seq_cst);
    return ended;
}

}  // namespace framework
