/*
 * Checks the delay effect from its parts upwards: the denormal flush, the interpolated ring read
 * and the feedback filters first, then the whole effect in its four types. Most tests build a
 * settings record with full wet mix, push samples through one delay object and look at the echoes,
 * the glided time or the type weights. The first sample after construction or a reset takes time
 * and type at once; later changes glide or crossfade, so several tests process one sample before
 * changing anything. The stereo bucket-brigade step is compared bit for bit with two mono lines,
 * and the last test bounds the fast tanh and sine.
 */
#include "effects/delay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace tessel {
namespace {

constexpr float fs48 = 48000.0f;

FxSettings delay_settings(DelayType type, float time, float feedback) {
    FxSettings s{};
    s.delay_type = type;
    s.delay_time = time;
    s.delay_feedback = feedback;
    // Full mix leaves only the echoes in the output, so a test can compare samples with the
    // expected echo levels directly.
    s.delay_mix = 1.0f;
    return s;
}

// Feeds the impulse at index 0 and silence after it, so an index into the result is the number of
// samples since the impulse. The delay keeps its state, so earlier input would show up in the
// result.
std::vector<StereoFrame> render_impulse(Delay& d, const FxSettings& s, std::size_t n,
                                        StereoFrame impulse) {
    std::vector<StereoFrame> out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = d.process(i == 0 ? impulse : StereoFrame{}, s);
    return out;
}

// Noise in [-1, 1) from a state the caller owns: the top 24 bits, 0 to 16777215, are scaled to 0
// up to just under 2 and shifted down by 1.
float uniform(std::uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return static_cast<float>(state >> 8) / 8388608.0f - 1.0f;
}

// The smallest normal float is the boundary: it is kept, and anything closer to 0 becomes 0.
// Infinities and NaN become 0 as well, which keeps one bad sample from circulating in a feedback
// loop.
TEST(FlushDenormal, KeepsOnlyNormalFiniteValues) {
    const float sub = std::numeric_limits<float>::denorm_min();
    const struct {
        float in;
        float out;
    } cases[] = {
        {1.0f, 1.0f},
        {-0.25f, -0.25f},
        {std::numeric_limits<float>::min(), std::numeric_limits<float>::min()},
        {sub, 0.0f},
        {-sub * 1000.0f, 0.0f},
        {0.0f, 0.0f},
        {std::numeric_limits<float>::infinity(), 0.0f},
        {-std::numeric_limits<float>::infinity(), 0.0f},
        {std::numeric_limits<float>::quiet_NaN(), 0.0f},
    };
    // EXPECT_EQ on floats treats -0 and 0 as equal, so the sign of a flushed zero is left open.
    for (const auto& c : cases) EXPECT_EQ(flush_denormal(c.in), c.out) << c.in;
}

TEST(DelayLine, CubicReadPicksTheNamedSamplesAndClamps) {
    // 40 writes into 16 places wrap the ring more than twice, so the reads below do not depend on
    // a freshly started buffer.
    DelayLine line(16);
    for (int i = 1; i <= 40; ++i) line.write(static_cast<float>(i));  // newest is 40
    // d reads the signal d + 1 writes ago; a ramp is reproduced exactly.
    EXPECT_FLOAT_EQ(delay_read_cubic(line, 1.0f), 39.0f);
    EXPECT_FLOAT_EQ(delay_read_cubic(line, 4.0f), 36.0f);
    // The ramp falls by 1 per sample of delay, so 4.25 must read 40 - 4.25 = 35.75. This checks
    // the direction of the interpolation as well as its size.
    EXPECT_NEAR(delay_read_cubic(line, 4.25f), 35.75f, 1e-4f);
    EXPECT_FLOAT_EQ(delay_read_cubic(line, 0.2f), 39.0f);  // below 1 reads as 1
    EXPECT_FLOAT_EQ(delay_read_cubic(line, -7.0f), 39.0f);
    EXPECT_FLOAT_EQ(delay_read_cubic(line, std::numeric_limits<float>::quiet_NaN()), 39.0f);
    // A cubic read takes four neighbouring samples. At a delay of 13 the furthest is read(16), the
    // oldest of the 16, so a longer delay has to be cut back to 13.
    EXPECT_FLOAT_EQ(delay_read_cubic(line, 100.0f), delay_read_cubic(line, 13.0f));  // len − 3
    // Whole delays hit the named sample at every ring position, wrap included.
    for (int w = 0; w < 20; ++w) {
        line.write(static_cast<float>(100 + w));
        for (int d = 1; d <= 13; ++d) {
            ASSERT_EQ(delay_read_cubic(line, static_cast<float>(d)),
                      line.read(static_cast<std::size_t>(d) + 1))
                << w << " " << d;
        }
    }
    clear_delay_line(line);
    // The write index goes back to 0 along with the contents, so a cleared line starts from the
    // same state each time.
    EXPECT_EQ(line.write_index(), 0u);
    EXPECT_EQ(delay_read_cubic(line, 3.5f), 0.0f);
}

TEST(DelayResponses, OnePoleAndFeedbackFilters) {
    // At its corner a one-pole low-pass passes about 0.707 of the level; the tolerance allows for
    // the digital filter's deviation from that. At 0 Hz the gain is 1.
    EXPECT_NEAR(onepole_lowpass_response(500.0f, 500.0f, fs48), std::sqrt(0.5f), 0.01f);
    EXPECT_FLOAT_EQ(onepole_lowpass_response(500.0f, 0.0f, fs48), 1.0f);
    // Cuts at 20 Hz and 20 kHz mean off. The coefficients are then exactly 0 and 1, so the loop is
    // flat instead of losing a little at each pass.
    const FeedbackCoeffs off = delay_feedback_coeffs(20.0f, 20000.0f, fs48);
    EXPECT_EQ(off.lcut, 0.0f);
    EXPECT_EQ(off.hcut, 1.0f);
    for (float f : {0.0f, 30.0f, 1000.0f, 23000.0f})
        EXPECT_NEAR(delay_feedback_response(off, f, fs48), 1.0f, 1e-6f);
    const FeedbackCoeffs band = delay_feedback_coeffs(200.0f, 4000.0f, fs48);
    EXPECT_EQ(band.hcut, onepole_coeff(4000.0f, fs48));
    EXPECT_LT(delay_feedback_response(band, 20.0f, fs48), 0.2f);
    EXPECT_GT(delay_feedback_response(band, 1000.0f, fs48), 0.8f);
    EXPECT_LT(delay_feedback_response(band, 20000.0f, fs48), 0.3f);
    // With a high-cut coefficient of 0 the low-pass never follows its input, so nothing gets
    // through, and the response must be 0 rather than an undefined quotient.
    EXPECT_EQ(delay_feedback_response({0.0f, 0.0f}, 100.0f, fs48), 0.0f);
    // Corners are held to 10 Hz .. 0.45·fs.
    EXPECT_EQ(onepole_coeff(1.0f, fs48), onepole_coeff(10.0f, fs48));
    // 0.45 · 48000 is 21600 Hz, so a 40 kHz corner gives the same coefficient as 21600.
    EXPECT_EQ(onepole_coeff(40000.0f, fs48), onepole_coeff(21600.0f, fs48));
}

TEST(Delay, DigitalEchoesAtTheTimeAndDecayByTheFeedback) {
    Delay d(fs48, 2.5f);
    const auto out =
        render_impulse(d, delay_settings(DelayType::Digital, 0.25f, 0.5f), 40000, {1.0f, 1.0f});
    for (std::size_t i = 0; i < 12000; ++i) ASSERT_EQ(out[i].left, 0.0f) << i;
    // 0.25 s is 12000 samples. The first echo is at full level, and each further pass multiplies
    // it by the feedback of 0.5.
    EXPECT_NEAR(out[12000].left, 1.0f, 1e-3f);
    EXPECT_NEAR(out[12000].right, 1.0f, 1e-3f);
    EXPECT_NEAR(out[24000].left, 0.5f, 1e-3f);
    EXPECT_NEAR(out[36000].left, 0.25f, 1e-3f);
    // The range leaves out a few samples next to each echo, where interpolation may spread the
    // impulse.
    for (std::size_t i = 12003; i < 23997; ++i) ASSERT_NEAR(out[i].left, 0.0f, 1e-6f) << i;
}

TEST(Delay, MixBlendsDryAndWet) {
    Delay d(fs48, 2.5f);
    FxSettings s = delay_settings(DelayType::Digital, 0.1f, 0.0f);
    s.delay_mix = 0.25f;
    // 4801 samples are just enough to include the echo at index 4800, 0.1 s after the impulse.
    const auto out = render_impulse(d, s, 4801, {1.0f, -1.0f});
    // The dry part is scaled by 1 - 0.25 and the echo by 0.25, so the blend is linear and the
    // right channel keeps its sign.
    EXPECT_FLOAT_EQ(out[0].left, 0.75f);
    EXPECT_FLOAT_EQ(out[0].right, -0.75f);
    EXPECT_NEAR(out[4800].left, 0.25f, 1e-4f);
}

TEST(Delay, PingPongSendsTheFirstEchoLeftThenAlternates) {
    Delay d(fs48, 2.5f);
    const auto out =
        render_impulse(d, delay_settings(DelayType::PingPong, 0.1f, 0.6f), 20000, {1.0f, 1.0f});
    // Mono sum enters the left line only.
    EXPECT_NEAR(out[4800].left, 1.0f, 1e-3f);
    EXPECT_EQ(out[4800].right, 0.0f);
    EXPECT_NEAR(out[9600].right, 0.6f, 1e-3f);
    EXPECT_NEAR(out[9600].left, 0.0f, 1e-6f);
    EXPECT_NEAR(out[14400].left, 0.36f, 1e-3f);
    EXPECT_NEAR(out[14400].right, 0.0f, 1e-6f);
}

TEST(Delay, TypeChangesCrossfadeOverTheirOwnTimes) {
    Delay d(fs48, 2.5f);
    FxSettings s = delay_settings(DelayType::Digital, 0.3f, 0.3f);
    // The first sample adopts the type without a crossfade. Without it, the change to Tape would
    // itself be the first type and take full weight at once.
    d.process({}, s);  // snap to Digital
    s.delay_type = DelayType::Tape;
    for (int i = 0; i < 4800; ++i) d.process({}, s);
    // 4800 samples are half of the 9600 that 200 ms take, so the weight is halfway. The checks for
    // the other types stop halfway through their own times too.
    EXPECT_NEAR(d.tape_weight(), 0.5f, 1e-3f);  // 200 ms to full
    s.delay_type = DelayType::PingPong;
    for (int i = 0; i < 240; ++i) d.process({}, s);
    EXPECT_NEAR(d.pingpong_weight(), 0.5f, 1e-3f);  // 10 ms
    s.delay_type = DelayType::Bbd;
    for (int i = 0; i < 480; ++i) d.process({}, s);
    EXPECT_NEAR(d.bbd_weight(), 0.5f, 1e-3f);  // 20 ms
    // While BBD is on, the ping-pong weight follows the type chosen before it.
    for (int i = 0; i < 490; ++i) d.process({}, s);
    // The ping-pong weight had got to 0.5 before the change to BBD and still rose to 1. If it
    // followed the current type, it would have gone back to 0.
    EXPECT_EQ(d.pingpong_weight(), 1.0f);
    EXPECT_EQ(d.bbd_weight(), 1.0f);
}

TEST(Delay, TapeWobblesTheEchoTimeAndSaturatesTheLoop) {
    Delay d(fs48, 2.5f);
    const FxSettings s = delay_settings(DelayType::Tape, 0.3f, 0.0f);
    // Clicks every 0.25 s over two wow cycles; each echo's peak position.
    std::vector<float> out(48000 * 4);
    for (std::size_t n = 0; n < out.size(); ++n) {
        // Clicks stop after 3 s, which makes 12 of them. The last echo is due near sample 146400,
        // well inside the 4 s rendered.
        const float x = n % 12000 == 0 && n < 48000 * 3 ? 1.0f : 0.0f;
        out[n] = d.process({x, x}, s).left;
    }
    // The start values lie beyond any offset the search can give, so the first click sets both.
    int earliest = 1 << 30;
    int latest = -(1 << 30);
    for (std::size_t click = 0; click < 12; ++click) {
        // The window covers 120 samples on either side of the nominal echo at 14400. That is wider
        // than the wobble, yet far less than the 12000 between clicks, so it holds one echo only.
        const std::size_t from = click * 12000 + 14400 - 120;
        std::size_t peak = from;
        for (std::size_t n = from; n < from + 240; ++n) {
            if (std::fabs(out[n]) > std::fabs(out[peak])) peak = n;
        }
        const int offset = static_cast<int>(peak) - static_cast<int>(click * 12000 + 14400);
        earliest = std::min(earliest, offset);
        latest = std::max(latest, offset);
    }
    // Wow and flutter move the read by at most 1.65 ms (79 samples) each way.
    EXPECT_GE(earliest, -80);
    EXPECT_LE(latest, 80);
    // The lower limit matters as much as the upper ones: a delay with no wobble would pass both
    // range checks.
    EXPECT_GT(latest - earliest, 40);

    // A loud input is written through tanh(1.2·w)/1.2.
    Delay loud(fs48, 2.5f);
    const FxSettings plain = delay_settings(DelayType::Tape, 0.001f, 0.0f);
    float settled = 0.0f;
    // A constant input makes the moving read position irrelevant. 100 samples are past the 48 of
    // the 1 ms delay, so what remains is the saturation curve: tanh(2.4)/1.2 is about 0.82.
    for (int n = 0; n < 100; ++n) settled = loud.process({2.0f, 2.0f}, plain).left;
    EXPECT_NEAR(settled, std::tanh(2.4f) / 1.2f, 1e-3f);
}

TEST(Delay, TimeGlidesHalfASecondPerSecond) {
    Delay d(fs48, 2.5f);
    FxSettings s = delay_settings(DelayType::Digital, 0.3f, 0.0f);
    d.process({}, s);
    EXPECT_FLOAT_EQ(d.time(), 0.3f);
    s.delay_time = 1.3f;
    for (int i = 0; i < 48000; ++i) d.process({}, s);
    // One second of processing moves the time by 0.5 s, from 0.3 to 0.8, and another second brings
    // it to 1.3. Jumping there at once would tear the echo.
    EXPECT_NEAR(d.time(), 0.8f, 1e-3f);
    for (int i = 0; i < 48000; ++i) d.process({}, s);
    EXPECT_NEAR(d.time(), 1.3f, 1e-3f);
    // After a reset the next sample takes the target without a glide.
    s.delay_time = 0.05f;
    // The reset has to come before the sample with the new time; otherwise the time would glide
    // down from 1.3 at half a second per second.
    d.reset();
    d.process({}, s);
    EXPECT_FLOAT_EQ(d.time(), 0.05f);
}

TEST(Delay, HighFeedbackStaysBoundedInEveryType) {
    for (DelayType type :
         {DelayType::Digital, DelayType::PingPong, DelayType::Tape, DelayType::Bbd}) {
        Delay d(fs48, 2.5f);
        const FxSettings s = delay_settings(type, 0.02f, 0.95f);
        // The same seed for each type, so that the peaks come from the same input.
        std::uint32_t seed = 7;
        float peak = 0.0f;
        for (int i = 0; i < 5 * 48000; ++i) {
            const float x = 0.5f * uniform(seed);
            const StereoFrame y = d.process({x, x}, s);
            ASSERT_TRUE(std::isfinite(y.left) && std::isfinite(y.right));
            peak = std::fmax(peak, std::fmax(std::fabs(y.left), std::fabs(y.right)));
        }
        // Echoes of a 0.5 signal at feedback 0.95 add up to at most 0.5 / (1 - 0.95) = 10, and 12
        // leaves some room above that. Five seconds are 250 passes through the 20 ms loop, enough
        // for the level to build up.
        EXPECT_LT(peak, 12.0f) << variant_name(type);
    }
}

TEST(Delay, BbdEchoArrivesFilteredFromAClearedLine) {
    Delay d(fs48, 2.5f);
    const FxSettings s = delay_settings(DelayType::Bbd, 0.05f, 0.0f);
    std::vector<StereoFrame> out(6000);
    // The input is a 1 ms pulse of 48 samples rather than a single one, so that enough of it is
    // left after the line's filters to measure.
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = d.process(i < 48 ? StereoFrame{1.0f, 1.0f} : StereoFrame{}, s);
    float before = 0.0f;
    float around = 0.0f;
    for (std::size_t i = 0; i < 2300; ++i) before = std::fmax(before, std::fabs(out[i].left));
    // The echo is due at 0.05 s, sample 2400. The window is open on both sides of it, because the
    // filters shift and spread the pulse.
    for (std::size_t i = 2350; i < 2500; ++i) around = std::fmax(around, std::fabs(out[i].left));
    EXPECT_LT(before, 0.01f);  // only hiss and ripple before the echo
    EXPECT_GT(around, 0.3f);
}

// The stereo bucket-brigade step against two mono lines seeded alike, sample
// by sample and bit for bit: steady, gliding (new coefficients every sample),
// jumping and non-finite times, feedback at and beyond its bound, cuts on and
// off, loud and silent inputs, and a clear in the middle.
TEST(BbdStereo, StepsBothLinesExactlyAsTwoMonoLines) {
    // One section of the run. The time moves linearly from time_from towards time_to, and
    // clear_first empties the lines before the first sample. State otherwise carries over from one
    // section to the next.
    struct Stretch {
        std::size_t samples;
        float time_from, time_to, feedback, a_h, a_l, level;
        bool clear_first;
    };
    const Stretch stretches[] = {
        {3000, 0.05f, 0.05f, 0.6f, 1.0f, 0.0f, 0.5f, false},
        {2000, 0.05f, 0.02f, 0.95f, 0.3f, 0.01f, 0.5f, false},
        {500, 1.7f, 1.7f, 2.0f, 0.3f, 0.01f, 3.0f, false},
        {300, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN(),
         0.9f, 1.0f, 0.0f, 0.2f, false},
        {2000, 0.0004f, 0.03f, -0.5f, 0.8f, 0.0f, 0.0f, true},
        {1500, 0.3f, 0.3f, 0.95f, 1.0f, 0.0f, 0.0f, false},
    };
    for (const SimdPath path : {SimdPath::Plain, SimdPath::Avx2})
        for (const float fs : {fs48, 44100.0f, 1500.0f}) {
            BbdLine left(fs, fs, 2.5f, 0x1234abcdu);
            BbdLine right(fs, fs, 2.5f, 0x9e3779b9u);
            // The seeds are given in left, right order, matching the two mono lines. Swapped or
            // different seeds would give other noise and break the bitwise comparison.
            BbdStereo both(fs, fs, 2.5f, 0x1234abcdu, 0x9e3779b9u);
            both.set_simd_path(path);
            std::uint32_t seed = 7;
            std::size_t n = 0;
            for (const Stretch& st : stretches) {
                // All three are cleared at the same sample; clearing only one side would leave
                // different contents to compare.
                if (st.clear_first) {
                    left.clear();
                    right.clear();
                    both.clear();
                }
                for (std::size_t i = 0; i < st.samples; ++i, ++n) {
                    const float t = st.time_from + (st.time_to - st.time_from) *
                                                       static_cast<float>(i) /
                                                       static_cast<float>(st.samples);
                    // Braces evaluate from left to right, so the left channel gets the first
                    // random value on each compiler. Function arguments would not promise that
                    // order.
                    const StereoFrame x{st.level * uniform(seed), st.level * uniform(seed)};
                    const float l = bbd_step(left, x.left, t, st.feedback, st.a_h, st.a_l);
                    const float r = bbd_step(right, x.right, t, st.feedback, st.a_h, st.a_l);
                    const StereoFrame y = bbd_step_stereo(both, x, t, st.feedback,
                                                          lanes::all(st.a_h), lanes::all(st.a_l));
                    // Comparing bit patterns tells 0 from -0 and lets equal NaNs match, neither of
                    // which a float comparison does. The test stops at the first mismatch, since
                    // the lines' states would differ from there on.
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(y.left), std::bit_cast<std::uint32_t>(l))
                        << fs << " " << n;
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(y.right),
                              std::bit_cast<std::uint32_t>(r))
                        << fs << " " << n;
                }
            }
        }
}

