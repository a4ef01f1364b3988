/*
 * Tests the Room, Hall and Plate reverbs on their own and behind the common Reverb that selects,
 * fades and mixes them. A single design gets its coefficients for a decay time and is then stepped
 * once per frame; Reverb takes size, damp, width and type with each frame, and reverb_process adds
 * the dry signal. Some tests pin lengths, gains and fade times, others measure decay, loudness and
 * silence at the output. Where two forms of a step have to agree, they run side by side from equal
 * state and are compared bit by bit.
 */
#include "effects/reverb.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace tessel {
namespace {

constexpr float fs48 = 48000.0f;

// A linear congruential step that relies on the 32-bit wrap. The top 24 bits fit a float exactly
// and map to -1 up to just below 1. The caller owns the state, so equal seeds give equal signals.
float noise(std::uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return static_cast<float>(state >> 8) / 8388608.0f - 1.0f;
}

// Takes a power, hence the factor 10. The floor makes silence read -300 dB; minus infinity would
// spoil the differences taken later.
double db(double power) {
    return 10.0 * std::log10(std::fmax(power, 1e-30));
}

TEST(RoomReverb, LengthsScaleWithTheRate) {
    const RoomReverb at44(44100.0f);
    const std::uint64_t left[] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
    // Each right comb is 23 samples longer than its left one, and the left rings hold 4 samples
    // more than their delay.
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(at44.comb_l[i].delay, left[i]);
        EXPECT_EQ(at44.comb_l[i].line.size(), left[i] + 4);
        EXPECT_EQ(at44.comb_r[i].delay, left[i] + 23);
    }
    EXPECT_EQ(at44.allpass_l[0].delay, 556u);
    EXPECT_EQ(at44.allpass_r[3].delay, 248u);
    const RoomReverb at48(fs48);
    // 1116 * 48000 / 44100 is 1214.7, which rounds to 1215.
    EXPECT_EQ(at48.comb_l[0].delay, 1215u);
}

TEST(RoomReverb, CoefficientsFollowTheDecayTime) {
    RoomReverb room(44100.0f);
    const double rt1 = reverb_decay_time(0, 1.0);
    EXPECT_NEAR(rt1, 10.68, 0.01);
    room_coefficients(room, rt1, 0.5, 44100.0);
    // The gain lets the loop fall 60 dB in the decay time. The first comb is 1116 samples long, so
    // 10^(-3 * 1116 / (10.68 * 44100)) is about 0.9838; with 0.605 s the same formula gives 0.749
    // below. At this damp, bright is about the fourth power of the gain.
    EXPECT_NEAR(room.coeffs[0].gain, 0.9838, 1e-4);
    EXPECT_NEAR(room.coeffs[0].bright, 0.9366, 1e-4);
    EXPECT_FLOAT_EQ(room.coeffs[0].pole, 0.5f);
    // A 1378-sample loop (4134 / 3) falls to exactly 0.28·size + 0.7 per pass.
    EXPECT_NEAR(std::pow(10.0, -3.0 * 1378.0 / (rt1 * 44100.0)), 0.98, 1e-6);
    const double rt0 = reverb_decay_time(0, 0.0);
    EXPECT_NEAR(rt0, 0.605, 0.001);
    room_coefficients(room, rt0, 0.5, 44100.0);
    EXPECT_NEAR(room.coeffs[0].gain, 0.749, 1e-3);
    EXPECT_NEAR(room.coeffs[0].bright, 0.315, 1e-3);
    EXPECT_GT(room.out_gain, 0.0f);
}

