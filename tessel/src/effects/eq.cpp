/*
 * Turns nine tone settings into a chain of at most five biquads and runs stereo audio through it
 * in double precision. eq_bands decides which bands are on, and eq_band_design finds their
 * coefficients, trying a match to the analogue response first. The class holds filter states, a
 * fade per band and the last values seen; both processing calls bring the designs up to date
 * before they touch a sample, then feed each band from the one before it. A band switched off
 * keeps its old design until its fade reaches zero and it is cleared. eq_response_db takes the
 * same design steps without any of that state.
 */
#include "effects/eq.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "effects/fx_math.h"

namespace tessel {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kSqrt2 = std::numbers::sqrt2;
constexpr double kGainFloorDb = 0.01;  // a shelf or peak this close to 0 dB is off
// As a squared magnitude this is −240 dB, the lowest a single band can add to the response curve;
// it also keeps log10 away from zero.
constexpr double kMagnitudeFloor = 1e-24;
// Far above the subnormal range of a double (below about 2.2e-308), so a decaying tail becomes
// exact zero before arithmetic on it can turn slow.
constexpr double kStateFlush = 1e-30;

// clamp(f, 10, 0.49·fs) with the upper bound winning when the range is empty.
double design_freq(double f, double fs) {
    // fmax and fmin return the other operand for a NaN, so a NaN frequency comes out as 10 Hz. At
    // fs = 48000 the upper bound is 23520 Hz; at fs = 16 it is 7.84 Hz and wins over the 10.
    return std::fmin(std::fmax(f, 10.0), 0.49 * fs);
}

bool shelf_gain_on(float gain) {
    // The comparison is false for a NaN gain, which therefore counts as off.
    return std::fabs(gain) > kGainFloorDb;
}

float clamp_gain(float g) {
    return std::fmin(std::fmax(g, -30.0f), 30.0f);
}

// The dry input as the bands take it: held to ±100, non-finite as silence.
double eq_dry(float x) {
    // Infinities fail the finite test first, so they become 0 and not ±100.
    return std::isfinite(x) ? fx::at_most(fx::at_least(static_cast<double>(x), -100.0), 100.0)
                            : 0.0;
}

bool finite_coeffs(const BiquadCoeffs& c) {
    return std::isfinite(c.b0) && std::isfinite(c.b1) && std::isfinite(c.b2) &&
           std::isfinite(c.a1) && std::isfinite(c.a2);
}

// Places the poles where the analogue peak's poles land under e^(s/fs), then solves for a
// numerator that gives unity at DC, gain G at the centre and a level top there. Returns nothing
// when that numerator would need the root of a negative number.
std::optional<BiquadCoeffs> matched_peak_design(double frequency, double gain_db, double q,
                                                double fs) {
    const double G = std::pow(10.0, gain_db / 20.0);
    const double w0 = 2.0 * kPi * design_freq(frequency, fs) / fs;
    // G is the full amplitude gain, and the damping shrinks as it grows. With Q = 1, +12 dB gives
    // G ≈ 3.98 and beta ≈ 0.25, while −12 dB gives G ≈ 0.25 and beta ≈ 1.0.
    const double beta = 1.0 / (2.0 * std::fmax(q, 0.1) * std::sqrt(G));
    // Above beta = 1 the pole pair is real and 1 − beta² is negative, so cosh continues the same
    // formula. A cut of 12 dB with Q = 0.5 gets there, with beta ≈ 2.0.
    const double c = beta <= 1.0 ? std::cos(std::sqrt(1.0 - beta * beta) * w0)
                                 : std::cosh(std::sqrt(beta * beta - 1.0) * w0);
    const double a1 = -2.0 * std::exp(-beta * w0) * c;
    const double a2 = std::exp(-2.0 * beta * w0);

    // phi = sin²(w0/2) runs from 0 at DC to 1 at Nyquist. In this variable a biquad's squared
    // magnitude is a quadratic, so the matching conditions become linear equations.
    const double sw = std::sin(w0 / 2.0);
    const double phi = sw * sw;
    const double S0 = (1.0 + a1 + a2) * (1.0 + a1 + a2);
    const double S1 = (1.0 - a1 + a2) * (1.0 - a1 + a2);
    const double S2 = -4.0 * a2;
    // N is the denominator's squared magnitude at the centre times G², the value the numerator
    // must have there. C is the derivative of the same expression by phi; matching it as well
    // makes the slope of the ratio zero, which puts the top of the peak on the centre frequency.
    const double C = (S1 - S0 + 4.0 * (1.0 - 2.0 * phi) * S2) * G * G;
    const double N = (phi * S1 + (1.0 - phi) * S0 + 4.0 * phi * (1.0 - phi) * S2) * G * G;
    const double W = (N - phi * C - S0) / (4.0 * phi * phi);
    const double B1 = 4.0 * (2.0 * phi - 1.0) * W + C + S0;
    // B1 is the square of b0 − b1 + b2, the numerator at Nyquist, so a negative value has no real
    // filter. A NaN passes this test and the next one, and is left to the finite check in
    // eq_band_design.
    if (B1 < 0.0) return std::nullopt;
    const double D = (std::sqrt(S0) + std::sqrt(B1)) / 2.0;
    if (D * D + W < 0.0) return std::nullopt;
    BiquadCoeffs out;
    // Taking the larger root for b0 keeps it away from zero for the division below. b0 + b2 comes
    // to D, so the three coefficients sum to √S0, which is 1 + a1 + a2: unity at DC.
    out.b0 = (D + std::sqrt(D * D + W)) / 2.0;
    out.b1 = (std::sqrt(S0) - std::sqrt(B1)) / 2.0;
    out.b2 = -W / (4.0 * out.b0);
    out.a1 = a1;
    out.a2 = a2;
    return out;
}

// Unity gain at DC and half power at the corner.
std::optional<BiquadCoeffs> matched_lowpass_design(double frequency, double fs) {
    const double w0 = 2.0 * kPi * design_freq(frequency, fs) / fs;
    // These are the poles of a Butterworth pair, whose damping and damped frequency are both 1/√2
    // of w0.
    const double a1 = -2.0 * std::exp(-w0 / kSqrt2) * std::cos(w0 / kSqrt2);
    const double a2 = std::exp(-kSqrt2 * w0);
    const double sw = std::sin(w0 / 2.0);
    const double phi = sw * sw;
    const double G0 = 1.0 + a1 + a2;
    const double M = (1.0 - a1 + a2) * (1.0 - a1 + a2) * phi + G0 * G0 * (1.0 - phi) -
                     16.0 * a2 * phi * (1.0 - phi);
    // With b2 held at zero, two conditions settle the numerator: its sum is G0, and its squared
    // magnitude at the corner, G0²·(1 − phi) + B1·phi, is half of the denominator's M. √B1 is then
    // b0 − b1, the value at Nyquist.
    const double B1 = (M * 0.7071067811865476 * 0.7071067811865476 - G0 * G0 * (1.0 - phi)) / phi;
    if (B1 < 0.0) return std::nullopt;
    BiquadCoeffs out;
    out.b0 = (std::sqrt(B1) + G0) / 2.0;
    out.b1 = G0 - out.b0;
    out.b2 = 0.0;
    out.a1 = a1;
    out.a2 = a2;
    return out;
}

}  // namespace

