#include "effects/rotary.h"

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

// A damping-2 state-variable section: two cascaded poles.
SvfOutputs split_step(FxFilter& f, float x, float cutoff, float rate) {
    return svf_tick_settling(f, x, cutoff, rate, 2.0f);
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

struct Directivity {
    float gain;
    float coeff;
};

[[maybe_unused]] Directivity directivity(const RotaryTables& tables, float cosine) {
    const float c = fx::clamp_low(cosine, -1.0f, 1.0f);
    const float p = 64.0f * fx::clamp_low((1.0f - c) / 2.0f, 0.0f, 1.0f);
    const std::size_t i = p >= 63.0f ? 63 : static_cast<std::size_t>(p);  // p ≥ 0
    const float f = p - static_cast<float>(i);
    return {tables.gain[i] + f * (tables.gain[i + 1] - tables.gain[i]),
            tables.coeff[i] + f * (tables.coeff[i + 1] - tables.coeff[i])};
}

// One path's one-pole; a state that went non-finite restarts from 0.
float path_filter(float& state, float coeff, float value) {
    state += coeff * (value - state);
    if (!std::isfinite(state) || std::fabs(state) < kFlush) state = 0.0f;
    return state;
}

// The rotor's output at both microphones from what its paths read.
StereoFrame rotor_mix(const RotorGeometry& g, const std::array<float, 4>& reads, RotorPaths& paths,
                      float reflection_gain, float distance) {
    float out[2];
    for (std::size_t m = 0; m < 2; ++m) {
        const RotorPath& direct = g[2 * m];
        const float s = path_filter(paths[2 * m], direct.coeff, reads[2 * m]);
        float sum = s * direct.gain * distance * direct.inv_dist;
        if (reflection_gain > 0.0f) {
            const RotorPath& refl = g[2 * m + 1];
            const float sr = path_filter(paths[2 * m + 1], refl.coeff, reads[2 * m + 1]);
            sum += sr * refl.gain * reflection_gain * distance * refl.inv_dist;
        }
        out[m] = sum;
    }
    return {out[0], out[1]};
}

}  // namespace

double rotor_slew_coeff(double t, double fs) {
    return -std::expm1(std::log(0.05) / (t * fs));
}

RotorGeometry rotor_geometry(float phase, float radius, bool reflection, const RotaryTables& tables,
                             const std::array<Microphone, 2>& mics, float fs) {
    const float theta = fx::two_pi_f * phase;
    const float cos_t = std::cos(theta);
    const float sin_t = std::sin(theta);
    const float x = radius * cos_t;
    const float y = radius * sin_t;
    const float samples_per_metre = fs / static_cast<float>(kSpeedOfSound);
    // The source mirrored at the wall behind the rotor.
    const float rx = 2.0f * kWallX - x;

    RotorGeometry g{};
#if defined(__SSE2__)
    // The four paths side by side, each lane with exactly the scalar steps.
    // A reflection's facing cosine sin·dy − cos·(mx − rx) is formed as
    // sin·dy + cos·(rx − mx), the same number.
    const __m128 ex = _mm_sub_ps(_mm_setr_ps(mics[0].x, rx, mics[1].x, rx),
                                 _mm_setr_ps(x, mics[0].x, x, mics[1].x));
    const __m128 dy =
        _mm_sub_ps(_mm_setr_ps(mics[0].y, mics[0].y, mics[1].y, mics[1].y), _mm_set1_ps(y));
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 dist = _mm_max_ps(_mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(ex, ex), _mm_mul_ps(dy, dy))),
                                   _mm_set1_ps(kMinDistance));
    const __m128 inv = _mm_div_ps(one, dist);
    const __m128 facing = _mm_mul_ps(
        _mm_add_ps(_mm_mul_ps(_mm_set1_ps(cos_t), ex), _mm_mul_ps(_mm_set1_ps(sin_t), dy)), inv);
    // max and min pick their second operand on NaN, as the scalar clamps do.
    const __m128 c = _mm_min_ps(_mm_max_ps(facing, _mm_set1_ps(-1.0f)), one);
    const __m128 half_turn = _mm_div_ps(_mm_sub_ps(one, c), _mm_set1_ps(2.0f));
    const __m128 pos =
        _mm_mul_ps(_mm_set1_ps(64.0f), _mm_min_ps(_mm_max_ps(half_turn, _mm_setzero_ps()), one));
    alignas(16) std::array<std::int32_t, 4> index;
    _mm_store_si128(reinterpret_cast<__m128i*>(index.data()), _mm_cvttps_epi32(pos));
    alignas(16) std::array<float, 4> frac;
    alignas(16) std::array<float, 4> delay;
    alignas(16) std::array<float, 4> inv_dist;
    for (std::int32_t& i : index) i = i > 63 ? 63 : i;
    _mm_store_ps(
        frac.data(),
        _mm_sub_ps(
            pos, _mm_cvtepi32_ps(_mm_load_si128(reinterpret_cast<const __m128i*>(index.data())))));
    _mm_store_ps(delay.data(), _mm_mul_ps(_mm_set1_ps(samples_per_metre), dist));
    _mm_store_ps(inv_dist.data(), inv);
    // Without a reflection only the direct paths (0 and 2) are looked up.
    for (std::size_t k = 0; k < 4; k += reflection ? 1 : 2) {
        const auto i = static_cast<std::size_t>(index[k]);
        const float f = frac[k];
        g[k] = {delay[k], tables.coeff[i] + f * (tables.coeff[i + 1] - tables.coeff[i]),
                tables.gain[i] + f * (tables.gain[i + 1] - tables.gain[i]), inv_dist[k]};
    }
