#pragma once
// Translation of X11 input to toolkit terms: modifier state, key symbols to
// named keys and typed text, pointer buttons.

#include <cstdint>
#include <string>

#include "core/keyboard.h"
#include "core/mouse.h"

namespace toolkit::x11 {

[[nodiscard]] keyboard::Modifiers modifiers_from_state(unsigned state);
// The modifier flag a key itself carries (0 for other keys).
[[nodiscard]] std::uint8_t modifier_of(unsigned long keysym);
// The X modifier mask bits for modifier flags.
[[nodiscard]] unsigned state_from_modifiers(std::uint8_t bits);
[[nodiscard]] keyboard::Named named_from_keysym(unsigned long keysym);
// The text a key symbol types: Latin-1 symbols are their code points and
// symbols from 0x01000000 on carry a Unicode code point.
[[nodiscard]] std::string text_from_keysym(unsigned long keysym);
[[nodiscard]] mouse::Button button_from_x(unsigned button);

}  // namespace toolkit::x11
