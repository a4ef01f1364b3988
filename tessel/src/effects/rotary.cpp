#include "effects/rotary.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "effects/eq.h"
#include "effects/fx_math.h"

namespace tessel {

namespace {

constexpr double kSpeedOfSound = 343.0;
constexpr double kLongestPath = 0.0174927115;  // seconds: 6 m at 343 m/s
constexpr float kHornRadius = 0.15f;
constexpr float kDrumRadius = 0.05f;
constexpr float kHornReflection = 0.5f;
constexpr float kWallX = -0.26f;
constexpr float kMinDistance = 0.001f;
constexpr float kFlush = 1e-24f;
constexpr double kStopBelow = 0.01;  // Hz
constexpr float kSplitHigh = 800.0f;
constexpr float kSplitLow = 200.0f;
constexpr float kHornToneHz = 5500.0f;
constexpr float kHornToneRes = 0.292893231f;  // damping √2
constexpr double kSlowUpHorn = 1.8, kSlowDownHorn = 2.4, kBrakeHorn = 0.6;
constexpr double kSlowUpDrum = 7.0, kSlowDownDrum = 5.5, kBrakeDrum = 1.375;

float rotary_rate(float fs) {
    return std::isfinite(fs) ? std::fmax(fs, 8000.0f) : 8000.0f;
}

std::size_t line_length(float fs) {
    const double needed = std::ceil(kLongestPath * fx::sizing_rate(fs)) + 7.0;
    return std::bit_ceil(static_cast<std::size_t>(needed));
}

// s(j + 1) + frac · (s(j + 2) − s(j + 1)): the signal t samples ago, linearly.
float read_linear(const DelayLine& line, float t) {
    const float top = static_cast<float>(line.size() - 1);
    const float tc = fx::clamp_low(t, 0.0f, top);
    const auto k = static_cast<std::size_t>(tc);  // tc ≥ 0: truncation is the floor
    const float j = static_cast<float>(k);
    const float a = line.read(k + 1);
    return a + (tc - j) * (line.read(k + 2) - a);
}

using lanes::Lanes;
using lanes::Mask;
using Doubles = RotorLanes;
using Wide = std::int64_t __attribute__((vector_size(16)));
using Bits = std::uint64_t __attribute__((vector_size(16)));

// Target speeds by RotarySpeed, horn and drum side by side.
constexpr std::array<Doubles, 3> kTargets{Doubles{horn_speeds[0], drum_speeds[0]},
                                          Doubles{horn_speeds[1], drum_speeds[1]},
                                          Doubles{horn_speeds[2], drum_speeds[2]}};

[[gnu::always_inline]] inline Doubles select_doubles(Wide m, Doubles a, Doubles b) {
    return reinterpret_cast<Doubles>((reinterpret_cast<Wide>(a) & m) |
                                     (reinterpret_cast<Wide>(b) & ~m));
}

[[gnu::always_inline]] inline Doubles abs_doubles(Doubles x) {
    return reinterpret_cast<Doubles>(reinterpret_cast<Wide>(x) &
                                     std::numeric_limits<std::int64_t>::max());
}

// cos θ and sin θ of both rotors' facing angles θ = 2π·phase, θ rounded to
// float as the geometry takes it: one reduction to a quarter turn and Taylor
// polynomials in double precision, within 1e-14 of the true values, so each
// result is the nearest float to the true one or next to it.
struct Facing {
    float cos_horn, sin_horn, cos_drum, sin_drum;
};

[[gnu::always_inline]] inline Facing facing(Doubles phase) {
    const Doubles t{static_cast<double>(fx::two_pi_f * static_cast<float>(phase[0])),
                    static_cast<double>(fx::two_pi_f * static_cast<float>(phase[1]))};
    // Adding 1.5 · 2^52 rounds to a whole number of quarter turns, which the
    // low bits then hold.
    constexpr double kRound = 6755399441055744.0;
    const Doubles shifted = t * (2.0 / std::numbers::pi) + kRound;
    const Doubles n = shifted - kRound;
    const Bits quadrant = reinterpret_cast<Bits>(shifted);
    const Doubles r = t - n * (std::numbers::pi / 2.0);
    const Doubles r2 = r * r;
    // sin r = r + r³·S(r²) and cos r = 1 + r²·C(r²), with S and C the Taylor
    // series to r^15 and r^14, evaluated together: sines in lanes 0 and 1,
    // cosines in lanes 2 and 3.
    using Quad = double __attribute__((vector_size(32)));
    const Quad x2{r2[0], r2[1], r2[0], r2[1]};
    Quad q = x2 * Quad{-1.0 / 1307674368000.0, -1.0 / 1307674368000.0, -1.0 / 87178291200.0,
                       -1.0 / 87178291200.0} +
             Quad{1.0 / 6227020800.0, 1.0 / 6227020800.0, 1.0 / 479001600.0, 1.0 / 479001600.0};
    q = x2 * q + Quad{-1.0 / 39916800.0, -1.0 / 39916800.0, -1.0 / 3628800.0, -1.0 / 3628800.0};
    q = x2 * q + Quad{1.0 / 362880.0, 1.0 / 362880.0, 1.0 / 40320.0, 1.0 / 40320.0};
    q = x2 * q + Quad{-1.0 / 5040.0, -1.0 / 5040.0, -1.0 / 720.0, -1.0 / 720.0};
    q = x2 * q + Quad{1.0 / 120.0, 1.0 / 120.0, 1.0 / 24.0, 1.0 / 24.0};
    q = x2 * q + Quad{-1.0 / 6.0, -1.0 / 6.0, -0.5, -0.5};
    const Doubles r3 = r * r2;
    const Quad y = Quad{r[0], r[1], 1.0, 1.0} + Quad{r3[0], r3[1], r2[0], r2[1]} * q;
    const Doubles sin_r{y[0], y[1]};
    const Doubles cos_r{y[2], y[3]};
    // Quarter turn q: sin θ is sin r, cos r, −sin r, −cos r for q = 0..3, and
    // cos θ the same one quarter further on.
    const Wide odd = reinterpret_cast<Wide>(-(quadrant & 1u));
    const Bits sin_sign = (quadrant & 2u) << 62;
    const Bits cos_sign = ((quadrant + 1u) & 2u) << 62;
    const Doubles sin_t = reinterpret_cast<Doubles>(
        reinterpret_cast<Bits>(select_doubles(odd, cos_r, sin_r)) ^ sin_sign);
    const Doubles cos_t = reinterpret_cast<Doubles>(
        reinterpret_cast<Bits>(select_doubles(odd, sin_r, cos_r)) ^ cos_sign);
    return {static_cast<float>(cos_t[0]), static_cast<float>(sin_t[0]),
            static_cast<float>(cos_t[1]), static_cast<float>(sin_t[1])};
}

// Both rotors' speeds slew toward the target by the coefficient and stop
// below 0.01 Hz when the target is 0; the phases advance by speed / fs and wrap
// into whole turns.
[[gnu::always_inline]] inline void move_rotors(Doubles& phase, Doubles& speed, Doubles target,
                                               Doubles coeff, float fs) {
    Doubles v = speed + (target - speed) * coeff;
    v = select_doubles((target == 0.0) & (abs_doubles(v) < kStopBelow), Doubles{}, v);
    speed = v;
    const Doubles p = phase + v / static_cast<double>(fs);
    // A step is far below a turn, so p lies in [-1, 2): one turn off at most.
    if (p[0] >= -1.0 && p[0] < 2.0 && p[1] >= -1.0 && p[1] < 2.0) {
        const Doubles turn = select_doubles(p >= 1.0, Doubles{1.0, 1.0}, Doubles{}) +
                             select_doubles(p < 0.0, Doubles{-1.0, -1.0}, Doubles{});
        phase = p - turn;
    } else {
        phase = Doubles{fx::wrap_turns(p[0]), fx::wrap_turns(p[1])};
    }
}

// Lanes where x is finite and at least the flush threshold in magnitude.
[[gnu::always_inline]] inline Mask audible(Lanes x) {
    const Lanes a = lanes::abs(x);
    return (a >= kFlush) & (a <= std::numeric_limits<float>::max());
}

[[gnu::always_inline]] inline Lanes zero_unless(Mask m, Lanes x) {
    return reinterpret_cast<Lanes>(reinterpret_cast<Mask>(x) & m);
}

[[gnu::always_inline]] inline Lanes lane_sqrt(Lanes x) {
#if defined(__SSE2__)
    return reinterpret_cast<Lanes>(_mm_sqrt_ps(reinterpret_cast<__m128>(x)));
#else
    return Lanes{std::sqrt(x[0]), std::sqrt(x[1]), std::sqrt(x[2]), std::sqrt(x[3])};
#endif
}

// A rotor's four paths side by side (direct left, reflection left, direct
// right, reflection right), each lane with exactly the scalar steps: where it
// reads, 1 / its length, and where its facing falls in the directivity tables.
struct PathLanes {
    Lanes delay;
    Lanes inv_dist;
    Mask index;  // 0..63
    Lanes frac;
};

// The reflection lanes flip the sign of mx − rx, so one formula serves both
// kinds: a reflection's facing cosine sin·dy − cos·(mx − rx) is formed as
// sin·dy + cos·(rx − mx), the same number.
constexpr Mask kReflectionSign{0, std::numeric_limits<std::int32_t>::min(), 0,
                               std::numeric_limits<std::int32_t>::min()};

[[gnu::always_inline]] inline PathLanes path_lanes(float cos_t, float sin_t, float radius,
                                                   Lanes mic_x, Lanes mic_y,
                                                   float samples_per_metre) {
    const float x = radius * cos_t;
    const float y = radius * sin_t;
    // The source mirrored at the wall behind the rotor.
    const float rx = 2.0f * kWallX - x;
    const Lanes ex = reinterpret_cast<Lanes>(reinterpret_cast<Mask>(mic_x - Lanes{x, rx, x, rx}) ^
                                             kReflectionSign);
    const Lanes dy = mic_y - lanes::all(y);
    const Lanes dist = lanes::at_least(lane_sqrt(ex * ex + dy * dy), lanes::all(kMinDistance));
    const Lanes inv = lanes::all(1.0f) / dist;
    const Lanes facing = (lanes::all(cos_t) * ex + lanes::all(sin_t) * dy) * inv;
    // max and min pick their second operand on NaN, as the scalar clamps do.
    const Lanes c = lanes::at_most(lanes::at_least(facing, lanes::all(-1.0f)), lanes::all(1.0f));
    const Lanes half_turn = (lanes::all(1.0f) - c) / lanes::all(2.0f);
    const Lanes pos =
        lanes::all(64.0f) * lanes::at_most(lanes::at_least(half_turn, Lanes{}), lanes::all(1.0f));
    Mask index = __builtin_convertvector(pos, Mask);
    index = index > 63 ? Mask{63, 63, 63, 63} : index;
    return {lanes::all(samples_per_metre) * dist, inv, index,
            pos - __builtin_convertvector(index, Lanes)};
}

// One path's one-pole; a state that went non-finite restarts from 0.
float path_filter(float& state, float coeff, float value) {
    state += coeff * (value - state);
    if (!std::isfinite(state) || std::fabs(state) < kFlush) state = 0.0f;
    return state;
}

}  // namespace

double rotor_slew_coeff(double t, double fs) {
    return -std::expm1(std::log(0.05) / (t * fs));
}

StereoFrame rotor_sample(const RotorContext& rotor, const RotaryTables& tables, RotorPaths& paths,
                         const std::array<Microphone, 2>& mics, float fs, float distance) {
    const bool reflection = rotor.reflection_gain > 0.0f;
    const Facing f = facing(Doubles{rotor.phase, rotor.phase});
    const PathLanes p = path_lanes(
        f.cos_horn, f.sin_horn, rotor.radius, Lanes{mics[0].x, mics[0].x, mics[1].x, mics[1].x},
        Lanes{mics[0].y, mics[0].y, mics[1].y, mics[1].y}, fs / static_cast<float>(kSpeedOfSound));
    float out[2] = {0.0f, 0.0f};
    for (std::size_t k = 0; k < 4; ++k) {
        if ((k & 1u) != 0 && !reflection) continue;
        const auto i = static_cast<std::size_t>(p.index[k]);
        const float f = p.frac[k];
        const float gain = tables.gain[i] + f * (tables.gain[i + 1] - tables.gain[i]);
        const float coeff = tables.coeff[i] + f * (tables.coeff[i + 1] - tables.coeff[i]);
        const float value = rotor.cubic ? delay_read_cubic(rotor.line, p.delay[k])
                                        : read_linear(rotor.line, p.delay[k]);
        const float s = path_filter(paths[k], coeff, value);
        if ((k & 1u) == 0) {
            out[k / 2] = s * gain * distance * p.inv_dist[k];
        } else {
            out[k / 2] += s * gain * rotor.reflection_gain * distance * p.inv_dist[k];
        }
    }
    return {out[0], out[1]};
}

namespace {

// The directivity gains and coefficients of a rotor's four paths.
struct PathTone {
    Lanes gain;
    Lanes coeff;
};

template <typename Steps>
[[gnu::always_inline]] inline PathTone path_tone(const Steps& steps, const PathLanes& p) {
#if defined(__SSE2__)
    // One entry per lane, transposed: then each vector holds one field.
    __m128 e0 = _mm_load_ps(&steps[static_cast<std::size_t>(p.index[0])].gain);
    __m128 e1 = _mm_load_ps(&steps[static_cast<std::size_t>(p.index[1])].gain);
    __m128 e2 = _mm_load_ps(&steps[static_cast<std::size_t>(p.index[2])].gain);
    __m128 e3 = _mm_load_ps(&steps[static_cast<std::size_t>(p.index[3])].gain);
    _MM_TRANSPOSE4_PS(e0, e1, e2, e3);
    const Lanes gain = reinterpret_cast<Lanes>(e0) + p.frac * reinterpret_cast<Lanes>(e1);
    const Lanes coeff = reinterpret_cast<Lanes>(e2) + p.frac * reinterpret_cast<Lanes>(e3);
    return {gain, coeff};
#else
    PathTone t{};
    for (std::size_t k = 0; k < 4; ++k) {
        const auto& e = steps[static_cast<std::size_t>(p.index[k])];
        t.gain[k] = e.gain + p.frac[k] * e.gain_step;
        t.coeff[k] = e.coeff + p.frac[k] * e.coeff_step;
    }
    return t;
#endif
}

// Each path's one-pole (flushed, restarted when non-finite) and its share at
// its microphone: s · gain · (reflection gain) · d / length.
[[gnu::always_inline]] inline Lanes path_shares(Lanes& state, const PathTone& tone, Lanes reads,
                                                Lanes reflection_gain, Lanes inv_dist,
                                                float distance) {
    Lanes s = state + tone.coeff * (reads - state);
    s = zero_unless(audible(s), s);
    state = s;
    return s * tone.gain * reflection_gain * lanes::all(distance) * inv_dist;
}

}  // namespace

Rotary::Rotary(float fs)
    : horn_line_(line_length(rotary_rate(fs))),
      drum_line_(horn_line_.size()),
      bass_line_(horn_line_.size()),
      linear_top_(static_cast<float>(horn_line_.size() - 1)),
      fs_(rotary_rate(fs)) {
    for (std::size_t k = 0; k <= 64; ++k) {
        const double pos = static_cast<double>(k) / 64.0;
        tables_.gain[k] = static_cast<float>(std::pow(10.0, -8.0 * pos / 20.0));
        const double hz = std::fmin(16000.0 * std::pow(2.0, -2.4 * pos), 0.45 * fs_);
        tables_.coeff[k] = static_cast<float>(1.0 - std::exp(-fx::two_pi * hz / fs_));
    }
    for (std::size_t k = 0; k < 64; ++k) {
        steps_[k] = {tables_.gain[k], tables_.gain[k + 1] - tables_.gain[k], tables_.coeff[k],
                     tables_.coeff[k + 1] - tables_.coeff[k]};
    }
    rise_ = Doubles{rotor_slew_coeff(kSlowUpHorn, fs_), rotor_slew_coeff(kSlowUpDrum, fs_)};
    fall_ = Doubles{rotor_slew_coeff(kSlowDownHorn, fs_), rotor_slew_coeff(kSlowDownDrum, fs_)};
    brake_ = Doubles{rotor_slew_coeff(kBrakeHorn, fs_), rotor_slew_coeff(kBrakeDrum, fs_)};
    const BiquadCoeffs peak = biquad_design(EqBand{EqBand::Peak, 2000.0f, 5.0f, 1.0f}, fs_);
    horn_peak_ = {static_cast<float>(peak.b0), static_cast<float>(peak.b1),
                  static_cast<float>(peak.b2), static_cast<float>(peak.a1),
                  static_cast<float>(peak.a2)};
    // The sections' gains as the filter step designs them; cutoffs and rate
    // never change.
    const auto gains = [this](float cutoff, float k) {
        FxFilter f;
        svf_design(f, cutoff, fs_, k);
        return SplitGains{f.a1, f.a2, f.a3};
    };
    split_high_ = gains(kSplitHigh, 2.0f);
    split_low_ = gains(kSplitLow, 2.0f);
    // The horn tone's cutoff and damping as the filter effect's step would
    // clamp them.
    horn_tone_k_ = 2.0f * (1.0f - fx::clamp_low(kHornToneRes, 0.0f, 0.99f));
    horn_tone_ = gains(fx::at_most(kHornToneHz, 0.45f * fs_), horn_tone_k_);
    set_simd_path(best_simd_path());
}

void Rotary::set_simd_path(SimdPath path) {
    avx2_ = path == SimdPath::Avx2 && simd_path_available(SimdPath::Avx2);
}

void Rotary::reset() {
    filters_ = Filters{};
    horn_line_.clear();
    drum_line_.clear();
    bass_line_.clear();
}

void Rotary::publish_phases(SharedValues& phases) const {
    const float values[2] = {static_cast<float>(phase_[0]), static_cast<float>(phase_[1])};
    phases.store_all(values);
}

void Rotary::place_microphones(float distance_setting, float spread_setting) {
    set_distance_ = distance_setting;
    set_spread_ = spread_setting;
    const float d = fx::clamp_or(distance_setting, 0.4f, 2.0f, 0.4f);
    const float spread = fx::clamp_or(spread_setting, 0.0f, 180.0f, 0.0f);
    distance_ = d;
    const float half_angle = spread * std::numbers::pi_v<float> / 180.0f / 2.0f;
    // The placement's cosine and sine correctly rounded: a microphone one
    // unit in the last place off moves the paths' delays by about a unit of
    // their own, which on high notes comes to −110 dB of the output.
    const float mx = d * static_cast<float>(std::cos(static_cast<double>(half_angle)));
    const float my = d * static_cast<float>(std::sin(static_cast<double>(half_angle)));
    mic_x_ = Lanes{mx, mx, mx, mx};
    mic_y_ = Lanes{my, my, -my, -my};
    // The bass reads linearly at a fixed delay: its whole part and fraction
    // hold until the distance moves.
    float t = fs_ * d / static_cast<float>(kSpeedOfSound);
    t = t > 0.0f ? t : 0.0f;
    t = t < linear_top_ ? t : linear_top_;
    bass_whole_ = static_cast<std::size_t>(t);
    bass_frac_ = t - static_cast<float>(bass_whole_);
    bass_has_next_ = bass_whole_ + 2 <= bass_line_.size();
}

namespace {

// One damping-k state-variable step with fixed gains: states that went
// non-finite restart from 0, and both settle on 0 together below 1e-24.
[[gnu::always_inline]] inline SvfOutputs section(float& s1, float& s2, float a1, float a2, float a3,
                                                 float k, float x) {
    if (!std::isfinite(s1) || !std::isfinite(s2)) {
        s1 = 0.0f;
        s2 = 0.0f;
    }
    const float d = x - s2;
    const float band = a1 * s1 + a2 * d;
    const float low = s2 + a2 * s1 + a3 * d;
    s1 = 2.0f * band - s1;
    s2 = 2.0f * low - s2;
    if (std::fabs(s1) < kFlush && std::fabs(s2) < kFlush) {
        s1 = 0.0f;
        s2 = 0.0f;
    }
    return {low, band, x - k * band - low};
}

}  // namespace

// One sample's pass, in four parts a run takes in two loops: the rotors'
// motion and paths first, then the input through the splits into the lines
// and the lines heard along the paths.
struct RotaryPass {
    // Where one sample's paths read and how they sound, for both rotors.
    struct Paths {
        Lanes horn_delay;
        Lanes horn_inv_dist;
        PathTone horn_tone;
        Lanes drum_delay;
        Lanes drum_inv_dist;
        PathTone drum_tone;
    };

