#pragma once
// Tasks returned by an application's update: messages to feed back and
// widget operations (such as focusing a text input by id), run after the
// next view is built, and work for the executor pool whose result comes
// back as a message. Batches combine tasks.

#include <functional>
#include <memory>
#include <vector>

#include "widget/operation.h"

namespace toolkit {

template <typename Message>
class Task {
  public:
    Task() = default;
    static Task none() { return {}; }
    static Task done(Message message) {
        Task t;
        t.messages_.push_back(std::move(message));
        return t;
    }
    static Task operate(std::shared_ptr<Operation> operation) {
        Task t;
        t.operations_.push_back(std::move(operation));
        return t;
    }
    // Work for the executor pool; its message comes back to update later.
    static Task perform(std::function<Message()> work) {
        Task t;
        t.jobs_.push_back(std::move(work));
        return t;
    }
    static Task batch(std::vector<Task> tasks) {
        Task t;
        for (auto& task : tasks) {
            for (auto& m : task.messages_) t.messages_.push_back(std::move(m));
            for (auto& o : task.operations_) t.operations_.push_back(std::move(o));
            for (auto& j : task.jobs_) t.jobs_.push_back(std::move(j));
        }
        return t;
    }
    template <typename F>
    auto map(F f) && {
        using B = std::invoke_result_t<F, Message>;
        Task<B> out;
        for (auto& m : messages_) out.push_message(f(std::move(m)));
        for (auto& o : operations_) out.push_operation(std::move(o));
        for (auto& j : jobs_) out.push_job([j = std::move(j), f]() { return f(j()); });
        return out;
    }

    void push_message(Message m) { messages_.push_back(std::move(m)); }
    void push_operation(std::shared_ptr<Operation> o) { operations_.push_back(std::move(o)); }
    void push_job(std::function<Message()> j) { jobs_.push_back(std::move(j)); }
    [[nodiscard]] std::vector<Message>& messages() { return messages_; }
    [[nodiscard]] std::vector<std::shared_ptr<Operation>>& operations() { return operations_; }
    [[nodiscard]] std::vector<std::function<Message()>>& jobs() { return jobs_; }
    [[nodiscard]] bool empty() const {
        return messages_.empty() && operations_.empty() && jobs_.empty();
    }

  private:
    std::vector<Message> messages_;
    std::vector<std::shared_ptr<Operation>> operations_;
    std::vector<std::function<Message()>> jobs_;
};

// Focuses the text input with this id once the next view is built.
template <typename Message>
Task<Message> focus_task(Id id) {
    return Task<Message>::operate(focus(std::move(id)));
}

}  // namespace toolkit
