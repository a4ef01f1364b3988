#pragma once
// The retained part of the element tree: one node per widget holding the
// widget's state, its type tag and the child nodes. Views are rebuilt after
// every message; this tree survives and is reconciled with each new view by
// position and tag. A state's destructor is its drop hook: it runs when the
// widget leaves the tree or another kind of widget takes its place.

#include <memory>
#include <utility>
#include <vector>

namespace toolkit {

class Tag {
  public:
    static constexpr Tag stateless() { return Tag(nullptr); }
    template <typename T>
    static Tag of() {
        return Tag(&anchor<T>);
    }
    friend bool operator==(Tag, Tag) = default;

  private:
    template <typename T>
    static inline const char anchor = 0;
    constexpr explicit Tag(const void* id) : id_(id) {}
    const void* id_;
};

class State {
  public:
    virtual ~State() = default;
};

template <typename T>
class StateOf final : public State {
  public:
    template <typename... Args>
    explicit StateOf(Args&&... args) : value(std::forward<Args>(args)...) {}
    T value;
};

template <typename T, typename... Args>
std::unique_ptr<State> make_state(Args&&... args) {
    return std::make_unique<StateOf<T>>(std::forward<Args>(args)...);
}

struct Tree {
    Tag tag = Tag::stateless();
    std::unique_ptr<State> state;
    std::vector<Tree> children;

    template <typename T>
    T& state_as() {
        return static_cast<StateOf<T>*>(state.get())->value;
    }
    template <typename T>
    const T& state_as() const {
        return static_cast<const StateOf<T>*>(state.get())->value;
    }
};

}  // namespace toolkit