    // The microphones and the balance gains for the settings (a run's
    // settings hold, so a run follows them once).
    [[gnu::always_inline]] static void follow_settings(Rotary& r, const FxSettings& s) {
        if (!(s.rotary_distance == r.set_distance_ && s.rotary_spread == r.set_spread_))
            r.place_microphones(s.rotary_distance, s.rotary_spread);
        if (!(s.rotary_balance == r.set_balance_)) {
            r.set_balance_ = s.rotary_balance;
            const float b = fx::clamp_or(s.rotary_balance, -1.0f, 1.0f, 0.0f);
            r.horn_gain_ = static_cast<float>(std::pow(10.0, 6.0 * b / 20.0));
            r.drum_gain_ = static_cast<float>(std::pow(10.0, -6.0 * b / 20.0));
        }
    }

    // Both rotors one sample on, and their paths there.
    [[gnu::always_inline]] static Paths turn(Rotary& r, Doubles& phase, Doubles& speed,
                                             const FxSettings& s) {
        const auto speed_index = static_cast<std::size_t>(s.rotary_speed);
        const std::size_t index = speed_index < horn_speeds.size() ? speed_index : 0;
        const bool braking = s.rotary_brake != 0;
        const Doubles target = braking ? Doubles{} : kTargets[index];
        const Doubles coeff =
            braking ? r.brake_
                    : select_doubles(abs_doubles(target) > abs_doubles(speed), r.rise_, r.fall_);
        move_rotors(phase, speed, target, coeff, r.fs_);

        const float samples_per_metre = r.fs_ / static_cast<float>(kSpeedOfSound);
        const Facing f = facing(phase);
        const PathLanes hp =
            path_lanes(f.cos_horn, f.sin_horn, kHornRadius, r.mic_x_, r.mic_y_, samples_per_metre);
        const PathLanes dp =
            path_lanes(f.cos_drum, f.sin_drum, kDrumRadius, r.mic_x_, r.mic_y_, samples_per_metre);
        return {hp.delay, hp.inv_dist, path_tone(r.steps_, hp),
                dp.delay, dp.inv_dist, path_tone(r.steps_, dp)};
    }

