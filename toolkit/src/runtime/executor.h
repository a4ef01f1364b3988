#pragma once
// The pool that runs an application's asynchronous work (one thread per
// hardware thread), started on first use and joined when it is destroyed.
// Results come back to the owning thread through an inbox it drains.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace toolkit {

class Executor {
  public:
    explicit Executor(unsigned threads = 0);  // 0: one per hardware thread
    ~Executor();
    Executor(const Executor&) = delete;
    Executor& operator=(const Executor&) = delete;

    void spawn(std::function<void()> job);
    [[nodiscard]] std::size_t thread_count() const { return threads_.size(); }

  private:
    void start();
    void work();

    unsigned wanted_;
    std::vector<std::thread> threads_;
    std::deque<std::function<void()>> jobs_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool stop_ = false;
};

// Messages produced on other threads, waiting for the owner to take them.
template <typename Message>
class Inbox {
  public:
    void post(Message m) {
        std::lock_guard lock(mutex_);
        messages_.push_back(std::move(m));
    }
    [[nodiscard]] std::vector<Message> take() {
        std::lock_guard lock(mutex_);
        std::vector<Message> out = std::move(messages_);
        messages_.clear();
        return out;
    }

  private:
    std::mutex mutex_;
    std::vector<Message> messages_;
};

}  // namespace toolkit