TEST(RoomReverb, FirstReflectionLeftPrecedesRight) {
    RoomReverb room(44100.0f);
    room_coefficients(room, 2.0, 0.3, 44100.0);
    // Zero stands for "not heard yet". That works because the impulse sent at n = 0 cannot come
    // out before the shortest comb has passed, 1116 samples on the left and 23 more on the right.
    std::size_t first_l = 0;
    std::size_t first_r = 0;
    for (std::size_t n = 0; n < 1200; ++n) {
        const StereoFrame y = room_sample(room, n == 0 ? 1.0f : 0.0f, n == 0 ? 1.0f : 0.0f);
        if (first_l == 0 && y.left != 0.0f) first_l = n;
        if (first_r == 0 && y.right != 0.0f) first_r = n;
    }
    EXPECT_EQ(first_l, 1116u);
    EXPECT_EQ(first_r, 1139u);
    clear_room_reverb(room);
    // Runs past the longest comb, 1640 samples, so that anything left in a comb ring would come
    // out.
    for (int n = 0; n < 3000; ++n) {
        const StereoFrame y = room_sample(room, 0.0f, 0.0f);
        ASSERT_EQ(y.left, 0.0f);
        ASSERT_EQ(y.right, 0.0f);
    }
}

TEST(HallReverb, PrimeLineLengthsWithModulationRoom) {
    const HallReverb at48(fs48);
    // The lengths are distinct primes, so no two lines share a factor and their echoes seldom
    // coincide. The rings need at least 16 samples more, as room for the modulated read.
    const std::uint64_t expected48[] = {1307, 1481, 1697, 1847, 2039, 2207, 2459, 2617};
    const HallReverb at44(44100.0f);
    const std::uint64_t expected44[] = {1201, 1361, 1559, 1693, 1873, 2027, 2251, 2399};
    for (std::size_t k = 0; k < 8; ++k) {
        EXPECT_EQ(at48.lengths[k], expected48[k]);
        EXPECT_GE(at48.lines.slots.size(), expected48[k] + 16);
        EXPECT_EQ(at44.lengths[k], expected44[k]);
        EXPECT_GE(at44.lines.slots.size(), expected44[k] + 16);
    }
    EXPECT_EQ(at48.line_room, 16u);
    EXPECT_EQ(at44.line_room, 16u);
    // A number that is already prime is kept, as 2 is; otherwise the next one up is taken, 11 for
    // 9.
    EXPECT_EQ(next_prime(1306), 1307u);
    EXPECT_EQ(next_prime(2), 2u);
    EXPECT_EQ(next_prime(9), 11u);
}

TEST(HallReverb, DecayGainsAndOscillators) {
    HallReverb hall(44100.0f);
    EXPECT_DOUBLE_EQ(reverb_decay_time(1, 0.0), 1.0);
    EXPECT_DOUBLE_EQ(reverb_decay_time(1, 1.0), 12.0);
    hall_coefficients(hall, 1.0, 0.2, 44100.0);
    // The same 60 dB rule as for the Room: with 1 s and a first line of 1201 samples, 10^(-3 *
    // 1201 / 44100) is about 0.8285.
    EXPECT_NEAR(hall.coeffs[0].gain, 0.8285, 1e-4);
    EXPECT_GT(hall.out_gain, 0.0f);

    // A left-only impulse reaches the right output on the first pass.
    bool right_heard = false;
    for (int n = 0; n < 3000 && !right_heard; ++n) {
        const StereoFrame y = hall_sample(hall, n == 0 ? 1.0f : 0.0f, 0.0f);
        right_heard = y.right != 0.0f;
    }
    EXPECT_TRUE(right_heard);

    HallReverb fresh(fs48);
    hall_sample(fresh, 0.0f, 0.0f);
    // One step turns the first oscillator from phase zero by 0.31 / 48000 of a circle. The third
    // is a quarter turn away from it and therefore near 1.
    EXPECT_NEAR(fresh.lfo.x[0], std::sin(6.283185307 * 0.31 / 48000.0), 1e-7);
    EXPECT_GT(fresh.lfo.x[2], 0.9999f);
    // Brings the total to 4096 steps. Rounding in the rotation would otherwise let the radius
    // drift away from 1, and the modulation depth with it.
    for (int n = 1; n < 4096; ++n) hall_sample(fresh, 0.0f, 0.0f);
    for (std::size_t k = 0; k < 8; ++k)
        EXPECT_NEAR(std::hypot(fresh.lfo.x[k], fresh.lfo.y[k]), 1.0, 1e-6);
}

