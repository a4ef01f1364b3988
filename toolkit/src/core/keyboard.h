#pragma once
// Keyboard vocabulary: modifier flags, named keys, and physical key codes
// (the position on a US keyboard, whatever the user's layout).

#include <cstdint>
#include <string>

namespace toolkit::keyboard {

class Modifiers {
  public:
    static constexpr std::uint8_t SHIFT = 1;
    static constexpr std::uint8_t CONTROL = 2;
    static constexpr std::uint8_t ALT = 4;   // Option
    static constexpr std::uint8_t LOGO = 8;  // Super / Windows key

    constexpr Modifiers() = default;
    constexpr explicit Modifiers(std::uint8_t bits) : bits_(bits) {}
    [[nodiscard]] constexpr std::uint8_t bits() const { return bits_; }
    [[nodiscard]] constexpr bool shift() const { return (bits_ & SHIFT) != 0; }
    [[nodiscard]] constexpr bool control() const { return (bits_ & CONTROL) != 0; }
    [[nodiscard]] constexpr bool alt() const { return (bits_ & ALT) != 0; }
    [[nodiscard]] constexpr bool logo() const { return (bits_ & LOGO) != 0; }
    // The platform's shortcut modifier; Control on Linux.
    [[nodiscard]] constexpr bool command() const { return control(); }
    friend constexpr bool operator==(Modifiers, Modifiers) = default;

  private:
    std::uint8_t bits_ = 0;
};

enum class Named : std::uint8_t {
    None,
    Enter,
    Escape,
    Tab,
    Backspace,
    Delete,
    Space,
    ArrowUp,
    ArrowDown,
    ArrowLeft,
    ArrowRight,
    Home,
    End,
    PageUp,
    PageDown,
    Shift,
    Control,
    Alt,
    Super,
};

// A key as the layout produces it: a named key, or the text it types.
struct Key {
    Named named = Named::None;
    std::string character;  // UTF-8; empty for named keys
    [[nodiscard]] bool is_named(Named n) const { return named == n; }
};

// Physical positions, named after the US layout.
enum class Code : std::uint16_t {
    Unidentified,
    KeyA,
    KeyB,
    KeyC,
    KeyD,
    KeyE,
    KeyF,
    KeyG,
    KeyH,
    KeyI,
    KeyJ,
    KeyK,
    KeyL,
    KeyM,
    KeyN,
    KeyO,
    KeyP,
    KeyQ,
    KeyR,
    KeyS,
    KeyT,
    KeyU,
    KeyV,
    KeyW,
    KeyX,
    KeyY,
    KeyZ,
    Digit0,
    Digit1,
    Digit2,
    Digit3,
    Digit4,
    Digit5,
    Digit6,
    Digit7,
    Digit8,
    Digit9,
    Minus,
    Equal,
    BracketLeft,
    BracketRight,
    Backslash,
    Semicolon,
    Quote,
    Backquote,
    Comma,
    Period,
    Slash,
    Enter,
    Escape,
    Tab,
    Backspace,
    Delete,
    Space,
    ArrowUp,
    ArrowDown,
    ArrowLeft,
    ArrowRight,
    Home,
    End,
    PageUp,
    PageDown,
    ShiftLeft,
    ShiftRight,
    ControlLeft,
    ControlRight,
    AltLeft,
    AltRight,
    SuperLeft,
    SuperRight,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
};

// Physical code from a Linux evdev scan code (X11 key codes are these plus 8).
[[nodiscard]] Code code_from_evdev(unsigned scan_code);

}  // namespace toolkit::keyboard