EqValues eq_values(const FxSettings& s) {
    // The list is positional, so its order must follow the member declarations of EqValues.
    return EqValues{s.eq_low_cut, s.eq_low_freq,  s.eq_low_gain,  s.eq_mid_freq, s.eq_mid_gain,
                    s.eq_mid_q,   s.eq_high_freq, s.eq_high_gain, s.eq_high_cut};
}

std::array<EqBand, 5> eq_bands(const EqValues& v) {
    // All slots start as Off and a test below has to turn one on, so a non-finite setting leaves
    // its band off. The slot index is fixed per band, which lets the equaliser pair slot i here
    // with its own band i.
    std::array<EqBand, 5> bands{};
    if (std::isfinite(v.low_cut) && v.low_cut > 20.0f)
        bands[0] = {EqBand::HighPass, v.low_cut, 0.0f, 0.0f};
    if (std::isfinite(v.low_freq) && std::isfinite(v.low_gain) && shelf_gain_on(v.low_gain))
        bands[1] = {EqBand::LowShelf, v.low_freq, clamp_gain(v.low_gain), 0.0f};
    // The Q is clamped whether or not the band is on.
    bands[2].q = std::fmin(std::fmax(v.mid_q, 0.1f), 20.0f);
    if (std::isfinite(v.mid_freq) && std::isfinite(v.mid_gain) && std::isfinite(v.mid_q) &&
        shelf_gain_on(v.mid_gain)) {
        // The fields are set one by one to keep the q clamped above; assigning a whole EqBand
        // would need to repeat it.
        bands[2].type = EqBand::Peak;
        bands[2].frequency = v.mid_freq;
        bands[2].gain_db = clamp_gain(v.mid_gain);
    }
    if (std::isfinite(v.high_freq) && std::isfinite(v.high_gain) && shelf_gain_on(v.high_gain))
        bands[3] = {EqBand::HighShelf, v.high_freq, clamp_gain(v.high_gain), 0.0f};
    if (std::isfinite(v.high_cut) && v.high_cut < 20000.0f)
        bands[4] = {EqBand::LowPass, v.high_cut, 0.0f, 0.0f};
    return bands;
}

