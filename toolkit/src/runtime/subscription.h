#pragma once
// What an application listens to besides its widgets: filters over window
// events (with the status the element tree gave the event) and the
// once-per-frame notification. Asked for anew after every update.

#include <functional>
#include <optional>
#include <vector>

#include "core/event.h"

namespace toolkit {

template <typename Message>
class Subscription {
  public:
    using Filter = std::function<std::optional<Message>(const Event&, Status)>;

    static Subscription none() { return {}; }
    // Every event, captured or not, passes through the filter.
    static Subscription listen_with(Filter filter) {
        Subscription s;
        s.filters_.push_back(std::move(filter));
        return s;
    }
    // One message per frame notification of the window.
    static Subscription frames(std::function<Message()> make) {
        return listen_with(
            [make = std::move(make)](const Event& e, Status) -> std::optional<Message> {
                if (std::holds_alternative<window::RedrawRequested>(e)) return make();
                return std::nullopt;
            });
    }
    static Subscription batch(std::vector<Subscription> subs) {
        Subscription s;
        for (auto& sub : subs) {
            for (auto& f : sub.filters_) s.filters_.push_back(std::move(f));
        }
        return s;
    }
    template <typename F>
    auto map(F f) && {
        using B = std::invoke_result_t<F, Message>;
        std::vector<typename Subscription<B>::Filter> out;
        for (auto& filter : filters_) {
            out.push_back(
                [filter = std::move(filter), f](const Event& e, Status s) -> std::optional<B> {
                    if (auto m = filter(e, s)) return f(std::move(*m));
                    return std::nullopt;
                });
        }
        return Subscription<B>::from_filters(std::move(out));
    }
    static Subscription from_filters(std::vector<Filter> filters) {
        Subscription s;
        s.filters_ = std::move(filters);
        return s;
    }

    void collect(const Event& event, Status status, std::vector<Message>& out) const {
        for (const auto& f : filters_) {
            if (auto m = f(event, status)) out.push_back(std::move(*m));
        }
    }
    [[nodiscard]] std::size_t size() const { return filters_.size(); }

  private:
    std::vector<Filter> filters_;
};

}  // namespace toolkit
