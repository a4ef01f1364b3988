// The stereo echo of the chain (Digital, Ping-Pong, Tape and bucket-brigade
// types that crossfade into one another, a gliding time, filtered feedback),
// plus the pieces every effect shares: the sample ring with its cubic read,
// the denormal flush, the one-pole coefficient and the response curves the
// editor's delay displays draw. The Delay owns its four rings; nothing
// allocates after construction.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>

#include "effects/fx_lanes.h"
#include "params/fx_settings.h"
#include "synthesis/simd_path.h"

namespace tessel {

struct StereoFrame {
    float left = 0.0f;
    float right = 0.0f;
};

// x when it is a normal finite float, else 0: zero, subnormal, infinite and
// NaN values all leave as exact zeros, whatever the host's FTZ mode.
[[nodiscard]] inline float flush_denormal(float x) {
    std::uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    // Exponent 1..254 is a normal number; 0 is zero or subnormal, 255 inf or NaN.
    const std::uint32_t exponent = bits & 0x7f800000u;
    return exponent - 0x00800000u < 0x7f000000u ? x : 0.0f;
}

// std::fmin / std::fmax semantics (a NaN argument yields the other one),
// inline: the library calls cost more than the per-sample work around them.
[[nodiscard]] inline float nan_dropping_min(float a, float b) {
    return (b < a || a != a) ? b : a;
}
[[nodiscard]] inline float nan_dropping_max(float a, float b) {
    return (b > a || a != a) ? b : a;
}
// Held to lo..hi; NaN lands on lo, and hi wins when the range is empty.
[[nodiscard]] inline float clamp_drop_nan(float x, float lo, float hi) {
    return nan_dropping_min(nan_dropping_max(x, lo), hi);
}

// tanh in single precision by an odd rational fit: within 4e-7 of the true
// value relative to it, exactly 0 at 0, and ±1 from |x| ≈ 7.9 on (NaN gives
// −1). The library's tanhf costs several times more, and the tape and
// bucket-brigade paths call it every sample.
[[nodiscard]] inline float tanh_rational(float x) {
    x = nan_dropping_min(nan_dropping_max(x, -7.90531110763549805f), 7.90531110763549805f);
    if (std::fabs(x) < 0.0004f) return x;
    const float x2 = x * x;
    float p = x2 * -2.76076847742355e-16f + 2.00018790482477e-13f;
    p = x2 * p + -8.60467152213735e-11f;
    p = x2 * p + 5.12229709037114e-08f;
    p = x2 * p + 1.48572235717979e-05f;
    p = x2 * p + 6.37261928875436e-04f;
    p = x2 * p + 4.89352455891786e-03f;
    float q = x2 * 1.19825839466702e-06f + 1.18534705686654e-04f;
    q = x2 * q + 2.26843463243900e-03f;
    q = x2 * q + 4.89352518554385e-03f;
    return nan_dropping_min(nan_dropping_max(x * p / q, -1.0f), 1.0f);
}

// sin(2π·turns) for turns in [0, 1] by its Taylor series to degree 11 after
// folding into a quarter turn: within 3e-7 of the true value. Cheaper than a
// library call for the modulation oscillators that need it every sample.
[[nodiscard]] inline float sin_turns(float turns) {
    float t = turns;
    if (t >= 0.75f) {
        t -= 1.0f;
    } else if (t >= 0.25f) {
        t = 0.5f - t;
    }
    const float x = t * 6.283185307179586f;
    const float x2 = x * x;
    float p = x2 * (-1.0f / 39916800.0f) + 1.0f / 362880.0f;
    p = x2 * p + -1.0f / 5040.0f;
    p = x2 * p + 1.0f / 120.0f;
    p = x2 * p + -1.0f / 6.0f;
    p = x2 * p + 1.0f;
    return x * p;
}

// cos(2π·turns) for turns in [0, 1].
[[nodiscard]] inline float cos_turns(float turns) {
    const float t = turns + 0.25f;
    return sin_turns(t >= 1.0f ? t - 1.0f : t);
}

// One-pole coefficient for a corner of f Hz at fs Hz, the corner held to
// 10..0.45·fs (the upper bound wins when that range is empty).
[[nodiscard]] float onepole_coeff(float f, float fs);

// One low-pass step: s <- flush(s + a·(x − s)); returns the new state.
inline float onepole_lowpass(float& state, float a, float x) {
    state = flush_denormal(state + a * (x - state));
    return state;
}

// The rate every effect sizes its buffers for: below 8 kHz, or not a finite
// positive number, counts as 8 kHz, and above 768 kHz as 768 kHz, so buffers
// stay bounded whatever a host passes.
inline constexpr float fx_min_sample_rate = 8000.0f;
inline constexpr float fx_max_sample_rate = 768000.0f;
[[nodiscard]] inline float fx_sample_rate(float requested) {
    if (!(requested >= fx_min_sample_rate)) return fx_min_sample_rate;  // NaN too
    return requested < fx_max_sample_rate ? requested : fx_max_sample_rate;
}
// The rate the effects compute with: the host's rate as it is given, or,
// when that is no rate at all (zero, negative, NaN, infinite), what
// fx_sample_rate makes of it. Reads from buffers sized for fx_sample_rate are
// held within them.
[[nodiscard]] inline float fx_working_rate(float requested) {
    return std::isfinite(requested) && requested > 0.0f ? requested : fx_sample_rate(requested);
}

// Sample counts from times, in double precision. Rounding is halves away from
// zero; NaN and negative values give 0, huge values saturate.
[[nodiscard]] std::size_t saturating_count(double x);
[[nodiscard]] std::size_t round_count(double x);
[[nodiscard]] std::size_t ceil_count(double x);

// A fixed-length ring of 32-bit samples. The storage is the next power of two
// at or above the length, so an index wraps with a mask instead of a compare;
// every read stays within the length, so it takes the same samples a ring of
// exactly that length would.
class DelayLine {
  public:
    DelayLine() : DelayLine(1) {}
    explicit DelayLine(std::size_t length);
    DelayLine(const DelayLine& other);
    DelayLine& operator=(const DelayLine& other);
    DelayLine(DelayLine&&) noexcept = default;
    DelayLine& operator=(DelayLine&&) noexcept = default;