// Works for the type in `band` alone; an Off band is not treated as a pass-through, so the callers
// here skip Off bands first.
BiquadCoeffs biquad_design(const EqBand& band, float fs_f) {
    const double fs = fs_f;
    const double w0 = 2.0 * kPi * design_freq(band.frequency, fs) / fs;
    const double s = std::sin(w0);
    const double c = std::cos(w0);
    BiquadCoeffs out;
    switch (band.type) {
        case EqBand::LowShelf:
        case EqBand::HighShelf: {
            // Dividing by 40 makes A the square root of the amplitude gain, and the formulas reach
            // A² at full effect: for +12 dB, A ≈ 1.995 and A² ≈ 3.98.
            const double A = std::pow(10.0, static_cast<double>(band.gain_db) / 40.0);
            // This is 2·√A·alpha, where slope 1 reduces alpha to s/√2 whatever the gain.
            const double m = 2.0 * std::sqrt(A) * s / kSqrt2;
            if (band.type == EqBand::LowShelf) {
                const double a0 = (A + 1.0) + (A - 1.0) * c + m;
                out.b0 = A * ((A + 1.0) - (A - 1.0) * c + m) / a0;
                out.b1 = 2.0 * A * ((A - 1.0) - (A + 1.0) * c) / a0;
                out.b2 = A * ((A + 1.0) - (A - 1.0) * c - m) / a0;
                out.a1 = -2.0 * ((A - 1.0) + (A + 1.0) * c) / a0;
                out.a2 = ((A + 1.0) + (A - 1.0) * c - m) / a0;
            } else {
                const double a0 = (A + 1.0) - (A - 1.0) * c + m;
                out.b0 = A * ((A + 1.0) + (A - 1.0) * c + m) / a0;
                out.b1 = -2.0 * A * ((A - 1.0) + (A + 1.0) * c) / a0;
                out.b2 = A * ((A + 1.0) + (A - 1.0) * c - m) / a0;
                out.a1 = 2.0 * ((A - 1.0) - (A + 1.0) * c) / a0;
                out.a2 = ((A + 1.0) - (A - 1.0) * c - m) / a0;
            }
            break;
        }
        case EqBand::Peak: {
            const double A = std::pow(10.0, static_cast<double>(band.gain_db) / 40.0);
            // The floor on q keeps a directly built band with q = 0, the default, from dividing by
            // zero.
            const double alpha = s / (2.0 * std::fmax(static_cast<double>(band.q), 0.1));
            const double a0 = 1.0 + alpha / A;
            out.b0 = (1.0 + alpha * A) / a0;
            out.b1 = -2.0 * c / a0;
            out.b2 = (1.0 - alpha * A) / a0;
            out.a1 = -2.0 * c / a0;
            out.a2 = (1.0 - alpha / A) / a0;
            break;
        }
        default: {
            const double alpha = s / kSqrt2;
            const double a0 = 1.0 + alpha;
            out.a1 = -2.0 * c / a0;
            out.a2 = (1.0 - alpha) / a0;
            if (band.type == EqBand::HighPass) {
                out.b0 = (1.0 + c) / 2.0 / a0;
                out.b1 = -(1.0 + c) / a0;
            } else {
                out.b0 = (1.0 - c) / 2.0 / a0;
                out.b1 = (1.0 - c) / a0;
            }
            // Equal outer terms with b1 = ∓2·b0 give a double zero: at DC for the high-pass, at
            // Nyquist for the low-pass.
            out.b2 = out.b0;
            break;
        }
    }
    return out;
}

