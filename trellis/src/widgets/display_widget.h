// The widget class every draggable effect display shares: it holds the
// display's config, draws it when its bounds meet the viewport, hands each event
// to the display's behaviour function, publishes the edits that come back and
// shows the drag's cursor. A display supplies only a traits type:
//
//   struct Traits {
//       using State = ...;   // the widget state (holds a HandleDrag)
//       using Config = ...;  // what the panel hands the display on every view
//       using Input = ...;   // {bounds, cursor, now}
//       static WidgetReaction on_event(State&, const Config&, const Input&,
//                                      const toolkit::Event&, EditList&);
//       static void draw(toolkit::Renderer&, State&, const Config&,
//                        const toolkit::Rectangle& bounds);
//       // or, for a display that shows something moving with time, with
//       // the clock's reading: (..., bounds, steady_clock::time_point now)
//       static const HandleDrag& drag(const State&);
//       // optional: before each draw, for a display whose handles can move
//       // without the pointer moving, the hover taken from where it rests
//       static void take_hover(State&, const Config&, const toolkit::Rectangle& bounds,
//                              const toolkit::mouse::Cursor&);
//   };
#pragma once

#include <memory>
#include <utility>
#include <variant>

#include "core/event.h"
#include "core/mouse.h"
#include "param_edit.h"
#include "render/renderer.h"
#include "widget/widget.h"
#include "widgets/handle_drag.h"
#include "widgets/param_binding.h"
#include "widgets/widget_input.h"
#include "widgets/widget_reaction.h"

namespace trellis {

template <typename Traits>
class DisplayWidget : public toolkit::Widget<ParamEdit> {
  public:
    using State = typename Traits::State;
    using Config = typename Traits::Config;
    using Input = typename Traits::Input;

    explicit DisplayWidget(Config config) : config_(std::move(config)) {}

    DisplayWidget&& width(toolkit::Length w) && {
        width_ = w;
        return std::move(*this);
    }
    DisplayWidget&& height(toolkit::Length h) && {
        height_ = h;
        return std::move(*this);
    }
    DisplayWidget&& clock(WidgetClock clock) && {
        clock_ = std::move(clock);
        return std::move(*this);
    }

    toolkit::LengthSize size() const override { return {width_, height_}; }

    toolkit::Node layout(toolkit::Tree&, const toolkit::Renderer&,
                         const toolkit::Limits& limits) override {
        return toolkit::Node(
            limits.width(width_).height(height_).resolve(width_, height_, {0.0f, 0.0f}));
    }

    void draw(toolkit::Tree& tree, toolkit::Renderer& renderer, const toolkit::DrawStyle&,
              toolkit::Layout layout, toolkit::Cursor cursor,
              const toolkit::Rectangle& viewport) override {
        const toolkit::Rectangle bounds = layout.bounds();
        if (!bounds.intersects(viewport)) return;
        State& s = tree.state_as<State>();
        if constexpr (requires { Traits::take_hover(s, config_, bounds, cursor); }) {
            Traits::take_hover(s, config_, bounds, cursor);
        }
        if constexpr (requires { Traits::draw(renderer, s, config_, bounds, clock_()); }) {
            Traits::draw(renderer, s, config_, bounds, clock_());
        } else {
            Traits::draw(renderer, s, config_, bounds);
        }
    }

    toolkit::Tag tag() const override { return toolkit::Tag::of<State>(); }
    std::unique_ptr<toolkit::State> state() const override { return toolkit::make_state<State>(); }

    toolkit::Status on_event(toolkit::Tree& tree, const toolkit::Event& event,
                             toolkit::Layout layout, toolkit::Cursor cursor,
                             toolkit::Renderer& renderer, toolkit::Clipboard&,
                             toolkit::Shell<ParamEdit>& shell, const toolkit::Rectangle&) override {
        EditList out;
        const Input input{layout.bounds(), cursor, clock_()};
        const WidgetReaction r =
            Traits::on_event(tree.state_as<State>(), config_, input, event, out);
        for (const ParamEdit& edit : out) shell.publish(edit);
        if (r.redraw) {
            // What a frame tick asks for (a display's own background work)
            // changes only the display.
            if (std::holds_alternative<toolkit::window::RedrawRequested>(event)) {
                shell.request_redraw(layout.bounds());
                if constexpr (requires { Traits::opaque(layout.bounds(), renderer.scale()); }) {
                    shell.cover(Traits::opaque(layout.bounds(), renderer.scale()));
                }
            } else {
                shell.request_redraw();
            }
        }
        return r.status();
    }

    toolkit::mouse::Interaction mouse_interaction(const toolkit::Tree& tree, toolkit::Layout,
                                                  toolkit::Cursor, const toolkit::Rectangle&,
                                                  const toolkit::Renderer&) const override {
        return handle_drag_interaction(Traits::drag(tree.state_as<State>()));
    }

  private:
    Config config_;
    toolkit::Length width_ = toolkit::Length::fill();
    toolkit::Length height_ = toolkit::Length::fill();
    WidgetClock clock_ = steady_widget_clock();
};

}  // namespace trellis