    [[nodiscard]] std::size_t size() const { return size_; }
    // The storage slot the next write fills.
    [[nodiscard]] std::size_t write_index() const { return index_; }

    // Callers pass flush_denormal(x).
    void write(float x) {
        data_[index_] = x;
        index_ = (index_ + 1) & mask_;
    }

    // The sample written k writes ago (k = 1 is the newest), k held to 1..size.
    [[nodiscard]] float read(std::size_t k) const {
        if (k < 1) k = 1;
        if (k > size_) k = size_;
        return data_[(index_ - k) & mask_];
    }

    // read(k) for a k the caller keeps within 1..size (fixed delays shorter
    // than their ring).
    [[nodiscard]] float read_within(std::size_t k) const { return data_[(index_ - k) & mask_]; }

    // read(k), read(k + 1), read(k + 2), read(k + 3) into out.
    void read4(std::size_t k, float* out) const {
        if (size_ < 4 || k < 1 || k + 3 > size_) {
            for (std::size_t j = 0; j < 4; ++j) out[j] = read(k + j);
            return;
        }
        const std::size_t i = (index_ - k) & mask_;
        if (i >= 3) {
            const float* p = data_.get() + i;
            out[0] = p[0];
            out[1] = p[-1];
            out[2] = p[-2];
            out[3] = p[-3];
            return;
        }
        for (std::size_t j = 0; j < 4; ++j) out[j] = data_[(i - j) & mask_];
    }

    void clear();

