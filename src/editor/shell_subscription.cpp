/*
 * Turns toolkit events into the editor's messages. Each filter looks at a single event and returns
 * its message or nothing, and keeps no state between calls. events_of joins a filter to a wrapper
 * that lifts the result into ShellMessage, and shell_subscription batches the streams that the
 * present gui state calls for.
 */
#include "editor/shell_subscription.h"

#if RAVELINO_EDITOR

#include <array>
#include <utility>
#include <vector>

namespace ravelino {
namespace {

using toolkit::keyboard::Code;

// Keyed by physical position, so another layout leaves the playing keys where they are: on an
// AZERTY board the key printed Q sits at KeyA and still gives 'a'.
constexpr std::array<std::pair<Code, char32_t>, 20> COMPUTER_KEYS = {{
    {Code::KeyA, U'a'}, {Code::KeyD, U'd'}, {Code::KeyE, U'e'},   {Code::KeyF, U'f'},
    {Code::KeyG, U'g'}, {Code::KeyH, U'h'}, {Code::KeyJ, U'j'},   {Code::KeyK, U'k'},
    {Code::KeyL, U'l'}, {Code::KeyO, U'o'}, {Code::KeyP, U'p'},   {Code::KeyS, U's'},
    {Code::KeyT, U't'}, {Code::KeyU, U'u'}, {Code::KeyW, U'w'},   {Code::KeyX, U'x'},
    {Code::KeyY, U'y'}, {Code::KeyZ, U'z'}, {Code::Quote, U'\''}, {Code::Semicolon, U';'},
}};

// T must be the same in filter and wrap. The listener copies just these two function pointers, so
// it holds no reference to the gui.
template <class T>
toolkit::Subscription<ShellMessage> events_of(std::optional<T> (*filter)(const toolkit::Event&,
                                                                         toolkit::Status),
                                              ShellMessage (*wrap)(T)) {
    return toolkit::Subscription<ShellMessage>::listen_with(
        [filter, wrap](const toolkit::Event& e, toolkit::Status s) -> std::optional<ShellMessage> {
            if (auto m = filter(e, s)) return wrap(std::move(*m));
            return std::nullopt;
        });
}

// events_of needs a function taking exactly ComputerKeyEvent, while event_message takes a
// ShellEvent; the conversion happens here.
ShellMessage computer_key_message(ComputerKeyEvent e) {
    return event_message(e);
}
ShellMessage browser_message(tessel::PresetBrowserMessage m) {
    return event_message(std::move(m));
}

// The size in the event is dropped: window_resized asks the window for its geometry instead.
std::optional<ShellMessage> window_size_event(const toolkit::Event& e, toolkit::Status) {
    if (std::holds_alternative<toolkit::window::Resized>(e)) return event_message(WindowResized{});
    return std::nullopt;
}

}  // namespace

std::optional<char32_t> computer_key_character(Code code) {
    for (const auto& [c, character] : COMPUTER_KEYS) {
        if (c == code) return character;
    }
    return std::nullopt;
}

std::optional<ComputerKeyEvent> computer_key_event(const toolkit::Event& event,
                                                   toolkit::Status status) {
    using Kind = ComputerKeyEvent::Kind;
    // The releases of keys still held may go to another window after this, so their notes would
    // hang. ReleaseAll does not use the character.
    if (std::holds_alternative<toolkit::window::Unfocused>(event)) {
        return ComputerKeyEvent{Kind::ReleaseAll, 0};
    }
    if (const auto* press = std::get_if<toolkit::keyboard::KeyPressed>(&event)) {
        const auto& m = press->modifiers;
        if (status == toolkit::Status::Captured || m.control() || m.alt() || m.logo() ||
            press->repeat) {
            return std::nullopt;
        }
        if (const auto c = computer_key_character(press->physical)) {
            return ComputerKeyEvent{Kind::Press, *c};
        }
        return std::nullopt;
    }
    // Neither status nor modifiers are tested: a key pressed alone and let go with Control down
    // must still end its note.
    if (const auto* release = std::get_if<toolkit::keyboard::KeyReleased>(&event)) {
        if (const auto c = computer_key_character(release->physical)) {
            return ComputerKeyEvent{Kind::Release, *c};
        }
    }
    return std::nullopt;
}

std::optional<tessel::PresetBrowserMessage> browser_key_event(const toolkit::Event& event,
                                                              toolkit::Status status) {
    using toolkit::keyboard::Named;
    const auto* press = std::get_if<toolkit::keyboard::KeyPressed>(&event);
    if (press == nullptr) return std::nullopt;
    // Repeats are not filtered, so holding an arrow keeps stepping.
    switch (press->key.named) {
        case Named::Enter:
            if (status == toolkit::Status::Captured) return std::nullopt;
            return tessel::PresetBrowserMessage::submit();
        case Named::ArrowDown:
            return tessel::PresetBrowserMessage::step(true);
        case Named::ArrowUp:
            return tessel::PresetBrowserMessage::step(false);
        case Named::Escape:
            return tessel::PresetBrowserMessage::cancel();
        default:
            return std::nullopt;
    }
}

// Sent for each left release, with or without a drag, since the filter cannot see the rack's
// state.
std::optional<FxRackMessage> rack_drop_event(const toolkit::Event& event, toolkit::Status) {
    const auto* released = std::get_if<toolkit::mouse::ButtonReleased>(&event);
    if (released != nullptr && released->button == toolkit::mouse::Button::Left) {
        return FxRackMessage{trellis::fx_rack::Drop{}};
    }
    return std::nullopt;
}

// The set of streams follows the gui: without a computer keyboard no note keys are heard, and
// while the browser is closed Enter and the arrows cannot load or step presets.
toolkit::Subscription<ShellMessage> shell_subscription(const RavelinoGui& gui) {
    using Sub = toolkit::Subscription<ShellMessage>;
    std::vector<Sub> streams;
    if (gui.computer_keyboard)
        streams.push_back(events_of(&computer_key_event, &computer_key_message));
    streams.push_back(Sub::frames([] { return event_message(Tick{}); }));
    streams.push_back(Sub::listen_with(&window_size_event));
    if (gui.browser.open) streams.push_back(events_of(&browser_key_event, &browser_message));
    streams.push_back(events_of(&rack_drop_event, &fx_rack_message));
    return Sub::batch(std::move(streams));
}

}  // namespace ravelino

#endif  // RAVELINO_EDITOR