    // The input through the three-band split into the lines; returns the
    // input cleaned of non-finite values.
    [[gnu::always_inline]] static StereoFrame feed(Rotary& r, Rotary::Filters& st, StereoFrame in) {
        const float in_l = fx::finite_or(in.left, 0.0f);
        const float in_r = fx::finite_or(in.right, 0.0f);
        const float m = fx::finite_or((in_l + in_r) / 2.0f, 0.0f);

        // The three-band split: 800 Hz, then the 200 Hz low split of the lower
        // band beside a first-order all-pass of the upper band that matches its
        // phase.
        const auto& hi = r.split_high_;
        const SvfOutputs high = section(st.high_s1, st.high_s2, hi.a1, hi.a2, hi.a3, 2.0f, m);
        const Lanes x = lanes::pair(high.low, -high.high);
        {
            const Mask keep = lanes::finite(st.low_s1) & lanes::finite(st.low_s2);
            st.low_s1 = zero_unless(keep, st.low_s1);
            st.low_s2 = zero_unless(keep, st.low_s2);
        }
        const auto& lo = r.split_low_;
        const Lanes s1 = st.low_s1;
        const Lanes s2 = st.low_s2;
        const Lanes d = x - s2;
        const Lanes band = lanes::all(lo.a1) * s1 + lanes::all(lo.a2) * d;
        const Lanes low = s2 + lanes::all(lo.a2) * s1 + lanes::all(lo.a3) * d;
        const Lanes n1 = lanes::all(2.0f) * band - s1;
        const Lanes n2 = lanes::all(2.0f) * low - s2;
        const Mask settled = (lanes::abs(n1) < kFlush) & (lanes::abs(n2) < kFlush);
        st.low_s1 = zero_unless(~settled, n1);
        st.low_s2 = zero_unless(~settled, n2);
        const Lanes high_pass = x - lanes::all(2.0f) * band - low;
        const float bass = low[0];
        const float mid = -high_pass[0];
        const float horn_in = low[1] - high_pass[1];

        if (!std::isfinite(st.peak_s1) || !std::isfinite(st.peak_s2)) {
            st.peak_s1 = 0.0f;
            st.peak_s2 = 0.0f;
        }
        const auto& c = r.horn_peak_;
        const float peaked = c[0] * horn_in + st.peak_s1;
        st.peak_s1 = c[1] * horn_in - c[3] * peaked + st.peak_s2;
        st.peak_s2 = c[2] * horn_in - c[4] * peaked;
        if (std::fabs(st.peak_s1) < kFlush && std::fabs(st.peak_s2) < kFlush) {
            st.peak_s1 = 0.0f;
            st.peak_s2 = 0.0f;
        }
        const auto& tone = r.horn_tone_;
        const float horn =
            section(st.tone_s1, st.tone_s2, tone.a1, tone.a2, tone.a3, r.horn_tone_k_, peaked).low;

        // Nothing non-finite enters a line, so nothing non-finite is read back.
        r.horn_line_.write(fx::finite_or(horn, 0.0f));
        r.drum_line_.write(fx::finite_or(mid, 0.0f));
        r.bass_line_.write(fx::finite_or(bass, 0.0f));
        return {in_l, in_r};
    }