// Solves for a high shelf that is 1 at DC and meets the analogue squared magnitude at two inner
// frequencies and at Nyquist. A low shelf is the high shelf of the inverse gain, scaled by G at
// the end: for +6 dB, the highs drop by 6 dB and the whole is then raised by 6 dB.
std::optional<BiquadCoeffs> matched_shelf_design(bool high, float frequency, float gain_db,
                                                 float fs_f) {
    const double fs = fs_f;
    const double G = std::pow(10.0, static_cast<double>(gain_db) / 20.0);
    // At unity gain the target is 1 at all three points, T0 becomes zero and the solution below
    // would divide by it. The default coefficients pass the input unchanged.
    if (std::fabs(1.0 - G) < 1e-6) return BiquadCoeffs{};
    const double g = high ? G : 1.0 / G;
    const double fn = design_freq(frequency, fs) / (fs / 2.0);
    // Frequencies here are fractions of Nyquist. The matching points follow the corner but stay
    // below 1: for 6 kHz at fs = 48000, fn = 0.25 gives h1 ≈ 0.494 and h2 ≈ 0.230, about 11.8 and
    // 5.5 kHz.
    const double h1 = fn / std::sqrt(1.543 * fn * fn + 0.16);
    const double h2 = fn / std::sqrt(3.806 * fn * fn + 0.947);
    const double fn4 = fn * fn * fn * fn;
    // Squared magnitude of the analogue shelf: 1 at x = 0, g at the corner x = fn and towards g²
    // far above it, so the corner sits at half the gain in dB.
    const auto P = [&](double x) {
        const double x4 = x * x * x * x;
        return (g * x4 + fn4) / (x4 / g + fn4);
    };
    const double P0 = P(1.0);
    const double P1 = P(h1);
    const double P2 = P(h2);
    const double s1 = std::sin(kPi * h1 / 2.0);
    const double s2 = std::sin(kPi * h2 / 2.0);
    const double phi1 = s1 * s1;
    const double phi2 = s2 * s2;
    const double A0 = (1.0 - phi2) * (P2 - 1.0);
    const double A1 = (1.0 - phi1) * (P1 - 1.0);
    const double T0 = (P0 - P1) * phi1 * phi1;
    const double T1 = (P0 - P2) * phi2 * phi2;
    const double W0 = -phi2 * A0;
    const double W1 = -phi1 * A1;
    const double C = (T1 * A1 - T0 * A0) / (T1 * W1 - T0 * W0);
    // Before normalisation, k is the denominator's squared value at Nyquist and P0·k the
    // numerator's, so their ratio there is the target P0. Both need real roots, hence the test
    // below.
    const double k = (A1 - W1 * C) / T0;
    if (k < 0.0 || P0 * k < 0.0) return std::nullopt;
    const double D0 = (C - P0 * k) / 4.0;
    const double D1 = (C - k) / 4.0;
    const double E0 = (std::sqrt(P0 * k) + 1.0) / 2.0;
    const double E1 = (std::sqrt(k) + 1.0) / 2.0;
    if (E0 * E0 + D0 < 0.0 || E1 * E1 + D1 < 0.0) return std::nullopt;
    const double R0 = (std::sqrt(E0 * E0 + D0) + E0) / 2.0;
    const double R1 = (std::sqrt(E1 * E1 + D1) + E1) / 2.0;
    // Dividing by R1 normalises a0 to 1; the extra G turns the inverse high shelf into the low
    // shelf.
    const double K = high ? 1.0 / R1 : G / R1;
    BiquadCoeffs out;
    out.b0 = R0 * K;
    out.b1 = (1.0 - E0) * K;
    out.b2 = -D0 / (4.0 * R0) * K;
    out.a1 = (1.0 - E1) / R1;
    out.a2 = -D1 / (4.0 * R1 * R1);
    return out;
}

BiquadCoeffs eq_band_design(const EqBand& band, float fs) {
    std::optional<BiquadCoeffs> matched;
    switch (band.type) {
        case EqBand::LowShelf:
        case EqBand::HighShelf:
            matched = matched_shelf_design(band.type == EqBand::HighShelf, band.frequency,
                                           band.gain_db, fs);
            break;
        case EqBand::Peak:
            matched = matched_peak_design(band.frequency, band.gain_db, band.q, fs);
            break;
        case EqBand::LowPass:
            matched = matched_lowpass_design(band.frequency, fs);
            break;
        default:
            break;
    }
    // The range tests in the matched designs let a NaN through, so having a value is not enough
    // and the coefficients are checked too.
    if (matched && finite_coeffs(*matched)) return *matched;
    return biquad_design(band, fs);
}

