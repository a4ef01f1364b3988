#pragma once
// A test widget that records what the toolkit does to it: its state counts
// the events it saw and reports when it is dropped.

#include <string>
#include <vector>

#include "widget/element.h"

namespace toolkit_test {

using namespace toolkit;

struct ProbeLog {
    int drops = 0;
    std::vector<std::string> seen;  // "<name>:<event index>"
};

struct ProbeState {
    ProbeState(ProbeLog* log, std::string name) : log(log), name(std::move(name)) {}
    ProbeState(const ProbeState&) = delete;
    ~ProbeState() {
        if (log) ++log->drops;
    }
    ProbeLog* log;
    std::string name;  // the name of the widget that created the state
    int events = 0;
};

// Fixed size; captures presses inside its bounds and publishes its name.
template <typename Tag = void>
class Probe final : public Widget<std::string> {
  public:
    Probe(ProbeLog& log, std::string name, Length w = Length::fixed(10),
          Length h = Length::fixed(10))
        : log_(&log), name_(std::move(name)), w_(w), h_(h) {}

    // Says it acts on no frame notification (and is not handed them).
    Probe&& deaf() && {
        deaf_ = true;
        return std::move(*this);
    }

    LengthSize size() const override { return {w_, h_}; }
    Node layout(Tree&, const Renderer&, const Limits& limits) override {
        return Node(limits.width(w_).height(h_).resolve(w_, h_, {5.0f, 5.0f}));
    }
    bool hears_notifications() const override { return !deaf_; }
    void draw(Tree&, Renderer&, const DrawStyle&, Layout, Cursor, const Rectangle&) override {}
    toolkit::Tag tag() const override { return toolkit::Tag::of<Probe>(); }
    std::unique_ptr<State> state() const override { return make_state<ProbeState>(log_, name_); }
    Status on_event(Tree& tree, const Event& e, Layout layout, Cursor cursor, Renderer&, Clipboard&,
                    Shell<std::string>& shell, const Rectangle&) override {
        auto& s = tree.state_as<ProbeState>();
        ++s.events;
        log_->seen.push_back(name_);
        if (std::holds_alternative<mouse::ButtonPressed>(e) && cursor.is_over(layout.bounds())) {
            shell.publish(name_ + "/" + s.name);
            return Status::Captured;
        }
        return Status::Ignored;
    }

  private:
    ProbeLog* log_;
    std::string name_;
    Length w_;
    Length h_;
    bool deaf_ = false;
};

}  // namespace toolkit_test
