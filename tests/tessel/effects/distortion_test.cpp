#include "effects/distortion.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <vector>

#include "tessel/effects/signals.h"

namespace tessel {
namespace {

using testing::FS;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

double kernel_response(double omega, bool with_centre) {
    // As the decimator sees it at the doubled rate: the centre tap at delay 32,
    // tap k of the kernel at delay 2k + 1.
    const auto& h = halfband_kernel();
    std::complex<double> acc = with_centre ? std::polar(0.5, -32.0 * omega) : 0.0;
    for (std::size_t k = 0; k < h.size(); ++k)
        acc += std::polar(static_cast<double>(h[k]), -(2.0 * k + 1.0) * omega);
    return std::abs(acc);
}

TEST(Halfband, KernelIsSymmetricWithHalfSum) {
    const auto& h = halfband_kernel();
    double sum = 0.0;
    for (std::size_t k = 0; k < h.size(); ++k) {
        EXPECT_EQ(h[k], h[h.size() - 1 - k]);
        sum += h[k];
    }
    EXPECT_NEAR(sum, 0.5, 1e-7);
    EXPECT_GT(h[15], 0.3f);
    EXPECT_LT(h[14], 0.0f);
}

TEST(Halfband, FlatPassbandAndDeepStopband) {
    // Doubled-rate radians: the base rate's 0.4 of Nyquist... is 0.4π here.
    for (int i = 0; i <= 200; ++i) {
        const double w = 0.4 * std::numbers::pi * i / 200.0;
        EXPECT_NEAR(testing::db(kernel_response(w, true)), 0.0, 0.01) << w;
    }
    for (int i = 0; i <= 200; ++i) {
        const double w = std::numbers::pi * (0.6 + 0.4 * i / 200.0);
        EXPECT_LT(testing::db(kernel_response(w, true)), -80.0) << w;
    }
}

DistValues clean_values() {
    DistValues v;
    v.mix = 1.0f;
    return v;
}

TEST(Distortion, DryPathArrivesExactly31SamplesLate) {
    Distortion d;
    DistValues v = clean_values();
    v.mix = 0.0f;
    std::vector<float> out;
    for (int n = 0; n < 40; ++n) out.push_back(dist_sample(d, v, n == 0 ? 1.0f : 0.0f, FS));
    static_assert(dist_latency == 31);
    for (std::size_t n = 0; n < dist_latency; ++n) EXPECT_EQ(out[n], 0.0f) << n;
    EXPECT_GT(out[dist_latency], 0.9f);  // the impulse, through low cut and crossover all-pass
    EXPECT_LT(out[dist_latency], 1.0f);
}

TEST(Distortion, LowCutActsOnTheDryPathToo) {
    const auto dry_level = [](float low_cut) {
        Distortion d;
        DistValues v = clean_values();
        v.mix = 0.0f;
        v.low_cut = low_cut;
        std::vector<float> out;
        for (std::size_t n = 0; n < 24000; ++n) {
            const float y = dist_sample(d, v, testing::sine(50.0f, FS, n), FS);
            if (n >= 12000) out.push_back(y);
        }
        return testing::db(testing::rms(out) * std::sqrt(2.0));
    };
    EXPECT_NEAR(dry_level(20.0f), 0.0, 0.3);
    // A second-order high-pass at 800 Hz: about −48 dB at 50 Hz.
    EXPECT_LT(dry_level(800.0f), -40.0);
}

// With Hard and small signals the shaper is linear: its antiderivative form
// averages neighbouring points at the doubled rate, a quarter-sample delay, and
// the half-band filters add 31 samples.
TEST(Distortion, SmallSignalsPassTheOversamplingLinearly) {
    Distortion d;
    DistValues v = clean_values();
    v.shape = DistShape::Hard;
    v.tone = 1.0f;
    v.crossover = 20.0f;
    constexpr float f = 5000.0f;
    double err = 0.0;
    for (std::size_t n = 0; n < 9600; ++n) {
        const float y = dist_sample(d, v, testing::sine(f, FS, n, 0.1f), FS);
        const double expected = 0.1 * std::sin(2.0 * std::numbers::pi * f * (n - 31.25) / FS);
        if (n >= 4800) err = std::fmax(err, std::fabs(y - expected));
    }
    // What is left is the phase of the low cut, crossover all-pass and DC blocker.
    EXPECT_LT(err, 0.002);
}

// Share of a signal that is not the sine at `freq` (whole periods assumed).
double residual_share(const std::vector<float>& x, float freq) {
    double c = 0.0;
    double s = 0.0;
    for (std::size_t n = 0; n < x.size(); ++n) {
        const double ph = 2.0 * std::numbers::pi * freq * n / FS;
        c += x[n] * std::cos(ph);
        s += x[n] * std::sin(ph);
    }
    c *= 2.0 / x.size();
    s *= 2.0 / x.size();
    double res = 0.0;
    for (std::size_t n = 0; n < x.size(); ++n) {
        const double ph = 2.0 * std::numbers::pi * freq * n / FS;
        const double e = x[n] - c * std::cos(ph) - s * std::sin(ph);
        res += e * e;
    }
    return std::sqrt(res / x.size()) / testing::rms(x);
}

TEST(Distortion, KeepReturnsTheLowsCleanAtTheirLevel) {
    const auto render = [](float keep) {
        Distortion d;
        DistValues v = clean_values();
        v.shape = DistShape::Hard;
        v.drive = 20.0f;
        v.keep = keep;
        std::vector<float> out;
        for (std::size_t n = 0; n < 48000; ++n) {
            const float y = dist_sample(d, v, testing::sine(40.0f, FS, n, 0.5f), FS);
            if (n >= 24000) out.push_back(y);
        }
        return out;
    };
    const std::vector<float> kept = render(1.0f);
    EXPECT_NEAR(testing::peak(kept), 0.5, 0.02);
    EXPECT_LT(residual_share(kept, 40.0f), 0.02);
    // Without keep the same lows are squared off by the shaper.
    EXPECT_GT(residual_share(render(0.0f), 40.0f), 0.2);
}

TEST(Distortion, SilenceStaysSilentWhateverTheBias) {
    for (DistShape shape : {DistShape::Soft, DistShape::Hard, DistShape::Fold}) {
        Distortion d;
        DistValues v = clean_values();
        v.shape = shape;
        v.bias = 0.5f;
        v.drive = 7.0f;
        for (int n = 0; n < 2000; ++n)
            ASSERT_EQ(dist_sample(d, v, 0.0f, FS), 0.0f) << static_cast<int>(shape);
    }
}

TEST(Distortion, LevelMatchSettlesOnTheInputLevelWithBoundedSteps) {
    for (DistShape shape : {DistShape::Soft, DistShape::Hard, DistShape::Fold}) {
        for (float drive : {3.0f, 20.0f}) {
            Distortion d;
            DistValues v = clean_values();
            v.shape = shape;
            v.drive = drive;
            v.tone = 1.0f;
            std::vector<float> out;
            float prev_gain = 0.0f;
            float biggest_step = 0.0f;
            for (std::size_t n = 0; n < 48000; ++n) {
                const float y = dist_sample(d, v, testing::sine(440.0f, FS, n, 0.3f), FS);
                biggest_step = std::fmax(biggest_step, std::fabs(d.log_gain - prev_gain));
                prev_gain = d.log_gain;
                if (n >= 24000) out.push_back(y);
            }
            EXPECT_NEAR(testing::rms(out), 0.3 / std::sqrt(2.0), 0.01)
                << static_cast<int>(shape) << " " << drive;
            EXPECT_LE(biggest_step, 0.0575f + 1e-6f);
        }
    }
}

TEST(Distortion, SuddenDropDoesNotPumpTheGainUp) {
    Distortion d;
    DistValues v = clean_values();
    v.drive = 10.0f;
    for (std::size_t n = 0; n < 24000; ++n)
        (void)dist_sample(d, v, testing::sine(440.0f, FS, n, 0.5f), FS);
    const float settled = d.log_gain;
    float highest = settled;
    for (std::size_t n = 24000; n < 36000; ++n) {
        (void)dist_sample(d, v, testing::sine(440.0f, FS, n, 0.05f), FS);
        highest = std::fmax(highest, d.log_gain);
    }
    // A quieter input is less compressed by tanh, so the right gain falls or
    // rises only to what the new level needs: well under the 16x ceiling.
    EXPECT_LT(highest, settled + 1.5f);
}

// Presence moves in 0.05 dB steps and stops at ±12 dB: pairs that must render alike.
TEST(Distortion, PresenceIsQuantisedAndClamped) {
    const struct {
        float a, b;
    } cases[] = {{0.02f, 0.0f}, {0.03f, 0.05f}, {15.0f, 12.0f}, {-15.0f, -12.0f}, {kNaN, 0.0f}};
    for (const auto& c : cases) {
        Distortion da;
        Distortion db;
        DistValues va = clean_values();
        va.drive = 4.0f;
        DistValues vb = va;
        va.presence = c.a;
        vb.presence = c.b;
        testing::Noise noise;
        for (int n = 0; n < 500; ++n) {
            const float x = 0.5f * noise.next();
            ASSERT_EQ(dist_sample(da, va, x, FS), dist_sample(db, vb, x, FS)) << c.a;
        }
    }
}

TEST(Distortion, ExtremeAndNonFiniteValuesStayFinite) {
    const struct {
        float drive, tone, mix, bias, low_cut, presence, crossover, keep, input_scale;
    } cases[] = {
        {20.0f, 0.0f, 1.0f, 1.0f, 20000.0f, 12.0f, 20.0f, 0.0f, 100.0f},
        {1.0f, 1.0f, 1.0f, -1.0f, 20.0f, -12.0f, 20000.0f, 1.0f, 1.0f},
        {kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, 1.0f},
        {kInf, -kInf, kInf, kInf, kInf, kInf, -kInf, kInf, 1e30f},
    };
    for (const auto& c : cases) {
        for (DistShape shape : {DistShape::Soft, DistShape::Hard, DistShape::Fold}) {
            Distortion d;
            const DistValues v{c.drive,    c.tone,      c.mix,  c.bias, c.low_cut,
                               c.presence, c.crossover, c.keep, shape};
            testing::Noise noise;
            for (int n = 0; n < 3000; ++n) {
                const float x = n == 100 ? kNaN : c.input_scale * noise.next();
                ASSERT_TRUE(std::isfinite(dist_sample(d, v, x, FS))) << n;
            }
        }
    }
}

TEST(Distortion, ShapeChangeCrossfadesWithoutAJump) {
    Distortion d;
    DistValues v = clean_values();
    v.drive = 8.0f;
    float prev = 0.0f;
    float biggest_jump = 0.0f;
    for (std::size_t n = 0; n < 9600; ++n) {
        if (n == 4800) v.shape = DistShape::Fold;
        const float y = dist_sample(d, v, testing::sine(100.0f, FS, n, 0.5f), FS);
        if (n > 2400) biggest_jump = std::fmax(biggest_jump, std::fabs(y - prev));
        prev = y;
    }
    EXPECT_LT(biggest_jump, 0.3f);
}

TEST(AdaaShape, IsTheMeanOfTheShapeOverTheSegment) {
    const auto mean = [](DistShape shape, double x1, double x0) {
        // Simpson's rule over a fine grid of the plain shape.
        const auto f = [shape](double x) {
            if (shape == DistShape::Soft) return std::tanh(x);
            if (shape == DistShape::Hard) return std::fmin(std::fmax(x, -1.0), 1.0);
            return std::sin(std::numbers::pi / 2.0 * x);
        };
        const int n = 2000;
        const double h = (x1 - x0) / n;
        double acc = f(x0) + f(x1);
        for (int i = 1; i < n; ++i) acc += (i % 2 ? 4.0 : 2.0) * f(x0 + i * h);
        return acc * h / 3.0 / (x1 - x0);
    };
    const struct {
        float x1, x0;
    } segments[] = {{0.5f, -0.3f}, {2.0f, 0.5f}, {-3.0f, 1.2f},
                    {4.0f, 3.9f},  {0.9f, 1.4f}, {-0.2f, -2.5f}};
    for (DistShape shape : {DistShape::Soft, DistShape::Hard, DistShape::Fold}) {
        for (const auto& s : segments) {
            EXPECT_NEAR(adaa_shape(shape, s.x1, s.x0), mean(shape, s.x1, s.x0), 2e-4)
                << static_cast<int>(shape) << " " << s.x0 << ".." << s.x1;
        }
    }
    // Degenerate segments give the plain shape at the point.
    EXPECT_FLOAT_EQ(adaa_shape(DistShape::Soft, 0.7f, 0.7f), std::tanh(0.7f));
    EXPECT_FLOAT_EQ(adaa_shape(DistShape::Hard, 3.0f, 3.0f), 1.0f);
    EXPECT_FLOAT_EQ(adaa_shape(DistShape::Fold, 0.4f, 0.4f),
                    std::sin(0.2f * std::numbers::pi_v<float>));
    EXPECT_EQ(adaa_shape(DistShape::Hard, 0.25f, -0.75f), -0.25f);
}

TEST(DistDisplay, TransferCurves) {
    const float pi2 = std::numbers::pi_v<float> / 2.0f;
    const struct {
        DistShape shape;
        float drive, bias, x, expected;
    } cases[] = {
        {DistShape::Fold, 20.0f, 0.0f, 0.1f, std::sin(pi2 * 0.8f)},  // drive 20 folds with t = 8
        {DistShape::Fold, 1.0f, 0.0f, 0.3f, std::sin(pi2 * 0.3f)},
        {DistShape::Soft, 1.0f, 0.0f, 0.5f, std::tanh(0.5f)},
        {DistShape::Soft, kNaN, 0.0f, 0.5f, std::tanh(0.5f)},
        {DistShape::Soft, 4.0f, 0.5f, 0.0f, 0.0f},
        {DistShape::Hard, 4.0f, 0.5f, 0.0f, 0.0f},
        {DistShape::Hard, 4.0f, 0.5f, 0.5f, 0.5f},
        {DistShape::Hard, 2.0f, 0.0f, -0.25f, -0.5f},
        {static_cast<DistShape>(7), 1.0f, 0.0f, 0.5f, std::sin(pi2 * 0.5f)},
    };
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(dist_transfer(c.shape, c.drive, c.bias, c.x), c.expected)
            << static_cast<int>(c.shape) << " " << c.drive << " " << c.x;
    }
}

TEST(DistDisplay, FilterResponses) {
    const CrossoverResponse at = crossover_response(150.0f, 150.0f, FS);
    EXPECT_FLOAT_EQ(at.low, 0.5f);
    EXPECT_FLOAT_EQ(at.high, 0.5f);
    const CrossoverResponse low = crossover_response(150.0f, 30.0f, FS);
    EXPECT_NEAR(low.low + low.high, 1.0f, 1e-6f);
    EXPECT_GT(low.low, 0.99f);
    const CrossoverResponse nyquist = crossover_response(150.0f, FS / 2.0f, FS);
    EXPECT_EQ(nyquist.low, 0.0f);
    EXPECT_EQ(nyquist.high, 1.0f);

    const HighpassResponse hp = highpass_response(200.0f, 200.0f, FS);
    EXPECT_NEAR(hp.magnitude, 0.70710678f, 1e-6f);
    EXPECT_NEAR(hp.magnitude_sq, 0.5f, 1e-6f);
    EXPECT_FLOAT_EQ(highpass_response(5.0f, 20.0f, FS).magnitude_sq, 0.5f);  // cutoff held at 20 Hz

    EXPECT_NEAR(dist_tone_response(1.0f, 0.0f, 5000.0f, FS), 1.0f, 1e-6f);
    EXPECT_NEAR(dist_tone_response(0.0f, 0.0f, 0.0f, FS), 1.0f, 1e-6f);
    EXPECT_LT(dist_tone_response(0.0f, 0.0f, 10000.0f, FS), 0.15f);
    EXPECT_NEAR(testing::db(dist_tone_response(1.0f, 12.0f, 20000.0f, FS)), 12.0, 0.2);
    EXPECT_NEAR(testing::db(dist_tone_response(1.0f, 12.0f, 3000.0f, FS)), 6.0, 0.2);
}

// The fast exponential and logarithm against the single-precision library
// functions: on steady sines at several drives, a quiet sine whose segments
// are the shortest the quotient divides by, an organ chord with noise, bias,
// presence and keep, a sudden drop and a walk through the shapes with their
// crossfades, the difference stays below −120 dB of the signal.
TEST(Distortion, FastMathStaysWithin120dBOfTheLibraryForm) {
    struct Case {
        const char* name;
        float drive, bias, keep, presence;
        float (*input)(std::size_t n);
        DistShape (*shape)(std::size_t n);
    };
    const auto soft = [](std::size_t) { return DistShape::Soft; };
    const auto sine_440 = [](std::size_t n) { return testing::sine(440.0f, FS, n, 0.3f); };
    const Case cases[] = {
        {"sine drive 1", 1.0f, 0.0f, 0.0f, 0.0f, sine_440, soft},
        {"sine drive 3", 3.0f, 0.0f, 0.0f, 0.0f, sine_440, soft},
        {"sine drive 20", 20.0f, 0.0f, 0.0f, 0.0f, sine_440, soft},
        {"quiet sine", 1.0f, 0.0f, 0.0f, 0.0f,
         [](std::size_t n) { return testing::sine(100.0f, FS, n, 0.002f); }, soft},
        {"chord and noise", 6.0f, 0.2f, 0.3f, 4.0f,
         [](std::size_t n) {
             static testing::Noise noise;
             return testing::sine(220.0f, FS, n, 0.25f) + testing::sine(330.0f, FS, n, 0.2f) +
                    testing::sine(1760.0f, FS, n, 0.1f) + 0.05f * noise.next();
         },
         soft},
        {"lows kept", 4.0f, 0.0f, 1.0f, 0.0f,
         [](std::size_t n) { return testing::sine(40.0f, FS, n, 0.5f); }, soft},
        {"sudden drop", 10.0f, 0.0f, 0.0f, 0.0f,
         [](std::size_t n) { return testing::sine(440.0f, FS, n, n < 12000 ? 0.5f : 0.05f); },
         soft},
        {"shape walk", 5.0f, 0.5f, 0.0f, 0.0f, sine_440,
         [](std::size_t n) {
             constexpr DistShape walk[] = {DistShape::Soft, DistShape::Hard, DistShape::Soft,
                                           DistShape::Fold, DistShape::Soft};
             return walk[n / 5000];
         }},
    };
    for (const Case& c : cases) {
        Distortion fast_state;
        Distortion exact_state;
        DistValues v = clean_values();
        v.drive = c.drive;
        v.bias = c.bias;
        v.keep = c.keep;
        v.presence = c.presence;
        double error = 0.0;
        double signal = 0.0;
        for (std::size_t n = 0; n < 24000; ++n) {
            v.shape = c.shape(n);
            const float x = c.input(n);
            const double fast = dist_sample(fast_state, v, x, FS);
            const double exact = dist_sample_reference(exact_state, v, x, FS);
            error += (fast - exact) * (fast - exact);
            signal += exact * exact;
        }
        ASSERT_GT(signal, 0.0) << c.name;
        EXPECT_LT(10.0 * std::log10(error / signal + 1e-300), -120.0) << c.name;
    }
}

// Both forms of the stereo step (plain and AVX2) give each channel exactly
// what its own dist_sample gives, through shape fades, presence, bias, keep
// and a moving drive.
TEST(StereoDistortion, ChannelsRunIndependently) {
    for (const SimdPath path : {SimdPath::Plain, SimdPath::Avx2}) {
        StereoDistortion stereo(FS);
        stereo.set_simd_path(path);
        Distortion left;
        Distortion right;
        FxSettings s;
        s.dist_mix = 0.7f;
        s.dist_drive = 5.0f;
        testing::Noise noise;
        for (int n = 0; n < 4000; ++n) {
            if (n == 800) s.dist_shape = DistShape::Hard;
            if (n == 1600) {
                s.dist_shape = DistShape::Fold;
                s.dist_presence = 4.0f;
                s.dist_keep = 0.3f;
                s.dist_bias = 0.2f;
            }
            if (n == 2400) s.dist_shape = DistShape::Soft;
            s.dist_drive = 1.0f + 0.004f * static_cast<float>(n);
            const StereoFrame in{noise.next(), 0.2f * noise.next()};
            const StereoFrame out = stereo.process(in, s);
            ASSERT_EQ(std::bit_cast<std::uint32_t>(out.left),
                      std::bit_cast<std::uint32_t>(dist_sample(left, dist_values(s), in.left, FS)))
                << n;
            ASSERT_EQ(
                std::bit_cast<std::uint32_t>(out.right),
                std::bit_cast<std::uint32_t>(dist_sample(right, dist_values(s), in.right, FS)))
                << n;
        }
    }
}

}  // namespace
}  // namespace tessel