// Evaluates the response without complex numbers. At freq_hz = 0, phi is 0 and the result is
// bs²/as²; at fs/2, phi is 1 and it is bd²/ad². The sine of the half angle also keeps precision at
// low frequencies, where cos ω is nearly 1.
double biquad_magnitude_sq(const BiquadCoeffs& c, double freq_hz, double fs) {
    const double sp = std::sin(kPi * freq_hz / fs);
    const double phi = sp * sp;
    const double bs = c.b0 + c.b1 + c.b2;
    const double bd = c.b0 - c.b1 + c.b2;
    const double as = 1.0 + c.a1 + c.a2;
    const double ad = 1.0 - c.a1 + c.a2;
    const double num =
        bs * bs * (1.0 - phi) + bd * bd * phi - 16.0 * c.b0 * c.b2 * phi * (1.0 - phi);
    const double den = as * as * (1.0 - phi) + ad * ad * phi - 16.0 * c.a2 * phi * (1.0 - phi);
    return num / den;
}

double eq_response_db(const EqValues& values, float freq_hz, float fs) {
    double db = 0.0;
    // The bands run in series, so their gains multiply and their decibels add.
    for (const EqBand& band : eq_bands(values)) {
        if (band.type == EqBand::Off) continue;
        const double h2 = biquad_magnitude_sq(eq_band_design(band, fs), freq_hz, fs);
        // fmax drops a NaN ratio to the floor rather than poisoning the curve.
        db += 10.0 * std::log10(std::fmax(h2, kMagnitudeFloor));
    }
    return db;
}

Equalizer::Equalizer(float fs) {
    sample_rate_ = static_cast<float>(fx::sizing_rate(fs));
    // A fade takes 10 ms: 480 samples at 48000 Hz, a step of 1/480. The lower bound of one sample
    // keeps the step at or below 1. The rate must be set first, and the header declares it after
    // the step, so an initialiser list would read it too early.
    fade_step_ = 1.0 / std::fmax(0.01 * static_cast<double>(sample_rate_), 1.0);
    reset();
}

void Equalizer::clear(Band& band) {
    band = Band{};
}

void Equalizer::reset() {
    // Without this, a call with the same values would skip update_designs and the cleared bands
    // would stay silent in the chain.
    cache_valid_ = false;
    for (Band& band : bands_) clear(band);
}

void Equalizer::update_designs(const EqValues& values) {
    cache_valid_ = true;
    cached_values_ = values;
    const std::array<EqBand, 5> wanted = eq_bands(values);
    for (std::size_t i = 0; i < bands_.size(); ++i) {
        Band& band = bands_[i];
        const EqBand& next = wanted[i];
        band.switching_off = next.type == EqBand::Off;
        // The old design and coefficients stay, so the band fades out with the sound it had. If it
        // returns unchanged before the fade ends, it needs no redesign and climbs again from its
        // present fade.
        if (band.switching_off) continue;
        // A cleared band has type Off, so its first use always counts as a change.
        bool changed = band.design.type != next.type;
        if (!changed) {
            switch (next.type) {
                case EqBand::LowShelf:
                case EqBand::HighShelf:
                    changed = band.design.frequency != next.frequency ||
                              band.design.gain_db != next.gain_db;
                    break;
                case EqBand::Peak:
                    changed = band.design.frequency != next.frequency ||
                              band.design.gain_db != next.gain_db || band.design.q != next.q;
                    break;
                default:
                    changed = band.design.frequency != next.frequency;
                    break;
            }
        }
        if (changed) {
            // States stay: the new coefficients take over at once.
            band.coeffs = eq_band_design(next, sample_rate_);
            band.design = next;
        }
    }
}