#else
    for (std::size_t m = 0; m < 2; ++m) {
        const float dx = mics[m].x - x;
        const float dy = mics[m].y - y;
        const float dist = fx::at_least(std::sqrt(dx * dx + dy * dy), kMinDistance);
        const float inv = 1.0f / dist;
        const Directivity direct = directivity(tables, (cos_t * dx + sin_t * dy) * inv);
        g[2 * m] = {samples_per_metre * dist, direct.coeff, direct.gain, inv};
        if (reflection) {
            const float dxr = mics[m].x - rx;
            const float distr = fx::at_least(std::sqrt(dxr * dxr + dy * dy), kMinDistance);
            const float invr = 1.0f / distr;
            const Directivity refl = directivity(tables, (sin_t * dy - cos_t * dxr) * invr);
            g[2 * m + 1] = {samples_per_metre * distr, refl.coeff, refl.gain, invr};
        }
    }
#endif
    return g;
}

StereoFrame rotor_sample(const RotorContext& rotor, const RotaryTables& tables, RotorPaths& paths,
                         const std::array<Microphone, 2>& mics, float fs, float distance) {
    const bool reflection = rotor.reflection_gain > 0.0f;
    const RotorGeometry g =
        rotor_geometry(static_cast<float>(rotor.phase), rotor.radius, reflection, tables, mics, fs);
    std::array<float, 4> reads{};
    for (std::size_t k = 0; k < 4; ++k) {
        if ((k & 1u) != 0 && !reflection) continue;
        reads[k] = rotor.cubic ? delay_read_cubic(rotor.line, g[k].delay)
                               : read_linear(rotor.line, g[k].delay);
    }
    return rotor_mix(g, reads, paths, rotor.reflection_gain, distance);
}