    // The lines heard along the paths, mixed over the cleaned input.
    [[gnu::always_inline]] static StereoFrame hear(const Rotary& r, Rotary::Filters& st,
                                                   const Paths& p, StereoFrame in, float mix) {
        const std::array<float, 4> horn_reads =
            read_cubic4({&r.horn_line_, &r.horn_line_, &r.horn_line_, &r.horn_line_},
                        std::bit_cast<std::array<float, 4>>(p.horn_delay));
        // The drum's two linear reads side by side, with SweptLine::read_linear's
        // steps; the bass at its fixed place.
        const Lanes tc = lanes::at_most(
            lanes::at_least(Lanes{p.drum_delay[0], p.drum_delay[2], 0.0f, 0.0f}, Lanes{}),
            lanes::all(r.linear_top_));
        const Mask whole = __builtin_convertvector(tc, Mask);
        const std::size_t size = r.drum_line_.size();
        const auto older = [size](const float* q, std::size_t w) {
            return w + 2 <= size ? q[-1] : q[0];
        };
        const auto wl = static_cast<std::size_t>(whole[0]);
        const auto wr = static_cast<std::size_t>(whole[1]);
        const float* pl = r.drum_line_.newest(wl + 1);
        const float* pr = r.drum_line_.newest(wr + 1);
        const float* pb = r.bass_line_.newest(r.bass_whole_ + 1);
        const Lanes newer{pl[0], pr[0], pb[0], 0.0f};
        const Lanes next{older(pl, wl), older(pr, wr), r.bass_has_next_ ? pb[-1] : pb[0], 0.0f};
        Lanes frac = tc - __builtin_convertvector(whole, Lanes);
        frac[2] = r.bass_frac_;
        const Lanes linear = newer + frac * (next - newer);
        const Lanes drum_reads{linear[0], 0.0f, linear[1], 0.0f};
        const float bass_out = linear[2];

        const float dist = r.distance_;
        const Lanes h =
            path_shares(st.horn_paths, p.horn_tone, std::bit_cast<Lanes>(horn_reads),
                        Lanes{1.0f, kHornReflection, 1.0f, kHornReflection}, p.horn_inv_dist, dist);
        const Lanes dr = path_shares(st.drum_paths, p.drum_tone, drum_reads,
                                     Lanes{1.0f, 0.0f, 1.0f, 0.0f}, p.drum_inv_dist, dist);

        const float wet_l = bass_out + r.horn_gain_ * (h[0] + h[1]) + r.drum_gain_ * dr[0];
        const float wet_r = bass_out + r.horn_gain_ * (h[2] + h[3]) + r.drum_gain_ * dr[2];
        return {in.left + mix * (wet_l - in.left), in.right + mix * (wet_r - in.right)};
    }
};

template <bool Avx2>
[[gnu::always_inline]] inline StereoFrame rotary_body(Rotary& r, StereoFrame in,
                                                      const FxSettings& s) {
    RotaryPass::follow_settings(r, s);
    const RotaryPass::Paths paths = RotaryPass::turn(r, r.phase_, r.speed_, s);
    const StereoFrame x = RotaryPass::feed(r, r.filters_, in);
    const float mix = fx::clamp_or(s.rotary_mix, 0.0f, 1.0f, 0.0f);
    return RotaryPass::hear(r, r.filters_, paths, x, mix);
}

// Each sample's paths depend only on the rotors' motion, which nothing else
// feeds, so working them out for a stretch ahead changes no value; the
// filter states stay in registers over the stretch.
template <bool Avx2>
[[gnu::always_inline]] inline void rotary_run_body(Rotary& r, const float* in_left,
                                                   const float* in_right, float* out_left,
                                                   float* out_right, std::size_t n,
                                                   const FxSettings& s) {
    RotaryPass::follow_settings(r, s);
    const float mix = fx::clamp_or(s.rotary_mix, 0.0f, 1.0f, 0.0f);
    constexpr std::size_t stretch = 32;
    std::array<RotaryPass::Paths, stretch> paths;
    Doubles phase = r.phase_;
    Doubles speed = r.speed_;
    Rotary::Filters st = r.filters_;
    for (std::size_t start = 0; start < n; start += stretch) {
        const std::size_t m = std::min(stretch, n - start);
        for (std::size_t i = 0; i < m; ++i) paths[i] = RotaryPass::turn(r, phase, speed, s);
        for (std::size_t i = 0; i < m; ++i) {
            const StereoFrame x =
                RotaryPass::feed(r, st, {in_left[start + i], in_right[start + i]});
            const StereoFrame y = RotaryPass::hear(r, st, paths[i], x, mix);
            out_left[start + i] = y.left;
            out_right[start + i] = y.right;
        }
    }
    r.phase_ = phase;
    r.speed_ = speed;
    r.filters_ = st;
}

void rotary_run_plain(Rotary& r, const float* in_left, const float* in_right, float* out_left,
                      float* out_right, std::size_t n, const FxSettings& s) {
    rotary_run_body<false>(r, in_left, in_right, out_left, out_right, n, s);
}

#if defined(__x86_64__)
[[gnu::target("avx2")]] void rotary_run_avx2(Rotary& r, const float* in_left, const float* in_right,
                                             float* out_left, float* out_right, std::size_t n,
                                             const FxSettings& s) {
    rotary_run_body<true>(r, in_left, in_right, out_left, out_right, n, s);
}
#endif

StereoFrame rotary_step_plain(Rotary& r, StereoFrame in, const FxSettings& s) {
    return rotary_body<false>(r, in, s);
}

#if defined(__x86_64__)
[[gnu::target("avx2")]] StereoFrame rotary_step_avx2(Rotary& r, StereoFrame in,
                                                     const FxSettings& s) {
    return rotary_body<true>(r, in, s);
}
#else
StereoFrame rotary_step_avx2(Rotary& r, StereoFrame in, const FxSettings& s) {
    return rotary_body<false>(r, in, s);
}
#endif

StereoFrame Rotary::process(StereoFrame in, const FxSettings& s) {
    if (avx2_) return rotary_step_avx2(*this, in, s);
    return rotary_step_plain(*this, in, s);
}

void Rotary::process_run(const float* in_left, const float* in_right, float* out_left,
                         float* out_right, std::size_t n, const FxSettings& s) {
#if defined(__x86_64__)
    if (avx2_) return rotary_run_avx2(*this, in_left, in_right, out_left, out_right, n, s);
#endif
    rotary_run_plain(*this, in_left, in_right, out_left, out_right, n, s);
}

}  // namespace tessel