// One step of the transposed direct form: y takes the old s1, and the new s1 takes the old s2. If
// the result or a state is not finite, the memory restarts at zero and the input passes, so one
// bad sample can't circulate in the feedback.
double Equalizer::run_biquad(const BiquadCoeffs& c, double& s1, double& s2, double x) {
    const double y = c.b0 * x + s1;
    const double n1 = c.b1 * x - c.a1 * y + s2;
    const double n2 = c.b2 * x - c.a2 * y;
    if (!std::isfinite(y) || !std::isfinite(n1) || !std::isfinite(n2)) {
        s1 = 0.0;
        s2 = 0.0;
        return x;
    }
    // Both states must be tiny, because one alone may just be crossing zero in the middle of a
    // signal.
    if (std::fabs(n1) < kStateFlush && std::fabs(n2) < kStateFlush) {
        s1 = 0.0;
        s2 = 0.0;
    } else {
        s1 = n1;
        s2 = n2;
    }
    return y;
}

#if defined(__SSE2__)
namespace {

// A band's coefficients, each in both lanes.
struct PairCoeffs {
    __m128d b0, b1, b2, a1, a2;
    // Leaves the registers unset so that an array can be declared first and filled per band.
    PairCoeffs() = default;
    explicit PairCoeffs(const BiquadCoeffs& c)
        : b0(_mm_set1_pd(c.b0)),
          b1(_mm_set1_pd(c.b1)),
          b2(_mm_set1_pd(c.b2)),
          a1(_mm_set1_pd(c.a1)),
          a2(_mm_set1_pd(c.a2)) {}
};

// run_biquad for both channels at once, left in the low lane: in each lane
// exactly the scalar steps, the non-finite clear and the flush of tiny states
// included; then the fade.
[[gnu::always_inline]] inline __m128d band_pair_step(const PairCoeffs& c, __m128d& s1, __m128d& s2,
                                                     __m128d fade, __m128d x) {
    __m128d y = _mm_add_pd(_mm_mul_pd(c.b0, x), s1);
    const __m128d n1 = _mm_add_pd(_mm_sub_pd(_mm_mul_pd(c.b1, x), _mm_mul_pd(c.a1, y)), s2);
    const __m128d n2 = _mm_sub_pd(_mm_mul_pd(c.b2, x), _mm_mul_pd(c.a2, y));
    // v − v is 0 for a finite v and NaN otherwise: one test for all three.
    const __m128d probe =
        _mm_add_pd(_mm_add_pd(_mm_sub_pd(y, y), _mm_sub_pd(n1, n1)), _mm_sub_pd(n2, n2));
    // A NaN fails the comparison, so a lane is all ones when finite and all zeros otherwise, ready
    // to use as a mask.
    const __m128d finite = _mm_cmpeq_pd(probe, _mm_setzero_pd());
    const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffff));
    const __m128d floor = _mm_set1_pd(kStateFlush);
    const __m128d tiny = _mm_and_pd(_mm_cmplt_pd(_mm_and_pd(n1, magnitude), floor),
                                    _mm_cmplt_pd(_mm_and_pd(n2, magnitude), floor));
    // States survive when finite and not both tiny; otherwise they restart at 0.
    const __m128d keep = _mm_andnot_pd(tiny, finite);
    s1 = _mm_and_pd(n1, keep);
    s2 = _mm_and_pd(n2, keep);
    // A lane that went non-finite passes its input.
    if (_mm_movemask_pd(finite) != 3) [[unlikely]]
        y = _mm_or_pd(_mm_and_pd(finite, y), _mm_andnot_pd(finite, x));
    // With fade at 1, x + (y − x) can still round differently from y, so the blend stays in the
    // steady loop too and the paths agree.
    return _mm_add_pd(x, _mm_mul_pd(fade, _mm_sub_pd(y, x)));
}

}  // namespace

__m128d Equalizer::run_band_pair(Band& band, __m128d x) {
    // The aligned load relies on the 16-byte alignment of the state arrays; the low lane is left,
    // the high lane right.
    __m128d s1 = _mm_load_pd(band.s1.data());
    __m128d s2 = _mm_load_pd(band.s2.data());
    const __m128d y = band_pair_step(PairCoeffs(band.coeffs), s1, s2, _mm_set1_pd(band.fade), x);
    _mm_store_pd(band.s1.data(), s1);
    _mm_store_pd(band.s2.data(), s2);
    return y;
}

