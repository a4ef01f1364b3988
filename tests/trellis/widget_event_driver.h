// Drives one parameter widget through events as the editor would: the view is
// rebuilt after every event (states survive by position and tag), published
// Sets are applied to their parameter like a host that follows the editor,
// double clicks read a clock the test moves, the cursor services and the drop
// sink are recording stand-ins. Edits are kept as short text ("B S0.5 E") so a
// table row's expectation and its failure read alike.
#pragma once

#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "elements/text.h"
#include "param_edit.h"
#include "render/renderer.h"
#include "runtime/user_interface.h"
#include "shell/cursor_services.h"
#include "widgets/drop_sink.h"
#include "widgets/widget_input.h"

namespace trellis_test {

using trellis::ParamEdit;
// Builds the widget under test; it reads the driver's clock for double clicks.
using View = std::function<toolkit::Element<ParamEdit>(const trellis::WidgetClock&)>;

struct RecordingDrops final : trellis::DropSink {
    std::vector<framework::params::Param*> gestures;
    void gesture_dropped(framework::params::Param& p) override { gestures.push_back(&p); }
    void note_dropped(std::uint8_t) override {}
};

inline std::string edit_text(const ParamEdit& e) {
    char buf[32];
    switch (e.kind) {
        case ParamEdit::Kind::Begin:
            return "B";
        case ParamEdit::Kind::End:
            return "E";
        case ParamEdit::Kind::Set:
            std::snprintf(buf, sizeof buf, "S%.4g", static_cast<double>(e.value));
            return buf;
        case ParamEdit::Kind::SetOnce:
            std::snprintf(buf, sizeof buf, "O%.4g", static_cast<double>(e.value));
            return buf;
    }
    return "?";
}

inline std::string edits_text(const std::vector<ParamEdit>& edits) {
    std::string out;
    for (const ParamEdit& e : edits) {
        if (!out.empty()) out += ' ';
        out += edit_text(e);
    }
    return out;
}

// Edits with the names their parameters have in a test, "B Freq, S Freq 0.5, E Freq":
// for widgets that drive several parameters.
inline std::string named_edits_text(
    const std::vector<ParamEdit>& edits,
    const std::map<const framework::params::Param*, std::string>& names) {
    std::string out;
    for (const ParamEdit& e : edits) {
        if (!out.empty()) out += ", ";
        const auto found = names.find(e.param);
        const std::string name = found != names.end() ? found->second : "?";
        char buf[48];
        switch (e.kind) {
            case ParamEdit::Kind::Begin:
                out += "B " + name;
                break;
            case ParamEdit::Kind::End:
                out += "E " + name;
                break;
            default:
                std::snprintf(buf, sizeof buf, "S %s %.4g", name.c_str(),
                              static_cast<double>(e.value));
                out += buf;
        }
    }
    return out;
}

class WidgetDriver {
  public:
    using Clock = std::chrono::steady_clock;

    WidgetDriver(View view, toolkit::Size size) : view_(std::move(view)), size_(size) {
        cursor_services.position = toolkit::GlobalPoint{500, 400};
        toolkit::set_cursor_services(&cursor_services);
        ui_.emplace(view_(clock_), size_, toolkit::Tree{}, renderer_);
    }
    ~WidgetDriver() {
        ui_.reset();
        toolkit::set_cursor_services(nullptr);
    }
    WidgetDriver(const WidgetDriver&) = delete;
    WidgetDriver& operator=(const WidgetDriver&) = delete;

    void wait(int ms) { now_ += std::chrono::milliseconds(ms); }

    toolkit::Status send(const toolkit::Event& e) {
        std::vector<ParamEdit> out;
        const auto result = ui_->update({&e, 1}, cursor_, renderer_, clipboard_, out);
        redraw = result.redraw || !result.damage.empty();  // all of the window or areas of it
        whole_redraw = result.redraw;
        for (const ParamEdit& edit : out) {
            if (apply &&
                (edit.kind == ParamEdit::Kind::Set || edit.kind == ParamEdit::Kind::SetOnce)) {
                edit.param->set_normalized(edit.value);
            }
            edits.push_back(edit);
        }
        rebuild();
        return result.statuses.front();
    }

