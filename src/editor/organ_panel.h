// The Organ page: the selected model's registration controls under a line
// that spells the registration out (and warns when it is silent), the
// vibrato, octave and output panels below, and the model's Tone panel with
// its response curves at the right. Built from the parameter values at every
// view; every control is a widget bound to one parameter, except the model
// switch, which asks the editor to change the model.
#pragma once

#include "editor/editor_build.h"
#if RAVELINO_EDITOR

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "editor/ravelino_gui.h"
#include "elements/elements.h"

namespace ravelino {

// Page metrics in logical pixels.
inline constexpr float ORGAN_PAGE_SPACING = 3.0f;
inline constexpr float TONE_PANEL_WIDTH = 260.0f;
inline constexpr float ORGAN_BOTTOM_ROW_HEIGHT = 112.0f;
inline constexpr float VIBRATO_PANEL_WIDTH = 184.0f;
inline constexpr float OUTPUT_PANEL_WIDTH = 176.0f;
inline constexpr float STANDARD_KNOB_DIAMETER = 36.0f;

inline constexpr toolkit::Color DRAWBAR_IVORY{0.93f, 0.92f, 0.89f, 1.0f};
inline constexpr toolkit::Color DRAWBAR_RED{0.72f, 0.22f, 0.18f, 1.0f};
inline constexpr toolkit::Color BOOSTER_GREEN{0.3f, 0.62f, 0.38f, 1.0f};

inline constexpr std::array<const char*, 6> FOOTAGE_CAPTIONS = {"16'", "8'", "4'", "IV", "~", "M"};
inline constexpr std::array<const char*, 7> VOICE_TAB_CAPTIONS = {
    "Bass 16'",   "Strings 16'\nFlute 8'", "Oboe 8'",
    "Trumpet 8'", "Strings 8'\nFlute 4'",  "Piccolo 4'",
    "Strings 4'"};
inline constexpr std::array<const char*, 5> BOOSTER_CAPTIONS = {"16'", "8'", "4'", "All\nBooster",
                                                                "MTB\nOn"};

// The line above the registration controls: what sounds, and a note that
// takes the accent instead when nothing does.
struct RegistrationSummary {
    std::string text;
    std::string note;
    bool warning = false;
    friend bool operator==(const RegistrationSummary&, const RegistrationSummary&) = default;
};

[[nodiscard]] RegistrationSummary continental_summary(const std::array<float, 6>& sliders);
[[nodiscard]] RegistrationSummary compact_summary(const std::array<bool, 7>& tabs,
                                                  const std::array<bool, 5>& boosters);
[[nodiscard]] RegistrationSummary registration_summary(const OrganParams& params);

// The parameters the page shows only through controls that redraw themselves
// when their value moves and through its live parts (the registration line,
// the tone curves): an edit to one of them keeps the page's view and redraws
// just what shows it.
[[nodiscard]] std::vector<const framework::params::Param*> organ_live_params(
    const OrganParams& params);

[[nodiscard]] toolkit::Element<ShellMessage> organ_panel_view(RavelinoGui& gui);
[[nodiscard]] toolkit::Element<ShellMessage> model_switch_view(
    RavelinoGui& gui, std::string caption, toolkit::Element<ShellMessage> content);
// Drawbars first..end-1 (0-based) in a row.
[[nodiscard]] toolkit::Element<ShellMessage> footage_slider_row(OrganParams& params,
                                                                std::size_t first, std::size_t end,
                                                                toolkit::Color body);
[[nodiscard]] toolkit::Element<ShellMessage> two_state_label(std::string text, toolkit::Font font,
                                                             std::string note, bool warning,
                                                             float size);

}  // namespace ravelino

#endif  // RAVELINO_EDITOR