// The Hall's AVX2 step against its plain one at rates whose rings differ in
// size, through oscillator renormalisations, ring wrap-arounds, a change of
// decay and a clear mid-tail.
TEST(HallReverb, TheAvx2StepRendersThePlainStepsSamples) {
    for (const float fs : {22050.0f, 44100.0f, 48000.0f, 96000.0f}) {
        HallReverb avx(fs);
        avx.set_simd_path(SimdPath::Avx2);
        hall_coefficients(avx, 4.0, 0.3, fs);
        // Copied after the coefficients are set, so the two start from the same state and differ
        // only in their path.
        HallReverb plain = avx;
        plain.set_simd_path(SimdPath::Plain);
        std::uint32_t state = 17;
        for (int n = 0; n < 20000; ++n) {
            if (n == 9000) {
                hall_coefficients(avx, 1.5, 0.7, fs);
                hall_coefficients(plain, 1.5, 0.7, fs);
            }
            if (n == 15000) {
                clear_hall_reverb(avx);
                clear_hall_reverb(plain);
            }
            // In each run of 7000 samples both channels carry noise for 3000, the left alone for
            // the next 2000, and the rest is silent.
            const float x_l = n % 7000 < 5000 ? noise(state) : 0.0f;
            const float x_r = n % 7000 < 3000 ? noise(state) : 0.0f;
            const StereoFrame a = hall_sample(avx, x_l, x_r);
            const StereoFrame b = hall_sample(plain, x_l, x_r);
            ASSERT_EQ(std::bit_cast<std::uint64_t>(a), std::bit_cast<std::uint64_t>(b))
                << fs << " Hz, sample " << n;
        }
    }
}

TEST(PlateReverb, LengthsAndCoefficients) {
    // At 29761 Hz the lengths come out unscaled. At 48 kHz the first diffuser becomes 142 * 48000
    // / 29761, about 229.
    const PlateReverb at_ref(29761.0f);
    EXPECT_EQ(at_ref.diff[0].delay, 142u);
    EXPECT_EQ(at_ref.tank[1].delay_b, 4217u);
    EXPECT_EQ(at_ref.taps_l[1].position, 2974u);
    PlateReverb plate(fs48);
    EXPECT_EQ(plate.diff[0].delay, 229u);
    EXPECT_NEAR(plate.excursion, 25.806f, 1e-3f);
    EXPECT_EQ(plate.tank[0].line_a.size(), 1116u);

    plate_coefficients(plate, reverb_decay_time(2, 0.0), 0.1);
    EXPECT_NEAR(plate.decay, 0.176f, 1e-3f);
    // Here g2 is the decay plus 0.15, but it stops at 0.5: at size 1 the sum would be 0.99. The
    // output gain falls as the decay grows, which offsets the energy a longer tail builds up.
    EXPECT_NEAR(plate.tank[0].g2, 0.326f, 1e-3f);
    EXPECT_NEAR(plate.out_gain, 0.952f, 1e-3f);
    plate_coefficients(plate, reverb_decay_time(2, 1.0), 0.1);
    EXPECT_NEAR(plate.decay, 0.840f, 1e-3f);
    EXPECT_EQ(plate.tank[1].g2, 0.5f);
    EXPECT_NEAR(plate.out_gain, 0.523f, 1e-3f);
    EXPECT_NEAR(plate.tank_params.bright, std::pow(plate.decay, 8.0f), 1e-6f);
}