  private:
    std::unique_ptr<float[]> data_;
    std::size_t size_ = 0;
    std::size_t mask_ = 0;   // storage length − 1
    std::size_t index_ = 0;  // 0..mask_
};

void clear_delay_line(DelayLine& line);

// The 4-point Lagrange read at d for a d the caller keeps within
// 1..size − 3 (modulated reads of rings built with room for their swing).
[[nodiscard]] inline float delay_read_cubic_within(const DelayLine& line, float d) {
    const auto whole = static_cast<std::int64_t>(d);
    const float r = d - static_cast<float>(whole);
    float s[4];
    line.read4(static_cast<std::size_t>(whole), s);
    const float rp1 = r + 1.0f;
    const float rm1 = r - 1.0f;
    const float rm2 = r - 2.0f;
    constexpr float sixth = 1.0f / 6.0f;
    return -r * rm1 * rm2 * sixth * s[0] + rp1 * rm1 * rm2 * 0.5f * s[1] -
           rp1 * r * rm2 * 0.5f * s[2] + rp1 * r * rm1 * sixth * s[3];
}

// delay_read_cubic_within on two lines at once: lane 0 reads a at d[0], lane 1
// reads b at d[1].
[[nodiscard]] inline lanes::Lanes delay_read_cubic_within(const DelayLine& a, const DelayLine& b,
                                                          lanes::Lanes d) {
    const auto whole_a = static_cast<std::int64_t>(d[0]);
    const auto whole_b = static_cast<std::int64_t>(d[1]);
    const lanes::Lanes r =
        d - lanes::pair(static_cast<float>(whole_a), static_cast<float>(whole_b));
    float s[4];
    float t[4];
    a.read4(static_cast<std::size_t>(whole_a), s);
    b.read4(static_cast<std::size_t>(whole_b), t);
    const lanes::Lanes rp1 = r + 1.0f;
    const lanes::Lanes rm1 = r - 1.0f;
    const lanes::Lanes rm2 = r - 2.0f;
    constexpr float sixth = 1.0f / 6.0f;
    return -r * rm1 * rm2 * sixth * lanes::pair(s[0], t[0]) +
           rp1 * rm1 * rm2 * 0.5f * lanes::pair(s[1], t[1]) -
           rp1 * r * rm2 * 0.5f * lanes::pair(s[2], t[2]) +
           rp1 * r * rm1 * sixth * lanes::pair(s[3], t[3]);
}

// d held to 1..len − 3 for a cubic read (NaN reads as 1).
[[nodiscard]] inline float cubic_read_position(const DelayLine& line, float d) {
    const float len = static_cast<float>(static_cast<std::int64_t>(line.size()));
    const float dd = nan_dropping_max(d, 1.0f);  // NaN becomes 1
    return nan_dropping_min(dd, nan_dropping_max(len - 3.0f, 1.0f));
}

// The signal d + 1 writes ago by a 4-point Lagrange read, d held to 1..len − 3
// (NaN reads as 1).
[[nodiscard]] inline float delay_read_cubic(const DelayLine& line, float d) {
    return delay_read_cubic_within(line, cubic_read_position(line, d));
}

// One channel of the bucket-brigade model.
struct BbdLine {
    DelayLine ring;
    float fb_hcut_state = 0.0f;
    float fb_lcut_state = 0.0f;
    float dc_prev_in = 0.0f;
    float dc_prev_out = 0.0f;
    float coeff_out1 = 0.0f;
    float coeff_out2 = 0.0f;
    float coeff_loop = 0.0f;
    float coeff_in = 0.0f;
    float fs = 0.0f;
    float max_time = 0.0f;
    float in_state = 0.0f;
    float out1_state = 0.0f;
    float out2_state = 0.0f;
    float loop_state = 0.0f;
    float dc_coeff = 0.0f;
    std::uint32_t noise_state = 0;
    float ripple_phase = 0.0f;
    float cached_time = std::numeric_limits<float>::quiet_NaN();
    float clock_hz = 0.0f;
    // Worked out with clock_hz whenever the time changes.
    float read_position = 0.0f;  // time · fs − 1
    float noise_amount = 0.0f;   // time / 1.5 held to 0..1
    float ripple_step = 0.0f;    // clock_hz / fs

    BbdLine() = default;
    // A ring for max_time at sizing_fs; the line runs at fs.
    BbdLine(float fs, float sizing_fs, float max_time, std::uint32_t seed);

    // Zeroes ring, feedback, DC-blocker and filter states and the ripple; the
    // noise state, coefficients, cached time and clock stay.
    void clear();
};

// One sample of a bucket-brigade line; returns the wet output.
float bbd_step(BbdLine& line, float input, float time_s, float feedback, float hcut_coeff,
               float lcut_coeff);

// Two rings of equal length written in step, stored interleaved: the left
// and right samples of one write sit side by side, so one load takes both.
class StereoRing {
  public:
    StereoRing() : StereoRing(1) {}
    explicit StereoRing(std::size_t length);
    StereoRing(const StereoRing& other);
    StereoRing& operator=(const StereoRing& other);
    StereoRing(StereoRing&&) noexcept = default;
    StereoRing& operator=(StereoRing&&) noexcept = default;

