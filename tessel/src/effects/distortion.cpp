#include "effects/distortion.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstring>
#include <limits>
#include <numbers>

// The double-precision vectors pass between inlined functions only, so the
// calling convention of such vectors without AVX never applies.
#pragma GCC diagnostic ignored "-Wpsabi"
#include "effects/fast_math.h"
#include "effects/fx_lanes.h"
#include "effects/fx_math.h"

namespace tessel {

namespace {

constexpr float kSqrt2 = std::numbers::sqrt2_v<float>;
constexpr float kHalfPi = std::numbers::pi_v<float> / 2.0f;
constexpr float kStateFlush = 1e-24f;
constexpr float kPresenceFreq = 3000.0f;
constexpr float kToneFreq = 1000.0f;
constexpr float kMaxLogStep = 0.0575f;
constexpr std::size_t kMask = halfband_taps - 1;

// Left and right in lanes 0 and 1 and again in 2 and 3, for state a stereo
// step keeps in lanes: the step reads lanes 0 and 1 only, and lanes that
// repeat them need no clearing.
[[gnu::always_inline]] inline lanes::Lanes both(float left, float right) {
    return lanes::Lanes{left, right, left, right};
}

// A Butterworth section: damping √2.
[[gnu::always_inline]] inline SvfOutputs section_step(FxFilter& f, float v, float cutoff,
                                                      float rate) {
    return svf_tick_settling(f, v, cutoff, rate, kSqrt2);
}

bool is_fold(DistShape s) {
    return s != DistShape::Soft && s != DistShape::Hard;
}

float shape_drive(DistShape s, float t0) {
    return is_fold(s) ? (t0 - 1.0f) * 7.0f / 19.0f + 1.0f : t0;
}

// What the shaper gives for a silent input, subtracted so silence stays silent.
float shape_offset(DistShape s, float bias) {
    if (bias == 0.0f) return 0.0f;
    if (s == DistShape::Soft) return static_cast<float>(std::tanh(static_cast<double>(bias)));
    if (s == DistShape::Hard) return bias;
    return static_cast<float>(std::sin(std::numbers::pi / 2.0 * bias));
}

using fast::D4;
using L4 = std::int64_t __attribute__((vector_size(32)));

[[gnu::always_inline]] inline D4 widen(fast::F4 x) {
    return __builtin_convertvector(x, D4);
}
[[gnu::always_inline]] inline fast::F4 narrow(D4 x) {
    return __builtin_convertvector(x, fast::F4);
}
[[gnu::always_inline]] inline D4 abs_d(D4 x) {
    return reinterpret_cast<D4>(reinterpret_cast<L4>(x) & std::numeric_limits<std::int64_t>::max());
}

// The Soft shape's antiderivative F(x) = |x| + ln(1 + e^(−2|x|)) per lane, in
// double precision: the quotient (F(x1) − F(x0)) / (x1 − x0) divides F's
// rounding errors by the segment's length, down to 0.001, so rounded to
// single precision F would move the output by up to 2e-4 where F is near 3;
// in double precision by 1e-11. The exponent is held above −700, where
// e^(−2|x|) is too small to move 1 + e and still a normal number.
[[gnu::always_inline]] inline D4 soft_antiderivative4(fast::F4 x) {
    const D4 a = abs_d(widen(x));
    const D4 two_a = -2.0 * a;
    const L4 low = two_a < -700.0;
    const D4 e = fast::exp4d(reinterpret_cast<D4>((reinterpret_cast<L4>(two_a) & ~low) |
                                                  (reinterpret_cast<L4>(D4{} - 700.0) & low)));
    return a + fast::log1p4d_unit(e);
}

double soft_antiderivative(float x) {
    return soft_antiderivative4(fast::F4{x, 0.0f, 0.0f, 0.0f})[0];
}

// The level match's logarithm and exponential. Its ratio lies in [0.02, 16]
// and its log gain in [ln 0.02, ln 16], so the single-precision forms serve:
// their two units in the last place of the log gain move the output by at
// most 7e-7 of itself, and do not add up from sample to sample.
float level_log(float x) {
    return fast::log4_single(fast::F4{x, 1.0f, 1.0f, 1.0f})[0];
}
float level_exp(float x) {
    return fast::exp4_single(fast::F4{x, 0.0f, 0.0f, 0.0f})[0];
}

[[gnu::always_inline]] inline double soft_antiderivative(Distortion& d, float x) {
    if (x != d.soft_memo_x) {
        d.soft_memo_x = x;
        d.soft_memo_f = soft_antiderivative(x);
    }
    return d.soft_memo_f;
}

// A Soft segment too short for the quotient: tanh at its midpoint, which
// double precision holds exactly.
float soft_midpoint(float x1, float x0) {
    return static_cast<float>(std::tanh((static_cast<double>(x1) + static_cast<double>(x0)) / 2.0));
}

// The Soft segment from x0 to x1 given F at both ends. The difference of the
// arguments is exact in double precision.
[[gnu::always_inline]] inline float soft_quotient(float x1, float x0, double f1, double f0) {
    const double delta = static_cast<double>(x1) - static_cast<double>(x0);
    if (std::fabs(delta) > 0.001) return static_cast<float>((f1 - f0) / delta);
    return soft_midpoint(x1, x0);
}

// Exact in double precision for a single-precision x.
double hard_antiderivative(double x) {
    const double a = std::fabs(x);
    return a <= 1.0 ? x * x / 2.0 : a - 0.5;
}

// Worked out in double precision and rounded once: in single precision,
// 1 − e^(−1 / (0.05 · fs)) would keep only four digits.
void update_rate_coeffs(Distortion& d, float rate) {
    d.cached_rate = rate;
    const double fs = rate;
    const auto one_pole = [fs](double seconds) {
        return static_cast<float>(1.0 - std::exp(-1.0 / (seconds * fs)));
    };
    d.tone_pole = static_cast<float>(std::exp(-fx::two_pi * kToneFreq / fs));
    d.slow_coeff = one_pole(0.05);
    d.fast_coeff = one_pole(0.005);
    d.fall_coeff = one_pole(0.002);
    d.rise_coeff = one_pole(0.001);
    d.shape_step = static_cast<float>(1.0 / (0.01 * fs));
    d.dc_pole = static_cast<float>(std::exp(-fx::two_pi * 10.0 / fs));
}

// The level match: followers of the aligned shaper input and of the distorted
// output steer a log-domain gain with a slew limit. The followers' step; true
// with the ratio of the levels in `ratio` when the gain is to follow it.
[[gnu::always_inline]] inline bool follow_envelopes(Distortion& d, float in, float out,
                                                    float& ratio) {
    // The four followers side by side: slow in, slow out, fast in, fast out.
    static_assert(offsetof(Distortion, env_slow_out) == offsetof(Distortion, env_slow_in) + 4 &&
                  offsetof(Distortion, env_fast_in) == offsetof(Distortion, env_slow_in) + 8 &&
                  offsetof(Distortion, env_fast_out) == offsetof(Distortion, env_slow_in) + 12);
    using lanes::Lanes;
    Lanes env;
    std::memcpy(&env, &d.env_slow_in, sizeof env);
    const float in2 = in * in;
    const float out2 = out * out;
    const Lanes power{in2, out2, in2, out2};
    const Lanes coeff{d.slow_coeff, d.slow_coeff, d.fast_coeff, d.fast_coeff};
    env = lanes::flush_denormal(env + coeff * (power - env));
    std::memcpy(&d.env_slow_in, &env, sizeof env);
    // A quick fall of the input resets the slow followers so the gain does not pump up.
    if (0.25f * d.env_slow_in > d.env_fast_in) {
        d.env_slow_in = d.env_fast_in;
        d.env_slow_out = d.env_fast_out;
    }
    if (d.env_slow_in > 1e-10f && d.env_slow_out > 1e-10f) {
        ratio = fx::clamp_low(std::sqrt(d.env_slow_in / d.env_slow_out), 0.02f, 16.0f);
        return true;
    }
    return false;
}

// The gain's slew-limited step towards the log of the ratio.
[[gnu::always_inline]] inline void step_gain(Distortion& d, float target) {
    const float coeff = target >= d.log_gain ? d.rise_coeff : d.fall_coeff;
    const float step = fx::clamp_low((target - d.log_gain) * coeff, -kMaxLogStep, kMaxLogStep);
    d.log_gain += step;
}

[[gnu::always_inline]] inline void follow_levels(Distortion& d, float in, float out) {
    float ratio = 1.0f;
    if (follow_envelopes(d, in, out, ratio)) step_gain(d, level_log(ratio));
}

// The antiderivative forms in double precision, rounded once: the difference
// of the arguments and their midpoint are exact there, and the quotients of
// Soft and Hard cancel most of their antiderivatives' digits.
float adaa_segment(DistShape shape, float x1f, float x0f) {
    const double x1 = x1f;
    const double x0 = x0f;
    const double d = x1 - x0;
    const double mid = (x1 + x0) / 2.0;
    if (shape == DistShape::Soft) {
        if (std::fabs(d) > 0.001) {
            const D4 f = soft_antiderivative4(fast::F4{x1f, x0f, 0.0f, 0.0f});
            return static_cast<float>((f[0] - f[1]) / d);
        }
        return static_cast<float>(std::tanh(mid));
    }
    if (shape == DistShape::Hard) {
        if (std::fabs(x1) <= 1.0 && std::fabs(x0) <= 1.0) return static_cast<float>(mid);
        if (x1 >= 1.0 && x0 >= 1.0) return 1.0f;
        if (x1 <= -1.0 && x0 <= -1.0) return -1.0f;
        if (std::fabs(d) > 1e-6)
            return static_cast<float>((hard_antiderivative(x1) - hard_antiderivative(x0)) / d);
        return static_cast<float>(fx::at_most(fx::at_least(mid, -1.0), 1.0));
    }
    // The difference quotient of the fold's antiderivative, written without cancellation.
    const double e = d * (std::numbers::pi / 4.0);
    const double sinc = std::fabs(e) < 0.001 ? 1.0 - e * e / 6.0 : std::sin(e) / e;
    return static_cast<float>(std::sin(std::numbers::pi / 2.0 * mid) * sinc);
}

}  // namespace

DistValues dist_values(const FxSettings& s) {
    return DistValues{s.dist_drive,    s.dist_tone,  s.dist_mix,  s.dist_bias, s.dist_low_cut,
                      s.dist_presence, s.dist_xover, s.dist_keep, s.dist_shape};
}

float adaa_shape(DistShape shape, float x1, float x0) {
    return adaa_segment(shape, x1, x0);
}

std::array<float, 5> biquad_design_f32(const EqBand& band, float fs) {
    const BiquadCoeffs c = biquad_design(band, fs);
    return {static_cast<float>(c.b0), static_cast<float>(c.b1), static_cast<float>(c.b2),
            static_cast<float>(c.a1), static_cast<float>(c.a2)};
}

float dist_transfer(DistShape shape, float drive, float bias, float x) {
    const float t = shape_drive(shape, std::fmax(drive, 1.0f));
    const float y = x * t + bias;
    if (shape == DistShape::Soft) return std::tanh(y) - std::tanh(bias);
    if (shape == DistShape::Hard)
        return std::fmin(std::fmax(y, -1.0f), 1.0f) - std::fmin(std::fmax(bias, -1.0f), 1.0f);
    return std::sin(kHalfPi * y) - std::sin(kHalfPi * bias);
}

CrossoverResponse crossover_response(float crossover_hz, float f, float fs) {
    const double ratio =
        std::tan(std::numbers::pi * f / fs) / std::tan(std::numbers::pi * crossover_hz / fs);
    const double r = ratio * ratio * ratio * ratio;
    // At r = ∞ (f at Nyquist, or a 0 Hz crossover) the high band has it all.
    if (std::isinf(r)) return {0.0f, 1.0f};
    return {static_cast<float>(1.0 / (1.0 + r)), static_cast<float>(r / (1.0 + r))};
}

HighpassResponse highpass_response(float cut_hz, float f, float fs) {
    const double c = std::fmax(static_cast<double>(cut_hz), 20.0);
    const double ratio = std::tan(std::numbers::pi * f / fs) / std::tan(std::numbers::pi * c / fs);
    const double r = ratio * ratio * ratio * ratio;
    const double h2 = std::isinf(r) ? 1.0 : r / (1.0 + r);
    return {static_cast<float>(std::sqrt(h2)), static_cast<float>(h2)};
}

float dist_tone_response(float tone, float presence_db, float f, float fs) {
    const double t = fx::clamp_or(tone, 0.0f, 1.0f, 0.5f);
    const double pole = std::exp(-fx::two_pi * kToneFreq / fs);
    const double omega = fx::two_pi * f / fs;
    const std::complex<double> lowpass = (1.0 - pole) / (1.0 - pole * std::polar(1.0, -omega));
    const double tone_mag = std::abs(t + (1.0 - t) * lowpass);
    const auto c =
        biquad_design_f32(EqBand{EqBand::HighShelf, kPresenceFreq, presence_db, 0.0f}, fs);
    const BiquadCoeffs shelf{c[0], c[1], c[2], c[3], c[4]};
    const double shelf_sq = biquad_magnitude_sq(shelf, f, fs);
    return static_cast<float>(tone_mag * std::sqrt(std::fmax(shelf_sq, 1e-24)));
}

namespace {

// std::round for |x| ≤ 240 without the library call: the fraction x − trunc(x)
// is exact there. A result of zero may come out as +0 where std::round gives
// −0; the presence compares it with 0 only.
[[gnu::always_inline]] inline float round_away(float x) {
    const float whole = static_cast<float>(static_cast<std::int32_t>(x));
    const float fraction = x - whole;
    if (fraction >= 0.5f) return whole + 1.0f;
    if (fraction <= -0.5f) return whole - 1.0f;
    return whole;
}

// The values of one sample with their NaN and range rules applied.
struct CleanValues {
    float tone, bias, keep, presence, drive, mix, low_cut, crossover;
};

[[gnu::always_inline]] inline CleanValues clean(const DistValues& v, float rate) {
    CleanValues c{};
    c.tone = fx::clamp_or(v.tone, 0.0f, 1.0f, 0.5f);
    c.bias = fx::clamp_or(v.bias, -1.0f, 1.0f, 0.0f);
    c.keep = fx::clamp_or(v.keep, 0.0f, 1.0f, 0.0f);
    // Presence moves in 0.05 dB steps, so 0 dB is exact and bypasses the shelf.
    c.presence = round_away(fx::clamp_or(v.presence, -12.0f, 12.0f, 0.0f) * 20.0f) / 20.0f;
    c.drive = std::isfinite(v.drive) ? fx::at_least(v.drive, 1.0f) : 1.0f;
    c.mix = std::isfinite(v.mix) ? fx::clamp_low(v.mix, 0.0f, 1.0f) : 0.0f;
    c.low_cut = fx::at_most(std::isfinite(v.low_cut) ? fx::at_least(v.low_cut, 20.0f) : 20.0f,
                            0.45f * rate);
    c.crossover = fx::at_most(
        std::isfinite(v.crossover) ? fx::at_least(v.crossover, 20.0f) : 150.0f, 0.45f * rate);
    return c;
}

// clean, recomputed only when a value or the rate changes.
[[gnu::always_inline]] inline CleanValues clean_cached(StereoDistortion::CleanMemo& memo,
                                                       const DistValues& v, float rate) {
    static_assert(offsetof(DistValues, shape) == 32 && sizeof(CleanValues) == 32);
    std::array<std::uint64_t, 5> key;
    std::memcpy(key.data(), &v, 32);
    key[4] = std::bit_cast<std::uint32_t>(rate);
    std::uint64_t differ = memo.valid ? 0 : 1;
    for (std::size_t i = 0; i < key.size(); ++i) differ |= key[i] ^ memo.key[i];
    CleanValues c;
    if (differ != 0) {
        c = clean(v, rate);
        memo.key = key;
        std::memcpy(memo.values.data(), &c, sizeof c);
        memo.valid = true;
    } else {
        std::memcpy(&c, memo.values.data(), sizeof c);
    }
    return c;
}

[[gnu::always_inline]] inline void follow_shape(Distortion& d, DistShape shape) {
    if (shape != d.shape) {
        // A change during a running fade restarts it from the shape that was current.
        d.old_shape = d.shape;
        d.shape = shape;
        d.adaa_prev_old = d.adaa_prev;
        d.shape_fade = fx::at_most(d.shape_step, 1.0f);
    } else if (d.shape_fade < 1.0f) {
        d.shape_fade = fx::at_most(d.shape_fade + d.shape_step, 1.0f);
    }
}

struct Split {
    float ap;    // the low-cut signal through the crossover's all-pass
    float lows;  // its low band
    float s;     // the shaper input
};

// Low cut, then a Linkwitz-Riley split of what is left (lows + highs = ap).
[[gnu::always_inline]] inline Split split_input(Distortion& d, float v, const CleanValues& c,
                                                float rate) {
    const float h1 = section_step(d.low_cut, v, c.low_cut, rate).high;
    const SvfOutputs a = section_step(d.xover_a, h1, c.crossover, rate);
    const float ap = h1 - 2.0f * kSqrt2 * a.band;
    const float lows = section_step(d.xover_b, a.low, c.crossover, rate).low;
    const float highs = ap - lows;
    return {ap, lows, highs + (1.0f - c.keep) * lows};
}

// svf_tick_settling with damping √2 on a section of each channel, lane 0
// the left one, lane 1 the right one: each lane takes the scalar step's
// operations in its order. The two sections see the same cutoff and rate, so
// each keeps its own coefficient cache as the scalar step would.
struct SectionPair {
    lanes::Lanes low, band, high;
};

// A section of each channel in lanes: its states and coefficients, held in
// registers while a run steps it.
struct SectionLanes {
    lanes::Lanes ic1, ic2, a1, a2, a3;
};

// The sections' coefficients brought up to date with cutoff and rate, and their lanes.
[[gnu::always_inline]] inline SectionLanes load_sections(FxFilter& fl, FxFilter& fr, float cutoff,
                                                         float rate) {
    // Cutoff, rate and damping are positive and finite here, so equal bits
    // are equal values: one test for both caches while they hold.
    static_assert(offsetof(FxFilter, cached_rate) == offsetof(FxFilter, cached_cutoff) + 4);
    const auto bits = [](const float* p) {
        std::uint64_t b;
        std::memcpy(&b, p, sizeof b);
        return b;
    };
    const std::uint64_t key = std::bit_cast<std::uint32_t>(cutoff) |
                              std::uint64_t{std::bit_cast<std::uint32_t>(rate)} << 32;
    const std::uint32_t k = std::bit_cast<std::uint32_t>(kSqrt2);
    if (((bits(&fl.cached_cutoff) ^ key) | (bits(&fr.cached_cutoff) ^ key) |
         (std::bit_cast<std::uint32_t>(fl.cached_k) ^ k) |
         (std::bit_cast<std::uint32_t>(fr.cached_k) ^ k)) != 0) {
        if (cutoff != fl.cached_cutoff || rate != fl.cached_rate || kSqrt2 != fl.cached_k)
            svf_design(fl, cutoff, rate, kSqrt2);
        if (cutoff != fr.cached_cutoff || rate != fr.cached_rate || kSqrt2 != fr.cached_k)
            svf_design(fr, cutoff, rate, kSqrt2);
    }
    return {both(fl.ic1eq, fr.ic1eq), both(fl.ic2eq, fr.ic2eq), both(fl.a1, fr.a1),
            both(fl.a2, fr.a2), both(fl.a3, fr.a3)};
}

[[gnu::always_inline]] inline void store_sections(const SectionLanes& s, FxFilter& fl,
                                                  FxFilter& fr) {
    fl.ic1eq = s.ic1[0];
    fr.ic1eq = s.ic1[1];
    fl.ic2eq = s.ic2[0];
    fr.ic2eq = s.ic2[1];
}

// Whether any lane of a mask is set. The fix-ups below hang on it by a
// branch, which the processor predicts (they are rare, or steady in silence),
// instead of a select that would lengthen each state's chain from one sample
// to the next.
[[gnu::always_inline]] inline bool any_lane(lanes::Mask m) {
#if defined(__SSE2__)
    return _mm_movemask_ps(reinterpret_cast<__m128>(m)) != 0;
#else
    return (m[0] | m[1] | m[2] | m[3]) != 0;
#endif
}

[[gnu::always_inline]] inline SectionPair tick_sections(SectionLanes& s, lanes::Lanes v) {
    using lanes::Lanes;
    // States that are not finite count as 0, both of a lane together.
    const lanes::Mask finite = lanes::finite(s.ic1) & lanes::finite(s.ic2);
    Lanes ic1 = s.ic1;
    Lanes ic2 = s.ic2;
    if (any_lane(~finite)) [[unlikely]] {
        ic1 = lanes::select(finite, ic1, Lanes{});
        ic2 = lanes::select(finite, ic2, Lanes{});
    }
    const Lanes d = v - ic2;
    const Lanes band = s.a1 * ic1 + s.a2 * d;
    const Lanes low = ic2 + s.a2 * ic1 + s.a3 * d;
    s.ic1 = lanes::all(2.0f) * band - ic1;
    s.ic2 = lanes::all(2.0f) * low - ic2;
    const lanes::Mask settled =
        (lanes::abs(s.ic1) < lanes::all(1e-24f)) & (lanes::abs(s.ic2) < lanes::all(1e-24f));
    if (any_lane(settled)) [[unlikely]] {
        s.ic1 = lanes::select(settled, Lanes{}, s.ic1);
        s.ic2 = lanes::select(settled, Lanes{}, s.ic2);
    }
    return {low, band, v - lanes::all(kSqrt2) * band - low};
}

[[gnu::always_inline]] inline SectionPair section_pair(FxFilter& fl, FxFilter& fr, lanes::Lanes v,
                                                       float cutoff, float rate) {
    SectionLanes s = load_sections(fl, fr, cutoff, rate);
    const SectionPair out = tick_sections(s, v);
    store_sections(s, fl, fr);
    return out;
}

// The low cut and the crossover of both channels in lanes.
struct SplitSections {
    SectionLanes low_cut, xover_a, xover_b;
};

[[gnu::always_inline]] inline SplitSections load_split(Distortion& l, Distortion& r,
                                                       const CleanValues& c, float rate) {
    return {load_sections(l.low_cut, r.low_cut, c.low_cut, rate),
            load_sections(l.xover_a, r.xover_a, c.crossover, rate),
            load_sections(l.xover_b, r.xover_b, c.crossover, rate)};
}

[[gnu::always_inline]] inline void store_split(const SplitSections& s, Distortion& l,
                                               Distortion& r) {
    store_sections(s.low_cut, l.low_cut, r.low_cut);
    store_sections(s.xover_a, l.xover_a, r.xover_a);
    store_sections(s.xover_b, l.xover_b, r.xover_b);
}

struct SplitLanes {
    lanes::Lanes ap, lows, s;
};

// split_input on both channels at once; `rest` is 1 − keep in every lane.
[[gnu::always_inline]] inline SplitLanes tick_split(SplitSections& sections, lanes::Lanes v,
                                                    lanes::Lanes rest) {
    using lanes::Lanes;
    const Lanes h1 = tick_sections(sections.low_cut, v).high;
    const SectionPair a = tick_sections(sections.xover_a, h1);
    const Lanes ap = h1 - lanes::all(2.0f * kSqrt2) * a.band;
    const Lanes lows = tick_sections(sections.xover_b, a.low).low;
    const Lanes highs = ap - lows;
    return {ap, lows, highs + rest * lows};
}

[[gnu::always_inline]] inline void split_pair(Distortion& l, Distortion& r, float vl, float vr,
                                              const CleanValues& c, float rate, Split& out_l,
                                              Split& out_r) {
    SplitSections sections = load_split(l, r, c, rate);
    const SplitLanes out = tick_split(sections, lanes::pair(vl, vr), lanes::all(1.0f - c.keep));
    store_split(sections, l, r);
    out_l = {out.ap[0], out.lows[0], out.s[0]};
    out_r = {out.ap[1], out.lows[1], out.s[1]};
}

// The upsampled pair of one base-rate sample and the current shape's arguments.
struct Phases {
    float odd, even;
    float arg_odd, arg_even;
};

// The shaper arguments of the upsampled pair, once s is in up_ring: odd is
// 2 · halfband_dot(up_ring), the new odd-phase sample halfway between u(16)
// and u(15), and even is u(15).
[[gnu::always_inline]] inline Phases phases(Distortion& d, float odd, float even,
                                            const CleanValues& c) {
    const float t_new = shape_drive(d.shape, c.drive);
    const Phases p{odd, even, odd * t_new + c.bias, even * t_new + c.bias};
    if (d.first_sample) {
        // Start the antiderivative segments at the first argument, not at 0.
        d.first_sample = false;
        d.adaa_prev = p.arg_odd;
        d.adaa_prev_old = p.arg_odd;
    }
    return p;
}

[[gnu::always_inline]] inline Phases upsample(Distortion& d, float s, const CleanValues& c) {
    d.up_ring.push(s);
    return phases(d, 2.0f * halfband_dot(d.up_ring), d.up_ring.ago(15), c);
}

struct Shaped {
    float odd, even;
};

[[gnu::always_inline]] inline bool steady_soft(const Distortion& d) {
    return d.shape_fade >= 1.0f && d.shape == DistShape::Soft;
}

// The Soft shape with no fade running, F at both new arguments given; F at
// the previous argument is the one the last sample memoised.
[[gnu::always_inline]] inline Shaped soft_steady(Distortion& d, const Phases& p, float offset,
                                                 double f_odd, double f_even) {
    const double f_prev = soft_antiderivative(d, d.adaa_prev);
    const Shaped y{soft_quotient(p.arg_odd, d.adaa_prev, f_odd, f_prev) - offset,
                   soft_quotient(p.arg_even, p.arg_odd, f_even, f_odd) - offset};
    d.adaa_prev = p.arg_even;
    d.soft_memo_x = p.arg_even;
    d.soft_memo_f = f_even;
    return y;
}

// soft_steady on both channels: the four quotients in one division, lanes
// odd and even of the left channel, then of the right one.
[[gnu::always_inline]] inline void soft_steady_pair(Distortion& l, Distortion& r, const Phases& pl,
                                                    const Phases& pr, float offset, D4 f,
                                                    Shaped& yl, Shaped& yr) {
    const double f_prev_l = soft_antiderivative(l, l.adaa_prev);
    const double f_prev_r = soft_antiderivative(r, r.adaa_prev);
    const fast::F4 x1{pl.arg_odd, pl.arg_even, pr.arg_odd, pr.arg_even};
    const fast::F4 x0{l.adaa_prev, pl.arg_odd, r.adaa_prev, pr.arg_odd};
    const D4 f0{f_prev_l, f[0], f_prev_r, f[2]};
    const D4 delta = widen(x1) - widen(x0);
    fast::F4 y = narrow((f - f0) / delta) - offset;
    // Segments too short for the quotient take the midpoint's tanh (rare).
    const L4 longer = abs_d(delta) > 0.001;
    if ((longer[0] & longer[1] & longer[2] & longer[3]) == 0) {
        for (int i = 0; i < 4; ++i) {
            if (longer[i] == 0) y[i] = soft_midpoint(x1[i], x0[i]) - offset;
        }
    }
    yl = {y[0], y[1]};
    yr = {y[2], y[3]};
    l.adaa_prev = pl.arg_even;
    l.soft_memo_x = pl.arg_even;
    l.soft_memo_f = f[1];
    r.adaa_prev = pr.arg_even;
    r.soft_memo_x = pr.arg_even;
    r.soft_memo_f = f[3];
}

// Both phases through the antiderivative forms, odd first, crossfading
// shapes while a change runs.
[[gnu::always_inline]] inline Shaped shape_phases(Distortion& d, const Phases& p,
                                                  const CleanValues& c) {
    const float o_new = shape_offset(d.shape, c.bias);
    if (steady_soft(d)) {
        const D4 f = soft_antiderivative4(fast::F4{p.arg_odd, p.arg_even, 0.0f, 0.0f});
        return soft_steady(d, p, o_new, f[0], f[1]);
    }
    if (d.shape_fade >= 1.0f) {
        const Shaped y{adaa_segment(d.shape, p.arg_odd, d.adaa_prev) - o_new,
                       adaa_segment(d.shape, p.arg_even, p.arg_odd) - o_new};
        d.adaa_prev = p.arg_even;
        return y;
    }
    const float t_old = shape_drive(d.old_shape, c.drive);
    const float o_old = shape_offset(d.old_shape, c.bias);
    const float old_arg_odd = p.odd * t_old + c.bias;
    const float old_arg_even = p.even * t_old + c.bias;
    const float new_odd = adaa_segment(d.shape, p.arg_odd, d.adaa_prev) - o_new;
    const float old_odd = adaa_segment(d.old_shape, old_arg_odd, d.adaa_prev_old) - o_old;
    const float new_even = adaa_segment(d.shape, p.arg_even, p.arg_odd) - o_new;
    const float old_even = adaa_segment(d.old_shape, old_arg_even, old_arg_odd) - o_old;
    d.adaa_prev = p.arg_even;
    d.adaa_prev_old = old_arg_even;
    return {old_odd + d.shape_fade * (new_odd - old_odd),
            old_even + d.shape_fade * (new_even - old_even)};
}

// Decimation: the half-band low-pass at the doubled rate, one output per pair.
[[gnu::always_inline]] inline float decimate(Distortion& d, Shaped y) {
    d.down_odd.push(y.odd);
    d.down_even.push(y.even);
    return 0.5f * d.down_even.ago(16) + halfband_dot(d.down_odd);
}

// decimate on both channels, as lane 0 and lane 1.
[[gnu::always_inline]] inline lanes::Lanes decimate_pair(Distortion& l, Distortion& r, Shaped y_l,
                                                         Shaped y_r) {
    l.down_odd.push(y_l.odd);
    l.down_even.push(y_l.even);
    r.down_odd.push(y_r.odd);
    r.down_even.push(y_r.even);
    const HalfbandPair dot = halfband_dot_pair(l.down_odd, r.down_odd);
    return lanes::pair(0.5f * l.down_even.ago(16) + dot.first,
                       0.5f * r.down_even.ago(16) + dot.second);
}

// Tone blend, presence shelf and the 10 Hz DC blocker.
[[gnu::always_inline]] inline float colour(Distortion& d, float y, const CleanValues& c,
                                           float rate) {
    d.tone_state = flush_denormal((1.0f - d.tone_pole) * y + d.tone_pole * d.tone_state);
    const float yt = d.tone_state + c.tone * (y - d.tone_state);

    float yp = yt;
    if (c.presence == 0.0f) {
        d.pres_z1 = 0.0f;
        d.pres_z2 = 0.0f;
    } else {
        // Designed at the floored rate so a NaN rate cannot reach the coefficients.
        if (c.presence != d.pres_cached_db || rate != d.pres_cached_rate) {
            d.pres_cached_db = c.presence;
            d.pres_cached_rate = rate;
            d.pres_coeffs =
                biquad_design_f32(EqBand{EqBand::HighShelf, kPresenceFreq, c.presence, 0.0f}, rate);
        }
        const auto& k = d.pres_coeffs;
        yp = k[0] * yt + d.pres_z1;
        d.pres_z1 = k[1] * yt - k[3] * yp + d.pres_z2;
        d.pres_z2 = k[2] * yt - k[4] * yp;
        if (std::fabs(d.pres_z1) < kStateFlush && std::fabs(d.pres_z2) < kStateFlush) {
            d.pres_z1 = 0.0f;
            d.pres_z2 = 0.0f;
        }
    }

    if (!std::isfinite(d.dc_x1) || !std::isfinite(d.dc_y1)) {
        d.dc_x1 = 0.0f;
        d.dc_y1 = 0.0f;
    }
    const float w = yp - d.dc_x1 + d.dc_pole * d.dc_y1;
    d.dc_x1 = yp;
    d.dc_y1 = w;
    return w;
}

// colour on both channels in lanes, lane 0 the left one, lane 1 the right
// one, each lane with its own channel's coefficients and the scalar step's
// operations in its order: the states and coefficients, held in registers
// while a run steps them.
struct ColourLanes {
    lanes::Lanes tone_pole, tone_state, tone;
    lanes::Lanes b0, b1, b2, a1, a2, z1, z2;
    lanes::Lanes dc_pole, dc_x1, dc_y1;
    bool presence;
};

[[gnu::always_inline]] inline ColourLanes load_colour(Distortion& l, Distortion& r,
                                                      const CleanValues& c, float rate) {
    ColourLanes k{};
    k.tone_pole = both(l.tone_pole, r.tone_pole);
    k.tone_state = both(l.tone_state, r.tone_state);
    k.tone = lanes::all(c.tone);
    k.presence = c.presence != 0.0f;
    if (k.presence) {
        for (Distortion* d : {&l, &r}) {
            // Designed at the floored rate so a NaN rate cannot reach the coefficients.
            if (c.presence != d->pres_cached_db || rate != d->pres_cached_rate) {
                d->pres_cached_db = c.presence;
                d->pres_cached_rate = rate;
                d->pres_coeffs = biquad_design_f32(
                    EqBand{EqBand::HighShelf, kPresenceFreq, c.presence, 0.0f}, rate);
            }
        }
        const auto& kl = l.pres_coeffs;
        const auto& kr = r.pres_coeffs;
        k.b0 = both(kl[0], kr[0]);
        k.b1 = both(kl[1], kr[1]);
        k.b2 = both(kl[2], kr[2]);
        k.a1 = both(kl[3], kr[3]);
        k.a2 = both(kl[4], kr[4]);
        k.z1 = both(l.pres_z1, r.pres_z1);
        k.z2 = both(l.pres_z2, r.pres_z2);
    }
    k.dc_pole = both(l.dc_pole, r.dc_pole);
    k.dc_x1 = both(l.dc_x1, r.dc_x1);
    k.dc_y1 = both(l.dc_y1, r.dc_y1);
    return k;
}

[[gnu::always_inline]] inline void store_colour(const ColourLanes& k, Distortion& l,
                                                Distortion& r) {
    l.tone_state = k.tone_state[0];
    r.tone_state = k.tone_state[1];
    // Without the shelf its states stay cleared.
    l.pres_z1 = k.presence ? k.z1[0] : 0.0f;
    r.pres_z1 = k.presence ? k.z1[1] : 0.0f;
    l.pres_z2 = k.presence ? k.z2[0] : 0.0f;
    r.pres_z2 = k.presence ? k.z2[1] : 0.0f;
    l.dc_x1 = k.dc_x1[0];
    r.dc_x1 = k.dc_x1[1];
    l.dc_y1 = k.dc_y1[0];
    r.dc_y1 = k.dc_y1[1];
}

// lanes::flush_denormal with its fix-up on a branch (see any_lane).
[[gnu::always_inline]] inline lanes::Lanes flush_lanes(lanes::Lanes x) {
    const lanes::Lanes a = lanes::abs(x);
    const lanes::Mask keep = (a >= lanes::all(std::numeric_limits<float>::min())) &
                             (a <= lanes::all(std::numeric_limits<float>::max()));
    if (any_lane(~keep)) [[unlikely]]
        return reinterpret_cast<lanes::Lanes>(reinterpret_cast<lanes::Mask>(x) & keep);
    return x;
}

[[gnu::always_inline]] inline lanes::Lanes tick_colour(ColourLanes& k, lanes::Lanes y) {
    using lanes::Lanes;
    k.tone_state = flush_lanes((lanes::all(1.0f) - k.tone_pole) * y + k.tone_pole * k.tone_state);
    const Lanes yt = k.tone_state + k.tone * (y - k.tone_state);

    Lanes yp = yt;
    if (k.presence) {
        yp = k.b0 * yt + k.z1;
        k.z1 = k.b1 * yt - k.a1 * yp + k.z2;
        k.z2 = k.b2 * yt - k.a2 * yp;
        const lanes::Mask settled = (lanes::abs(k.z1) < lanes::all(kStateFlush)) &
                                    (lanes::abs(k.z2) < lanes::all(kStateFlush));
        if (any_lane(settled)) [[unlikely]] {
            k.z1 = lanes::select(settled, Lanes{}, k.z1);
            k.z2 = lanes::select(settled, Lanes{}, k.z2);
        }
    }

    const lanes::Mask finite = lanes::finite(k.dc_x1) & lanes::finite(k.dc_y1);
    if (any_lane(~finite)) [[unlikely]] {
        k.dc_x1 = lanes::select(finite, k.dc_x1, Lanes{});
        k.dc_y1 = lanes::select(finite, k.dc_y1, Lanes{});
    }
    const Lanes w = yp - k.dc_x1 + k.dc_pole * k.dc_y1;
    k.dc_x1 = yp;
    k.dc_y1 = w;
    return w;
}

[[gnu::always_inline]] inline lanes::Lanes colour_pair(Distortion& l, Distortion& r, lanes::Lanes y,
                                                       const CleanValues& c, float rate) {
    ColourLanes k = load_colour(l, r, c, rate);
    const lanes::Lanes w = tick_colour(k, y);
    store_colour(k, l, r);
    return w;
}

}  // namespace

namespace {

[[gnu::always_inline]] inline float clean_input(float x) {
    return std::isfinite(x) ? fx::clamp_low(x, -100.0f, 100.0f) : 0.0f;
}

// Align the clean paths with the 31-sample latency of the oversampling: the
// lows, the dry signal and the shaper input of 31 samples ago.
struct Aligned {
    float lows, dry, drive;
};

[[gnu::always_inline]] inline Aligned align(Distortion& d, const Split& split) {
    d.delay_index = (d.delay_index + 1) & kMask;
    d.lows_delay[d.delay_index] = split.lows;
    d.dry_delay[d.delay_index] = split.ap;
    d.drive_delay[d.delay_index] = split.s;
    const std::size_t oldest = (d.delay_index + 1) & kMask;
    return {d.lows_delay[oldest], d.dry_delay[oldest], d.drive_delay[oldest]};
}

// Level match, clean lows and the dry/wet mix.
[[gnu::always_inline]] inline float mix_out(const Aligned& a, float w, float gain,
                                            const CleanValues& c) {
    return a.dry + c.mix * (gain * w + c.keep * a.lows - a.dry);
}

[[gnu::always_inline]] inline float finish(Distortion& d, const Split& split, float w,
                                           const CleanValues& c) {
    const Aligned a = align(d, split);
    follow_levels(d, a.drive, w);
    return mix_out(a, w, level_exp(d.log_gain), c);
}

}  // namespace

float dist_sample(Distortion& d, const DistValues& values, float x, float fs) {
    // Per-sample rate floor of the filter sections; a NaN rate reads as 1 Hz.
    const float rate = fx::at_least(fs, 1.0f);
    if (rate != d.cached_rate) update_rate_coeffs(d, rate);

    const float v = clean_input(x);
    const CleanValues c = clean(values, rate);
    follow_shape(d, values.shape);
    const Split split = split_input(d, v, c, rate);
    const Phases p = upsample(d, split.s, c);
    const float w = colour(d, decimate(d, shape_phases(d, p, c)), c, rate);
    return finish(d, split, w, c);
}

namespace {

// dist_sample for both channels, step by step: the channels share nothing, so
// taking each step for the left and then the right lets the two long chains
// of one sample run side by side. Each channel computes exactly what its own
// dist_sample would. Compiled once for every processor and once for AVX2 (the
// same operations in the same order, in fewer instructions: the half-band dot
// products take their eight lanes in one register).
[[gnu::always_inline]] inline StereoFrame stereo_body(std::array<Distortion, 2>& channels,
                                                      StereoDistortion::CleanMemo& memo, float fs,
                                                      StereoFrame in, const FxSettings& settings) {
    const DistValues values = dist_values(settings);
    Distortion& l = channels[0];
    Distortion& r = channels[1];
    const float rate = fx::at_least(fs, 1.0f);
    if (rate != l.cached_rate) update_rate_coeffs(l, rate);
    if (rate != r.cached_rate) update_rate_coeffs(r, rate);

    const CleanValues c = clean_cached(memo, values, rate);
    follow_shape(l, values.shape);
    follow_shape(r, values.shape);
    Split split_l;
    Split split_r;
    split_pair(l, r, clean_input(in.left), clean_input(in.right), c, rate, split_l, split_r);

    l.up_ring.push(split_l.s);
    r.up_ring.push(split_r.s);
    const HalfbandPair up = halfband_dot_pair(l.up_ring, r.up_ring);
    const Phases p_l = phases(l, 2.0f * up.first, l.up_ring.ago(15), c);
    const Phases p_r = phases(r, 2.0f * up.second, r.up_ring.ago(15), c);
    Shaped y_l;
    Shaped y_r;
    if (steady_soft(l) && steady_soft(r)) {
        // The four new antiderivative values of both channels in one evaluation.
        const D4 f =
            soft_antiderivative4(fast::F4{p_l.arg_odd, p_l.arg_even, p_r.arg_odd, p_r.arg_even});
        const float offset = shape_offset(DistShape::Soft, c.bias);
        soft_steady_pair(l, r, p_l, p_r, offset, f, y_l, y_r);
    } else {
        y_l = shape_phases(l, p_l, c);
        y_r = shape_phases(r, p_r, c);
    }
    const lanes::Lanes w = colour_pair(l, r, decimate_pair(l, r, y_l, y_r), c, rate);
    const float w_l = w[0];
    const float w_r = w[1];

    // Both channels' level matches: one logarithm and one exponential for the pair.
    const Aligned a_l = align(l, split_l);
    const Aligned a_r = align(r, split_r);
    float ratio_l = 1.0f;
    float ratio_r = 1.0f;
    const bool follow_l = follow_envelopes(l, a_l.drive, w_l, ratio_l);
    const bool follow_r = follow_envelopes(r, a_r.drive, w_r, ratio_r);
    if (follow_l || follow_r) {
        const fast::F4 target = fast::log4_single(fast::F4{ratio_l, ratio_r, 1.0f, 1.0f});
        if (follow_l) step_gain(l, target[0]);
        if (follow_r) step_gain(r, target[1]);
    }
    const fast::F4 gain = fast::exp4_single(fast::F4{l.log_gain, r.log_gain, 0.0f, 0.0f});
    return {mix_out(a_l, w_l, gain[0], c), mix_out(a_r, w_r, gain[1], c)};
}

StereoFrame stereo_plain(std::array<Distortion, 2>& channels, StereoDistortion::CleanMemo& memo,
                         float fs, StereoFrame in, const FxSettings& settings) {
    return stereo_body(channels, memo, fs, in, settings);
}

// The longest run stepped stage by stage; longer runs go in pieces.
constexpr std::size_t kRun = 64;
// A history buffer: its ring's 32 values oldest first, then the run's, then
// room for whole vectors of eight past the run's end.
constexpr std::size_t kHistory = halfband_taps + kRun + 8;

using V8 = fast::F8;
using M8 = fast::I8;
using fast::F4;

using fast::load4;
using fast::load8;
using fast::store4;
using fast::store8;
[[gnu::always_inline]] inline V8 select8(M8 m, V8 a, V8 b) {
    return reinterpret_cast<V8>((reinterpret_cast<M8>(a) & m) | (reinterpret_cast<M8>(b) & ~m));
}

// x > lo ? x : lo and x < hi ? x : hi per lane, as fx::at_least and fx::at_most.
[[gnu::always_inline]] inline V8 at_least8(V8 x, float lo) {
    return select8(x > lo, x, V8{} + lo);
}
[[gnu::always_inline]] inline V8 at_most8(V8 x, float hi) {
    return select8(x < hi, x, V8{} + hi);
}

// The correctly rounded square root per lane, as std::sqrt gives it.
[[gnu::always_inline]] inline V8 sqrt8(V8 x) {
#if defined(__SSE2__)
    const F4 low = _mm_sqrt_ps(__builtin_shufflevector(x, x, 0, 1, 2, 3));
    const F4 high = _mm_sqrt_ps(__builtin_shufflevector(x, x, 4, 5, 6, 7));
    return __builtin_shufflevector(low, high, 0, 1, 2, 3, 4, 5, 6, 7);
#else
    for (int l = 0; l < 8; ++l) x[l] = std::sqrt(x[l]);
    return x;
#endif
}

// halfband_dot of eight consecutive windows, x[i .. i + 31] for lane i, each
// summed exactly as halfband_dot sums its window.
[[gnu::always_inline]] inline V8 halfband_dot8(const float* x) {
    const auto& h = halfband_detail::kernel;
    V8 acc[8] = {};
    for (std::size_t j = 0; j < halfband_taps; j += 8) {
        for (std::size_t l = 0; l < 8; ++l) acc[l] += h[j + l] * load8(x + j + l);
    }
    return ((acc[0] + acc[4]) + (acc[1] + acc[5])) + ((acc[2] + acc[6]) + (acc[3] + acc[7]));
}

// A history's 32 values, oldest first, into `to`.
[[gnu::always_inline]] inline void take_history(const HalfbandHistory& h, float* to) {
    std::memcpy(to, h.window(), halfband_taps * sizeof(float));
}

// A history holding `last`, its 32 newest values oldest first, as 32 pushes
// from slot 0 on leave it: the same history, wherever the last push wrote,
// and stored in two straight copies.
[[gnu::always_inline]] inline void leave_history(HalfbandHistory& h, const float* last) {
    h.index = halfband_taps - 1;
    std::memcpy(&h.values[0], last, halfband_taps * sizeof(float));
    std::memcpy(&h.values[halfband_taps], last, halfband_taps * sizeof(float));
}

// The same for an alignment ring, whose newest value sits at `newest`.
[[gnu::always_inline]] inline void take_ring(const std::array<float, halfband_taps>& ring,
                                             std::size_t newest, float* to) {
    if (newest == halfband_taps - 1) {
        std::memcpy(to, ring.data(), halfband_taps * sizeof(float));
        return;
    }
    for (std::size_t j = 0; j < halfband_taps; ++j) to[j] = ring[(newest + 1 + j) & kMask];
}
// Leaves the newest value in the last slot.
[[gnu::always_inline]] inline void leave_ring(std::array<float, halfband_taps>& ring,
                                              const float* last) {
    std::memcpy(ring.data(), last, halfband_taps * sizeof(float));
}

// One channel's values over a run, stage after stage.
struct ChannelRun {
    std::array<float, kRun> in;             // cleaned input
    std::array<float, kHistory> up;         // shaper input
    std::array<float, kHistory> dry;        // low cut through the all-pass
    std::array<float, kHistory> lows;       // its low band
    std::array<float, kRun> odd;            // upsampled odd phase
    std::array<float, kRun> arg_odd;        // shaper arguments
    std::array<float, kRun + 8> arg_even;   // [0] the last run's final one, then this run's
    std::array<double, kRun> f_odd;         // antiderivatives at the arguments
    std::array<double, kRun + 8> f_even;    // likewise
    std::array<float, kHistory> down_odd;   // shaped odd phase
    std::array<float, kHistory> down_even;  // shaped even phase
    std::array<float, kRun> decimated;      // back at the base rate
    std::array<float, kRun> w;              // coloured, then the output
    std::array<float, kRun> env_in;         // slow followers
    std::array<float, kRun> env_out;
    std::array<float, kRun> target;         // log of the level ratio
    std::array<std::int32_t, kRun> follow;  // all ones where the gain follows it
    std::array<float, kRun> log_gain;
};

// The steady Soft shape over a run: every antiderivative first, eight
// arguments at a time, then every quotient; only a segment too short for the
// quotient takes the midpoint's tanh.
[[gnu::always_inline]] inline void soft_run(Distortion& d, ChannelRun& cr, std::size_t m,
                                            const CleanValues& c) {
    const std::size_t whole = (m + 7) & ~std::size_t{7};
    const V8 drive = V8{} + c.drive;
    const V8 bias = V8{} + c.bias;
    for (std::size_t i = 0; i < whole; i += 8) {
        store8(&cr.arg_odd[i], load8(&cr.odd[i]) * drive + bias);
        store8(&cr.arg_even[i + 1], load8(&cr.up[i + 17]) * drive + bias);
    }
    if (d.first_sample) {
        // Start the antiderivative segments at the first argument, not at 0.
        d.first_sample = false;
        d.adaa_prev = cr.arg_odd[0];
        d.adaa_prev_old = cr.arg_odd[0];
    }
    cr.arg_even[0] = d.adaa_prev;
    cr.f_even[0] = soft_antiderivative(d, d.adaa_prev);
    for (std::size_t i = 0; i < whole; i += 4) {
        fast::store4d(&cr.f_odd[i], soft_antiderivative4(load4(&cr.arg_odd[i])));
        fast::store4d(&cr.f_even[i + 1], soft_antiderivative4(load4(&cr.arg_even[i + 1])));
    }
    const float offset = shape_offset(DistShape::Soft, c.bias);
    for (std::size_t i = 0; i < whole; i += 4) {
        const F4 a = load4(&cr.arg_odd[i]);
        const F4 b_prev = load4(&cr.arg_even[i]);
        const F4 b = load4(&cr.arg_even[i + 1]);
        const D4 fa = fast::load4d(&cr.f_odd[i]);
        const D4 delta_odd = widen(a) - widen(b_prev);
        const D4 delta_even = widen(b) - widen(a);
        F4 y_odd = narrow((fa - fast::load4d(&cr.f_even[i])) / delta_odd) - offset;
        F4 y_even = narrow((fast::load4d(&cr.f_even[i + 1]) - fa) / delta_even) - offset;
        const L4 longer = (abs_d(delta_odd) > 0.001) & (abs_d(delta_even) > 0.001);
        if ((longer[0] & longer[1] & longer[2] & longer[3]) == 0) [[unlikely]] {
            for (std::size_t l = 0; l < 4 && i + l < m; ++l) {
                if (!(std::fabs(delta_odd[l]) > 0.001))
                    y_odd[l] = soft_midpoint(a[l], b_prev[l]) - offset;
                if (!(std::fabs(delta_even[l]) > 0.001))
                    y_even[l] = soft_midpoint(b[l], a[l]) - offset;
            }
        }
        store4(&cr.down_odd[halfband_taps + i], y_odd);
        store4(&cr.down_even[halfband_taps + i], y_even);
    }
    d.adaa_prev = cr.arg_even[m];
    d.soft_memo_x = cr.arg_even[m];
    d.soft_memo_f = cr.f_even[m];
}

// Up to kRun samples of both channels with the same settings, stage after
// stage over the whole run, so that the work of neighbouring samples
// overlaps: only the filters, the followers and the gain step, whose state
// feeds back, go sample by sample, with their state in registers. Each
// channel computes exactly what stereo_body computes for it.
[[gnu::always_inline]] inline void run_stages(std::array<Distortion, 2>& channels,
                                              StereoDistortion::CleanMemo& memo, float fs,
                                              const float* in_left, const float* in_right,
                                              float* out_left, float* out_right, std::size_t m,
                                              const FxSettings& settings) {
    using lanes::Lanes;
    const DistValues values = dist_values(settings);
    Distortion& l = channels[0];
    Distortion& r = channels[1];
    const float rate = fx::at_least(fs, 1.0f);
    if (rate != l.cached_rate) update_rate_coeffs(l, rate);
    if (rate != r.cached_rate) update_rate_coeffs(r, rate);
    const CleanValues c = clean_cached(memo, values, rate);
    const std::size_t whole = (m + 7) & ~std::size_t{7};
    std::array<ChannelRun, 2> runs;
    ChannelRun& rl = runs[0];
    ChannelRun& rr = runs[1];

    // The inputs cleaned: beyond ±100 clamped, not finite 0.
    for (std::size_t k = 0; k < 2; ++k) {
        const float* in = k == 0 ? in_left : in_right;
        ChannelRun& cr = runs[k];
        std::memcpy(cr.in.data(), in, m * sizeof(float));
        for (std::size_t i = m; i < whole; ++i) cr.in[i] = 0.0f;
        for (std::size_t i = 0; i < whole; i += 8) {
            const V8 x = load8(&cr.in[i]);
            const M8 finite =
                reinterpret_cast<M8>(reinterpret_cast<M8>(x) & 0x7fffffff) <= 0x7f7fffff;
            store8(&cr.in[i], select8(finite, at_most8(at_least8(x, -100.0f), 100.0f), V8{}));
        }
    }

    // Low cut and crossover, sample by sample.
    for (std::size_t k = 0; k < 2; ++k) {
        Distortion& d = channels[k];
        ChannelRun& cr = runs[k];
        take_history(d.up_ring, cr.up.data());
        take_ring(d.dry_delay, d.delay_index, cr.dry.data());
        take_ring(d.lows_delay, d.delay_index, cr.lows.data());
    }
    {
        SplitSections sections = load_split(l, r, c, rate);
        const Lanes rest = lanes::all(1.0f - c.keep);
        for (std::size_t i = 0; i < m; ++i) {
            const SplitLanes sp = tick_split(sections, both(rl.in[i], rr.in[i]), rest);
            rl.up[halfband_taps + i] = sp.s[0];
            rr.up[halfband_taps + i] = sp.s[1];
            rl.dry[halfband_taps + i] = sp.ap[0];
            rr.dry[halfband_taps + i] = sp.ap[1];
            rl.lows[halfband_taps + i] = sp.lows[0];
            rr.lows[halfband_taps + i] = sp.lows[1];
        }
        store_split(sections, l, r);
    }

    // Upsampling: the odd phase of every sample.
    for (ChannelRun* cr : {&rl, &rr}) {
        store8(&cr->up[halfband_taps + m], V8{});
        for (std::size_t i = 0; i < whole; i += 8)
            store8(&cr->odd[i], 2.0f * halfband_dot8(&cr->up[i + 1]));
    }

    // Shaping at the doubled rate.
    take_history(l.down_odd, rl.down_odd.data());
    take_history(l.down_even, rl.down_even.data());
    take_history(r.down_odd, rr.down_odd.data());
    take_history(r.down_even, rr.down_even.data());
    const bool steady = values.shape == DistShape::Soft && steady_soft(l) && steady_soft(r);
    if (steady) {
        soft_run(l, rl, m, c);
        soft_run(r, rr, m, c);
    } else {
        for (std::size_t i = 0; i < m; ++i) {
            follow_shape(l, values.shape);
            follow_shape(r, values.shape);
            const Shaped y_l = shape_phases(l, phases(l, rl.odd[i], rl.up[i + 17], c), c);
            const Shaped y_r = shape_phases(r, phases(r, rr.odd[i], rr.up[i + 17], c), c);
            rl.down_odd[halfband_taps + i] = y_l.odd;
            rl.down_even[halfband_taps + i] = y_l.even;
            rr.down_odd[halfband_taps + i] = y_r.odd;
            rr.down_even[halfband_taps + i] = y_r.even;
        }
        for (ChannelRun* cr : {&rl, &rr}) {
            store8(&cr->down_odd[halfband_taps + m], V8{});
            store8(&cr->down_even[halfband_taps + m], V8{});
        }
    }

    // Decimation, and the histories back to the rings. The shaper input
    // waits in the level match's ring as in the upsampler's, so both rings
    // hold the same 32 values.
    for (ChannelRun* cr : {&rl, &rr}) {
        for (std::size_t i = 0; i < whole; i += 8) {
            store8(&cr->decimated[i],
                   0.5f * load8(&cr->down_even[i + 16]) + halfband_dot8(&cr->down_odd[i + 1]));
        }
    }
    for (std::size_t k = 0; k < 2; ++k) {
        Distortion& d = channels[k];
        ChannelRun& cr = runs[k];
        leave_history(d.up_ring, &cr.up[m]);
        leave_history(d.down_odd, &cr.down_odd[m]);
        leave_history(d.down_even, &cr.down_even[m]);
        d.delay_index = halfband_taps - 1;
        leave_ring(d.dry_delay, &cr.dry[m]);
        leave_ring(d.lows_delay, &cr.lows[m]);
        leave_ring(d.drive_delay, &cr.up[m]);
    }

    // Tone, presence and DC blocker, the level followers of the shaper input
    // 31 samples back (the four followers of both channels in one vector:
    // slow and fast, in and out, left then right), the level ratios'
    // logarithms eight samples at a time, and the gains' slew-limited steps
    // (both channels in lanes, as step_gain takes them where the gain follows
    // the ratio). The steps trail the followers by eight samples, so that
    // each pass of the loop carries both chains side by side.
    {
        for (ChannelRun* cr : {&rl, &rr}) {
            // Past the run's end, values that keep the last vector's lanes tame.
            for (std::size_t i = m; i < whole; ++i) {
                cr->env_in[i] = 0.0f;
                cr->env_out[i] = 0.0f;
            }
        }
        ColourLanes k = load_colour(l, r, c, rate);
        Lanes slow{l.env_slow_in, l.env_slow_out, r.env_slow_in, r.env_slow_out};
        Lanes fast{l.env_fast_in, l.env_fast_out, r.env_fast_in, r.env_fast_out};
        const Lanes slow_coeff{l.slow_coeff, l.slow_coeff, r.slow_coeff, r.slow_coeff};
        const Lanes fast_coeff{l.fast_coeff, l.fast_coeff, r.fast_coeff, r.fast_coeff};
        Lanes gain = both(l.log_gain, r.log_gain);
        const Lanes rise = both(l.rise_coeff, r.rise_coeff);
        const Lanes fall = both(l.fall_coeff, r.fall_coeff);
        const auto step_gains = [&](std::size_t i) {
            const Lanes target = both(rl.target[i], rr.target[i]);
            const lanes::Mask follow{rl.follow[i], rr.follow[i], rl.follow[i], rr.follow[i]};
            const Lanes coeff = lanes::select(target >= gain, rise, fall);
            const Lanes step =
                lanes::at_most(lanes::at_least((target - gain) * coeff, lanes::all(-kMaxLogStep)),
                               lanes::all(kMaxLogStep));
            gain = lanes::select(follow, gain + step, gain);
            rl.log_gain[i] = gain[0];
            rr.log_gain[i] = gain[1];
        };
        std::size_t stepped = 0;
        for (std::size_t start = 0; start < m; start += 8) {
            const std::size_t end = std::min(start + 8, m);
            for (std::size_t i = start; i < end; ++i) {
                const Lanes w = tick_colour(k, both(rl.decimated[i], rr.decimated[i]));
                rl.w[i] = w[0];
                rr.w[i] = w[1];
                const Lanes drive = both(rl.up[i + 1], rr.up[i + 1]);
                Lanes power = __builtin_shufflevector(drive, w, 0, 4, 1, 5);
                power = power * power;
                slow = flush_lanes(slow + slow_coeff * (power - slow));
                fast = flush_lanes(fast + fast_coeff * (power - fast));
                // A quick fall of the input resets the slow followers so the gain does not pump up.
                const lanes::Mask fell = lanes::all(0.25f) * slow > fast;
                if (any_lane(fell)) [[unlikely]]
                    slow =
                        lanes::select(__builtin_shufflevector(fell, fell, 0, 0, 2, 2), fast, slow);
                rl.env_in[i] = slow[0];
                rl.env_out[i] = slow[1];
                rr.env_in[i] = slow[2];
                rr.env_out[i] = slow[3];
                if (start != 0) step_gains(stepped++);
            }
            for (ChannelRun* cr : {&rl, &rr}) {
                const V8 in = load8(&cr->env_in[start]);
                const V8 out = load8(&cr->env_out[start]);
                const M8 follow = (in > 1e-10f) & (out > 1e-10f);
                const V8 ratio = at_most8(at_least8(sqrt8(in / out), 0.02f), 16.0f);
                store8(&cr->target[start], fast::log8_single(select8(follow, ratio, V8{} + 1.0f)));
                std::memcpy(&cr->follow[start], &follow, sizeof follow);
            }
        }
        while (stepped < m) step_gains(stepped++);
        store_colour(k, l, r);
        l.env_slow_in = slow[0];
        l.env_slow_out = slow[1];
        r.env_slow_in = slow[2];
        r.env_slow_out = slow[3];
        l.env_fast_in = fast[0];
        l.env_fast_out = fast[1];
        r.env_fast_in = fast[2];
        r.env_fast_out = fast[3];
        l.log_gain = gain[0];
        r.log_gain = gain[1];
        for (ChannelRun* cr : {&rl, &rr}) {
            for (std::size_t i = m; i < whole; ++i) cr->w[i] = 0.0f;
        }
    }
    // Level match, clean lows and the dry/wet mix.
    const V8 mix = V8{} + c.mix;
    const V8 keep = V8{} + c.keep;
    for (std::size_t k = 0; k < 2; ++k) {
        ChannelRun& cr = runs[k];
        for (std::size_t i = m; i < whole; ++i) cr.log_gain[i] = 0.0f;
        for (std::size_t i = 0; i < whole; i += 8) {
            const V8 gain = fast::exp8_single(load8(&cr.log_gain[i]));
            const V8 dry = load8(&cr.dry[i + 1]);
            const V8 lows = load8(&cr.lows[i + 1]);
            store8(&cr.w[i], dry + mix * (gain * load8(&cr.w[i]) + keep * lows - dry));
        }
        std::memcpy(k == 0 ? out_left : out_right, cr.w.data(), m * sizeof(float));
    }
}

// A run of samples with the same settings, in pieces of at most kRun.
[[gnu::always_inline]] inline void run_body(std::array<Distortion, 2>& channels,
                                            StereoDistortion::CleanMemo& memo, float fs,
                                            const float* in_left, const float* in_right,
                                            float* out_left, float* out_right, std::size_t n,
                                            const FxSettings& settings) {
    for (std::size_t start = 0; start < n; start += kRun) {
        const std::size_t m = std::min(kRun, n - start);
        run_stages(channels, memo, fs, in_left + start, in_right + start, out_left + start,
                   out_right + start, m, settings);
    }
}

void run_plain(std::array<Distortion, 2>& channels, StereoDistortion::CleanMemo& memo, float fs,
               const float* in_left, const float* in_right, float* out_left, float* out_right,
               std::size_t n, const FxSettings& settings) {
    run_body(channels, memo, fs, in_left, in_right, out_left, out_right, n, settings);
}

#if defined(__x86_64__)
[[gnu::target("avx2")]] StereoFrame stereo_avx2(std::array<Distortion, 2>& channels,
                                                StereoDistortion::CleanMemo& memo, float fs,
                                                StereoFrame in, const FxSettings& settings) {
    return stereo_body(channels, memo, fs, in, settings);
}

[[gnu::target("avx2")]] void run_avx2(std::array<Distortion, 2>& channels,
                                      StereoDistortion::CleanMemo& memo, float fs,
                                      const float* in_left, const float* in_right, float* out_left,
                                      float* out_right, std::size_t n, const FxSettings& settings) {
    run_body(channels, memo, fs, in_left, in_right, out_left, out_right, n, settings);
}
#endif

}  // namespace

StereoDistortion::StereoDistortion(float fs) : fs_(fs) {
    set_simd_path(best_simd_path());
}

void StereoDistortion::set_simd_path(SimdPath path) {
    avx2_ = path == SimdPath::Avx2 && simd_path_available(SimdPath::Avx2);
}

StereoFrame StereoDistortion::process(StereoFrame in, const FxSettings& settings) {
#if defined(__x86_64__)
    if (avx2_) return stereo_avx2(channels_, memo_, fs_, in, settings);
#endif
    return stereo_plain(channels_, memo_, fs_, in, settings);
}

void StereoDistortion::process_run(const float* in_left, const float* in_right, float* out_left,
                                   float* out_right, std::size_t n, const FxSettings& settings) {
#if defined(__x86_64__)
    if (avx2_) {
        run_avx2(channels_, memo_, fs_, in_left, in_right, out_left, out_right, n, settings);
        return;
    }
#endif
    run_plain(channels_, memo_, fs_, in_left, in_right, out_left, out_right, n, settings);
}

}  // namespace tessel
