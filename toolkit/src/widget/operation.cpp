/*
 * Carries focus and scroll requests to widgets by id while a walk visits the tree. The base class
 * descends through containers and ignores the widgets it is shown, so each operation here
 * overrides just the hook it needs. The factories return an operation for a walk to apply, whereas
 * is_focused_in runs its walk at once and returns the answer.
 */
#include "widget/operation.h"

namespace toolkit {

void Operation::container(const Id*, const Rectangle&,
                          const std::function<void(Operation&)>& children) {
    // Handing down this same object keeps its overrides and any result gathered so far in force at
    // every depth.
    children(*this);
}

void Operation::focusable(Focusable&, const Id*) {}

void Operation::scrollable(ScrollTarget&, const Id*, const Rectangle&, const Rectangle&) {}

namespace {

class FocusOperation final : public Operation {
  public:
    explicit FocusOperation(std::optional<Id> target) : target_(std::move(target)) {}
    void focusable(Focusable& state, const Id* id) override {
        if (target_ && id && *id == *target_) {
            state.focus();
        } else {
            // Also reached when there is no target or the widget has no id, so an empty target
            // clears focus wherever the walk goes.
            state.unfocus();
        }
    }

  private:
    std::optional<Id> target_;
};

class QueryFocus final : public Operation {
  public:
    explicit QueryFocus(const Id& target) : target_(target) {}
    void focusable(Focusable& state, const Id* id) override {
        if (id && *id == target_ && state.is_focused()) found = true;
    }
    bool found = false;

  private:
    // Held by reference, so the id must outlive the query, as the argument of is_focused_in does.
    const Id& target_;
};

class ScrollOperation final : public Operation {
  public:
    ScrollOperation(Id target, float top, std::optional<float> bottom)
        : target_(std::move(target)), top_(top), bottom_(bottom) {}
    void scrollable(ScrollTarget& state, const Id* id, const Rectangle& bounds,
                    const Rectangle&) override {
        if (!id || !(*id == target_)) return;
        if (!bottom_) {
            state.scroll_to(top_);
            return;
        }
        // Only as far as needed: the band's top or its bottom edge comes into view.
        const float offset = state.offset();
        // With offset 100 and height 50, a band from 160 to 180 ends below 150, so the offset
        // becomes 130; a band starting at 80 moves it to 80.
        if (top_ < offset) {
            state.scroll_to(top_);
        } else if (*bottom_ > offset + bounds.height) {
            state.scroll_to(*bottom_ - bounds.height);
        }
    }

  private:
    Id target_;
    float top_;
    std::optional<float> bottom_;
};

}  // namespace

std::shared_ptr<Operation> scroll_to(Id id, float offset) {
    return std::make_shared<ScrollOperation>(std::move(id), offset, std::nullopt);
}

std::shared_ptr<Operation> scroll_into_view(Id id, float top, float bottom) {
    return std::make_shared<ScrollOperation>(std::move(id), top, bottom);
}

std::shared_ptr<Operation> focus(Id id) {
    return std::make_shared<FocusOperation>(std::move(id));
}

std::shared_ptr<Operation> unfocus_all() {
    return std::make_shared<FocusOperation>(std::nullopt);
}

bool is_focused_in(const std::function<void(Operation&)>& walk, const Id& id) {
    QueryFocus query(id);
    walk(query);
    return query.found;
}

}  // namespace toolkit