    [[nodiscard]] std::size_t size() const { return size_; }

    // Callers pass flushed values; lanes 2 and 3 are dropped.
    void write(lanes::Lanes x) {
        lanes::store_pair(&data_[2 * index_], x);
        index_ = (index_ + 1) & mask_;
    }

    // Both samples written k writes ago, for a k within 1..size.
    [[nodiscard]] lanes::Lanes read_within(std::size_t k) const {
        return load((index_ - k) & mask_);
    }

    // read_within(k + j) for j = 0..3, for a k within 1..size − 3.
    void read4_within(std::size_t k, lanes::Lanes* out) const { read4_ahead(k, 0, out); }

    // What read4_within(k, out) will give after `ahead` more writes, for
    // ahead < k: those writes land newer than anything it reads.
    void read4_ahead(std::size_t k, std::size_t ahead, lanes::Lanes* out) const {
        const std::size_t i = (index_ + ahead - k) & mask_;
        if (i >= 3) {
            for (std::size_t j = 0; j < 4; ++j) out[j] = load(i - j);
            return;
        }
        for (std::size_t j = 0; j < 4; ++j) out[j] = load((i - j) & mask_);
    }

    void clear();

  private:
    [[nodiscard]] lanes::Lanes load(std::size_t slot) const {
        return lanes::load_pair(&data_[2 * slot]);
    }

    std::unique_ptr<float[]> data_;
    std::size_t size_ = 0;
    std::size_t mask_ = 0;   // slots − 1
    std::size_t index_ = 0;  // 0..mask_
};

// The left and right bucket-brigade lines of the delay stepped side by side,
// lane 0 left, lane 1 right. Both lines see the same time and rate, so they
// share the clock, the coefficients, the read position and the ripple
// oscillator; each keeps its own ring, noise and filter states. A step gives,
// bit for bit, what bbd_step gives on two BbdLines seeded alike.
struct BbdStereo {
    StereoRing ring;
    lanes::Lanes fb_hcut_state{};
    lanes::Lanes fb_lcut_state{};
    lanes::Lanes dc_prev_in{};
    lanes::Lanes dc_prev_out{};
    lanes::Lanes in_state{};
    lanes::Lanes out1_state{};
    lanes::Lanes out2_state{};
    lanes::Lanes loop_state{};
    lanes::Words noise_state{};
    // The coefficients in every lane.
    lanes::Lanes coeff_out1{};
    lanes::Lanes coeff_out2{};
    lanes::Lanes coeff_loop{};
    lanes::Lanes coeff_in{};
    lanes::Lanes dc_coeff{};
    lanes::Lanes read_weights[4] = {};  // the cubic read's Lagrange weights
    lanes::Lanes noise_amount{};        // time / 1.5 held to 0..1
    float fs = 0.0f;
    float max_time = 0.0f;
    float ripple_phase = 0.0f;
    float cached_time = std::numeric_limits<float>::quiet_NaN();
    float clock_hz = 0.0f;
    // Worked out whenever the time changes.
    std::size_t read_whole = 1;  // the cubic read's whole delay
    float ripple_amount = 0.0f;  // the noise amount · 0.001
    float ripple_step = 0.0f;    // clock_hz / fs
    bool avx2 = false;           // step with the AVX2 form (same bits)

    BbdStereo() = default;
    BbdStereo(float fs, float sizing_fs, float max_time, std::uint32_t seed_left,
              std::uint32_t seed_right);