// plate_sample steps both halves together; the one-half step that the echo
// display uses must leave each half exactly as it does, and the AVX2 form of
// the sample step must give the plain form's outputs.
TEST(PlateReverb, TheHalfStepMatchesTheSampleStepBitForBit) {
    for (const SimdPath path : {SimdPath::Plain, SimdPath::Avx2}) {
        PlateReverb whole(fs48);
        whole.set_simd_path(path);
        plate_coefficients(whole, 3.0, 0.3);
        PlateReverb halves = whole;
        PlateReverb plain = whole;
        plain.set_simd_path(SimdPath::Plain);
        std::uint32_t state = 99;
        for (int n = 0; n < 20000; ++n) {
            // The 12000 silent samples at the end compare the tail as it rings out by itself.
            const float x_l = n < 8000 ? noise(state) : 0.0f;
            const float x_r = n < 8000 ? noise(state) : 0.0f;
            const StereoFrame y = plate_sample(whole, x_l, x_r);
            const StereoFrame y_plain = plate_sample(plain, x_l, x_r);
            ASSERT_EQ(std::bit_cast<std::uint64_t>(y), std::bit_cast<std::uint64_t>(y_plain)) << n;
            const float x = diffuser_chain(halves.diff, (x_l + x_r) * 0.5f);
            quad_lfo_advance(halves.lfo);
            // Each half is fed the other's output from the previous sample. Tank 0 is stepped
            // first, so its old output has to be saved here; otherwise tank 1 would get the new
            // one and the bits would differ.
            const float o1 = halves.tank[0].out;
            plate_tank_step(halves.tank[0], halves.tank_params,
                            x + halves.decay * halves.tank[1].out, halves.lfo.x * halves.excursion);
            plate_tank_step(halves.tank[1], halves.tank_params, x + halves.decay * o1,
                            halves.lfo.y * halves.excursion);
            for (int t = 0; t < 2; ++t) {
                ASSERT_EQ(std::bit_cast<std::uint32_t>(whole.tank[t].out),
                          std::bit_cast<std::uint32_t>(halves.tank[t].out))
                    << n;
                ASSERT_EQ(std::bit_cast<std::uint32_t>(whole.tank[t].damp_state),
                          std::bit_cast<std::uint32_t>(halves.tank[t].damp_state))
                    << n;
            }
        }
    }
}

TEST(PlateReverb, NothingReachesTheOutputsBeforeTheTankAndClearGivesZeros) {
    PlateReverb plate(fs48);
    plate_coefficients(plate, 2.0, 0.1);
    std::size_t first = 0;
    for (std::size_t n = 0; n < 4000 && first == 0; ++n) {
        const StereoFrame y = plate_sample(plate, n == 0 ? 1.0f : 0.0f, n == 0 ? 1.0f : 0.0f);
        if (y.left != 0.0f || y.right != 0.0f) first = n;
    }
    EXPECT_GT(first, 229u + 172u);  // at least through the input diffusers
    clear_plate_reverb(plate);
    for (int n = 0; n < 10000; ++n) {
        const StereoFrame y = plate_sample(plate, 0.0f, 0.0f);
        ASSERT_EQ(y.left, 0.0f);
        ASSERT_EQ(y.right, 0.0f);
    }
}

// The AVX2 form of the reverb step against the plain one: every design, type
// changes mid-tail, moving size, damp and width, and silence.
TEST(Reverb, TheAvx2StepRendersThePlainStepsSamples) {
    Reverb avx(fs48);
    avx.set_simd_path(SimdPath::Avx2);
    Reverb plain(fs48);
    plain.set_simd_path(SimdPath::Plain);
    // Each type runs for 6000 samples, the last 2000 of them silent, so the next type sets in
    // during the old one's tail.
    const ReverbType types[] = {ReverbType::Plate, ReverbType::Hall, ReverbType::Room,
                                ReverbType::Plate};
    std::uint32_t state = 5;
    for (int n = 0; n < 24000; ++n) {
        const float x_l = n % 6000 < 4000 ? noise(state) : 0.0f;
        const float x_r = n % 6000 < 4000 ? noise(state) : 0.0f;
        const float t = static_cast<float>(n) / 24000.0f;
        const ReverbType type = types[n / 6000];
        const StereoFrame a = reverb_sample(avx, x_l, x_r, t, 1.0f - t, 0.5f + 0.5f * t, type);
        const StereoFrame b = reverb_sample(plain, x_l, x_r, t, 1.0f - t, 0.5f + 0.5f * t, type);
        ASSERT_EQ(std::bit_cast<std::uint64_t>(a), std::bit_cast<std::uint64_t>(b)) << n;
    }
}