    toolkit::Status move(float x, float y) {
        cursor_ = toolkit::mouse::Cursor::available({x, y});
        return send(toolkit::mouse::CursorMoved{{x, y}});
    }
    // The pointer leaves the window: as in the runtime, the cursor loses its
    // position before the widget hears of it.
    toolkit::Status leave() {
        cursor_ = toolkit::mouse::Cursor::unavailable();
        return send(toolkit::mouse::CursorLeft{});
    }
    toolkit::Status press(toolkit::mouse::Button b = toolkit::mouse::Button::Left) {
        return send(toolkit::mouse::ButtonPressed{b});
    }
    toolkit::Status release() {
        return send(toolkit::mouse::ButtonReleased{toolkit::mouse::Button::Left});
    }
    toolkit::Status click_at(float x, float y) {
        move(x, y);
        const auto s = press();
        release();
        return s;
    }
    toolkit::Status modifiers(std::uint8_t bits) {
        return send(toolkit::keyboard::ModifiersChanged{toolkit::keyboard::Modifiers(bits)});
    }
    toolkit::Status finger_press(float x, float y) {
        return send(toolkit::touch::FingerPressed{1, {x, y}});
    }
    toolkit::Status finger_move(float x, float y) {
        return send(toolkit::touch::FingerMoved{1, {x, y}});
    }
    toolkit::Status finger_lift(float x, float y) {
        return send(toolkit::touch::FingerLifted{1, {x, y}});
    }

    // Builds the view again, as the editor does after every message.
    void rebuild() {
        toolkit::Tree tree = std::move(*ui_).into_cache();
        ui_.emplace(view_(clock_), size_, std::move(tree), renderer_);
    }
    // The widget leaves the view: its state is dropped.
    void drop() {
        ui_.emplace(toolkit::Element<ParamEdit>(toolkit::Space<ParamEdit>(
                        toolkit::Length::shrink(), toolkit::Length::shrink())),
                    size_, toolkit::Tree{}, renderer_);
    }

    [[nodiscard]] toolkit::mouse::Interaction interaction() {
        return ui_->mouse_interaction(renderer_, cursor_);
    }
    [[nodiscard]] toolkit::Rectangle bounds() const { return ui_->layout().bounds; }

    // Draws the view at a scale onto the given background; read with pixel().
    toolkit::Renderer& render(float scale, toolkit::Color background) {
        canvas_ = std::make_unique<toolkit::Renderer>(size_, scale);
        canvas_->begin_frame(background);
        ui_->draw(*canvas_, toolkit::DrawStyle{}, cursor_);
        canvas_->end_frame();
        return *canvas_;
    }

    [[nodiscard]] std::string text() const { return edits_text(edits); }

    std::vector<ParamEdit> edits;
    bool redraw = false;
    bool whole_redraw = false;  // the last event asked for all of the window
    bool apply = true;
    toolkit::RecordingCursorServices cursor_services;
    RecordingDrops drops;

  private:
    View view_;
    toolkit::Size size_;
    trellis::DropSinkScope sink_{&drops};
    toolkit::Renderer renderer_{{100.0f, 100.0f}, 1.0f};
    toolkit::MemoryClipboard clipboard_;
    toolkit::mouse::Cursor cursor_ = toolkit::mouse::Cursor::unavailable();
    Clock::time_point now_ = Clock::time_point{} + std::chrono::hours(1);
    trellis::WidgetClock clock_ = [this] { return now_; };
    std::optional<toolkit::UserInterface<ParamEdit>> ui_;
    std::unique_ptr<toolkit::Renderer> canvas_;
};

}  // namespace trellis_test
