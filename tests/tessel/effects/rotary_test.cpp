#include "effects/rotary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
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

// The rotary written out from its definition, with the sines and cosines (and
// the balance's powers) of the double-precision library, each value the
// definition keeps in single precision rounded once. The rest takes the
// definition's single-precision steps in its order.
class ExactRotary {
  public:
    explicit ExactRotary(float fs)
        : fs_(fs), tables_(tables_at(fs)), horn_line_(1024), drum_line_(1024), bass_line_(1024) {
        const auto slew = [fs](double t) { return -std::expm1(std::log(0.05) / (t * fs)); };
        rotors_[0] = {0.0, 0.0, slew(1.8), slew(2.4), slew(0.6)};
        rotors_[1] = {0.0, 0.0, slew(7.0), slew(5.5), slew(1.375)};
        const BiquadCoeffs p = biquad_design(EqBand{EqBand::Peak, 2000.0f, 5.0f, 1.0f}, fs);
        peak_ = {static_cast<float>(p.b0), static_cast<float>(p.b1), static_cast<float>(p.b2),
                 static_cast<float>(p.a1), static_cast<float>(p.a2)};
    }

    StereoFrame process(StereoFrame in, const FxSettings& s) {
        const auto speed = static_cast<std::size_t>(s.rotary_speed);
        const bool braking = s.rotary_brake != 0;
        for (std::size_t k = 0; k < 2; ++k) {
            Rotor& r = rotors_[k];
            double target = (k == 0 ? horn_speeds : drum_speeds)[speed];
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

        const float m = (in.left + in.right) / 2.0f;
        const Outputs hi = split_high_.step(m, 800.0f, 2.0f, fs_);
        const Outputs lo = split_low_.step(hi.low, 200.0f, 2.0f, fs_);
        const Outputs ap = allpass_.step(-hi.high, 200.0f, 2.0f, fs_);
        const float horn_in = ap.low - ap.high;
        const float peaked = peak_[0] * horn_in + s1_;
        s1_ = peak_[1] * horn_in - peak_[3] * peaked + s2_;
        s2_ = peak_[2] * horn_in - peak_[4] * peaked;
        if (std::fabs(s1_) < 1e-24f && std::fabs(s2_) < 1e-24f) s1_ = s2_ = 0.0f;
        const float horn = tone_.step(peaked, 5500.0f, 2.0f * (1.0f - 0.292893231f), fs_).low;
        horn_line_.write(horn);
        drum_line_.write(-lo.high);
        bass_line_.write(lo.low);

        const float d = std::clamp(s.rotary_distance, 0.4f, 2.0f);
        const float a =
            std::clamp(s.rotary_spread, 0.0f, 180.0f) * std::numbers::pi_v<float> / 180.0f / 2.0f;
        const float mx = d * cos_f(a);
        const float my = d * sin_f(a);
        const StereoFrame h =
            rotor(horn_line_, rotors_[0].phase, 0.15f, 0.5f, true, horn_paths_, mx, my, d);
        const StereoFrame dr =
            rotor(drum_line_, rotors_[1].phase, 0.05f, 0.0f, false, drum_paths_, mx, my, d);
        const float bass = linear(bass_line_, fs_ * d / 343.0f);
        const float b = std::clamp(s.rotary_balance, -1.0f, 1.0f);
        const auto g_h = static_cast<float>(std::pow(10.0, 6.0 * b / 20.0));
        const auto g_d = static_cast<float>(std::pow(10.0, -6.0 * b / 20.0));
        const float wet_l = bass + g_h * h.left + g_d * dr.left;
        const float wet_r = bass + g_h * h.right + g_d * dr.right;
        const float mix = std::clamp(s.rotary_mix, 0.0f, 1.0f);
        return {in.left + mix * (wet_l - in.left), in.right + mix * (wet_r - in.right)};
    }

  private:
    struct Rotor {
        double phase, speed, rise, fall, brake;
    };
    struct Outputs {
        float low, band, high;
    };
    // A state-variable section at a fixed cutoff with damping k, with the
    // filters' own single-precision tangent.
    struct Section {
        float s1 = 0.0f, s2 = 0.0f;
        Outputs step(float x, float fc, float k, float fs) {
            const float g = std::tan(std::numbers::pi_v<float> * fc / fs);
            const float a1 = 1.0f / (1.0f + g * (g + k));
            const float a2 = g * a1;
            const float a3 = g * a2;
            const float w = x - s2;
            const float bp = a1 * s1 + a2 * w;
            const float lp = s2 + a2 * s1 + a3 * w;
            s1 = 2.0f * bp - s1;
            s2 = 2.0f * lp - s2;
            if (std::fabs(s1) < 1e-24f && std::fabs(s2) < 1e-24f) s1 = s2 = 0.0f;
            return {lp, bp, x - k * bp - lp};
        }
    };

    static float cos_f(float x) { return static_cast<float>(std::cos(static_cast<double>(x))); }
    static float sin_f(float x) { return static_cast<float>(std::sin(static_cast<double>(x))); }

    float linear(const DelayLine& line, float t) const {
        const float tc = std::clamp(t, 0.0f, static_cast<float>(line.size() - 1));
        const float j = std::floor(tc);
        const auto k = static_cast<std::size_t>(j);
        return line.read(k + 1) + (tc - j) * (line.read(k + 2) - line.read(k + 1));
    }

    // One path from a source at (x, y) facing (c, s) to a microphone at (mx,
    // my): its filtered read, scaled by the directivity gain and d / length.
    float path(const DelayLine& line, bool cubic, float& state, float c, float s, float dx,
               float dy, float facing_dx, float d) const {
        const float dist = std::fmax(std::sqrt(dx * dx + dy * dy), 0.001f);
        const float cf = std::clamp((c * facing_dx + s * dy) / dist, -1.0f, 1.0f);
        const float pos = 64.0f * std::clamp((1.0f - cf) / 2.0f, 0.0f, 1.0f);
        const std::size_t i = std::min<std::size_t>(static_cast<std::size_t>(pos), 63);
        const float f = pos - static_cast<float>(i);
        const float gain = tables_.gain[i] + f * (tables_.gain[i + 1] - tables_.gain[i]);
        const float coeff = tables_.coeff[i] + f * (tables_.coeff[i + 1] - tables_.coeff[i]);
        const float t = fs_ / 343.0f * dist;
        const float value = cubic ? delay_read_cubic(line, t) : linear(line, t);
        state += coeff * (value - state);
        if (std::fabs(state) < 1e-24f) state = 0.0f;
        return state * gain * d / dist;
    }

    StereoFrame rotor(const DelayLine& line, double phase, float radius, float reflection,
                      bool cubic, RotorPaths& paths, float mx, float my, float d) const {
        const float theta = 2.0f * std::numbers::pi_v<float> * static_cast<float>(phase);
        const float c = cos_f(theta);
        const float s = sin_f(theta);
        const float x = radius * c;
        const float y = radius * s;
        float out[2];
        for (std::size_t k = 0; k < 2; ++k) {
            const float my_k = k == 0 ? my : -my;
            const float dx = mx - x;
            const float dy = my_k - y;
            out[k] = path(line, cubic, paths[2 * k], c, s, dx, dy, dx, d);
            if (reflection > 0.0f) {
                const float dxr = mx - (-0.52f - x);
                // Facing the wall image: sin θ · dy − cos θ · dxr.
                out[k] += reflection * path(line, cubic, paths[2 * k + 1], c, s, dxr, dy, -dxr, d);
            }
        }
        return {out[0], out[1]};
    }

    float fs_;
    RotaryTables tables_;
    DelayLine horn_line_, drum_line_, bass_line_;
    std::array<Rotor, 2> rotors_{};
    RotorPaths horn_paths_{}, drum_paths_{};
    Section split_high_, split_low_, allpass_, tone_;
    std::array<float, 5> peak_{};
    float s1_ = 0.0f, s2_ = 0.0f;
};

// Slow, the ramp up to Fast, Fast, the ramp down and the brake, with the
// balance and microphones moved on the way, and the heavy Fast setting
// alone: the effect's output stays within −120 dB of the exact form's peak,
// sample by sample, in both forms and over runs.
TEST(Rotary, StaysWithin120dBOfTheExactForm) {
    const auto walk = [](std::size_t n, FxSettings& s) {
        const std::size_t second = n / 48000;
        s.rotary_speed = second < 2   ? RotarySpeed::Slow
                         : second < 6 ? RotarySpeed::Fast
                                      : RotarySpeed::Slow;
        s.rotary_brake = second >= 9 ? 1 : 0;
        s.rotary_balance = second == 4 ? 0.5f : 0.0f;
        s.rotary_distance = second == 5 ? 1.2f : 0.6f;
        s.rotary_spread = second == 7 ? 45.0f : 120.0f;
    };
    const auto fast = [](std::size_t, FxSettings& s) { s.rotary_speed = RotarySpeed::Fast; };
    // Microphones and balance through many settings, a new one every run.
    const auto placements = [](std::size_t n, FxSettings& s) {
        const auto k = static_cast<float>(n / 64);
        s.rotary_speed = RotarySpeed::Fast;
        s.rotary_spread = std::fmod(k * 7.31f, 180.0f);
        s.rotary_distance = 0.4f + std::fmod(k * 0.0137f, 1.6f);
        s.rotary_balance = std::fmod(k * 0.093f, 2.0f) - 1.0f;
    };
    const struct {
        const char* name;
        std::size_t seconds;
        void (*settings)(std::size_t n, FxSettings& s);
    } cases[] = {{"speed walk", 10, walk}, {"fast", 4, fast}, {"placements", 4, placements}};
    constexpr std::size_t run = 64;
    for (const auto& c : cases) {
        for (const SimdPath path : {SimdPath::Plain, SimdPath::Avx2}) {
            for (const bool runs : {false, true}) {
                Rotary effect(FS);
                effect.set_simd_path(path);
                ExactRotary exact(FS);
                FxSettings s = rotary(RotarySpeed::Slow);
                testing::Noise noise;
                double error = 0.0;
                double peak = 0.0;
                for (std::size_t start = 0; start < c.seconds * 48000; start += run) {
                    c.settings(start, s);
                    std::array<float, run> in_l, in_r, out_l, out_r;
                    for (std::size_t i = 0; i < run; ++i) {
                        const std::size_t n = start + i;
                        const float chord = testing::sine(220.0f, FS, n, 0.25f) +
                                            testing::sine(1760.0f, FS, n, 0.1f) +
                                            testing::sine(5000.0f, FS, n, 0.1f);
                        in_l[i] = chord + 0.05f * noise.next();
                        in_r[i] = chord;
                    }
                    if (runs) {
                        effect.process_run(in_l.data(), in_r.data(), out_l.data(), out_r.data(),
                                           run, s);
                    } else {
                        for (std::size_t i = 0; i < run; ++i) {
                            const StereoFrame y = effect.process({in_l[i], in_r[i]}, s);
                            out_l[i] = y.left;
                            out_r[i] = y.right;
                        }
                    }
                    for (std::size_t i = 0; i < run; ++i) {
                        const StereoFrame e = exact.process({in_l[i], in_r[i]}, s);
                        error = std::fmax(error, std::fabs(out_l[i] - e.left));
                        error = std::fmax(error, std::fabs(out_r[i] - e.right));
                        peak = std::fmax(peak, std::fmax(std::fabs(e.left), std::fabs(e.right)));
                    }
                }
                EXPECT_LT(testing::db(error / peak), -120.0) << c.name << " " << runs;
            }
        }
    }
}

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