// The first sample has nothing to fade from, so the selected design gets full weight at once and
// size starts at 0.3. The other two already have their coefficients, hence the positive gains, but
// are not live.
TEST(Reverb, FirstSampleStartsOnlyTheSelectedDesign) {
    Reverb r(fs48);
    reverb_sample(r, 0.0f, 0.0f, 0.3f, 0.4f, 1.0f, ReverbType::Hall);
    EXPECT_EQ(r.weight[0], 0.0f);
    EXPECT_EQ(r.weight[1], 1.0f);
    EXPECT_EQ(r.weight[2], 0.0f);
    EXPECT_FALSE(r.live[0]);
    EXPECT_TRUE(r.live[1]);
    EXPECT_FALSE(r.live[2]);
    EXPECT_GT(r.room.out_gain, 0.0f);
    EXPECT_GT(r.hall.out_gain, 0.0f);
    EXPECT_GT(r.plate.out_gain, 0.0f);
    EXPECT_FLOAT_EQ(r.size, 0.3f);
}

TEST(Reverb, TypeChangeCrossfadesAndTheOldDesignGoesDormantWhenQuiet) {
    Reverb r(fs48);
    std::uint32_t seed = 1;
    for (int n = 0; n < 4800; ++n) {
        const float x = 0.3f * noise(seed);
        reverb_sample(r, x, x, 0.0f, 0.5f, 1.0f, ReverbType::Room);
    }
    reverb_sample(r, 0.0f, 0.0f, 0.0f, 0.5f, 1.0f, ReverbType::Plate);
    // The fade takes 20 ms, 960 samples at 48 kHz, so one sample moves each weight by 1/960.
    EXPECT_NEAR(r.weight[2], 1.0f / 960.0f, 1e-7f);
    EXPECT_NEAR(r.weight[0], 1.0f - 1.0f / 960.0f, 1e-6f);
    EXPECT_TRUE(r.live[2]);
    int n = 1;
    while (r.weight[2] < 1.0f && n < 2000) {
        reverb_sample(r, 0.0f, 0.0f, 0.0f, 0.5f, 1.0f, ReverbType::Plate);
        ++n;
    }
    // One sample of slack, because 1/960 added up in floats can reach 1 a step early or late.
    EXPECT_NEAR(n, 960, 1);
    EXPECT_EQ(r.weight[0], 0.0f);
    EXPECT_TRUE(r.live[0]);  // still ringing out
    int quiet_run = 0;
    int samples = 0;
    while (r.live[0] && samples < 48000 * 20) {
        reverb_sample(r, 0.0f, 0.0f, 0.0f, 0.5f, 1.0f, ReverbType::Plate);
        // A count of zero marks a sample that was not quiet and restarts the run, so only quiet
        // samples in a row add up.
        quiet_run = r.quiet_count[0] == 0 ? 0 : quiet_run + 1;
        ++samples;
    }
    EXPECT_FALSE(r.live[0]);
    EXPECT_EQ(quiet_run, 4800);  // 0.1 s of quiet samples after its weight reached 0
}