TEST(Delay, SilenceGivesExactZerosAfterTheTail) {
    // Bbd is not in this list: the echo test above allows it hiss even before an echo arrives, so
    // exact zeros are not expected of it.
    for (DelayType type : {DelayType::Digital, DelayType::PingPong, DelayType::Tape}) {
        Delay d(fs48, 2.5f);
        const FxSettings s = delay_settings(type, 0.02f, 0.0f);
        for (int i = 0; i < 1000; ++i) d.process({0.3f, -0.2f}, s);
        StereoFrame y;
        // One second of silence is 50 times the 20 ms delay. With no feedback the line then holds
        // nothing but silence, and any remainder would come from filter state that fails to reach
        // 0.
        for (int i = 0; i < 48000; ++i) y = d.process({}, s);
        EXPECT_EQ(y.left, 0.0f) << variant_name(type);
        EXPECT_EQ(y.right, 0.0f) << variant_name(type);
    }
}

TEST(Delay, NonFiniteValuesNeverReachTheRings) {
    Delay d(fs48, 2.5f);
    FxSettings s = delay_settings(DelayType::Tape, 0.2f, 0.5f);
    for (int i = 0; i < 100; ++i) d.process({0.5f, 0.5f}, s);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    s.delay_time = nan;
    s.delay_feedback = inf;
    s.delay_low_cut = nan;
    s.delay_high_cut = -inf;
    // The bad sample at index 10 would come back after 0.2 s, or 9600 samples. 20000 samples cover
    // two such returns, so a NaN stored in the ring would be seen.
    for (int i = 0; i < 20000; ++i) {
        const StereoFrame y = d.process({i == 10 ? nan : 0.1f, 0.1f}, s);
        // The sample that receives the NaN is exempt; what counts is that no other output is
        // touched by it.
        if (i != 10) {
            ASSERT_TRUE(std::isfinite(y.left) && std::isfinite(y.right)) << i;
        }
    }
    // A NaN time is ignored and the last valid target stays in force, so the echo time does not
    // move.
    EXPECT_FLOAT_EQ(d.time(), 0.2f);
}

