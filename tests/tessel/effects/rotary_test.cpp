#include "effects/rotary.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "effects/eq.h"
#include "effects/filter.h"
#include "tessel/effects/signals.h"

namespace tessel {
namespace {

using testing::FS;

FxSettings rotary(RotarySpeed speed, float mix = 1.0f) {
    FxSettings s;
    s.rotary_speed = speed;
    s.rotary_mix = mix;
    return s;
}

void run_for(Rotary& r, const FxSettings& s, double seconds, float fs) {
    const auto n = static_cast<long>(seconds * fs + 0.5);
    for (long i = 0; i < n; ++i) (void)r.process({}, s);
}

// The directivity tables from their definition.
RotaryTables tables_at(float fs) {
    RotaryTables t;
    for (std::size_t k = 0; k <= 64; ++k) {
        const double pos = static_cast<double>(k) / 64.0;
        t.gain[k] = static_cast<float>(std::pow(10.0, -8.0 * pos / 20.0));
        const double hz = std::fmin(16000.0 * std::pow(2.0, -2.4 * pos), 0.45 * fs);
        t.coeff[k] = static_cast<float>(1.0 - std::exp(-2.0 * std::numbers::pi * hz / fs));
    }
    return t;
}

// The rotary written out step by step from its definition, with the library's
// sin and cos of the facing angle: the exact form the effect's faster facing
// must stay within −120 dB of.
class ReferenceRotary {
  public:
    explicit ReferenceRotary(float fs)
        : fs_(fs), tables_(tables_at(fs)), horn_line_(1024), drum_line_(1024), bass_line_(1024) {
        horn_ = {0.0, 0.0, rotor_slew_coeff(1.8, fs), rotor_slew_coeff(2.4, fs),
                 rotor_slew_coeff(0.6, fs)};
        drum_ = {0.0, 0.0, rotor_slew_coeff(7.0, fs), rotor_slew_coeff(5.5, fs),
                 rotor_slew_coeff(1.375, fs)};
        const BiquadCoeffs p = biquad_design(EqBand{EqBand::Peak, 2000.0f, 5.0f, 1.0f}, fs);
        peak_ = {static_cast<float>(p.b0), static_cast<float>(p.b1), static_cast<float>(p.b2),
                 static_cast<float>(p.a1), static_cast<float>(p.a2)};
    }

    StereoFrame process(StereoFrame in, const FxSettings& s) {
        const auto speed = static_cast<std::size_t>(s.rotary_speed);
        move(horn_, horn_speeds[speed], s.rotary_brake != 0);
        move(drum_, drum_speeds[speed], s.rotary_brake != 0);

        const float m = (in.left + in.right) / 2.0f;
        const SvfOutputs hi = svf_tick_settling(split_high_, m, 800.0f, fs_, 2.0f);
        const SvfOutputs lo = svf_tick_settling(split_low_, hi.low, 200.0f, fs_, 2.0f);
        const SvfOutputs ap = svf_tick_settling(allpass_, -hi.high, 200.0f, fs_, 2.0f);
        const float horn_in = ap.low - ap.high;
        const float peaked = peak_[0] * horn_in + s1_;
        s1_ = peak_[1] * horn_in - peak_[3] * peaked + s2_;
        s2_ = peak_[2] * horn_in - peak_[4] * peaked;
        const float horn =
            svf_tick_settling(tone_, peaked, 5500.0f, fs_, 2.0f * (1.0f - 0.292893231f)).low;
        horn_line_.write(horn);
        drum_line_.write(-lo.high);
        bass_line_.write(lo.low);

        const float d = s.rotary_distance;
        const float a = s.rotary_spread * std::numbers::pi_v<float> / 180.0f / 2.0f;
        const std::array<Microphone, 2> mics{Microphone{d * std::cos(a), d * std::sin(a)},
                                             Microphone{d * std::cos(a), -d * std::sin(a)}};
        const StereoFrame h = rotor_sample(RotorContext{horn_line_, horn_.phase, 0.15f, 0.5f, true},
                                           tables_, horn_paths_, mics, fs_, d);
        const StereoFrame dr =
            rotor_sample(RotorContext{drum_line_, drum_.phase, 0.05f, 0.0f, false}, tables_,
                         drum_paths_, mics, fs_, d);
        const float t = fs_ * d / 343.0f;
        const auto j = static_cast<std::size_t>(t);
        const float bass =
            bass_line_.read(j + 1) +
            (t - static_cast<float>(j)) * (bass_line_.read(j + 2) - bass_line_.read(j + 1));
        const float g_h = std::pow(10.0f, 6.0f * s.rotary_balance / 20.0f);
        const float g_d = std::pow(10.0f, -6.0f * s.rotary_balance / 20.0f);
        const float wet_l = bass + g_h * h.left + g_d * dr.left;
        const float wet_r = bass + g_h * h.right + g_d * dr.right;
        return {in.left + s.rotary_mix * (wet_l - in.left),
                in.right + s.rotary_mix * (wet_r - in.right)};
    }