// Every band of `live` fully in over a run, all of them sample after sample
// in one loop: each band's state chain is long and the bands' chains are
// independent of one another, so the processor overlaps them, where band
// after band over the run would wait on one chain at a time. The same steps as
// run_band_run, so the same values.
template <std::size_t N>
void Equalizer::run_steady_bands(const std::array<Band*, 5>& live, const float* in_left,
                                 const float* in_right, float* out_left, float* out_right,
                                 std::size_t n, double mix) {
    std::array<PairCoeffs, N> c;
    // An array of length zero is not standard C++, so the case of no live bands gets one unused
    // element.
    __m128d s1[N > 0 ? N : 1];
    __m128d s2[N > 0 ? N : 1];
    __m128d fade[N > 0 ? N : 1];
    for (std::size_t k = 0; k < N; ++k) {
        c[k] = PairCoeffs(live[k]->coeffs);
        s1[k] = _mm_load_pd(live[k]->s1.data());
        s2[k] = _mm_load_pd(live[k]->s2.data());
        fade[k] = _mm_set1_pd(live[k]->fade);
    }
    const __m128d mix2 = _mm_set1_pd(mix);
    for (std::size_t i = 0; i < n; ++i) {
        // Both inputs of a sample are read before either output is written, so the output buffers
        // may be the input buffers.
        const __m128d dry = _mm_setr_pd(eq_dry(in_left[i]), eq_dry(in_right[i]));
        __m128d x = dry;
        for (std::size_t k = 0; k < N; ++k) x = band_pair_step(c[k], s1[k], s2[k], fade[k], x);
        const __m128d y = _mm_add_pd(dry, _mm_mul_pd(mix2, _mm_sub_pd(x, dry)));
        out_left[i] = static_cast<float>(_mm_cvtsd_f64(y));
        out_right[i] = static_cast<float>(_mm_cvtsd_f64(_mm_unpackhi_pd(y, y)));
    }
    // The loop worked on local copies, so the states go back for the next call to continue from.
    for (std::size_t k = 0; k < N; ++k) {
        _mm_store_pd(live[k]->s1.data(), s1[k]);
        _mm_store_pd(live[k]->s2.data(), s2[k]);
    }
}

void Equalizer::run_band_run(Band& band, __m128d* x, std::size_t n) const {
    std::size_t i = 0;
    // Fading, or going off: the fade moves every sample.
    for (; i < n && (band.switching_off || band.fade < 1.0); ++i) {
        // When the fade reaches zero the band has been cleared, and the rest of x stays as it is:
        // the band passes its input from this sample on.
        if (!step_fade(band)) return;
        x[i] = run_band_pair(band, x[i]);
    }
    // Fully in, the fade stays 1: coefficients and states stay in registers.
    if (i == n) return;
    const PairCoeffs c(band.coeffs);
    const __m128d fade = _mm_set1_pd(band.fade);
    __m128d s1 = _mm_load_pd(band.s1.data());
    __m128d s2 = _mm_load_pd(band.s2.data());
    for (; i < n; ++i) x[i] = band_pair_step(c, s1, s2, fade, x[i]);
    _mm_store_pd(band.s1.data(), s1);
    _mm_store_pd(band.s2.data(), s2);
}
#endif

bool Equalizer::step_fade(Band& band) const {
    if (band.switching_off) {
        band.fade = fx::at_least(band.fade - fade_step_, 0.0);
        // Holding the fade at its bounds makes the exact comparisons valid, here with 0 and in the
        // run code with 1. Clearing sets the type to Off, after which the processing loops skip
        // the band.
        if (band.fade == 0.0) {
            clear(band);
            return false;
        }
    } else {
        band.fade = fx::at_most(band.fade + fade_step_, 1.0);
    }
    return true;
}

