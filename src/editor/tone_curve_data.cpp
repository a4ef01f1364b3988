/*
 * Computes the drawn tone curves in closed form: each model works out a linear magnitude at one
 * frequency, and curve() samples it over the shared log grid into decibels. The level functions
 * turn drawbar positions into dB, which the flute and reed curves turn back into a linear factor
 * and multiply with their filter and low-cut gains. octave_curves and sharp_voice_curves bundle
 * finished curves with labels and colours. The grid, built on first use, is the only state kept
 * between calls.
 */
#include "editor/tone_curve_data.h"

#if RAVELINO_EDITOR

#include <cmath>
#include <complex>
#include <numbers>

namespace ravelino {
namespace {

// Floors the logarithm's argument, so a zero magnitude plots at -180 dB instead of minus infinity.
constexpr double MIN_MAGNITUDE = 1e-9;
// Where the flute's low-pass 1 / (1 + 5s + 2s^2) is 3 dB down.
constexpr double FLUTE_CORNER_X = 0.2172436;
constexpr double REED_CORNER_HZ = 2000.0;
// The register ladder's direct-current gain, 15 / 143, as a float.
constexpr double REGISTER_DC_GAIN = 0.10489510744810104;

float to_db(double magnitude) {
    return static_cast<float>(20.0 * std::log10(std::fmax(magnitude, MIN_MAGNITUDE)));
}

// Position 8 and above give 0 dB and 4 gives about -6 dB; the 1e-6 floor stops the fall at -120
// dB.
float drawbar_db(float drawbar) {
    return 20.0f * std::log10(std::fmax(std::fmin(drawbar, 8.0f) / 8.0f, 1e-6f));
}

bool drawbar_out(float drawbar) {
    return drawbar > 0.0f && std::isfinite(drawbar);
}

// One value per grid frequency.
template <typename F>
std::vector<float> curve(F value_at) {
    std::vector<float> values;
    values.reserve(TONE_CURVE_POINTS);
    for (const float hz : tone_curve_grid()) values.push_back(value_at(hz));
    return values;
}

}  // namespace

const std::array<float, TONE_CURVE_POINTS>& tone_curve_grid() {
    static const std::array<float, TONE_CURVE_POINTS> grid = [] {
        std::array<float, TONE_CURVE_POINTS> g{};
        // 239 is the last index, so the grid runs from 20 Hz to 20 kHz; it has to follow
        // TONE_CURVE_POINTS if that changes.
        for (std::size_t i = 0; i < g.size(); ++i)
            g[i] = 20.0f * std::pow(20000.0f / 20.0f, static_cast<float>(i) / 239.0f);
        return g;
    }();
    return grid;
}

// The silent value is the -120 dB floor of drawbar_db with the same 19 dB added.
float flute_level_db(float drawbar) {
    return drawbar_out(drawbar) ? drawbar_db(drawbar) + 19.0f : -101.0f;
}

float reed_level_db(float drawbar) {
    return drawbar_out(drawbar) ? drawbar_db(drawbar) : -120.0f;
}

double low_cut_gain(float low_cut_hz, double hz) {
    // The negated test also sends NaN to the off case.
    if (!(low_cut_hz >= 20.0f)) return 1.0;
    const double r = hz / static_cast<double>(low_cut_hz);
    return r * r / std::sqrt(r * r * r * r + 1.0);
}

std::vector<float> flute_curve_db(float corner_hz, float low_cut_hz, float level_db) {
    const double level = std::pow(10.0, static_cast<double>(level_db) / 20.0);
    const double corner = std::fmax(static_cast<double>(corner_hz), 1.0);
    return curve([&](float hz) {
        // Scales the axis so that hz at the corner lands on x = 0.2172, where 25x^2 + (1 - 2x^2)^2
        // is 2 and h is 0.707.
        const double x = hz / corner * FLUTE_CORNER_X;
        const double re = 1.0 - 2.0 * x * x;
        const double h = 1.0 / std::sqrt(25.0 * x * x + re * re);
        return to_db(level * h * low_cut_gain(low_cut_hz, hz));
    });
}

std::vector<float> reed_curve_db(float tilt, float low_cut_hz, float level_db) {
    const double level = std::pow(10.0, static_cast<double>(level_db) / 20.0);
    // NaN-dropping clamp: a tilt that is not a number adds nothing.
    const double k = 2.0 * std::fmin(std::fmax(static_cast<double>(tilt), 0.0), 1.0);
    return curve([&](float hz) {
        const double l = hz / REED_CORNER_HZ;
        // Real and imaginary parts of 1 + k jl / (1 + jl), which is 1 at low frequencies and 1 + k
        // far above 2 kHz. At 2 kHz with full tilt k = 2, so re = 2, im = 1 and the lift is about
        // 7 dB.
        const double d = 1.0 + l * l;
        const double re = 1.0 + k * l * l / d;
        const double im = k * l / d;
        return to_db(level * std::sqrt(re * re + im * im) * low_cut_gain(low_cut_hz, hz));
    });
}

float register_filter_magnitude(unsigned index, float scale, float hz) {
    // fmax drops a NaN, so such a scale counts as 0.25.
    const float a = std::fmin(std::fmax(scale, 0.25f), 4.0f);
    const float c = a * static_cast<float>(REGISTER_CAPACITORS[std::min(index, 5u)]);
    const std::complex<double> s(
        0.0, 2.0 * std::numbers::pi * static_cast<double>(hz) * static_cast<double>(c));
    // At s = 0 only 143 / 15 is left, the inverse of the DC gain, so the division below makes the
    // result 1 there.
    const std::complex<double> d =
        143.0 / 15.0 + 768000.0 * s + 1.0815e10 * s * s + 3.96e13 * s * s * s;
    return static_cast<float>(std::abs(1.0 / d) / REGISTER_DC_GAIN);
}

std::vector<float> register_curve_db(unsigned index, float scale) {
    return curve([&](float hz) { return to_db(register_filter_magnitude(index, scale, hz)); });
}

std::vector<float> bandpass_curve_db(float centre_hz, float q, float gain_db) {
    const double peak = std::pow(10.0, static_cast<double>(gain_db) / 20.0);
    const double centre = std::fmax(static_cast<double>(centre_hz), 1.0);
    const double width = std::fmax(static_cast<double>(q), 0.5);
    return curve([&](float hz) {
        const double t = hz / centre;
        const double u = t / width;
        // Zero at the centre, where m therefore equals peak whatever the Q.
        const double off = 1.0 - t * t;
        const double m = peak * u / std::fmax(std::sqrt(u * u + off * off), MIN_MAGNITUDE);
        return to_db(static_cast<float>(m));
    });
}

std::vector<trellis::ToneCurve> octave_curves(float scale,
                                              const std::array<toolkit::Color, 6>& colours) {
    std::vector<trellis::ToneCurve> curves;
    curves.reserve(colours.size());
    for (unsigned k = 0; k < colours.size(); ++k)
        curves.push_back({register_curve_db(k, scale), REGISTER_LABELS[k], colours[k]});
    return curves;
}

std::vector<trellis::ToneCurve> sharp_voice_curves(float shift,
                                                   const std::array<toolkit::Color, 3>& colours,
                                                   const std::array<std::string, 3>& labels) {
    std::vector<trellis::ToneCurve> curves;
    curves.reserve(SHARP_VOICE_PEAKS.size());
    for (std::size_t p = 0; p < SHARP_VOICE_PEAKS.size(); ++p) {
        // The shift moves all three centres and leaves Q and gain alone: 2 takes 420 Hz to 840 Hz.
        // Labels and colours must follow the order of SHARP_VOICE_PEAKS.
        const SharpVoicePeak& peak = SHARP_VOICE_PEAKS[p];
        curves.push_back({bandpass_curve_db(peak.centre_hz * shift, peak.q, peak.gain_db),
                          labels[p], colours[p]});
    }
    return curves;
}

}  // namespace ravelino

#endif  // RAVELINO_EDITOR
