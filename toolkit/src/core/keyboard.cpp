/*
 * Translates scan codes to physical keys by a linear search through a constant table. It keeps no
 * state, and a code without an entry comes back as Unidentified.
 */
#include "core/keyboard.h"

#include <utility>

namespace toolkit::keyboard {
namespace {

using enum Code;
// Kept in scan code order for reading; the search does not depend on it. The mapping cannot be
// inverted, since 28 and 96 both give Enter. Gaps such as 55 are codes that stay Unidentified.
constexpr std::pair<unsigned, Code> EVDEV[] = {
    {1, Escape},       {2, Digit1},        {3, Digit2},      {4, Digit3},       {5, Digit4},
    {6, Digit5},       {7, Digit6},        {8, Digit7},      {9, Digit8},       {10, Digit9},
    {11, Digit0},      {12, Minus},        {13, Equal},      {14, Backspace},   {15, Tab},
    {16, KeyQ},        {17, KeyW},         {18, KeyE},       {19, KeyR},        {20, KeyT},
    {21, KeyY},        {22, KeyU},         {23, KeyI},       {24, KeyO},        {25, KeyP},
    {26, BracketLeft}, {27, BracketRight}, {28, Enter},      {29, ControlLeft}, {30, KeyA},
    {31, KeyS},        {32, KeyD},         {33, KeyF},       {34, KeyG},        {35, KeyH},
    {36, KeyJ},        {37, KeyK},         {38, KeyL},       {39, Semicolon},   {40, Quote},
    {41, Backquote},   {42, ShiftLeft},    {43, Backslash},  {44, KeyZ},        {45, KeyX},
    {46, KeyC},        {47, KeyV},         {48, KeyB},       {49, KeyN},        {50, KeyM},
    {51, Comma},       {52, Period},       {53, Slash},      {54, ShiftRight},  {56, AltLeft},
    {57, Space},       {59, F1},           {60, F2},         {61, F3},          {62, F4},
    {63, F5},          {64, F6},           {65, F7},         {66, F8},          {67, F9},
    {68, F10},         {87, F11},          {88, F12},        {96, Enter},       {97, ControlRight},
    {100, AltRight},   {102, Home},        {103, ArrowUp},   {104, PageUp},     {105, ArrowLeft},
    {106, ArrowRight}, {107, End},         {108, ArrowDown}, {109, PageDown},   {111, Delete},
    {125, SuperLeft},  {126, SuperRight},
};

}  // namespace

// Callers holding an X11 key code must subtract 8 first: 38 becomes 30, which is KeyA, while 38
// passed unchanged would be found as KeyL.
Code code_from_evdev(unsigned scan_code) {
    if (scan_code == 0) return Unidentified;
    for (const auto& [scan, code] : EVDEV) {
        if (scan == scan_code) return code;
    }
    return Unidentified;
}

}  // namespace toolkit::keyboard