  private:
    void move(Rotor& r, double target, bool braking) const {
        double coeff = std::fabs(target) > std::fabs(r.speed) ? r.rise : r.fall;
        if (braking) {
            target = 0.0;
            coeff = r.brake;
        }
        r.speed += (target - r.speed) * coeff;
        if (target == 0.0 && std::fabs(r.speed) < 0.01) r.speed = 0.0;
        r.phase += r.speed / fs_;
        r.phase -= std::floor(r.phase);
    }

    float fs_;
    RotaryTables tables_;
    DelayLine horn_line_, drum_line_, bass_line_;
    Rotor horn_{}, drum_{};
    RotorPaths horn_paths_{}, drum_paths_{};
    FxFilter split_high_{}, split_low_{}, allpass_{}, tone_{};
    std::array<float, 5> peak_{};
    float s1_ = 0.0f, s2_ = 0.0f;
};

// Slow, the ramp up to Fast, Fast, the ramp down and the brake, with the
// balance and microphones moved on the way: the effect's output stays within
// −120 dB of the reference's, in both forms.
TEST(Rotary, StaysWithinTheReferenceThroughSpeedChanges) {
    for (const SimdPath path : {SimdPath::Plain, SimdPath::Avx2}) {
        Rotary fast(FS);
        fast.set_simd_path(path);
        ReferenceRotary reference(FS);
        FxSettings s = rotary(RotarySpeed::Slow);
        testing::Noise noise;
        std::vector<float> error_l, error_r, ref_l, ref_r;
        for (std::size_t n = 0; n < 10 * 48000; ++n) {
            const std::size_t second = n / 48000;
            s.rotary_speed = second < 2   ? RotarySpeed::Slow
                             : second < 6 ? RotarySpeed::Fast
                                          : RotarySpeed::Slow;
            s.rotary_brake = second >= 9 ? 1 : 0;
            s.rotary_balance = second == 4 ? 0.5f : 0.0f;
            s.rotary_distance = second == 5 ? 1.2f : 0.6f;
            s.rotary_spread = second == 7 ? 45.0f : 120.0f;
            const float chord = testing::sine(220.0f, FS, n, 0.25f) +
                                testing::sine(1760.0f, FS, n, 0.1f) +
                                testing::sine(5000.0f, FS, n, 0.1f);
            const StereoFrame x{chord + 0.05f * noise.next(), chord};
            const StereoFrame y = fast.process(x, s);
            const StereoFrame e = reference.process(x, s);
            error_l.push_back(y.left - e.left);
            error_r.push_back(y.right - e.right);
            ref_l.push_back(e.left);
            ref_r.push_back(e.right);
        }
        EXPECT_LT(testing::db(testing::rms(error_l) / testing::rms(ref_l)), -120.0);
        EXPECT_LT(testing::db(testing::rms(error_r) / testing::rms(ref_r)), -120.0);
    }
}

// Run at the lowest rate the rotary takes, to keep the long glides quick.
TEST(Rotary, RotorsSlewWithTheirTimeConstants) {
    constexpr float fs = 8000.0f;
    const auto run = [fs](Rotary& r, const FxSettings& s, double seconds) {
        run_for(r, s, seconds, fs);
    };
    Rotary r(fs);
    run(r, rotary(RotarySpeed::Slow), 40.0);
    ASSERT_NEAR(r.horn().speed, 0.7333333333, 1e-9);
    ASSERT_NEAR(r.drum().speed, -0.7, 1e-6);

    // Slow → Fast: 95% of the way in 1.8 s (horn) and 7 s (drum).
    Rotary horn_up = r;
    run(horn_up, rotary(RotarySpeed::Fast), 1.8);
    EXPECT_NEAR(horn_up.horn().speed, 6.4017, 1e-4);
    Rotary drum_up = r;
    run(drum_up, rotary(RotarySpeed::Fast), 7.0);
    EXPECT_NEAR(drum_up.drum().speed, -5.925, 1e-4);

    // Fast → Slow: 2.4 s and 5.5 s for the same share.
    run(r, rotary(RotarySpeed::Fast), 60.0);
    Rotary horn_down = r;
    run(horn_down, rotary(RotarySpeed::Slow), 2.4);
    EXPECT_NEAR(horn_down.horn().speed, 6.7 - 0.95 * (6.7 - 0.7333333333), 1e-4);
    Rotary drum_down = r;
    run(drum_down, rotary(RotarySpeed::Slow), 5.5);
    EXPECT_NEAR(drum_down.drum().speed, -6.2 + 0.95 * 5.5, 1e-4);

    // Stop without brake slows down like Slow does, toward 0.
    Rotary stop = r;
    run(stop, rotary(RotarySpeed::Stop), 2.4);
    EXPECT_NEAR(stop.horn().speed, 0.05 * 6.7, 1e-4);

    // Brake: 0.6 s and 1.375 s, then an exact stop below 0.01 Hz.
    FxSettings brake = rotary(RotarySpeed::Fast);
    brake.rotary_brake = 1;
    Rotary braked = r;
    run(braked, brake, 0.6);
    EXPECT_NEAR(braked.horn().speed, 0.05 * 6.7, 1e-4);
    Rotary braked_drum = r;
    run(braked_drum, brake, 1.375);
    EXPECT_NEAR(braked_drum.drum().speed, 0.05 * -6.2, 1e-4);
    run(braked, brake, 10.0);
    EXPECT_EQ(braked.horn().speed, 0.0);
    EXPECT_EQ(braked.drum().speed, 0.0);
    const double resting = braked.horn().phase;
    run(braked, brake, 0.1);
    EXPECT_EQ(braked.horn().phase, resting);
}

void run(Rotary& r, const FxSettings& s, double seconds) {
    run_for(r, s, seconds, FS);
}

TEST(Rotary, PhasesAdvanceBySpeedAndSurviveReset) {
    Rotary r(FS);
    run(r, rotary(RotarySpeed::Fast), 10.0);
    const double horn = r.horn().phase;
    const double speed = r.horn().speed;
    (void)r.process({}, rotary(RotarySpeed::Fast));
    double expected = horn + r.horn().speed / FS;
    expected -= std::floor(expected);
    EXPECT_NEAR(r.horn().phase, expected, 1e-12);
    EXPECT_NEAR(r.horn().speed, speed, 1e-9);

    const Rotor before_h = r.horn();
    const Rotor before_d = r.drum();
    r.reset();
    EXPECT_EQ(r.horn().phase, before_h.phase);
    EXPECT_EQ(r.horn().speed, before_h.speed);
    EXPECT_EQ(r.drum().phase, before_d.phase);
    EXPECT_EQ(r.drum().speed, before_d.speed);
}

TEST(Rotary, PublishesBothPhases) {
    Rotary r(FS);
    run(r, rotary(RotarySpeed::Fast), 1.3);
    SharedValues three(3);
    r.publish_phases(three);
    EXPECT_EQ(three.get(0), static_cast<float>(r.horn().phase));
    EXPECT_EQ(three.get(1), static_cast<float>(r.drum().phase));
    EXPECT_EQ(three.get(2), 0.0f);
    EXPECT_GT(three.get(0), 0.0f);
    SharedValues none(0);
    r.publish_phases(none);  // an empty array receives nothing
    EXPECT_EQ(none.get(0), 0.0f);
}

TEST(Rotary, SilenceInSilenceOut) {
    Rotary r(FS);
    for (int n = 0; n < 48000; ++n) {
        const StereoFrame y = r.process({}, rotary(RotarySpeed::Fast));
        ASSERT_EQ(y.left, 0.0f);
        ASSERT_EQ(y.right, 0.0f);
    }
    // After sound, a reset silences the lines at once.
    testing::Noise noise;
    for (int n = 0; n < 4800; ++n)
        (void)r.process({noise.next(), noise.next()}, rotary(RotarySpeed::Fast));
    r.reset();
    for (int n = 0; n < 100; ++n) ASSERT_EQ(r.process({}, rotary(RotarySpeed::Fast)).left, 0.0f);
}

TEST(Rotary, ZeroSpreadIsMono) {
    FxSettings s = rotary(RotarySpeed::Fast);
    s.rotary_spread = 0.0f;
    Rotary r(FS);
    testing::Noise noise;
    for (int n = 0; n < 24000; ++n) {
        const float x = noise.next();
        const StereoFrame y = r.process({x, x}, s);
        ASSERT_EQ(y.left, y.right) << n;
    }
}

double output_db(float freq, float balance) {
    FxSettings s = rotary(RotarySpeed::Stop);
    s.rotary_balance = balance;
    Rotary r(FS);
    std::vector<float> out;
    for (std::size_t n = 0; n < 24000; ++n) {
        const float x = testing::sine(freq, FS, n, 0.5f);
        const StereoFrame y = r.process({x, x}, s);
        if (n >= 12000) out.push_back(y.left);
    }
    return testing::db(testing::rms(out));
}

TEST(Rotary, BalanceTiltsHornAgainstDrumAndSparesTheBass) {
    EXPECT_NEAR(output_db(6000.0f, 1.0f) - output_db(6000.0f, 0.0f), 6.0, 0.3);  // horn band
    EXPECT_NEAR(output_db(6000.0f, -1.0f) - output_db(6000.0f, 0.0f), -6.0, 0.3);
    EXPECT_NEAR(output_db(30.0f, 1.0f) - output_db(30.0f, 0.0f), 0.0, 0.1);  // bass band
}

TEST(RotorSample, DirectivityFollowsTheHornsFacing) {
    const RotaryTables tables = [] {
        // The tables the effect builds, recomputed from their definition.
        RotaryTables t;
        for (std::size_t k = 0; k <= 64; ++k) {
            const double pos = k / 64.0;
            t.gain[k] = static_cast<float>(std::pow(10.0, -8.0 * pos / 20.0));
            t.coeff[k] = static_cast<float>(
                1.0 - std::exp(-2.0 * std::numbers::pi * 16000.0 * std::pow(2.0, -2.4 * pos) / FS));
        }
        return t;
    }();
    DelayLine line(1024);
    for (int n = 0; n < 1024; ++n) line.write(1.0f);
    const std::array<Microphone, 2> mics{Microphone{2.0f, 0.0f}, Microphone{2.0f, 0.0f}};

    // Facing the microphone: gain 1 and the 16 kHz coefficient, scaled by 2/1.85.
    RotorPaths paths{};
    StereoFrame y =
        rotor_sample(RotorContext{line, 0.0, 0.15f, 0.0f, true}, tables, paths, mics, FS, 2.0f);
    const float toward = 1.0f - std::exp(-2.0f * std::numbers::pi_v<float> * 16000.0f / FS);
    EXPECT_NEAR(y.left, toward * 2.0f / 1.85f, 1e-5f);
    for (int n = 0; n < 200; ++n)
        y = rotor_sample(RotorContext{line, 0.0, 0.15f, 0.0f, true}, tables, paths, mics, FS, 2.0f);
    EXPECT_NEAR(y.left, 2.0f / 1.85f, 1e-5f);

    // Facing away: −8 dB and about 3031 Hz, from 2.15 m.
    paths = {};
    y = rotor_sample(RotorContext{line, 0.5, 0.15f, 0.0f, true}, tables, paths, mics, FS, 2.0f);
    const float away = 1.0f - std::exp(-2.0f * std::numbers::pi_v<float> * 3031.4f / FS);
    const float minus8 = std::pow(10.0f, -0.4f);
    EXPECT_NEAR(y.left, away * minus8 * 2.0f / 2.15f, 1e-4f);

    // The wall reflection adds a second, quieter path.
    paths = {};
    for (int n = 0; n < 200; ++n)
        y = rotor_sample(RotorContext{line, 0.0, 0.15f, 0.5f, true}, tables, paths, mics, FS, 2.0f);
    EXPECT_NEAR(y.left, 2.0f / 1.85f + minus8 * 0.5f * 2.0f / 2.67f, 1e-4f);
}

TEST(Rotary, ExtremeSettingsAndInputsStayFinite) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float distance, spread, balance, mix;
        std::uint8_t speed;
    } cases[] = {{0.4f, 0.0f, -1.0f, 1.0f, 2},
                 {2.0f, 180.0f, 1.0f, 1.0f, 1},
                 {nan, nan, nan, nan, 7},
                 {inf, -inf, inf, inf, 2}};
    for (const auto& c : cases) {
        FxSettings s;
        s.rotary_distance = c.distance;
        s.rotary_spread = c.spread;
        s.rotary_balance = c.balance;
        s.rotary_mix = c.mix;
        s.rotary_speed = static_cast<RotarySpeed>(c.speed);
        Rotary r(FS);
        testing::Noise noise;
        for (int n = 0; n < 20000; ++n) {
            float x = noise.next();
            if (n == 500) x = nan;
            if (n >= 600 && n < 610) x = 3e38f;  // overflows the band split
            const StereoFrame y = r.process({x, x}, s);
            if (n >= 700) {
                ASSERT_TRUE(std::isfinite(y.left) && std::isfinite(y.right)) << n;
            }
        }
    }
}

