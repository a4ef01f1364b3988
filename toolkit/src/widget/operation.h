#pragma once
// Operations walk the element tree to query or change widget state from
// outside, such as focusing the text input with a given id.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/geometry.h"

namespace toolkit {

struct Id {
    std::string value;
    friend bool operator==(const Id&, const Id&) = default;
};

// State of a widget that can hold the keyboard focus.
class Focusable {
  public:
    virtual ~Focusable() = default;
    [[nodiscard]] virtual bool is_focused() const = 0;
    virtual void focus() = 0;
    virtual void unfocus() = 0;
};

// State of a widget whose content scrolls.
class ScrollTarget {
  public:
    virtual ~ScrollTarget() = default;
    // Moves the content so that this offset (logical pixels from its top) is
    // at the top of the viewport, clamped to the content.
    virtual void scroll_to(float offset) = 0;
    [[nodiscard]] virtual float offset() const = 0;
};

class Operation {
  public:
    virtual ~Operation() = default;
    // Containers call this around their children; the default visits them.
    virtual void container(const Id* id, const Rectangle& bounds,
                           const std::function<void(Operation&)>& children);
    virtual void focusable(Focusable& state, const Id* id);
    // Scrollables report their state with their viewport and content bounds.
    virtual void scrollable(ScrollTarget& state, const Id* id, const Rectangle& bounds,
                            const Rectangle& content);
};

// Focuses the focusable widget with this id and unfocuses every other one.
[[nodiscard]] std::shared_ptr<Operation> focus(Id id);
// Unfocuses every focusable widget.
[[nodiscard]] std::shared_ptr<Operation> unfocus_all();
// Scrolls the scrollable with this id so the offset is at the top.
[[nodiscard]] std::shared_ptr<Operation> scroll_to(Id id, float offset);
// Scrolls the scrollable with this id just enough to show the band
// [top, bottom) of its content (in content coordinates).
[[nodiscard]] std::shared_ptr<Operation> scroll_into_view(Id id, float top, float bottom);
// Reports whether the widget with this id holds the focus.
[[nodiscard]] bool is_focused_in(const std::function<void(Operation&)>& walk, const Id& id);

}  // namespace toolkit