TEST(Reverb, SwitchingBackContinuesATailButClearsADormantDesign) {
    Reverb r(fs48);
    for (int n = 0; n < 2400; ++n) reverb_sample(r, 0.5f, 0.5f, 0.8f, 0.2f, 1.0f, ReverbType::Room);
    // 100 samples are well inside the 960-sample fade, so the Room is still ringing when it is
    // selected again.
    for (int n = 0; n < 100; ++n) reverb_sample(r, 0.0f, 0.0f, 0.8f, 0.2f, 1.0f, ReverbType::Hall);
    const float comb_before = r.room.comb_l[0].store;
    ASSERT_NE(comb_before, 0.0f);
    reverb_sample(r, 0.0f, 0.0f, 0.8f, 0.2f, 1.0f, ReverbType::Room);
    EXPECT_NE(r.room.comb_l[0].store, 0.0f);  // continued, not cleared

    Reverb d(fs48);
    // Size 0 gives the Room its shortest decay, which keeps the wait for dormancy below short.
    for (int n = 0; n < 2400; ++n) reverb_sample(d, 0.5f, 0.5f, 0.0f, 0.9f, 1.0f, ReverbType::Room);
    while (d.live[0]) reverb_sample(d, 0.0f, 0.0f, 0.0f, 0.9f, 1.0f, ReverbType::Hall);
    d.room.comb_l[0].store = 0.25f;  // stale memory of the dormant design
    reverb_sample(d, 0.0f, 0.0f, 0.0f, 0.9f, 1.0f, ReverbType::Room);
    EXPECT_EQ(d.room.comb_l[0].store, 0.0f);
}