TEST(Rotary, NonFiniteInputCountsAsSilence) {
    Rotary a(FS);
    Rotary b(FS);
    testing::Noise noise;
    const FxSettings s = rotary(RotarySpeed::Fast, 0.6f);
    for (int n = 0; n < 5000; ++n) {
        const float x = noise.next();
        const bool bad = n % 1000 == 7;
        const StereoFrame ya = a.process(
            bad ? StereoFrame{std::numeric_limits<float>::quiet_NaN(), 0.0f} : StereoFrame{x, x},
            s);
        const StereoFrame yb = b.process(bad ? StereoFrame{0.0f, 0.0f} : StereoFrame{x, x}, s);
        ASSERT_EQ(ya.left, yb.left) << n;
        ASSERT_EQ(ya.right, yb.right) << n;
    }
}

TEST(Rotary, BuildsForAnyRate) {
    for (float fs : {0.0f, -48000.0f, std::numeric_limits<float>::quiet_NaN(),
                     std::numeric_limits<float>::infinity(), 1.0f, 8000.0f}) {
        Rotary r(fs);
        for (int n = 0; n < 200; ++n) {
            const StereoFrame y = r.process({0.5f, 0.5f}, rotary(RotarySpeed::Fast));
            ASSERT_TRUE(std::isfinite(y.left) && std::isfinite(y.right));
        }
    }
}

