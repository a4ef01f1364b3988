#include "widget/operation.h"

namespace toolkit {

void Operation::container(const Id*, const Rectangle&,
                          const std::function<void(Operation&)>& children) {
    children(*this);
}

void Operation::focusable(Focusable&, const Id*) {}

namespace {

class FocusOperation final : public Operation {
  public:
    explicit FocusOperation(std::optional<Id> target) : target_(std::move(target)) {}
    void focusable(Focusable& state, const Id* id) override {
        if (target_ && id && *id == *target_) {
            state.focus();
        } else {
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
    const Id& target_;
};

}  // namespace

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