TEST(Reverb, PreDelayLengthRule) {
    Reverb r(fs48);
    // 0.25 s would be 12000 samples, but the length stops at 11996; 0.0104 * 48000 is 499.2 and
    // gives 499. The 0.1 s case has to stay last, as the NaN and infinity checks below expect its
    // 4800 to be kept.
    const struct {
        float seconds;
        std::uint64_t samples;
    } cases[] = {{0.3f, 11996}, {0.25f, 11996}, {0.0104f, 499},
                 {0.0f, 0},     {-1.0f, 0},     {0.1f, 4800}};
    for (const auto& c : cases) {
        reverb_set_pre_delay(r, c.seconds);
        EXPECT_EQ(r.pre_target, c.samples) << c.seconds;
    }
    reverb_set_pre_delay(r, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(r.pre_target, 4800u);
    reverb_set_pre_delay(r, std::numeric_limits<float>::infinity());
    EXPECT_EQ(r.pre_target, 4800u);
}

TEST(Reverb, PreDelayChangeCrossfadesOver20Ms) {
    Reverb r(fs48);
    // A ramp input makes the read position visible in the design input.
    float input = 0.0f;
    const auto step = [&] {
        input += 1.0f;
        reverb_sample(r, input, input, 0.5f, 0.5f, 1.0f, ReverbType::Room);
    };
    for (int n = 0; n < 6000; ++n) step();
    EXPECT_EQ(r.pre_now, 0u);
    // The setter leaves a target behind; the next sample takes it up and starts the fade from
    // pre_from to pre_now.
    reverb_set_pre_delay(r, 0.1f);
    step();
    EXPECT_EQ(r.pre_now, 4800u);
    EXPECT_EQ(r.pre_from, 0u);
    reverb_set_pre_delay(r, 0.2f);  // waits for the running fade
    // Starts at 1 because the step that began the fade already counts.
    int n = 1;
    while (r.pre_fade < 1.0f) {
        step();
        ++n;
    }
    EXPECT_NEAR(n, 960, 1);
    EXPECT_EQ(r.pre_now, 4800u);
    // The first sample after the fade takes up the waiting target and fades on from 4800.
    step();
    EXPECT_EQ(r.pre_now, 9600u);
    EXPECT_EQ(r.pre_from, 4800u);
}

TEST(Reverb, WidthStage) {
    for (float width : {0.0f, 1.0f}) {
        Reverb a(fs48);
        // Gets the same noise at full width as the reference. Width 0 puts 1.2 times the mean of
        // its two channels on both sides, so 0.5 and 0.1 would give 0.36. Width 1 must leave the
        // left channel exactly as it is.
        Reverb b(fs48);
        std::uint32_t seed = 3;
        for (int n = 0; n < 6000; ++n) {
            const float xl = noise(seed);
            const float xr = noise(seed);
            const StereoFrame y = reverb_sample(a, xl, xr, 0.5f, 0.5f, width, ReverbType::Room);
            const StereoFrame ref = reverb_sample(b, xl, xr, 0.5f, 0.5f, 1.0f, ReverbType::Room);
            if (width == 0.0f) {
                ASSERT_FLOAT_EQ(y.left, y.right);
                ASSERT_NEAR(y.left, 1.2f * (ref.left + ref.right) / 2.0f, 1e-5f);
            } else {
                ASSERT_EQ(y.left, ref.left);
            }
        }
    }
}

TEST(Reverb, NanInputLeavesTheMemoryClean) {
    Reverb r(fs48);
    FxSettings s{};
    s.reverb_mix = 0.5f;
    for (int n = 0; n < 1000; ++n) reverb_process(r, {0.1f, 0.1f}, s);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const StereoFrame bad = reverb_process(r, {nan, 0.1f}, s);
    EXPECT_TRUE(std::isnan(bad.left));  // the dry path carries it for one sample
    // One second covers many passes of the feedback loops. A NaN stored in one of them would keep
    // coming round and never fade.
    for (int n = 0; n < 48000; ++n) {
        const StereoFrame y = reverb_process(r, {0.1f, 0.1f}, s);
        ASSERT_TRUE(std::isfinite(y.left) && std::isfinite(y.right)) << n;
    }
    s.reverb_size = nan;
    s.reverb_damp = -nan;
    s.reverb_width = nan;
    // A NaN setting must not reach the smoothed size, which has to keep the value it had.
    const float size_before = r.size;
    reverb_process(r, {0.1f, 0.1f}, s);
    EXPECT_EQ(r.size, size_before);
}

// Energy envelope of the impulse response in 50 ms windows, in dB.
std::vector<double> impulse_envelope(ReverbType type, float size, float damp, int windows) {
    Reverb r(fs48);
    std::vector<double> env;
    // 50 ms at 48 kHz. The impulse is the first sample of the first window, so window w starts w *
    // 50 ms after it.
    const int window = 2400;
    for (int w = 0; w < windows; ++w) {
        double energy = 0.0;
        for (int n = 0; n < window; ++n) {
            const float x = (w == 0 && n == 0) ? 1.0f : 0.0f;
            const StereoFrame y = reverb_sample(r, x, x, size, damp, 1.0f, type);
            energy += static_cast<double>(y.left) * y.left + static_cast<double>(y.right) * y.right;
        }
        env.push_back(db(energy / window));
    }
    return env;
}

TEST(Reverb, RoomAndHallFallSixtyDecibelsInTheirDecayTime) {
    const struct {
        ReverbType type;
        float size;
        double rt;
    } cases[] = {{ReverbType::Room, 0.0f, 0.605},
                 {ReverbType::Room, 0.5f, reverb_decay_time(0, 0.5)},
                 {ReverbType::Hall, 0.0f, 1.0},
                 {ReverbType::Hall, 0.5f, std::sqrt(12.0)}};
    for (const auto& c : cases) {
        const auto env = impulse_envelope(c.type, c.size, 0.0f, 40);
        // Slope between 0.3 s and 0.8 s, in dB per second.
        const double slope = (env[16] - env[6]) / 0.5;
        // The decay time is the time for a fall of 60 dB, so the slope should be -60 / rt: -60 dB
        // per second for the Hall at size 0 and about -17 at size 0.5, within 20 percent.
        EXPECT_NEAR(slope, -60.0 / c.rt, 0.2 * 60.0 / c.rt)
            << variant_name(c.type) << " " << c.size;
    }
    // For the Plate only the trend is checked: within half a second the smallest size has to fall
    // at least 20 dB further than the largest.
    const auto short_plate = impulse_envelope(ReverbType::Plate, 0.0f, 0.0f, 20);
    const auto long_plate = impulse_envelope(ReverbType::Plate, 1.0f, 0.0f, 20);
    EXPECT_LT(short_plate[16] - short_plate[6], long_plate[16] - long_plate[6] - 20.0);
}

TEST(Reverb, LoudnessStaysAboutConstantAcrossSizes) {
    for (ReverbType type : {ReverbType::Room, ReverbType::Hall, ReverbType::Plate}) {
        double level[2];
        for (int i = 0; i < 2; ++i) {
            Reverb r(fs48);
            std::uint32_t seed = 11;
            double energy = 0.0;
            for (int n = 0; n < 4 * 48000; ++n) {
                const float x = 0.3f * noise(seed);
                const StereoFrame y =
                    reverb_sample(r, x, x, i == 0 ? 0.1f : 0.9f, 0.5f, 1.0f, type);
                // The first two seconds let the tail build up. Both sizes sum the same number of
                // samples, so the plain sums can be compared in dB.
                if (n >= 2 * 48000) energy += static_cast<double>(y.left) * y.left;
            }
            level[i] = db(energy);
        }
        EXPECT_NEAR(level[0], level[1], 6.0) << variant_name(type);
    }
}

TEST(Reverb, SilenceEndsInExactZerosForEveryDesign) {
    for (ReverbType type : {ReverbType::Room, ReverbType::Hall, ReverbType::Plate}) {
        Reverb r(fs48);
        FxSettings s{};
        s.reverb_type = type;
        s.reverb_size = 0.0f;
        s.reverb_mix = 1.0f;
        std::uint32_t seed = 5;
        for (int n = 0; n < 4800; ++n) {
            const float x = noise(seed);
            reverb_process(r, {x, -x}, s);
        }
        int n = 0;
        // Counts exact zero frames in a row; one other value starts the count again. The limit of
        // 40 s ends the loop if the tail never gets there.
        int zeros = 0;
        while (zeros < 4800 && n < 48000 * 40) {
            const StereoFrame y = reverb_process(r, {}, s);
            zeros = (y.left == 0.0f && y.right == 0.0f) ? zeros + 1 : 0;
            ++n;
        }
        EXPECT_EQ(zeros, 4800) << variant_name(type) << " still sounding after " << n;
    }
}

TEST(Reverb, ExtremeValuesStayFinite) {
    // No rate at all runs as 8 kHz, a huge one as 768 kHz; any other as it is.
    EXPECT_EQ(Reverb(std::numeric_limits<float>::quiet_NaN()).sample_rate, 8000.0f);
    EXPECT_EQ(Reverb(-1.0f).sample_rate, 8000.0f);
    EXPECT_EQ(Reverb(1e9f).sample_rate, 768000.0f);
    EXPECT_EQ(Reverb(4000.0f).sample_rate, 4000.0f);
    // 0 Hz takes the 8 kHz fallback, while 4000 and 100 run as given. One Reverb goes through the
    // types in turn, so their fades are covered too, and each size value also serves as damp and
    // width, with 5 and -3 out of range.
    for (float fs : {8000.0f, 768000.0f, 0.0f, 4000.0f, 100.0f}) {
        Reverb r(fs);
        for (ReverbType type : {ReverbType::Room, ReverbType::Hall, ReverbType::Plate}) {
            for (float size : {0.0f, 1.0f, 5.0f, -3.0f}) {
                for (int n = 0; n < 3000; ++n) {
                    const StereoFrame y = reverb_sample(r, 1.0f, -1.0f, size, size, size, type);
                    ASSERT_TRUE(std::isfinite(y.left) && std::isfinite(y.right))
                        << fs << " " << size;
                    // Being finite is not enough: an unstable loop can grow for a long time before
                    // it overflows, and this bound catches it sooner.
                    ASSERT_LT(std::fabs(y.left), 100.0f);
                }
            }
        }
    }
}

}  // namespace
}  // namespace tessel
