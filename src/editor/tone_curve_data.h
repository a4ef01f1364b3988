// The curves of the Organ page's Tone panel: drawn-only models of how the
// voicing controls shape the spectrum, with their own constants. For the
// Continental, the "~" (flute) voice's two-section RC low-pass and the "M"
// (reed) voice's high-frequency tilt, both behind the Low Cut high-pass and
// at the voices' levels; for the Compact, the six register filters (a
// third-order RC ladder whose capacitors follow Round Filter Scale) and the
// three resonant peaks of the sharp voices. Every curve is 240 dB values on
// one log grid from 20 Hz to 20 kHz. Pure functions, run on the editor's
// thread; nothing here reads the organ engine.
#pragma once

#include "editor/editor_build.h"
#if RAVELINO_EDITOR

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "widgets/tone_curves.h"

namespace ravelino {

inline constexpr std::size_t TONE_CURVE_POINTS = 240;

// f_i = 20 x 1000^(i / 239) Hz, in single precision.
[[nodiscard]] const std::array<float, TONE_CURVE_POINTS>& tone_curve_grid();

inline constexpr std::array<double, 6> REGISTER_CAPACITORS = {3.3e-8, 1.5e-8, 6.8e-9,
                                                              3.9e-9, 1.8e-9, 1e-9};

struct SharpVoicePeak {
    float centre_hz;
    float q;
    float gain_db;
};
inline constexpr std::array<SharpVoicePeak, 3> SHARP_VOICE_PEAKS = {
    {{689.0f, 2.74f, 6.56f}, {420.0f, 3.22f, 13.5f}, {450.0f, 4.47f, 8.83f}}};

// The curves' levels from the drawbars of the two voices ("slider_5" for
// "~", "slider_6" for "M"): a drawbar fully out gives +19 dB for the flute
// and 0 dB for the reed; a drawbar in (or not a number) silences the curve.
[[nodiscard]] float flute_level_db(float drawbar);
[[nodiscard]] float reed_level_db(float drawbar);

// The Low Cut control's second-order Butterworth high-pass at a frequency;
// 1 when the control is below 20 Hz (off) or not a number.
[[nodiscard]] double low_cut_gain(float low_cut_hz, double hz);

[[nodiscard]] std::vector<float> flute_curve_db(float corner_hz, float low_cut_hz, float level_db);
[[nodiscard]] std::vector<float> reed_curve_db(float tilt, float low_cut_hz, float level_db);

// 1 at 0 Hz; the scale is held to 0.25..4 and the index to 0..5.
[[nodiscard]] float register_filter_magnitude(unsigned index, float scale, float hz);
[[nodiscard]] std::vector<float> register_curve_db(unsigned index, float scale);
// A band-pass peak of gain_db at the centre; Q below 0.5 counts as 0.5.
[[nodiscard]] std::vector<float> bandpass_curve_db(float centre_hz, float q, float gain_db);

inline constexpr std::array<const char*, 6> REGISTER_LABELS = {"C2", "C3", "C4", "C5", "C6", "C7"};

// Labelled REGISTER_LABELS, register 0 to 5.
[[nodiscard]] std::vector<trellis::ToneCurve> octave_curves(
    float scale, const std::array<toolkit::Color, 6>& colours);
[[nodiscard]] std::vector<trellis::ToneCurve> sharp_voice_curves(
    float shift, const std::array<toolkit::Color, 3>& colours,
    const std::array<std::string, 3>& labels);

}  // namespace ravelino

#endif  // RAVELINO_EDITOR
