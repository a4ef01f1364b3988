/*
 * Queues jobs first in, first out for worker threads that the first spawn creates; one mutex
 * guards the queue and the stop flag.
 */
#include "runtime/executor.h"

namespace toolkit {

Executor::Executor(unsigned threads) : wanted_(threads) {}

Executor::~Executor() {
    {
        // Without the lock, a worker between its check and its sleep could miss the wake-up and
        // block join.
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    cv_.notify_all();
    for (auto& t : threads_) t.join();
}

void Executor::start() {
    unsigned n = wanted_ != 0 ? wanted_ : std::thread::hardware_concurrency();
    // hardware_concurrency may return 0 when the count is unknown.
    if (n == 0) n = 1;
    threads_.reserve(n);
    for (unsigned i = 0; i < n; ++i) threads_.emplace_back([this] { work(); });
}

void Executor::spawn(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    if (threads_.empty()) start();
    cv_.notify_one();
}

void Executor::work() {
    while (true) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            cv_.wait(lock, [&] { return stop_ || !jobs_.empty(); });
            // Pending jobs still run before the pool stops, so results are not lost mid-way.
            if (jobs_.empty()) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // Runs unlocked, so other workers can take jobs meanwhile.
        job();
    }
}

}  // namespace toolkit
