// The editor's one dark theme: the named palette, the linear colour blend used
// for hover and press looks, the per-thread UI scale with the rounded metrics
// views derive from it, and the two shared style functions.
#pragma once

#include "core/color.h"
#include "elements/style.h"

namespace trellis {

using toolkit::Color;

inline constexpr Color TEXT = Color::rgb8(233, 235, 238);
inline constexpr Color TEXT_SECONDARY = Color::rgb8(154, 160, 168);
inline constexpr Color TEXT_MUTED = Color::rgb8(126, 132, 140);
inline constexpr Color TEXT_DIM = Color::rgb8(90, 96, 104);
inline constexpr Color LINE = Color::rgb8(58, 63, 70);
inline constexpr Color WELL = Color::rgb8(28, 31, 35);
inline constexpr Color WELL_RAISED = Color::rgb8(36, 40, 45);
inline constexpr Color PLOT_WELL = Color::rgb8(5, 5, 6);
inline constexpr Color PLOT_WELL_FILL = Color::rgb8(10, 11, 13);
inline constexpr Color ACCENT = Color::rgb8(255, 138, 61);
inline constexpr Color PANEL_TOP = Color::rgb8(38, 42, 48);
inline constexpr Color PANEL_BOTTOM = Color::rgb8(27, 30, 34);

// The logical size the editor is designed at.
inline constexpr float DESIGN_WIDTH = 900.0f;
inline constexpr float DESIGN_HEIGHT = 580.0f;

// a + (b - a) * t on all four components, t clamped to 0..1 (NaN counts as 0).
[[nodiscard]] Color colour_lerp(Color a, Color b, float t);

// min(w / W, h / H) clamped to 1.0..1.75; 1.0 for a design size that is not
// positive and for a result that is not finite.
[[nodiscard]] float fit_ui_scale(float width, float height, float design_width,
                                 float design_height);

// The calling thread's UI scale: 1.0 except while a view is being built, so
// sizes derived from it are fixed into the elements, never read while drawing.
class UiScale {
  public:
    [[nodiscard]] static float get();
    static void set(float scale);

    // Sets the scale for the guard's lifetime and puts the previous one back.
    class Scope {
      public:
        explicit Scope(float scale);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

      private:
        float previous_;
    };
};

// round(UiScale x base), halves away from zero.
[[nodiscard]] float ui_scale_len(float length);
[[nodiscard]] float ui_px();     // base 12
[[nodiscard]] float ui_px_10();  // base 10
[[nodiscard]] float ui_px_8();   // base 8
[[nodiscard]] float ui_px_6();   // base 6
[[nodiscard]] float ui_px_4();   // base 4

// The raised gradient button: lighter under the pointer, pushed in (reversed
// gradient, no shadow) while pressed or selected; a selected button's text is
// the accent.
[[nodiscard]] toolkit::button::Style button_style(Color accent, bool selected,
                                                  toolkit::button::Status status);

// The dark well with a darker top edge that the tempo-sync button sits in.
[[nodiscard]] toolkit::container::Style inset_well_style();

}  // namespace trellis