// The plain and AVX2 forms of the step give the same bits through speed
// changes, the brake, moving microphones and balance, and a reset.
TEST(Rotary, PlainAndAvx2FormsAgree) {
    Rotary plain(FS);
    Rotary avx2(FS);
    plain.set_simd_path(SimdPath::Plain);
    avx2.set_simd_path(SimdPath::Avx2);
    testing::Noise noise;
    FxSettings s = rotary(RotarySpeed::Slow, 0.8f);
    for (int n = 0; n < 30000; ++n) {
        if (n == 3000) s.rotary_speed = RotarySpeed::Fast;
        if (n == 15000) s.rotary_brake = 1;
        if (n == 20000) {
            plain.reset();
            avx2.reset();
        }
        if (n == 24000) s.rotary_speed = RotarySpeed::Stop;
        s.rotary_distance = 0.4f + 1.6f * static_cast<float>(n % 7000) / 7000.0f;
        s.rotary_spread = static_cast<float>(n % 181);
        s.rotary_balance = static_cast<float>(n % 2001) / 1000.0f - 1.0f;
        const StereoFrame x{noise.next(), 0.5f * noise.next()};
        const StereoFrame a = plain.process(x, s);
        const StereoFrame b = avx2.process(x, s);
        ASSERT_EQ(std::bit_cast<std::uint32_t>(a.left), std::bit_cast<std::uint32_t>(b.left)) << n;
        ASSERT_EQ(std::bit_cast<std::uint32_t>(a.right), std::bit_cast<std::uint32_t>(b.right))
            << n;
    }
}

}  // namespace
}  // namespace tessel