TEST(Delay, ToleratesExtremeSampleRates) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (float fs : {8000.0f, 768000.0f, 100.0f, 0.0f, nan}) {
        // The 100 Hz case also passes NaN as the second constructor argument, so a bad rate and a
        // bad length are both tried.
        Delay d(fs, fs == 100.0f ? nan : 2.5f);
        // One delay object goes through the types without a reset, so the crossfades between them
        // run at these rates too.
        for (DelayType type : {DelayType::Digital, DelayType::Tape, DelayType::Bbd}) {
            const FxSettings s = delay_settings(type, 0.5f, 0.9f);
            for (int i = 0; i < 2000; ++i) {
                const StereoFrame y = d.process({0.5f, 0.5f}, s);
                ASSERT_TRUE(std::isfinite(y.left) && std::isfinite(y.right)) << fs;
            }
        }
    }
}

}  // namespace
}  // namespace tessel

namespace tessel {
namespace {

TEST(FastMath, RationalTanhAndTurnSineStayWithinTheirBounds) {
    double worst_tanh = 0.0;
    for (float x = -12.0f; x <= 12.0f; x += 1e-4f) {
        const double exact = std::tanh(static_cast<double>(x));
        const double got = tanh_rational(x);
        worst_tanh =
            std::fmax(worst_tanh, std::fabs(got - exact) / std::fmax(std::fabs(exact), 1e-30));
        // A result above 1, even by one rounding step, would let a saturated feedback loop grow
        // past its limit.
        ASSERT_LE(std::fabs(got), 1.0) << x;
    }
    EXPECT_LT(worst_tanh, 4e-7);
    EXPECT_EQ(tanh_rational(0.0f), 0.0f);
    EXPECT_EQ(tanh_rational(-1e-30f), -1e-30f);
    EXPECT_EQ(tanh_rational(1e6f), 1.0f);
    // Large inputs have to be limited before the division; a ratio of two polynomials at infinity
    // would give NaN.
    EXPECT_EQ(tanh_rational(std::numeric_limits<float>::infinity()), 1.0f);

    double worst_sin = 0.0;
    double worst_cos = 0.0;
    for (float t = 0.0f; t <= 1.0f; t += 1e-5f) {
        // The argument counts turns, so 0.25 is a quarter circle. The error is absolute here,
        // because sine and cosine pass through 0, where a relative error says little.
        worst_sin = std::fmax(worst_sin, std::fabs(sin_turns(t) - std::sin(6.283185307179586 * t)));
        worst_cos = std::fmax(worst_cos, std::fabs(cos_turns(t) - std::cos(6.283185307179586 * t)));
    }
    EXPECT_LT(worst_sin, 3e-7);
    EXPECT_LT(worst_cos, 3e-7);
    EXPECT_EQ(sin_turns(0.0f), 0.0f);
    // Half a turn must give exactly 0. Sine in radians would miss it slightly, as pi has no exact
    // float value.
    EXPECT_EQ(sin_turns(0.5f), 0.0f);
}

}  // namespace
}  // namespace tessel
