#pragma once
// A canvas: a widget whose drawing and event handling come from a program
// object. The program keeps its own state type in the retained tree (where a
// geometry Cache lives for parts that rarely change) and may publish one
// message per event.
//
// A program P provides:
//   using State = ...;  (default-constructible)
//   void draw(State&, Renderer&, const Rectangle& bounds, Cursor) const;
//   std::pair<Status, std::optional<Message>> update(State&, const Event&, const Rectangle& bounds,
//   Cursor) const; Interaction mouse_interaction(const State&, const Rectangle& bounds, Cursor)
//   const;

#include <optional>
#include <utility>

#include "render/frame.h"
#include "widget/widget.h"

namespace toolkit {

template <typename Message, typename Program>
class Canvas final : public Widget<Message> {
  public:
    using ProgramState = typename Program::State;

    explicit Canvas(Program program) : program_(std::move(program)) {}
    Canvas&& width(Length w) && {
        width_ = w;
        return std::move(*this);
    }
    Canvas&& height(Length h) && {
        height_ = h;
        return std::move(*this);
    }

    LengthSize size() const override { return {width_, height_}; }
    Node layout(Tree&, const Renderer&, const Limits& limits) override {
        return Node(limits.width(width_).height(height_).resolve(width_, height_, {0.0f, 0.0f}));
    }
    Tag tag() const override { return Tag::of<Canvas>(); }
    std::unique_ptr<State> state() const override { return make_state<ProgramState>(); }
    void draw(Tree& tree, Renderer& r, const DrawStyle&, Layout layout, Cursor cursor,
              const Rectangle& viewport) override {
        const Rectangle bounds = layout.bounds();
        if (!bounds.intersects(viewport) || bounds.width < 1.0f || bounds.height < 1.0f) return;
        program_.draw(tree.state_as<ProgramState>(), r, bounds, cursor);
    }
    Status on_event(Tree& tree, const Event& e, Layout layout, Cursor cursor, Renderer&, Clipboard&,
                    Shell<Message>& shell, const Rectangle&) override {
        auto [status, message] =
            program_.update(tree.state_as<ProgramState>(), e, layout.bounds(), cursor);
        if (message) shell.publish(std::move(*message));
        if (status == Status::Captured || message) shell.request_redraw();
        return status;
    }
    Interaction mouse_interaction(const Tree& tree, Layout layout, Cursor cursor, const Rectangle&,
                                  const Renderer&) const override {
        return program_.mouse_interaction(tree.state_as<ProgramState>(), layout.bounds(), cursor);
    }

  private:
    Program program_;
    Length width_ = Length::fill();
    Length height_ = Length::fill();
};

}  // namespace toolkit