StereoFrame Equalizer::process(StereoFrame in, const EqValues& values, float mix_in) {
    // The dry signal is the held one, so even a mix of 0 gives the cleaned input, not the raw one.
    const double dry_l = eq_dry(in.left);
    const double dry_r = eq_dry(in.right);
    const double mix = std::isfinite(mix_in)
                           ? fx::at_most(fx::at_least(static_cast<double>(mix_in), 0.0), 1.0)
                           : 0.0;

    // A NaN among the values never equals itself, so the bands are then compared again on each
    // call, though unchanged ones keep their coefficients.
    if (!cache_valid_ || !(values == cached_values_)) update_designs(values);

    double xl = dry_l;
    double xr = dry_r;
#if defined(__SSE2__)
    __m128d x = _mm_setr_pd(xl, xr);
#endif
    for (Band& band : bands_) {
        if (band.design.type == EqBand::Off) continue;
        if (!step_fade(band)) continue;
#if defined(__SSE2__)
        x = run_band_pair(band, x);
#else
        const double yl = run_biquad(band.coeffs, band.s1[0], band.s2[0], xl);
        const double yr = run_biquad(band.coeffs, band.s1[1], band.s2[1], xr);
        xl += band.fade * (yl - xl);
        xr += band.fade * (yr - xr);
#endif
    }
#if defined(__SSE2__)
    xl = _mm_cvtsd_f64(x);
    xr = _mm_cvtsd_f64(_mm_unpackhi_pd(x, x));
#endif
    return {static_cast<float>(dry_l + mix * (xl - dry_l)),
            static_cast<float>(dry_r + mix * (xr - dry_r))};
}

// Each band's state hears only its own input, the band before it at the same
// sample, so band after band over the run computes what sample after sample
// does. The designs follow the values at the run's first sample; later
// samples, with the same values, would find nothing to change.
void Equalizer::process_run(const float* in_left, const float* in_right, float* out_left,
                            float* out_right, std::size_t n, const EqValues& values, float mix_in) {
    const double mix = std::isfinite(mix_in)
                           ? fx::at_most(fx::at_least(static_cast<double>(mix_in), 0.0), 1.0)
                           : 0.0;
    // An empty run returns before the designs are looked at, so it changes no state.
    if (n == 0) return;
    if (!cache_valid_ || !(values == cached_values_)) update_designs(values);
#if defined(__SSE2__)
    std::array<Band*, 5> live{};
    std::size_t count = 0;
    bool steady = true;
    for (Band& band : bands_) {
        if (band.design.type == EqBand::Off) continue;
        live[count++] = &band;
        steady = steady && !band.switching_off && band.fade >= 1.0;
    }
    if (steady) {
        // Turns the count into a template argument, so the loop over the bands has a constant
        // length. With no band live, the run still applies eq_dry to the input.
        switch (count) {
            case 0:
                return run_steady_bands<0>(live, in_left, in_right, out_left, out_right, n, mix);
            case 1:
                return run_steady_bands<1>(live, in_left, in_right, out_left, out_right, n, mix);
            case 2:
                return run_steady_bands<2>(live, in_left, in_right, out_left, out_right, n, mix);
            case 3:
                return run_steady_bands<3>(live, in_left, in_right, out_left, out_right, n, mix);
            case 4:
                return run_steady_bands<4>(live, in_left, in_right, out_left, out_right, n, mix);
            default:
                return run_steady_bands<5>(live, in_left, in_right, out_left, out_right, n, mix);
        }
    }
    // Short blocks bound the stack arrays whatever n is: 150 samples go as 64, 64 and 22. At 48000
    // Hz a new band's fade ends about halfway through the eighth block.
    constexpr std::size_t span = 64;
    __m128d dry[span];
    __m128d x[span];
    for (std::size_t start = 0; start < n; start += span) {
        const std::size_t m = std::min(span, n - start);
        for (std::size_t i = 0; i < m; ++i) {
            dry[i] = _mm_setr_pd(eq_dry(in_left[start + i]), eq_dry(in_right[start + i]));
            x[i] = dry[i];
        }
        for (Band& band : bands_) {
            // The type is tested again in each block, since a band may have faded out and been
            // cleared in an earlier one.
            if (band.design.type != EqBand::Off) run_band_run(band, x, m);
        }
        const __m128d mix2 = _mm_set1_pd(mix);
        for (std::size_t i = 0; i < m; ++i) {
            const __m128d y = _mm_add_pd(dry[i], _mm_mul_pd(mix2, _mm_sub_pd(x[i], dry[i])));
            out_left[start + i] = static_cast<float>(_mm_cvtsd_f64(y));
            out_right[start + i] = static_cast<float>(_mm_cvtsd_f64(_mm_unpackhi_pd(y, y)));
        }
    }
#else
    for (std::size_t i = 0; i < n; ++i) {
        const StereoFrame y = process({in_left[i], in_right[i]}, values, mix_in);
        out_left[i] = y.left;
        out_right[i] = y.right;
    }
#endif
}

}  // namespace tessel
