/*
 * Converts Xlib's modifier masks, key symbols and button numbers to the toolkit's values, and
 * modifier flags back to a mask. The functions keep no state, so they can be called in any order.
 * For a key event, X11Window::handle passes one key symbol separately to the name and text
 * lookups, and folds the key's own modifier bit into the event's state before reporting modifiers.
 */
#include "shell/x11_input.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

// Xlib's macro would hide the toolkit's Named::None.
#undef None

namespace toolkit::x11 {

using keyboard::Named;

// Lock and the other modifier masks are dropped, so a change in them alone gives an equal result
// and push_modifiers reports nothing.
keyboard::Modifiers modifiers_from_state(unsigned state) {
    std::uint8_t bits = 0;
    if (state & ShiftMask) bits |= keyboard::Modifiers::SHIFT;
    if (state & ControlMask) bits |= keyboard::Modifiers::CONTROL;
    if (state & Mod1Mask) bits |= keyboard::Modifiers::ALT;
    if (state & Mod4Mask) bits |= keyboard::Modifiers::LOGO;
    return keyboard::Modifiers(bits);
}

// The modifier bit a key itself carries, if it is a modifier key.
std::uint8_t modifier_of(unsigned long k) {
    switch (k) {
        case XK_Shift_L:
        case XK_Shift_R:
            return keyboard::Modifiers::SHIFT;
        case XK_Control_L:
        case XK_Control_R:
            return keyboard::Modifiers::CONTROL;
        case XK_Alt_L:
        case XK_Alt_R:
        // Meta shares the ALT flag with Alt, so either key changes the same bit.
        case XK_Meta_L:
        case XK_Meta_R:
            return keyboard::Modifiers::ALT;
        case XK_Super_L:
        case XK_Super_R:
            return keyboard::Modifiers::LOGO;
        default:
            return 0;
    }
}

// None is an answer the caller acts on: X11Window::handle then uses the key's text as its
// character.
Named named_from_keysym(unsigned long k) {
    switch (k) {
        case XK_Return:
        case XK_KP_Enter:
            return Named::Enter;
        case XK_Escape:
            return Named::Escape;
        case XK_Tab:
        // Common layouts send this symbol for Shift+Tab; without it that combination would lose
        // its Tab name.
        case XK_ISO_Left_Tab:
            return Named::Tab;
        case XK_BackSpace:
            return Named::Backspace;
        case XK_Delete:
        case XK_KP_Delete:
            return Named::Delete;
        // Space has a name and also types text, so handle lets its text through as it does for
        // unnamed keys.
        case XK_space:
            return Named::Space;
        case XK_Up:
        case XK_KP_Up:
            return Named::ArrowUp;
        case XK_Down:
        case XK_KP_Down:
            return Named::ArrowDown;
        case XK_Left:
        case XK_KP_Left:
            return Named::ArrowLeft;
        case XK_Right:
        case XK_KP_Right:
            return Named::ArrowRight;
        case XK_Home:
        case XK_KP_Home:
            return Named::Home;
        case XK_End:
        case XK_KP_End:
            return Named::End;
        case XK_Prior:
        case XK_KP_Prior:
            return Named::PageUp;
        case XK_Next:
        case XK_KP_Next:
            return Named::PageDown;
        case XK_Shift_L:
        case XK_Shift_R:
            return Named::Shift;
        case XK_Control_L:
        case XK_Control_R:
            return Named::Control;
        case XK_Alt_L:
        case XK_Alt_R:
            return Named::Alt;
        case XK_Super_L:
        case XK_Super_R:
            return Named::Super;
        default:
            return Named::None;
    }
}

namespace {

// Appends one to four bytes by the size of the code point, and nothing from 0x110000 up. For
// example, 0xE9 becomes C3 A9.
void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x110000) {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

}  // namespace

std::string text_from_keysym(unsigned long k) {
    std::string out;
    // The gap from 0x7F to 0x9F leaves out control codes.
    if ((k >= 0x20 && k <= 0x7E) || (k >= 0xA0 && k <= 0xFF)) {
        append_utf8(out, static_cast<char32_t>(k));
    } else if (k >= 0x01000100 && k <= 0x0110FFFF) {
        // 0x010020AC becomes 0x20AC, written as E2 82 AC. The upper bound keeps the result within
        // 0x10FFFF.
        append_utf8(out, static_cast<char32_t>(k - 0x01000000));
    }
    // Still empty for symbols outside both ranges, such as Return or the arrows.
    return out;
}

mouse::Button button_from_x(unsigned b) {
    switch (b) {
        case Button1:
            return mouse::Button::Left;
        case Button2:
            return mouse::Button::Middle;
        case Button3:
            return mouse::Button::Right;
        // Xlib names only buttons 1 to 5. The window turns 4 to 7 into wheel scrolling before it
        // calls this.
        case 8:
            return mouse::Button::Back;
        case 9:
            return mouse::Button::Forward;
        default:
            return mouse::Button::Other;
    }
}

// Undoes modifiers_from_state for these four flags only; other mask bits do not survive the round
// trip. Pressing Shift with state 0 yields ShiftMask here, which push_modifiers then reads as
// SHIFT.
unsigned state_from_modifiers(std::uint8_t bits) {
    return (bits & keyboard::Modifiers::SHIFT ? ShiftMask : 0u) |
           (bits & keyboard::Modifiers::CONTROL ? ControlMask : 0u) |
           (bits & keyboard::Modifiers::ALT ? Mod1Mask : 0u) |
           (bits & keyboard::Modifiers::LOGO ? Mod4Mask : 0u);
}

}  // namespace toolkit::x11