    // BbdLine::clear on both lines.
    void clear();
    // Built with the best path the processor has; Avx2 where unavailable is Plain.
    void set_simd_path(SimdPath path);
};

// bbd_step on both lines at once, each with its own input.
// The feedback coefficients come in every lane.
StereoFrame bbd_step_stereo(BbdStereo& line, StereoFrame input, float time_s, float feedback,
                            lanes::Lanes hcut_coeff, lanes::Lanes lcut_coeff);
// n steps of bbd_step_stereo with the same time, feedback and coefficients:
// the wet outputs into out_left and out_right, bit for bit as step after step.
void bbd_run_stereo(BbdStereo& line, const float* in_left, const float* in_right, float* out_left,
                    float* out_right, std::size_t n, float time_s, float feedback,
                    lanes::Lanes hcut_coeff, lanes::Lanes lcut_coeff);

struct FeedbackCoeffs {
    float hcut = 1.0f;  // low-pass coefficient of the high cut, 1 = off
    float lcut = 0.0f;  // low-pass coefficient the low cut subtracts, 0 = off
};

[[nodiscard]] FeedbackCoeffs delay_feedback_coeffs(float lcut_hz, float hcut_hz, float fs);
// Linear magnitude of the feedback filter pair at freq_hz.
[[nodiscard]] float delay_feedback_response(FeedbackCoeffs coeffs, float freq_hz, float fs);
// Linear magnitude of the one-pole low-pass at freq_hz (1 at 0 Hz).
[[nodiscard]] float onepole_lowpass_response(float cutoff_hz, float freq_hz, float fs);

class Delay {
  public:
    Delay() = default;
    // Rings for delays up to max_time seconds (held to 0.001..10 s) at the rate
    // fx_sample_rate gives for fs; it runs at fx_working_rate(fs).
    Delay(float fs, float max_time);

    // One stereo sample with this sample's effect values (time, feedback, mix,
    // cuts and type are read).
    StereoFrame process(StereoFrame in, const FxSettings& settings);
    // n samples with the same settings: what process gives sample after
    // sample. A bucket-brigade delay at rest on its time takes the run at once.
    void process_run(const float* in_left, const float* in_right, float* out_left, float* out_right,
                     std::size_t n, const FxSettings& settings);

    // Silences both paths; the next sample takes the target time and type
    // weights at once.
    void reset();

    [[nodiscard]] float time() const { return time_; }
    [[nodiscard]] float tape_weight() const { return tape_weight_; }
    [[nodiscard]] float pingpong_weight() const { return pingpong_weight_; }
    [[nodiscard]] float bbd_weight() const { return bbd_weight_; }
    [[nodiscard]] FeedbackCoeffs coeffs() const { return {hcut_coeff_, lcut_coeff_}; }
    [[nodiscard]] const DelayLine& line_left() const { return line_l_; }

  private:
    // The feedback filter coefficients for the settings' cuts.
    void follow_cuts(const FxSettings& settings);
    // True when the next samples with these settings run the bucket-brigade
    // line alone with nothing gliding or starting.
    [[nodiscard]] bool bbd_at_rest(const FxSettings& settings) const;

    DelayLine line_l_;
    DelayLine line_r_;
    BbdStereo bbd_;
    float fb_state_[4] = {0.0f, 0.0f, 0.0f, 0.0f};  // L hcut, L lcut, R hcut, R lcut
    float cached_lcut_ = std::numeric_limits<float>::quiet_NaN();
    float cached_hcut_ = std::numeric_limits<float>::quiet_NaN();
    float hcut_coeff_ = 1.0f;
    float lcut_coeff_ = 0.0f;
    lanes::Lanes hcut_lanes_ = lanes::all(1.0f);  // the two coefficients in every lane
    lanes::Lanes lcut_lanes_ = lanes::all(0.0f);
    float fs_ = 48000.0f;
    float max_time_ = 2.5f;
    float time_ = 0.3f;
    float tape_weight_ = 0.0f;
    float pingpong_weight_ = 0.0f;
    float bbd_weight_ = 0.0f;
    float wow_phase_ = 0.0f;
    float flutter_phase_ = 0.0f;
    bool digital_live_ = true;
    bool bbd_live_ = true;
    bool snap_pending_ = true;
    DelayType base_type_ = DelayType::Digital;
    // Per-sample steps derived from fs, kept so the step does no division.
    float glide_step_ = 0.0f;
    float bbd_step_ = 0.0f;
    float tape_step_ = 0.0f;
    float pingpong_step_ = 0.0f;
    float wow_step_ = 0.0f;
    float flutter_step_ = 0.0f;
};

}  // namespace tessel
