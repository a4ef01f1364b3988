/*
 * Implements two delay engines and the Delay effect that blends them. The digital engine keeps one
 * ring per channel and covers straight, tape and ping-pong echoes, while the bucket-brigade engine
 * models a clocked analogue line, in a scalar form and a stereo form that carries both channels in
 * vector lanes. Delay::process glides the time, moves the blend weights, runs whichever engines
 * are heard, and clears one that slept before it is used again. Delay::process_run gives whole
 * blocks to the bucket-brigade engine once every weight has settled, and otherwise calls process
 * sample by sample.
 */
#include "effects/delay.h"

#include <algorithm>
#include <bit>

namespace tessel {

namespace {

constexpr float two_pi = 6.283185307179586f;

// The largest wow and flutter offsets together: 1.5 ms + 0.15 ms.
constexpr double tape_headroom_s = 0.00165;
constexpr float wow_hz = 0.6f;
constexpr float flutter_hz = 7.0f;
constexpr float wow_depth_s = 0.0015f;
constexpr float flutter_depth_s = 0.00015f;
// Below this time the tape wobble shrinks in proportion. Since 1.65 ms is half of 3.3 ms, the
// offset stays within half the delay time and the read cannot run past the write.
constexpr float tape_full_depth_time_s = 0.0033f;
constexpr float tape_drive = 1.2f;

constexpr float max_feedback = 0.95f;
constexpr float min_time_s = 0.001f;
// Seconds of delay change per second: going from 0.2 s to 0.7 s takes one second.
constexpr float glide_per_second = 0.5f;

// Xorshift seeds, nonzero because a zero state would never leave zero, and different so the
// channels' noise is not identical.
constexpr std::uint32_t bbd_seed_left = 0x1234abcdu;
constexpr std::uint32_t bbd_seed_right = 0x9e3779b9u;
constexpr float bbd_dc_hz = 38.0f;
constexpr float bbd_drive = 1.5f;

float clamp_lo_hi(float x, float lo, float hi) {
    return clamp_drop_nan(x, lo, hi);
}

// Steps w toward target by step, clamped to 0..1.
float step_toward(float w, float target, float step) {
    if (w == target) return w;  // a settled weight (0 or 1) stays where it is
    const float next =
        target > w ? nan_dropping_min(w + step, target) : nan_dropping_max(w - step, target);
    return clamp_drop_nan(next, 0.0f, 1.0f);
}

// The fractional part of a phase that grew by less than one turn.
float wrap_turn(float phase) {
    // One subtraction is enough because the callers add far less than a turn per sample.
    return phase >= 1.0f ? phase - 1.0f : phase;
}

// |a / (1 − (1 − a)·e^(−jω))|, 0 for a = 0.
float onepole_magnitude(float a, float omega) {
    // The early return also avoids 0/0 at zero frequency. For a = 0.5 the response is 1 at ω = 0
    // and 0.5 / 1.5 = 0.333 at ω = π.
    if (a == 0.0f) return 0.0f;
    const float b = 1.0f - a;
    const float re = 1.0f - b * std::cos(omega);
    const float im = b * std::sin(omega);
    const float den = std::sqrt(re * re + im * im);
    return den > 0.0f ? std::fabs(a) / den : 1.0f;
}

}  // namespace

float onepole_coeff(float f, float fs) {
    // Holding the cutoff between 10 Hz and 0.45 of the rate keeps the coefficient between 0 and 1.
    // 1000 Hz at 48000 Hz gives 1 − e^(−0.1309), about 0.123.
    const float fc = clamp_lo_hi(f, 10.0f, 0.45f * fs);
    // expm1 keeps the precision that 1 − exp would lose at low cutoffs, where the exponential is
    // close to 1.
    return -std::expm1(-two_pi * fc / fs);
}

std::size_t saturating_count(double x) {
    // Written as a negated test so that NaN gives 0 along with zero and negative values; casting
    // any of the latter two kinds of bad input straight to an unsigned type could be undefined.
    if (!(x > 0.0)) return 0;
    // 2^53 is far beyond any buffer and exactly representable.
    constexpr double limit = 9007199254740992.0;
    if (x >= limit) return static_cast<std::size_t>(limit);
    return static_cast<std::size_t>(x);
}

std::size_t round_count(double x) {
    return saturating_count(std::round(x));
}
std::size_t ceil_count(double x) {
    return saturating_count(std::ceil(x));
}

namespace {

std::size_t storage_for(std::size_t length) {
    // Power-of-two storage lets an index wrap with a bit mask instead of a division: a length of
    // 3000 takes 4096 floats and a mask of 4095. A length of 0 still gets one element.
    return std::bit_ceil(length < 1 ? std::size_t{1} : length);
}

}  // namespace

// size_ keeps the requested length and mask_ describes the larger storage, so the two must not be
// swapped. make_unique zeroes the array, so a new line is silent.
DelayLine::DelayLine(std::size_t length)
    : data_(std::make_unique<float[]>(storage_for(length))),
      size_(length < 1 ? 1 : length),
      mask_(storage_for(length) - 1) {}

DelayLine::DelayLine(const DelayLine& other)
    : data_(std::make_unique<float[]>(other.mask_ + 1)),
      size_(other.size_),
      mask_(other.mask_),
      index_(other.index_) {
    // Copies the full storage and not just size_ samples, because the write index may stand
    // anywhere in it.
    std::copy(other.data_.get(), other.data_.get() + mask_ + 1, data_.get());
}

DelayLine& DelayLine::operator=(const DelayLine& other) {
    if (this == &other) return *this;
    // Storage of the same length is copied in place, so an effect's state can be
    // mirrored into a twin built for the same rate without allocating.
    if (data_ && mask_ == other.mask_) {
        // Equal masks mean equal storage, but the lengths can still differ: 3000 and 4000 both use
        // 4096. That is why size_ is copied as well.
        std::copy(other.data_.get(), other.data_.get() + mask_ + 1, data_.get());
        size_ = other.size_;
        index_ = other.index_;
        return *this;
    }
    *this = DelayLine(other);
    return *this;
}

void DelayLine::clear() {
    std::fill(data_.get(), data_.get() + mask_ + 1, 0.0f);
    index_ = 0;
}

void clear_delay_line(DelayLine& line) {
    line.clear();
}

// The ring is sized with the sizing rate, while the coefficients use the rate the line runs at.
// The DC blocker's coefficient is e^(−2π·38/fs), about 0.995 at 48000 Hz.
BbdLine::BbdLine(float fs_hz, float sizing_fs_hz, float max_time_s, std::uint32_t seed)
    : ring(ceil_count(static_cast<double>(max_time_s) * static_cast<double>(sizing_fs_hz)) + 4),
      fs(fs_hz),
      max_time(max_time_s),
      dc_coeff(std::exp(-two_pi * bbd_dc_hz / fs_hz)),
      noise_state(seed) {}

// Clears audio and filter memory only. The coefficients stay, as they depend on time and rate
// alone, and the noise generator goes on from where it was.
void BbdLine::clear() {
    ring.clear();
    fb_hcut_state = 0.0f;
    fb_lcut_state = 0.0f;
    dc_prev_in = 0.0f;
    dc_prev_out = 0.0f;
    in_state = 0.0f;
    out1_state = 0.0f;
    out2_state = 0.0f;
    loop_state = 0.0f;
    ripple_phase = 0.0f;
}

namespace {

// Steps 1 and 2 of the bucket-brigade step: the held time, and the clock and
// filter coefficients whenever it changes.
float bbd_clock(BbdLine& line, float t) {
    // A time that is not finite falls back to the shortest one, so nothing below divides by zero
    // or reads at an undefined place.
    t = std::isfinite(t) ? clamp_lo_hi(t, min_time_s, line.max_time) : min_time_s;
    const float fs = line.fs;
    if (!(t == line.cached_time)) {
        line.cached_time = t;
        // A longer time means a slower clock and darker filters. At 0.1 s the clock is 10240 Hz
        // and the base cutoff 1843 Hz; at 0.5 s the clock is 2048 Hz and the base, 369 Hz before
        // the clamp, is raised to 800 Hz.
        line.clock_hz = clamp_lo_hi(1024.0f / t, 1000.0f, 0.45f * fs);
        const float base = clamp_lo_hi(0.18f * line.clock_hz, 800.0f, 7500.0f);
        const auto coeff = [fs](float f) {
            const float fc = clamp_lo_hi(f, 10.0f, 0.45f * fs);
            return 1.0f - std::exp(-two_pi * fc / fs);
        };
        line.coeff_in = coeff(base * 1.2f);
        line.coeff_out1 = coeff(base * 1.0f);
        line.coeff_out2 = coeff(base * 0.85f);
        line.coeff_loop = coeff(base * 0.7f);
        // One sample less than the time, because bbd_step reads before it writes: position 0 is
        // the previous step's sample, already one sample old.
        line.read_position = t * fs - 1.0f;
        // Noise and ripple grow with the time and reach full strength at 1.5 s.
        line.noise_amount = clamp_lo_hi(t / 1.5f, 0.0f, 1.0f);
        line.ripple_step = line.clock_hz / fs;
    }
    return t;
}

// The xorshift noise in −1..1 before its scaling.
float bbd_noise(BbdLine& line) {
    std::uint32_t n = line.noise_state;
    n ^= n << 13;
    n ^= n >> 17;
    n ^= n << 5;
    line.noise_state = n;
    // Scaling by 2^−32 gives 0..1, then doubling and subtracting 1 centres it: a state of 2^31
    // comes out as 0.
    return static_cast<float>(n) * 0x1p-32f * 2.0f - 1.0f;
}

// The clock ripple oscillator, advanced.
float bbd_ripple(BbdLine& line) {
    // The clock often lies close to the sample rate's range, so the step is large: 10240 Hz at
    // 48000 Hz moves 0.213 turns per sample.
    line.ripple_phase += line.ripple_step;
    while (line.ripple_phase >= 1.0f) line.ripple_phase -= 1.0f;
    return sin_turns(line.ripple_phase);
}

// The DC blocker's memory, dropped when it is not finite.
void bbd_clean_dc(BbdLine& line) {
    // The blocker feeds its own output back, so a NaN left in its memory would come back in each
    // later sample.
    if (!std::isfinite(line.dc_prev_in) || !std::isfinite(line.dc_prev_out)) {
        line.dc_prev_in = 0.0f;
        line.dc_prev_out = 0.0f;
    }
}

}  // namespace

// Runs one sample of one channel: read, add noise and ripple, filter, block DC, then form the
// feedback and write. The returned value is taken before a_h, a_l and g act, so these shape only
// the repeats and not the first echo.
float bbd_step(BbdLine& line, float x, float t, float g, float a_h, float a_l) {
    bbd_clock(line, t);
    float v =
        delay_read_cubic_within(line.ring, cubic_read_position(line.ring, line.read_position));

    const float amount = line.noise_amount;
    v += bbd_noise(line) * 0.002f * amount;
    v += amount * 0.001f * bbd_ripple(line);

    const float out1 = onepole_lowpass(line.out1_state, line.coeff_out1, v);
    const float out2 = onepole_lowpass(line.out2_state, line.coeff_out2, out1);

    bbd_clean_dc(line);
    // Output is the input's change plus most of the last output, which lets a constant level decay
    // to zero while audio passes.
    const float y = out2 - line.dc_prev_in + line.dc_coeff * line.dc_prev_out;
    line.dc_prev_in = out2;
    line.dc_prev_out = y;

    const float lp3 = onepole_lowpass(line.loop_state, line.coeff_loop, y);
    const float h = onepole_lowpass(line.fb_hcut_state, a_h, lp3);
    const float l = onepole_lowpass(line.fb_lcut_state, a_l, h);
    // Subtracting the low-passed part leaves a high-pass, so h − l holds the band between the low
    // and high cuts.
    const float fb = h - l;

    const float xin = onepole_lowpass(line.in_state, line.coeff_in, x);
    // The limit of 0.95 in either direction keeps the loop gain under one; negative feedback is
    // accepted here.
    const float gain = clamp_lo_hi(g, -max_feedback, max_feedback);
    // The drive is multiplied in and divided out again, so quiet signals keep about their level
    // while loud ones are bent over.
    line.ring.write(flush_denormal(tanh_rational(bbd_drive * (gain * fb + xin)) / bbd_drive));
    return y;
}

// Storage holds two floats per frame, while size_, mask_ and index_ count frames; hence the factor
// 2 in every allocation, copy and fill.
StereoRing::StereoRing(std::size_t length)
    : data_(std::make_unique<float[]>(2 * storage_for(length))),
      size_(length < 1 ? 1 : length),
      mask_(storage_for(length) - 1) {}

StereoRing::StereoRing(const StereoRing& other)
    : data_(std::make_unique<float[]>(2 * (other.mask_ + 1))),
      size_(other.size_),
      mask_(other.mask_),
      index_(other.index_) {
    std::copy(other.data_.get(), other.data_.get() + 2 * (mask_ + 1), data_.get());
}

StereoRing& StereoRing::operator=(const StereoRing& other) {
    if (this == &other) return *this;
    // As for DelayLine: storage of the same length is copied in place.
    if (data_ && mask_ == other.mask_) {
        // The mask check comes first because the copy length is taken from this ring's own mask.
        std::copy(other.data_.get(), other.data_.get() + 2 * (mask_ + 1), data_.get());
        size_ = other.size_;
        index_ = other.index_;
        return *this;
    }
    *this = StereoRing(other);
    return *this;
}

void StereoRing::clear() {
    std::fill(data_.get(), data_.get() + 2 * (mask_ + 1), 0.0f);
    index_ = 0;
}

// Lanes 0 and 1 carry left and right. The spare lanes get a noise state of 0, which xorshift
// leaves at 0, and their results are not returned.
BbdStereo::BbdStereo(float fs_hz, float sizing_fs_hz, float max_time_s, std::uint32_t seed_left,
                     std::uint32_t seed_right)
    : ring(ceil_count(static_cast<double>(max_time_s) * static_cast<double>(sizing_fs_hz)) + 4),
      noise_state{seed_left, seed_right, 0u, 0u},
      dc_coeff(lanes::all(std::exp(-two_pi * bbd_dc_hz / fs_hz))),
      fs(fs_hz),
      max_time(max_time_s) {
    set_simd_path(best_simd_path());
}

// The noise state, the coefficients and the read plan survive, as they hold no audio; cached_time
// still matches them.
void BbdStereo::clear() {
    ring.clear();
    fb_hcut_state = lanes::Lanes{};
    fb_lcut_state = lanes::Lanes{};
    dc_prev_in = lanes::Lanes{};
    dc_prev_out = lanes::Lanes{};
    in_state = lanes::Lanes{};
    out1_state = lanes::Lanes{};
    out2_state = lanes::Lanes{};
    loop_state = lanes::Lanes{};
    ripple_phase = 0.0f;
}

namespace {

// bbd_clock for both lines, with the read position's whole part and Lagrange
// weights, which stay while the time does.
[[gnu::noinline]] void bbd_stereo_retime(BbdStereo& b, float t) {
    const float fs = b.fs;
    b.cached_time = t;
    // The same formulas and clamps as bbd_clock, so that both forms sound alike; a change to one
    // belongs in the other too.
    b.clock_hz = clamp_lo_hi(1024.0f / t, 1000.0f, 0.45f * fs);
    const float base = clamp_lo_hi(0.18f * b.clock_hz, 800.0f, 7500.0f);
    const auto coeff = [fs](float f) {
        const float fc = clamp_lo_hi(f, 10.0f, 0.45f * fs);
        return lanes::all(1.0f - std::exp(-two_pi * fc / fs));
    };
    b.coeff_in = coeff(base * 1.2f);
    b.coeff_out1 = coeff(base * 1.0f);
    b.coeff_out2 = coeff(base * 0.85f);
    b.coeff_loop = coeff(base * 0.7f);
    const float amount = clamp_lo_hi(t / 1.5f, 0.0f, 1.0f);
    b.noise_amount = lanes::all(amount);
    b.ripple_amount = amount * 0.001f;
    b.ripple_step = b.clock_hz / fs;
    // The weights of delay_read_cubic_within, each product in its order.
    const float len = static_cast<float>(static_cast<std::int64_t>(b.ring.size()));
    // The four points used lie at whole − 1 to whole + 2, so the position is held between 1 and
    // the length less 3 to keep them all inside the ring.
    const float d =
        nan_dropping_min(nan_dropping_max(t * fs - 1.0f, 1.0f), nan_dropping_max(len - 3.0f, 1.0f));
    const auto whole = static_cast<std::int64_t>(d);
    const float r = d - static_cast<float>(whole);
    const float rp1 = r + 1.0f;
    const float rm1 = r - 1.0f;
    const float rm2 = r - 2.0f;
    constexpr float sixth = 1.0f / 6.0f;
    b.read_whole = static_cast<std::size_t>(whole);
    // The third weight is stored without its minus sign, and the readers subtract that product.
    // For r = 0.5 the stored values are −0.0625, 0.5625, −0.5625 and −0.0625, and with the
    // subtraction they add up to 1.
    b.read_weights[0] = lanes::all(-r * rm1 * rm2 * sixth);
    b.read_weights[1] = lanes::all(rp1 * rm1 * rm2 * 0.5f);
    b.read_weights[2] = lanes::all(rp1 * r * rm2 * 0.5f);
    b.read_weights[3] = lanes::all(rp1 * r * rm1 * sixth);
}

// The time kept inside the line (a NaN gives the shortest); the clock and read
// plan are worked out again only when it moved.
[[gnu::always_inline]] inline void bbd_stereo_follow_time(BbdStereo& b, float t) {
    t = std::isfinite(t) ? clamp_lo_hi(t, min_time_s, b.max_time) : min_time_s;
    if (!(t == b.cached_time)) bbd_stereo_retime(b, t);
}

// One stereo step, compiled once for every processor and once for AVX2, whose
// encodings need fewer instructions for the same operations and roundings.
[[gnu::always_inline]] inline StereoFrame bbd_stereo_body(BbdStereo& b, StereoFrame x, float t,
                                                          float g, lanes::Lanes a_h,
                                                          lanes::Lanes a_l) {
    using lanes::all;
    using lanes::Lanes;
    bbd_stereo_follow_time(b, t);
    // The read comes before the write at the end of the step, which is why the read position was
    // set one sample short of the time.
    Lanes s[4];
    b.ring.read4_within(b.read_whole, s);
    const Lanes* w = b.read_weights;
    Lanes v = w[0] * s[0] + w[1] * s[1] - w[2] * s[2] + w[3] * s[3];

    // Each lane runs its own xorshift, so left and right get separate noise from one set of
    // operations.
    lanes::Words n = b.noise_state;
    n ^= n << 13;
    n ^= n >> 17;
    n ^= n << 5;
    b.noise_state = n;
    v += (lanes::from_words(n) * all(0x1p-32f) * all(2.0f) - all(1.0f)) * all(0.002f) *
         b.noise_amount;

    // The ripple has a single phase for both channels, as they share one clock.
    b.ripple_phase += b.ripple_step;
    while (b.ripple_phase >= 1.0f) b.ripple_phase -= 1.0f;
    v += all(b.ripple_amount * sin_turns(b.ripple_phase));

    const Lanes out1 = lanes::onepole_lowpass(b.out1_state, b.coeff_out1, v);
    const Lanes out2 = lanes::onepole_lowpass(b.out2_state, b.coeff_out2, out1);

    // A DC blocker memory that is not finite counts as 0 in its lane.
    const lanes::Mask keep = lanes::finite(b.dc_prev_in) & lanes::finite(b.dc_prev_out);
    const Lanes dc_in = lanes::select(keep, b.dc_prev_in, Lanes{});
    const Lanes dc_out = lanes::select(keep, b.dc_prev_out, Lanes{});
    const Lanes y = out2 - dc_in + b.dc_coeff * dc_out;
    b.dc_prev_in = out2;
    b.dc_prev_out = y;

    const Lanes lp3 = lanes::onepole_lowpass(b.loop_state, b.coeff_loop, y);
    const Lanes h = lanes::onepole_lowpass(b.fb_hcut_state, a_h, lp3);
    const Lanes l = lanes::onepole_lowpass(b.fb_lcut_state, a_l, h);
    const Lanes fb = h - l;

    // The input has its own low-pass before it joins the feedback, and both go through the
    // saturation together.
    const Lanes xin = lanes::onepole_lowpass(b.in_state, b.coeff_in, lanes::pair(x.left, x.right));
    const float gain = clamp_lo_hi(g, -max_feedback, max_feedback);
    b.ring.write(lanes::flush_denormal(
        lanes::tanh_rational(all(bbd_drive) * (all(gain) * fb + xin)) / all(bbd_drive)));
    return {y[0], y[1]};
}

// A stretch of bbd_stereo_body's steps, in three passes that each carry a
// few of its filters over the whole stretch: one step's chain from the ring
// read through six filters and the saturation to the write is long, and
// stretches of it side by side overlap from sample to sample. The stretch is
// shorter than the read delay, so no read sees a write of the same stretch.
[[gnu::always_inline]] inline void bbd_stereo_run_body(BbdStereo& b, const float* in_left,
                                                       const float* in_right, float* out_left,
                                                       float* out_right, std::size_t n, float t,
                                                       float g, lanes::Lanes a_h,
                                                       lanes::Lanes a_l) {
    using lanes::all;
    using lanes::Lanes;
    bbd_stereo_follow_time(b, t);
    const float gain = clamp_lo_hi(g, -max_feedback, max_feedback);
    constexpr std::size_t longest = 64;
    // read_whole is at least 1, so the loop below advances. With read_whole at 40 the last sample
    // of a stretch, i = 39, needs its newest point 40 − 1 − 39 = 0 writes back, which is already
    // in the ring.
    const std::size_t stretch = std::min(longest, b.read_whole);
    // Passes a different signal on at each stage: first the noisy read, then the wet output, and
    // last the input of the saturation.
    Lanes carried[longest];
    const Lanes* w = b.read_weights;
    // The states are worked on as locals and stored back after the loop. A state added to the
    // engine needs both its load here and its store there, or it would restart with each run.
    lanes::Words noise = b.noise_state;
    float ripple_phase = b.ripple_phase;
    Lanes out1_state = b.out1_state;
    Lanes out2_state = b.out2_state;
    Lanes dc_prev_in = b.dc_prev_in;
    Lanes dc_prev_out = b.dc_prev_out;
    Lanes loop_state = b.loop_state;
    Lanes hcut_state = b.fb_hcut_state;
    Lanes lcut_state = b.fb_lcut_state;
    Lanes in_state = b.in_state;
    for (std::size_t start = 0; start < n; start += stretch) {
        const std::size_t m = std::min(stretch, n - start);
        // The reads, the noise and the ripple.
        for (std::size_t i = 0; i < m; ++i) {
            Lanes s[4];
            // No write of this stretch has happened yet, so sample i has to look i frames further
            // ahead than the ring's current index suggests.
            b.ring.read4_ahead(b.read_whole, i, s);
            Lanes v = w[0] * s[0] + w[1] * s[1] - w[2] * s[2] + w[3] * s[3];
            noise ^= noise << 13;
            noise ^= noise >> 17;
            noise ^= noise << 5;
            v += (lanes::from_words(noise) * all(0x1p-32f) * all(2.0f) - all(1.0f)) * all(0.002f) *
                 b.noise_amount;
            ripple_phase += b.ripple_step;
            while (ripple_phase >= 1.0f) ripple_phase -= 1.0f;
            carried[i] = v + all(b.ripple_amount * sin_turns(ripple_phase));
        }
        // The output filters and the DC blocker: the wet outputs.
        for (std::size_t i = 0; i < m; ++i) {
            const Lanes out1 = lanes::onepole_lowpass(out1_state, b.coeff_out1, carried[i]);
            const Lanes out2 = lanes::onepole_lowpass(out2_state, b.coeff_out2, out1);
            const lanes::Mask keep = lanes::finite(dc_prev_in) & lanes::finite(dc_prev_out);
            const Lanes dc_in = lanes::select(keep, dc_prev_in, Lanes{});
            const Lanes dc_out = lanes::select(keep, dc_prev_out, Lanes{});
            const Lanes y = out2 - dc_in + b.dc_coeff * dc_out;
            dc_prev_in = out2;
            dc_prev_out = y;
            carried[i] = y;
            // Outputs are stored here, before the third pass reads the inputs of the same stretch.
            // The output buffers therefore must not overlap the input buffers; Delay::process_run
            // passes local arrays.
            out_left[start + i] = y[0];
            out_right[start + i] = y[1];
        }
        // The feedback filters and the input filter, then the writes.
        for (std::size_t i = 0; i < m; ++i) {
            const Lanes lp3 = lanes::onepole_lowpass(loop_state, b.coeff_loop, carried[i]);
            const Lanes h = lanes::onepole_lowpass(hcut_state, a_h, lp3);
            const Lanes l = lanes::onepole_lowpass(lcut_state, a_l, h);
            const Lanes fb = h - l;
            const Lanes xin = lanes::onepole_lowpass(
                in_state, b.coeff_in, lanes::pair(in_left[start + i], in_right[start + i]));
            carried[i] = all(bbd_drive) * (all(gain) * fb + xin);
        }
        // The writes go in sample order, each moving the ring on by one frame, so the next stretch
        // reads from the right place.
        for (std::size_t i = 0; i < m; ++i)
            b.ring.write(lanes::flush_denormal(lanes::tanh_rational(carried[i]) / all(bbd_drive)));
    }
    // Must match the loads above; with n = 0 it puts back the values unchanged.
    b.noise_state = noise;
    b.ripple_phase = ripple_phase;
    b.out1_state = out1_state;
    b.out2_state = out2_state;
    b.dc_prev_in = dc_prev_in;
    b.dc_prev_out = dc_prev_out;
    b.loop_state = loop_state;
    b.fb_hcut_state = hcut_state;
    b.fb_lcut_state = lcut_state;
    b.in_state = in_state;
}

void bbd_run_plain(BbdStereo& b, const float* in_left, const float* in_right, float* out_left,
                   float* out_right, std::size_t n, float t, float g, lanes::Lanes a_h,
                   lanes::Lanes a_l) {
    bbd_stereo_run_body(b, in_left, in_right, out_left, out_right, n, t, g, a_h, a_l);
}

#if defined(__x86_64__)
// The shared body is inlined here and so compiled for AVX2. Calling this on a processor without it
// would hit illegal instructions, so callers check the avx2 flag first.
[[gnu::target("avx2")]] void bbd_run_avx2(BbdStereo& b, const float* in_left, const float* in_right,
                                          float* out_left, float* out_right, std::size_t n, float t,
                                          float g, lanes::Lanes a_h, lanes::Lanes a_l) {
    bbd_stereo_run_body(b, in_left, in_right, out_left, out_right, n, t, g, a_h, a_l);
}
#endif

StereoFrame bbd_step_plain(BbdStereo& b, StereoFrame x, float t, float g, lanes::Lanes a_h,
                           lanes::Lanes a_l) {
    return bbd_stereo_body(b, x, t, g, a_h, a_l);
}

#if defined(__x86_64__)
[[gnu::target("avx2")]] StereoFrame bbd_step_avx2(BbdStereo& b, StereoFrame x, float t, float g,
                                                  lanes::Lanes a_h, lanes::Lanes a_l) {
    return bbd_stereo_body(b, x, t, g, a_h, a_l);
}
#endif

}  // namespace

void BbdStereo::set_simd_path(SimdPath path) {
    // The flag is set only if the path is both asked for and available, since the step and run
    // functions test nothing else before taking the AVX2 version.
    avx2 = path == SimdPath::Avx2 && simd_path_available(SimdPath::Avx2);
}

StereoFrame bbd_step_stereo(BbdStereo& b, StereoFrame x, float t, float g, lanes::Lanes a_h,
                            lanes::Lanes a_l) {
#if defined(__x86_64__)
    if (b.avx2) return bbd_step_avx2(b, x, t, g, a_h, a_l);
#endif
    return bbd_step_plain(b, x, t, g, a_h, a_l);
}

void bbd_run_stereo(BbdStereo& b, const float* in_left, const float* in_right, float* out_left,
                    float* out_right, std::size_t n, float t, float g, lanes::Lanes a_h,
                    lanes::Lanes a_l) {
#if defined(__x86_64__)
    if (b.avx2) return bbd_run_avx2(b, in_left, in_right, out_left, out_right, n, t, g, a_h, a_l);
#endif
    bbd_run_plain(b, in_left, in_right, out_left, out_right, n, t, g, a_h, a_l);
}

FeedbackCoeffs delay_feedback_coeffs(float lcut_hz, float hcut_hz, float fs) {
    FeedbackCoeffs c;
    // At 20 Hz and below a coefficient of 0 stops the subtracted low-pass from following the
    // signal. At 20000 Hz and above a coefficient of 1 passes the signal straight through.
    c.lcut = lcut_hz <= 20.0f ? 0.0f : onepole_coeff(lcut_hz, fs);
    c.hcut = hcut_hz >= 20000.0f ? 1.0f : onepole_coeff(hcut_hz, fs);
    return c;
}

// Multiplies the high cut's low-pass magnitude by that of the low cut, which is one minus a
// low-pass, matching how h − l is formed in the loop.
float delay_feedback_response(FeedbackCoeffs coeffs, float freq_hz, float fs) {
    const float omega = two_pi * freq_hz / fs;
    const float lowpass = onepole_magnitude(coeffs.hcut, omega);
    if (coeffs.lcut == 0.0f) return lowpass;
    // 1 − L(a) = (1 − a)(1 − e^(−jω)) / (1 − (1 − a)e^(−jω))
    const float b = 1.0f - coeffs.lcut;
    const float re = 1.0f - b * std::cos(omega);
    const float im = b * std::sin(omega);
    const float den = std::sqrt(re * re + im * im);
    // Uses |1 − e^(−jω)| = 2·|sin(ω/2)|, which is 0 at zero frequency, so the low cut removes DC
    // completely.
    const float num = std::fabs(b) * 2.0f * std::fabs(std::sin(0.5f * omega));
    return lowpass * (den > 0.0f ? num / den : 0.0f);
}

float onepole_lowpass_response(float cutoff_hz, float freq_hz, float fs) {
    return onepole_magnitude(onepole_coeff(cutoff_hz, fs), two_pi * freq_hz / fs);
}

namespace {

float bounded_max_time(float seconds) {
    if (!(seconds > min_time_s)) return min_time_s;  // NaN too
    return seconds < 10.0f ? seconds : 10.0f;
}

}  // namespace

Delay::Delay(float requested_fs, float requested_max_time) {
    // Rings sized for the bounded rate; reads beyond them (above 768 kHz) are held within.
    const float sizing_fs = fx_sample_rate(requested_fs);
    const float fs = fx_working_rate(requested_fs);
    const float max_time = bounded_max_time(requested_max_time);
    // The headroom lets the tape wobble push the read beyond the longest time. With a maximum of 2
    // s and a sizing rate of 48000 Hz this is 2.00165 · 48000, rounded up to 96080, plus 4.
    line_l_ = DelayLine(ceil_count((tape_headroom_s + static_cast<double>(max_time)) *
                                   static_cast<double>(sizing_fs)) +
                        4);
    line_r_ = DelayLine(line_l_.size());
    bbd_ = BbdStereo(fs, sizing_fs, max_time, bbd_seed_left, bbd_seed_right);
    fs_ = fs;
    max_time_ = max_time;
    glide_step_ = glide_per_second / fs;
    // Full fades take 20 ms for the bucket brigade, 200 ms for tape and 10 ms for ping-pong; at
    // 48000 Hz that is 960, 9600 and 480 samples.
    bbd_step_ = 1.0f / (0.02f * fs);
    tape_step_ = 1.0f / (0.2f * fs);
    pingpong_step_ = 1.0f / (0.01f * fs);
    wow_step_ = wow_hz / fs;
    flutter_step_ = flutter_hz / fs;
}

void Delay::reset() {
    line_l_.clear();
    line_r_.clear();
    std::fill(std::begin(fb_state_), std::end(fb_state_), 0.0f);
    bbd_.clear();
    wow_phase_ = 0.0f;
    flutter_phase_ = 0.0f;
    // Both engines were just cleared, so they count as awake and process need not clear them
    // again.
    digital_live_ = true;
    bbd_live_ = true;
    // Makes the next sample take its time and weights at once instead of gliding from the old
    // ones.
    snap_pending_ = true;
}

StereoFrame Delay::process(StereoFrame in, const FxSettings& s) {
    const DelayType type = s.delay_type;
    // A time that is not finite keeps the current one, so the glide stops instead of breaking.
    const float target =
        std::isfinite(s.delay_time) ? clamp_lo_hi(s.delay_time, min_time_s, max_time_) : time_;

    if (snap_pending_) {
        snap_pending_ = false;
        time_ = target;
        tape_weight_ = type == DelayType::Tape ? 1.0f : 0.0f;
        pingpong_weight_ = type == DelayType::PingPong ? 1.0f : 0.0f;
        bbd_weight_ = type == DelayType::Bbd ? 1.0f : 0.0f;
    }
    // Remembers the last type other than the bucket brigade, so a ping-pong delay keeps its
    // routing while it fades out under it.
    if (type != DelayType::Bbd) base_type_ = type;

    const float g =
        std::isfinite(s.delay_feedback) ? clamp_lo_hi(s.delay_feedback, 0.0f, max_feedback) : 0.0f;

    follow_cuts(s);

    // The read position moves by at most half a sample per sample, so echoes play at 0.5 to 1.5
    // times their speed during a glide rather than clicking.
    if (target != time_) time_ += clamp_lo_hi(target - time_, -glide_step_, glide_step_);

    bbd_weight_ = step_toward(bbd_weight_, type == DelayType::Bbd ? 1.0f : 0.0f, bbd_step_);
    tape_weight_ = step_toward(tape_weight_, type == DelayType::Tape ? 1.0f : 0.0f, tape_step_);
    pingpong_weight_ = step_toward(pingpong_weight_,
                                   base_type_ == DelayType::PingPong ? 1.0f : 0.0f, pingpong_step_);

    // The engine keeps running after another type is chosen until its weight has reached 0. On
    // waking it is cleared first, so old echoes do not return.
    const bool bbd_needed = type == DelayType::Bbd || bbd_weight_ > 0.0f;
    if (bbd_needed && !bbd_live_) {
        bbd_.clear();
    }

    StereoFrame digital;
    if (bbd_weight_ < 1.0f) {
        // The lines were not written while asleep, so what they hold is stale and is wiped along
        // with the filter states.
        if (!digital_live_) {
            line_l_.clear();
            line_r_.clear();
            std::fill(std::begin(fb_state_), std::end(fb_state_), 0.0f);
            digital_live_ = true;
        }
        float offset_l = 0.0f;
        float offset_r = 0.0f;
        if (tape_weight_ > 0.0f) {
            wow_phase_ = wrap_turn(wow_phase_ + wow_step_);
            flutter_phase_ = wrap_turn(flutter_phase_ + flutter_step_);
            const float depth =
                nan_dropping_min(time_ / tape_full_depth_time_s, 1.0f) * tape_weight_;
            // Left uses sines and right cosines, a quarter turn apart, so the channels wobble at
            // different moments.
            offset_l = depth * (wow_depth_s * sin_turns(wow_phase_) +
                                flutter_depth_s * sin_turns(flutter_phase_));
            offset_r = depth * (wow_depth_s * cos_turns(wow_phase_) +
                                flutter_depth_s * cos_turns(flutter_phase_));
        }
        // delay_read_cubic on both lines in one vector: each position held
        // alone, the interpolations side by side.
        const lanes::Lanes reads = delay_read_cubic_within(
            line_l_, line_r_,
            lanes::pair(cubic_read_position(line_l_, (time_ + offset_l) * fs_ - 1.0f),
                        cubic_read_position(line_r_, (time_ + offset_r) * fs_ - 1.0f)));
        // As in the bucket brigade, the lines are read before this sample is written, hence the
        // one sample taken off each position.
        const float r_l = reads[0];
        const float r_r = reads[1];

        const float straight_l = in.left + g * r_l;
        const float straight_r = in.right + g * r_r;
        // Mono input enters the left line only, and each line feeds the other. A click of 1 on
        // both inputs is heard on the left after one delay time, on the right at g after two, and
        // on the left at g² after three.
        const float pingpong_l = (in.left + in.right) / 2.0f + g * r_r;
        const float pingpong_r = g * r_l;
        float w_l = straight_l + pingpong_weight_ * (pingpong_l - straight_l);
        float w_r = straight_r + pingpong_weight_ * (pingpong_r - straight_r);

        // The cuts act on input and feedback together, so the first digital echo is already
        // filtered; in the bucket brigade they act on the feedback alone.
        const float h_l = onepole_lowpass(fb_state_[0], hcut_coeff_, w_l);
        const float l_l = onepole_lowpass(fb_state_[1], lcut_coeff_, h_l);
        w_l = h_l - l_l;
        const float h_r = onepole_lowpass(fb_state_[2], hcut_coeff_, w_r);
        const float l_r = onepole_lowpass(fb_state_[3], lcut_coeff_, h_r);
        w_r = h_r - l_r;

        if (tape_weight_ > 0.0f) {
            // Blends toward the saturated signal by the tape weight, so the drive fades in and out
            // with the type.
            w_l += tape_weight_ * (tanh_rational(tape_drive * w_l) / tape_drive - w_l);
            w_r += tape_weight_ * (tanh_rational(tape_drive * w_r) / tape_drive - w_r);
        }
        line_l_.write(flush_denormal(w_l));
        line_r_.write(flush_denormal(w_r));
        digital = {r_l, r_r};
    } else {
        digital_live_ = false;
    }

    StereoFrame bbd;
    if (bbd_needed) {
        bbd = bbd_step_stereo(bbd_, in, time_, g, hcut_lanes_, lcut_lanes_);
    }
    // Updated after the wake check above, which needs the previous sample's value.
    bbd_live_ = bbd_needed;

    const float wet_l = digital.left + bbd_weight_ * (bbd.left - digital.left);
    const float wet_r = digital.right + bbd_weight_ * (bbd.right - digital.right);
    const float mix = s.delay_mix;
    return {in.left + mix * (wet_l - in.left), in.right + mix * (wet_r - in.right)};
}

void Delay::follow_cuts(const FxSettings& s) {
    // The cached pair is finite, so an unchanged pair answers first.
    if ((!(s.delay_low_cut == cached_lcut_) || !(s.delay_high_cut == cached_hcut_)) &&
        std::isfinite(s.delay_low_cut) && std::isfinite(s.delay_high_cut)) {
        // A pair with a value that is not finite is ignored and the old coefficients stay. The
        // scalar and lane copies must change together, as the digital lines use the first and the
        // bucket brigade the second.
        cached_lcut_ = s.delay_low_cut;
        cached_hcut_ = s.delay_high_cut;
        const FeedbackCoeffs c = delay_feedback_coeffs(s.delay_low_cut, s.delay_high_cut, fs_);
        hcut_coeff_ = c.hcut;
        lcut_coeff_ = c.lcut;
        hcut_lanes_ = lanes::all(c.hcut);
        lcut_lanes_ = lanes::all(c.lcut);
    }
}

// Then process changes no weight, flag or time: every step toward its target
// is already there, and the digital lines stay asleep.
bool Delay::bbd_at_rest(const FxSettings& s) const {
    // digital_live_ drops only after process has run a sample at full bucket-brigade weight, so at
    // least one sample goes through process before a block can qualify.
    if (s.delay_type != DelayType::Bbd || snap_pending_ || digital_live_ || !bbd_live_)
        return false;
    // Must stay the same formula as in process, or a block could skip a glide that is due.
    const float target =
        std::isfinite(s.delay_time) ? clamp_lo_hi(s.delay_time, min_time_s, max_time_) : time_;
    return target == time_ && bbd_weight_ == 1.0f && tape_weight_ == 0.0f &&
           pingpong_weight_ == (base_type_ == DelayType::PingPong ? 1.0f : 0.0f);
}

void Delay::process_run(const float* in_left, const float* in_right, float* out_left,
                        float* out_right, std::size_t n, const FxSettings& s) {
    if (!bbd_at_rest(s)) {
        for (std::size_t i = 0; i < n; ++i) {
            const StereoFrame y = process({in_left[i], in_right[i]}, s);
            out_left[i] = y.left;
            out_right[i] = y.right;
        }
        return;
    }
    const float g =
        std::isfinite(s.delay_feedback) ? clamp_lo_hi(s.delay_feedback, 0.0f, max_feedback) : 0.0f;
    // process refreshes the cuts for each sample; as the settings hold for the run, once before
    // the loop is enough.
    follow_cuts(s);
    constexpr std::size_t span = 64;
    // Separate buffers keep the input intact for the dry part of the mix and meet the no-overlap
    // rule of the stretched run, even if the caller's input and output are the same arrays.
    float bbd_l[span];
    float bbd_r[span];
    const StereoFrame digital{};
    const float mix = s.delay_mix;
    for (std::size_t start = 0; start < n; start += span) {
        const std::size_t m = std::min(span, n - start);
        bbd_run_stereo(bbd_, in_left + start, in_right + start, bbd_l, bbd_r, m, time_, g,
                       hcut_lanes_, lcut_lanes_);
        for (std::size_t i = 0; i < m; ++i) {
            const float x_l = in_left[start + i];
            const float x_r = in_right[start + i];
            // Keeps process's mixing formula with a silent digital part, so both routes use the
            // same arithmetic.
            const float wet_l = digital.left + bbd_weight_ * (bbd_l[i] - digital.left);
            const float wet_r = digital.right + bbd_weight_ * (bbd_r[i] - digital.right);
            out_left[start + i] = x_l + mix * (wet_l - x_l);
            out_right[start + i] = x_r + mix * (wet_r - x_r);
        }
    }
}

}  // namespace tessel