Rotary::Rotary(float fs)
    : horn_line_(line_length(rotary_rate(fs))),
      drum_line_(horn_line_.size()),
      bass_line_(horn_line_.size()),
      fs_(rotary_rate(fs)) {
    for (std::size_t k = 0; k <= 64; ++k) {
        const double pos = static_cast<double>(k) / 64.0;
        tables_.gain[k] = static_cast<float>(std::pow(10.0, -8.0 * pos / 20.0));
        const double hz = std::fmin(16000.0 * std::pow(2.0, -2.4 * pos), 0.45 * fs_);
        tables_.coeff[k] = static_cast<float>(1.0 - std::exp(-fx::two_pi * hz / fs_));
    }
    horn_ = Rotor{0.0, 0.0, rotor_slew_coeff(kSlowUpHorn, fs_),
                  rotor_slew_coeff(kSlowDownHorn, fs_), rotor_slew_coeff(kBrakeHorn, fs_)};
    drum_ = Rotor{0.0, 0.0, rotor_slew_coeff(kSlowUpDrum, fs_),
                  rotor_slew_coeff(kSlowDownDrum, fs_), rotor_slew_coeff(kBrakeDrum, fs_)};
    const BiquadCoeffs peak = biquad_design(EqBand{EqBand::Peak, 2000.0f, 5.0f, 1.0f}, fs_);
    horn_peak_ = {static_cast<float>(peak.b0), static_cast<float>(peak.b1),
                  static_cast<float>(peak.b2), static_cast<float>(peak.a1),
                  static_cast<float>(peak.a2)};
    horn_tone_.mode = FilterMode::Lowpass;
    // The horn tone's cutoff and damping as the filter effect's step would
    // clamp them; they never change.
    horn_tone_cutoff_ = fx::at_most(kHornToneHz, 0.45f * fs_);
    horn_tone_k_ = 2.0f * (1.0f - fx::clamp_low(kHornToneRes, 0.0f, 0.99f));
}

void Rotary::reset() {
    split_high_.reset();
    split_low_.reset();
    allpass_high_.reset();
    horn_tone_.reset();
    peak_s1_ = 0.0f;
    peak_s2_ = 0.0f;
    horn_line_.clear();
    drum_line_.clear();
    bass_line_.clear();
    horn_paths_ = {};
    drum_paths_ = {};
}

void Rotary::publish_phases(SharedValues& phases) const {
    const float values[2] = {static_cast<float>(horn_.phase), static_cast<float>(drum_.phase)};
    phases.store_all(values);
}

void Rotary::move_rotor(Rotor& r, double target, bool braking) const {
    double coeff;
    if (braking) {
        target = 0.0;
        coeff = r.brake;
    } else {
        coeff = std::fabs(target) > std::fabs(r.speed) ? r.rise : r.fall;
    }
    r.speed += (target - r.speed) * coeff;
    if (target == 0.0 && std::fabs(r.speed) < kStopBelow) r.speed = 0.0;
    r.phase += r.speed / fs_;
    r.phase = fx::wrap_turns(r.phase);
}

void Rotary::place_microphones(float d, float spread) {
    cached_distance_ = d;
    cached_spread_ = spread;
    const float half_angle = spread * std::numbers::pi_v<float> / 180.0f / 2.0f;
    const float mx = d * std::cos(half_angle);
    const float my = d * std::sin(half_angle);
    mics_ = {Microphone{mx, my}, Microphone{mx, -my}};
    bass_delay_ = fs_ * d / static_cast<float>(kSpeedOfSound);
    // Geometry worked out for the old places no longer holds.
    horn_geometry_ = {};
    drum_geometry_ = {};
}

const RotorGeometry& Rotary::geometry_at(GeometryAt& cache, float phase, float radius,
                                         bool reflection) {
    if (phase != cache.phase) {
        cache.phase = phase;
        cache.paths = rotor_geometry(phase, radius, reflection, tables_, mics_, fs_);
    }
    return cache.paths;
}

// The three-band split; returns the horn band after its peak and tone filters.
float Rotary::split_input(float m) {
    const SvfOutputs hi = split_step(split_high_, m, kSplitHigh, fs_);
    const float low1 = hi.low;
    const float high1 = -hi.high;
    const SvfOutputs lo = split_step(split_low_, low1, kSplitLow, fs_);
    bass_ = lo.low;
    mid_ = -lo.high;
    // A first-order all-pass that matches the phase of the 200 Hz split.
    const SvfOutputs ap = split_step(allpass_high_, high1, kSplitLow, fs_);
    const float horn_in = ap.low - ap.high;

    if (!std::isfinite(peak_s1_) || !std::isfinite(peak_s2_)) {
        peak_s1_ = 0.0f;
        peak_s2_ = 0.0f;
    }
    const auto& c = horn_peak_;
    const float peaked = c[0] * horn_in + peak_s1_;
    peak_s1_ = c[1] * horn_in - c[3] * peaked + peak_s2_;
    peak_s2_ = c[2] * horn_in - c[4] * peaked;
    if (std::fabs(peak_s1_) < kFlush && std::fabs(peak_s2_) < kFlush) {
        peak_s1_ = 0.0f;
        peak_s2_ = 0.0f;
    }
    return svf_tick_settling(horn_tone_, peaked, horn_tone_cutoff_, fs_, horn_tone_k_).low;
}

StereoFrame Rotary::process(StereoFrame in, const FxSettings& s) {
    const auto speed_index = static_cast<std::size_t>(s.rotary_speed);
    const std::size_t index = speed_index < horn_speeds.size() ? speed_index : 0;
    const bool braking = s.rotary_brake != 0;
    move_rotor(horn_, horn_speeds[index], braking);
    move_rotor(drum_, drum_speeds[index], braking);

    const float in_l = fx::finite_or(in.left, 0.0f);
    const float in_r = fx::finite_or(in.right, 0.0f);
    const float m = fx::finite_or((in_l + in_r) / 2.0f, 0.0f);
    const float horn = split_input(m);
    // Nothing non-finite enters a line, so nothing non-finite is read back.
    horn_line_.write(fx::finite_or(horn, 0.0f));
    drum_line_.write(fx::finite_or(mid_, 0.0f));
    bass_line_.write(fx::finite_or(bass_, 0.0f));

    const float d = fx::clamp_or(s.rotary_distance, 0.4f, 2.0f, 0.4f);
    const float spread = fx::clamp_or(s.rotary_spread, 0.0f, 180.0f, 0.0f);
    if (d != cached_distance_ || spread != cached_spread_) place_microphones(d, spread);

    const RotorGeometry& hg =
        geometry_at(horn_geometry_, static_cast<float>(horn_.phase), kHornRadius, true);
    const RotorGeometry& dg =
        geometry_at(drum_geometry_, static_cast<float>(drum_.phase), kDrumRadius, false);
    const std::array<float, 4> horn_reads =
        read_cubic4({&horn_line_, &horn_line_, &horn_line_, &horn_line_},
                    {hg[0].delay, hg[1].delay, hg[2].delay, hg[3].delay});
    const std::array<float, 4> drum_reads{drum_line_.read_linear(dg[0].delay), 0.0f,
                                          drum_line_.read_linear(dg[2].delay), 0.0f};
    const StereoFrame h = rotor_mix(hg, horn_reads, horn_paths_, kHornReflection, d);
    const StereoFrame dr = rotor_mix(dg, drum_reads, drum_paths_, 0.0f, d);
    const float bass = bass_line_.read_linear(bass_delay_);

    // Where the rotors will stand next sample if the speed and brake hold.
    Rotor next_horn = horn_;
    Rotor next_drum = drum_;
    move_rotor(next_horn, horn_speeds[index], braking);
    move_rotor(next_drum, drum_speeds[index], braking);
    (void)geometry_at(horn_geometry_, static_cast<float>(next_horn.phase), kHornRadius, true);
    (void)geometry_at(drum_geometry_, static_cast<float>(next_drum.phase), kDrumRadius, false);

    const float b = fx::clamp_or(s.rotary_balance, -1.0f, 1.0f, 0.0f);
    if (b != cached_balance_) {
        cached_balance_ = b;
        horn_gain_ = std::pow(10.0f, 6.0f * b / 20.0f);
        drum_gain_ = std::pow(10.0f, -6.0f * b / 20.0f);
    }
    const float wet_l = bass + horn_gain_ * h.left + drum_gain_ * dr.left;
    const float wet_r = bass + horn_gain_ * h.right + drum_gain_ * dr.right;
    const float mix = fx::clamp_or(s.rotary_mix, 0.0f, 1.0f, 0.0f);
    return {in_l + mix * (wet_l - in_l), in_r + mix * (wet_r - in_r)};
}

}  // namespace tessel
