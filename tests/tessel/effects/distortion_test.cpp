/*
 * Checks the distortion from its parts up to the whole: the half-band kernel, the averaged
 * shapers, the display curves, then complete renders of one channel and of the stereo effect. The
 * Distortion tests mostly push sines or noise through dist_sample, which keeps its state in a
 * Distortion object and takes its values with each sample. A second, plainly written form of the
 * same algorithm in double-precision maths serves as the reference, and the stereo effect must
 * stay within −120 dB of it. Where settling matters, the first part of a render is left out of the
 * measurement.
 */
#include "effects/distortion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <vector>

#include "effects/eq.h"
#include "tessel/effects/signals.h"

namespace tessel {
namespace {

using testing::FS;

// Besides being a test input, NaN marks caches as unset further down: it compares unequal to any
// value, so the first lookup always recalculates.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Gain of the kernel at an angle per doubled-rate sample, as the length of a sum of rotated taps.
// The odd tap delays 1 to 63 lie evenly around the centre tap at 32.
double kernel_response(double omega, bool with_centre) {
    // As the decimator sees it at the doubled rate: the centre tap at delay 32,
    // tap k of the kernel at delay 2k + 1.
    const auto& h = halfband_kernel();
    std::complex<double> acc = with_centre ? std::polar(0.5, -32.0 * omega) : 0.0;
    for (std::size_t k = 0; k < h.size(); ++k)
        acc += std::polar(static_cast<double>(h[k]), -(2.0 * k + 1.0) * omega);
    return std::abs(acc);
}

// The half sum matters at both ends of the band. At zero frequency the centre tap's 0.5 and the
// taps' 0.5 add to 1; at the doubled rate's Nyquist the odd delays flip the taps' sign and 0.5 -
// 0.5 leaves 0.
TEST(Halfband, KernelIsSymmetricWithHalfSum) {
    const auto& h = halfband_kernel();
    double sum = 0.0;
    for (std::size_t k = 0; k < h.size(); ++k) {
        EXPECT_EQ(h[k], h[h.size() - 1 - k]);
        sum += h[k];
    }
    EXPECT_NEAR(sum, 0.5, 1e-7);
    // The taps nearest the centre are the largest, and the signs alternate on the way out.
    EXPECT_GT(h[15], 0.3f);
    EXPECT_LT(h[14], 0.0f);
}

TEST(Halfband, FlatPassbandAndDeepStopband) {
    // Doubled-rate radians: the base rate's 0.4 of Nyquist... is 0.4π here.
    for (int i = 0; i <= 200; ++i) {
        // At the doubled rate of 96 kHz, 0.4π is 19.2 kHz. The stopband below begins at 0.6π, or
        // 28.8 kHz, which would fold back to 19.2 kHz when the rate is halved.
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
    // An impulse at sample 0 with mix 0: the dry path still runs through the delay that lines it
    // up with the oversampled path, so 31 exact zeros come first.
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
            // The first 12000 samples, a quarter of a second, let the filters settle and are not
            // measured.
            if (n >= 12000) out.push_back(y);
        }
        // The RMS of a sine times √2 is its amplitude, so an unchanged full-scale sine reads 0 dB.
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
    // Tone 1 takes the low-pass out of the path, and the crossover at 20 Hz keeps its phase shift
    // far from the 5 kHz test tone.
    v.tone = 1.0f;
    v.crossover = 20.0f;
    constexpr float f = 5000.0f;
    double err = 0.0;
    for (std::size_t n = 0; n < 9600; ++n) {
        const float y = dist_sample(d, v, testing::sine(f, FS, n, 0.1f), FS);
        // The ideal output is the input sine 31.25 samples late: 31 from the half-band filters and
        // a quarter from averaging two neighbours at the doubled rate.
        const double expected = 0.1 * std::sin(2.0 * std::numbers::pi * f * (n - 31.25) / FS);
        if (n >= 4800) err = std::fmax(err, std::fabs(y - expected));
    }
    // What is left is the phase of the low cut, crossover all-pass and DC blocker.
    EXPECT_LT(err, 0.002);
}

// Share of a signal that is not the sine at `freq` (whole periods assumed).
double residual_share(const std::vector<float>& x, float freq) {
    // Projects the signal on a cosine and a sine of the given frequency, which finds the amplitude
    // and phase together. Over whole periods the two are orthogonal, so 2/N turns the sums into
    // amplitudes.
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
        // What is left after taking the fitted sine away: harmonics, noise and any constant
        // offset. The share is its RMS over that of the whole signal.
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
        // At drive 20 a 0.5 sine reaches 10 at the shaper, ten times past the corner of Hard, so
        // it would come out nearly square.
        v.drive = 20.0f;
        v.keep = keep;
        std::vector<float> out;
        for (std::size_t n = 0; n < 48000; ++n) {
            const float y = dist_sample(d, v, testing::sine(40.0f, FS, n, 0.5f), FS);
            // The measured 24000 samples hold 20 whole periods of 40 Hz (1200 samples each), as
            // residual_share needs.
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
    // With bias the shaper rests away from zero, so its output at rest has to be subtracted. The
    // comparison is exact: a rest value that differs by one rounding step would fail.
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
                // The gain is kept as a natural logarithm, so equal steps are equal ratios. The
                // limit of 0.0575 per sample is about 0.5 dB.
                biggest_step = std::fmax(biggest_step, std::fabs(d.log_gain - prev_gain));
                prev_gain = d.log_gain;
                if (n >= 24000) out.push_back(y);
            }
            // The target is the RMS of the 0.3 input sine, about 0.212, whatever the shape and
            // drive did to the level.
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
        // The input falls to a tenth while the output follower may still hold the old level. The
        // bound of 1.5 on the logarithm allows a factor of about 4.5, whereas the ceiling of 16 is
        // about 2.77.
        highest = std::fmax(highest, d.log_gain);
    }
    // A quieter input is less compressed by tanh, so the right gain falls or
    // rises only to what the new level needs: well under the 16x ceiling.
    EXPECT_LT(highest, settled + 1.5f);
}

// Presence moves in 0.05 dB steps and stops at ±12 dB: pairs that must render alike.
TEST(Distortion, PresenceIsQuantisedAndClamped) {
    // 0.02 dB is 0.4 of a step and rounds to 0, 0.03 dB is 0.6 of a step and rounds up to 0.05.
    // Beyond 12 dB the clamp takes over, and NaN counts as 0.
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
            // Exact equality works only because both sides must end up with identical filter
            // coefficients; a merely close presence value would show up here.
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
            // The values are given by position and must follow the field order of DistValues: a
            // new field in the middle would shift the ones after it.
            const DistValues v{c.drive,    c.tone,      c.mix,  c.bias, c.low_cut,
                               c.presence, c.crossover, c.keep, shape};
            testing::Noise noise;
            for (int n = 0; n < 3000; ++n) {
                // One NaN arrives after 100 ordinary samples, when the filters and followers hold
                // state. If it got into a recursive filter it would stay there, so later samples
                // are checked as well.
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
        // Samples up to 2400 are skipped, since the gain is still settling there. The input itself
        // moves by less than 0.007 per sample, so a step near the limit would come from the switch
        // at 4800.
        if (n > 2400) biggest_jump = std::fmax(biggest_jump, std::fabs(y - prev));
        prev = y;
    }
    EXPECT_LT(biggest_jump, 0.3f);
}

TEST(AdaaShape, IsTheMeanOfTheShapeOverTheSegment) {
    // Reference mean found numerically, with no use of antiderivatives, so it shares no formula
    // with the code under test.
    const auto mean = [](DistShape shape, double x1, double x0) {
        // Simpson's rule over a fine grid of the plain shape.
        const auto f = [shape](double x) {
            if (shape == DistShape::Soft) return std::tanh(x);
            if (shape == DistShape::Hard) return std::fmin(std::fmax(x, -1.0), 1.0);
            return std::sin(std::numbers::pi / 2.0 * x);
        };
        // Simpson's rule needs an even number of intervals: inner points weigh 4 and 2 in turn,
        // the two ends 1.
        const int n = 2000;
        const double h = (x1 - x0) / n;
        double acc = f(x0) + f(x1);
        for (int i = 1; i < n; ++i) acc += (i % 2 ? 4.0 : 2.0) * f(x0 + i * h);
        // For a falling segment both h and the length x1 - x0 are negative and the signs cancel,
        // so the mean does not depend on direction.
        return acc * h / 3.0 / (x1 - x0);
    };
    // The segments run in both directions and include ones that cross a corner of Hard at 1 or -1,
    // one that lies wholly beyond it and one of just 0.1.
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
    // Between the corners Hard is a straight line, so the mean is the midpoint, (0.25 - 0.75) / 2
    // = -0.25, with no division by the segment length and no rounding.
    EXPECT_EQ(adaa_shape(DistShape::Hard, 0.25f, -0.75f), -0.25f);
}

TEST(DistDisplay, TransferCurves) {
    const float pi2 = std::numbers::pi_v<float> / 2.0f;
    // Soft and Hard use drive as it is, and the shape of the bias is subtracted: Hard at drive 4,
    // bias 0.5 and x 0.5 gives 2.5, clipped to 1, less 0.5. A NaN drive counts as 1, and an
    // unknown shape value is drawn as Fold.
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
    // At the crossover frequency each band is at half amplitude (−6 dB) and the two sum to 1.
    const CrossoverResponse at = crossover_response(150.0f, 150.0f, FS);
    EXPECT_FLOAT_EQ(at.low, 0.5f);
    EXPECT_FLOAT_EQ(at.high, 0.5f);
    const CrossoverResponse low = crossover_response(150.0f, 30.0f, FS);
    EXPECT_NEAR(low.low + low.high, 1.0f, 1e-6f);
    EXPECT_GT(low.low, 0.99f);
    // The bilinear transform maps infinite frequency to Nyquist, so the split is exactly 0 and 1
    // there.
    const CrossoverResponse nyquist = crossover_response(150.0f, FS / 2.0f, FS);
    EXPECT_EQ(nyquist.low, 0.0f);
    EXPECT_EQ(nyquist.high, 1.0f);

    // A Butterworth high-pass has half its power, 0.707 of the amplitude, at the cutoff.
    const HighpassResponse hp = highpass_response(200.0f, 200.0f, FS);
    EXPECT_NEAR(hp.magnitude, 0.70710678f, 1e-6f);
    EXPECT_NEAR(hp.magnitude_sq, 0.5f, 1e-6f);
    EXPECT_FLOAT_EQ(highpass_response(5.0f, 20.0f, FS).magnitude_sq, 0.5f);  // cutoff held at 20 Hz

    // Tone 1 with no presence is flat, while tone 0 leaves the low-pass alone: 1 at zero frequency
    // and little at 10 kHz. The presence shelf gives its full 12 dB near the top of the band and
    // half of that, in dB, at its 3 kHz corner.
    EXPECT_NEAR(dist_tone_response(1.0f, 0.0f, 5000.0f, FS), 1.0f, 1e-6f);
    EXPECT_NEAR(dist_tone_response(0.0f, 0.0f, 0.0f, FS), 1.0f, 1e-6f);
    EXPECT_LT(dist_tone_response(0.0f, 0.0f, 10000.0f, FS), 0.15f);
    EXPECT_NEAR(testing::db(dist_tone_response(1.0f, 12.0f, 20000.0f, FS)), 12.0, 0.2);
    EXPECT_NEAR(testing::db(dist_tone_response(1.0f, 12.0f, 3000.0f, FS)), 6.0, 0.2);
}

// The distortion of one channel written out from its definition, with the
// exponentials, logarithms, hyperbolic tangents and sines of the
// double-precision library: each value the definition keeps in single
// precision is rounded once. Everything else (the filters, rings and
// followers) takes the same single-precision steps as the definition, its
// sums in their plain order.
class ExactDistortion {
  public:
    // One sample passes the low cut, the crossover, two-times upsampling, the shaper at two
    // points, downsampling, tone, presence and the DC blocker, then the level match and the mix.
    // The steps have to stay in this order: the shaper needs the odd point before the even one,
    // and the delay rings are read after this sample has been pushed.
    float process(const DistValues& v, float x, float fs) {
        const float rate = std::fmax(fs, 1.0f);
        // The cached rate starts at 0 and the rate is held at 1 or more, so the first call always
        // fills in the constants.
        if (rate != cached_rate_) {
            cached_rate_ = rate;
            const double r = rate;
            tone_pole_ = static_cast<float>(std::exp(-2.0 * std::numbers::pi * 1000.0 / r));
            // Followers of 50 ms and 5 ms for the levels, 2 ms and 1 ms for the gain. A shape fade
            // takes 10 ms, or 480 steps at 48 kHz.
            slow_ = static_cast<float>(1.0 - std::exp(-1.0 / (0.05 * r)));
            fast_ = static_cast<float>(1.0 - std::exp(-1.0 / (0.005 * r)));
            fall_ = static_cast<float>(1.0 - std::exp(-1.0 / (0.002 * r)));
            rise_ = static_cast<float>(1.0 - std::exp(-1.0 / (0.001 * r)));
            shape_step_ = static_cast<float>(1.0 / (0.01 * r));
            dc_pole_ = static_cast<float>(std::exp(-2.0 * std::numbers::pi * 10.0 / r));
        }
        // Non-finite input becomes 0 before it can reach any filter state.
        const float in = std::isfinite(x) ? std::clamp(x, -100.0f, 100.0f) : 0.0f;
        const float tone = std::isnan(v.tone) ? 0.5f : std::clamp(v.tone, 0.0f, 1.0f);
        const float bias = std::isnan(v.bias) ? 0.0f : std::clamp(v.bias, -1.0f, 1.0f);
        const float keep = std::isnan(v.keep) ? 0.0f : std::clamp(v.keep, 0.0f, 1.0f);
        const float p =
            std::round((std::isnan(v.presence) ? 0.0f : std::clamp(v.presence, -12.0f, 12.0f)) *
                       20.0f) /
            20.0f;
        const float t0 = std::isfinite(v.drive) ? std::fmax(v.drive, 1.0f) : 1.0f;
        const float m = std::isfinite(v.mix) ? std::clamp(v.mix, 0.0f, 1.0f) : 0.0f;

        if (v.shape != shape_) {
            old_shape_ = shape_;
            shape_ = v.shape;
            // Each shape needs its own previous argument, because drive is scaled differently for
            // Fold. The copy must happen before this sample overwrites prev_. A change during a
            // fade drops the older shape and starts again from the current one.
            prev_old_ = prev_;
            fade_ = std::fmin(shape_step_, 1.0f);
        } else if (fade_ < 1.0f) {
            fade_ = std::fmin(fade_ + shape_step_, 1.0f);
        }

        // Frequencies are held between 20 Hz and 0.45 of the rate. The upper limit keeps the
        // tangent in the filters finite, as it grows without bound towards half the rate.
        const float cut =
            std::fmin(std::isfinite(v.low_cut) ? std::fmax(v.low_cut, 20.0f) : 20.0f, 0.45f * rate);
        const float cx = std::fmin(
            std::isfinite(v.crossover) ? std::fmax(v.crossover, 20.0f) : 150.0f, 0.45f * rate);
        const float h1 = low_cut_.step(in, cut, rate).high;
        const Outputs a = xover_a_.step(h1, cx, rate);
        // A section's input equals low + √2·band + high, so taking off twice the middle term gives
        // an all-pass. The highs are then the all-pass less the lows, which makes the two bands
        // sum to it.
        const float ap = h1 - 2.0f * std::numbers::sqrt2_v<float> * a.band;
        const float lows = xover_b_.step(a.low, cx, rate).low;
        const float highs = ap - lows;
        // The kept share of the lows bypasses the shaper here and is added back, delayed, in the
        // last line.
        const float s = highs + (1.0f - keep) * lows;

        up_.push(s);
        // The odd point lies halfway between two input samples, 15.5 samples back, and is
        // interpolated by the kernel. Its taps sum to one half, hence the factor of 2. The even
        // point is a plain input sample 15 back and so comes later in time.
        const float odd = 2.0f * up_.dot();
        const float even = up_.ago(15);
        const float arg_odd = odd * drive_of(shape_, t0) + bias;
        const float arg_even = even * drive_of(shape_, t0) + bias;
        // The first segment starts at its own point. From a previous argument of 0, silence with
        // bias 0.5 would give Hard a mean of 0.25, less the offset 0.5, and so a click of -0.25.
        if (first_) {
            first_ = false;
            prev_ = prev_old_ = arg_odd;
        }
        float y_odd = shaped(shape_, arg_odd, prev_) - offset(shape_, bias);
        float y_even = shaped(shape_, arg_even, arg_odd) - offset(shape_, bias);
        prev_ = arg_even;
        // During a fade the old shape runs on the same two points with its own drive and history,
        // and the outputs are blended. Once the fade reaches 1 it is no longer computed.
        if (fade_ < 1.0f) {
            const float old_odd_arg = odd * drive_of(old_shape_, t0) + bias;
            const float old_even_arg = even * drive_of(old_shape_, t0) + bias;
            const float old_odd =
                shaped(old_shape_, old_odd_arg, prev_old_) - offset(old_shape_, bias);
            const float old_even =
                shaped(old_shape_, old_even_arg, old_odd_arg) - offset(old_shape_, bias);
            prev_old_ = old_even_arg;
            y_odd = old_odd + fade_ * (y_odd - old_odd);
            y_even = old_even + fade_ * (y_even - old_even);
        }
        down_odd_.push(y_odd);
        down_even_.push(y_even);
        // Both halves arrive 31 samples late: the odd points 15.5 + 15.5, the even ones 15 + 16.
        // This is the 31 the rings below use.
        const float y = 0.5f * down_even_.ago(16) + down_odd_.dot();

        tone_state_ = flush((1.0f - tone_pole_) * y + tone_pole_ * tone_state_);
        // Tone blends the 1 kHz low-pass with its input: 0 gives the low-pass alone, 1 the
        // unfiltered signal.
        const float yt = tone_state_ + tone * (y - tone_state_);
        float yp = yt;
        // At 0 dB the shelf is skipped and its state cleared, so switching it on again starts from
        // rest and not from old values.
        if (p == 0.0f) {
            z1_ = z2_ = 0.0f;
        } else {
            // The coefficients are designed again only when the rounded presence changes. The NaN
            // start value makes the first non-zero presence count as a change.
            if (p != pres_db_) {
                pres_db_ = p;
                const BiquadCoeffs c =
                    biquad_design(EqBand{EqBand::HighShelf, 3000.0f, p, 0.0f}, rate);
                k_ = {static_cast<float>(c.b0), static_cast<float>(c.b1), static_cast<float>(c.b2),
                      static_cast<float>(c.a1), static_cast<float>(c.a2)};
            }
            yp = k_[0] * yt + z1_;
            z1_ = k_[1] * yt - k_[3] * yp + z2_;
            z2_ = k_[2] * yt - k_[4] * yp;
            if (std::fabs(z1_) < 1e-24f && std::fabs(z2_) < 1e-24f) z1_ = z2_ = 0.0f;
        }
        // A biased shaper turns a symmetric signal into one with a constant part, which this 10 Hz
        // high-pass takes out before the levels are measured.
        const float w = yp - dc_x1_ + dc_pole_ * dc_y1_;
        dc_x1_ = yp;
        dc_y1_ = w;

        lows_ring_.push(lows);
        dry_ring_.push(ap);
        drive_ring_.push(s);
        // After the push, ago(31) is the value from 31 samples earlier, which matches the delay of
        // the shaped path. It is also the oldest value a ring of 32 holds.
        const float lows_d = lows_ring_.ago(31);
        const float dry_d = dry_ring_.ago(31);
        const float s_d = drive_ring_.ago(31);
        // The followers track power, and the input side is the signal that entered the shaper,
        // without the kept lows, so that both sides describe the same material.
        slow_in_ = flush(slow_in_ + slow_ * (s_d * s_d - slow_in_));
        slow_out_ = flush(slow_out_ + slow_ * (w * w - slow_out_));
        fast_in_ = flush(fast_in_ + fast_ * (s_d * s_d - fast_in_));
        fast_out_ = flush(fast_out_ + fast_ * (w * w - fast_out_));
        // When the fast input power falls below a quarter of the slow one, both slow followers
        // jump to the fast ones. Moving them together keeps their ratio meaningful. A drop from
        // 0.5 to 0.05 cuts power to a hundredth and triggers it.
        if (0.25f * slow_in_ > fast_in_) {
            slow_in_ = fast_in_;
            slow_out_ = fast_out_;
        }
        // In near silence the gain stays where it is, which also keeps the division away from
        // zero.
        if (slow_in_ > 1e-10f && slow_out_ > 1e-10f) {
            // The square root turns the power ratio into an amplitude ratio, limited to between
            // 0.02 and 16.
            const float r = std::clamp(std::sqrt(slow_in_ / slow_out_), 0.02f, 16.0f);
            const auto target = static_cast<float>(std::log(static_cast<double>(r)));
            const float coeff = target >= log_gain_ ? rise_ : fall_;
            log_gain_ += std::clamp((target - log_gain_) * coeff, -0.0575f, 0.0575f);
        }
        const auto gain = static_cast<float>(std::exp(static_cast<double>(log_gain_)));
        // Mix 0 leaves the delayed dry signal alone. At mix 1 the dry terms cancel, leaving the
        // levelled distortion plus the kept lows, which the gain does not touch.
        return dry_d + m * (gain * w + keep * lows_d - dry_d);
    }

    // The antiderivative form of each shape over the segment x0 → x1.
    static float shaped(DistShape shape, float x1f, float x0f) {
        const double x1 = x1f;
        const double x0 = x0f;
        const double d = x1 - x0;
        const double mid = (x1 + x0) / 2.0;
        if (shape == DistShape::Soft) {
            // The antiderivative of tanh, ln cosh, less a constant that cancels in the difference.
            // Written this way it never forms cosh itself, which would overflow for large
            // arguments.
            const auto f = [](double x) {
                return std::fabs(x) + std::log1p(std::exp(-2.0 * std::fabs(x)));
            };
            // On very short segments the difference of two nearly equal values loses its digits,
            // so the shape at the midpoint takes over from the quotient.
            return static_cast<float>(std::fabs(d) > 0.001 ? (f(x1) - f(x0)) / d : std::tanh(mid));
        }
        if (shape == DistShape::Hard) {
            // Segments that lie within one straight piece of Hard need no quotient: the mean is
            // the midpoint between the corners, and 1 or -1 beyond them.
            if (std::fabs(x1) <= 1.0 && std::fabs(x0) <= 1.0) return static_cast<float>(mid);
            if (x1 >= 1.0 && x0 >= 1.0) return 1.0f;
            if (x1 <= -1.0 && x0 <= -1.0) return -1.0f;
            const auto g = [](double x) {
                // The antiderivative of the clipped line. The two pieces meet at the corner, where
                // 1/2 = 1 - 0.5.
                return std::fabs(x) <= 1.0 ? x * x / 2.0 : std::fabs(x) - 0.5;
            };
            return static_cast<float>(std::fabs(d) > 1e-6 ? (g(x1) - g(x0)) / d
                                                          : std::clamp(mid, -1.0, 1.0));
        }
        const double e = d * std::numbers::pi / 4.0;
        // The mean of a sine over a segment is the sine at the midpoint times sin(e)/e, with e
        // half the angle the segment spans. The series stands in near 0, where the quotient would
        // become 0/0.
        const double sinc = std::fabs(e) < 0.001 ? 1.0 - e * e / 6.0 : std::sin(e) / e;
        return static_cast<float>(std::sin(std::numbers::pi / 2.0 * mid) * sinc);
    }

  private:
    struct Outputs {
        float low, band, high;
    };
    // A Butterworth section (damping √2) with the filters' own single-precision tangent.
    struct Section {
        float ic1 = 0.0f, ic2 = 0.0f, cutoff = kNaN, rate = kNaN, g = 0.0f;
        Outputs step(float v, float c, float fs) {
            // State that has become non-finite is cleared, or it would remain in the feedback for
            // good.
            if (!std::isfinite(ic1) || !std::isfinite(ic2)) ic1 = ic2 = 0.0f;
            if (c != cutoff || fs != rate) {
                cutoff = c;
                rate = fs;
                g = std::tan(std::numbers::pi_v<float> * c / fs);
            }
            const float k = std::numbers::sqrt2_v<float>;
            const float a1 = 1.0f / (1.0f + g * (g + k));
            const float a2 = g * a1;
            const float a3 = g * a2;
            const float d = v - ic2;
            const float band = a1 * ic1 + a2 * d;
            const float low = ic2 + a2 * ic1 + a3 * d;
            // Trapezoidal integrators: the new state is twice the output less the old state. Both
            // outputs must be computed from the old states first.
            ic1 = 2.0f * band - ic1;
            ic2 = 2.0f * low - ic2;
            if (std::fabs(ic1) < 1e-24f && std::fabs(ic2) < 1e-24f) ic1 = ic2 = 0.0f;
            // High is taken as a remainder, so low + k·band + high gives back the input, which the
            // all-pass in process relies on.
            return {low, band, v - k * band - low};
        }
    };
    // The last 32 values of a signal.
    struct Ring {
        std::array<float, 32> x{};
        std::size_t newest = 0;
        // The index moves before the write, so ago(0) is the value just pushed. k must not exceed
        // 31, or the index wraps round to a newer value.
        void push(float v) { x[newest = (newest + 1) % 32] = v; }
        [[nodiscard]] float ago(std::size_t k) const { return x[(newest + 32 - k) % 32]; }
        // Σ h[k] · ago(k), with h from the half-band coefficients, summed in
        // the eight lanes the effect's half-band filters use, so that the
        // order of the sum is not what differs.
        [[nodiscard]] float dot() const {
            // Only half of the kernel is listed. Index j mirrors it for k of 16 and up, and the
            // sign is positive for odd j, so the two middle taps are positive and their neighbours
            // negative.
            static constexpr float c[16] = {
                1.50301512e-05f, 7.86498713e-05f, 0.000227256271f, 0.000519638066f,
                0.00103571999f,  0.00187925063f,  0.00318124634f,  0.00510646543f,
                0.00786780473f,  0.0117592989f,   0.0172331557f,   0.0250899661f,
                0.0370070115f,   0.0573462546f,   0.102201447f,    0.316989154f};
            std::array<float, 8> acc{};
            for (std::size_t k = 0; k < 32; ++k) {
                const std::size_t j = k < 16 ? k : 31 - k;
                acc[k % 8] += (j % 2 == 1 ? c[j] : -c[j]) * ago(31 - k);
            }
            // The grouping belongs to the result: float addition is not associative, and another
            // order could change the last bits.
            return ((acc[0] + acc[4]) + (acc[1] + acc[5])) +
                   ((acc[2] + acc[6]) + (acc[3] + acc[7]));
        }
    };
    // isnormal is false for subnormals, infinities and NaN, so each of these becomes 0 and cannot
    // linger in a follower.
    static float flush(float x) { return std::isnormal(x) ? x : 0.0f; }
    // Fold's drive is compressed from 1 to 20 down to 1 to 8: 10.5 becomes 9.5 · 7/19 + 1 = 4.5.
    static float drive_of(DistShape s, float t0) {
        return s == DistShape::Soft || s == DistShape::Hard ? t0
                                                            : (t0 - 1.0f) * 7.0f / 19.0f + 1.0f;
    }
    // The shaper's value at rest, subtracted so that silence maps to zero.
    static float offset(DistShape s, float bias) {
        if (bias == 0.0f) return 0.0f;
        if (s == DistShape::Soft) return static_cast<float>(std::tanh(static_cast<double>(bias)));
        if (s == DistShape::Hard) return bias;
        return static_cast<float>(std::sin(std::numbers::pi / 2.0 * bias));
    }

    Section low_cut_, xover_a_, xover_b_;
    Ring up_, down_odd_, down_even_, lows_ring_, dry_ring_, drive_ring_;
    DistShape shape_ = DistShape::Soft, old_shape_ = DistShape::Soft;
    // A fade of 1 means that none is running. As shape_ starts at Soft, a first sample with
    // another shape begins a fade from Soft.
    float prev_ = 0.0f, prev_old_ = 0.0f, fade_ = 1.0f;
    bool first_ = true;
    float tone_state_ = 0.0f, z1_ = 0.0f, z2_ = 0.0f, dc_x1_ = 0.0f, dc_y1_ = 0.0f;
    float pres_db_ = kNaN;
    std::array<float, 5> k_{};
    float slow_in_ = 0.0f, slow_out_ = 0.0f, fast_in_ = 0.0f, fast_out_ = 0.0f, log_gain_ = 0.0f;
    float cached_rate_ = 0.0f, tone_pole_ = 0.0f, slow_ = 0.0f, fast_ = 0.0f, fall_ = 0.0f,
          rise_ = 0.0f, shape_step_ = 0.0f, dc_pole_ = 0.0f;
};

// The antiderivative forms on the segments that magnify their error most:
// Soft steps just over 0.001 (the shortest its quotient divides by) across
// the arguments, Hard steps of a millionth and up across its corners at ±1,
// Fold steps across its turns. Each result is the exact form's or the float
// next to it.
TEST(AdaaShape, ShortSegmentsMatchTheExactForm) {
    const struct {
        DistShape shape;
        float from, to;
        std::vector<float> steps;
    } sweeps[] = {
        {DistShape::Soft, -12.0f, 12.0f, {1.0001e-3f, 1.001e-3f, 1.01e-3f, 1.2e-3f, 0.05f}},
        {DistShape::Hard, -1.01f, -0.99f, {1.1e-6f, 1e-5f, 1e-4f, 1.2e-3f}},
        {DistShape::Hard, 0.99f, 1.01f, {1.1e-6f, 1e-5f, 1e-4f, 1.2e-3f}},
        {DistShape::Fold, -10.0f, 10.0f, {1.0001e-3f, 0.01f, 0.5f}},
    };
    for (const auto& sweep : sweeps) {
        // Counts the comparisons so that an empty sweep cannot pass. The shortest list has 3
        // steps, giving 20001 · 3 · 2 = 120006.
        std::size_t checked = 0;
        for (int i = 0; i <= 20000; ++i) {
            const float x0 =
                sweep.from + (sweep.to - sweep.from) * static_cast<float>(i) / 20000.0f;
            for (const float step : sweep.steps) {
                for (const float x1 : {x0 + step, x0 - step}) {
                    const float want = ExactDistortion::shaped(sweep.shape, x1, x0);
                    // The gap from the wanted value to the next float up, taken on its magnitude
                    // so that it also fits negative results.
                    const float unit = std::nextafter(std::fabs(want), kInf) - std::fabs(want);
                    ASSERT_LE(std::fabs(adaa_shape(sweep.shape, x1, x0) - want), unit)
                        << static_cast<int>(sweep.shape) << " " << x0 << " -> " << x1;
                    ++checked;
                }
            }
        }
        EXPECT_GT(checked, 80000u);
    }
}

// An organ-like C3: a few harmonics of 130.8 Hz.
float organ_c3(std::size_t n) {
    float x = 0.0f;
    for (int h = 1; h <= 6; ++h)
        x += testing::sine(130.81f * static_cast<float>(h), FS, n, 0.3f / static_cast<float>(h));
    // The harmonics fall off as 0.3/h, so the sum stays below 0.3 · 2.45 = 0.735.
    return x;
}

// The effect against the exact form, sample by sample, over steady sines and
// an organ tone at several drives, a quiet sine whose segments are the
// shortest the Soft quotient divides by, a chord with noise, bias, presence
// and keep, a sudden drop, each shape at high drive and a walk through the
// shapes with their crossfades: the largest difference stays below −120 dB of
// the exact output's peak.
TEST(Distortion, StaysWithin120dBOfTheExactForm) {
    struct Case {
        const char* name;
        float drive, bias, keep, presence;
        // Plain function pointers, so the lambdas assigned to them may not capture anything.
        float (*input)(std::size_t n);
        DistShape (*shape)(std::size_t n);
    };
    const auto soft = [](std::size_t) { return DistShape::Soft; };
    const auto hard = [](std::size_t) { return DistShape::Hard; };
    const auto fold = [](std::size_t) { return DistShape::Fold; };
    const auto sine_440 = [](std::size_t n) { return testing::sine(440.0f, FS, n, 0.3f); };
    const auto chord = [](std::size_t n) {
        // The generator is static and moves on with each call, also from one case to the next. The
        // input must therefore be drawn once per sample, stored and given to both forms.
        static testing::Noise noise;
        return testing::sine(220.0f, FS, n, 0.25f) + testing::sine(330.0f, FS, n, 0.2f) +
               testing::sine(1760.0f, FS, n, 0.1f) + 0.05f * noise.next();
    };
    const Case cases[] = {
        {"organ C3 drive 1", 1.0f, 0.0f, 0.0f, 0.0f, organ_c3, soft},
        {"organ C3 drive 6", 6.0f, 0.0f, 0.0f, 0.0f, organ_c3, soft},
        {"sine drive 1", 1.0f, 0.0f, 0.0f, 0.0f, sine_440, soft},
        {"sine drive 20", 20.0f, 0.0f, 0.0f, 0.0f, sine_440, soft},
        {"quiet sine", 1.0f, 0.0f, 0.0f, 0.0f,
         [](std::size_t n) { return testing::sine(100.0f, FS, n, 0.002f); }, soft},
        {"chord and noise", 6.0f, 0.2f, 0.3f, 4.0f, chord, soft},
        {"sudden drop", 10.0f, 0.0f, 0.0f, 0.0f,
         [](std::size_t n) { return testing::sine(440.0f, FS, n, n < 12000 ? 0.5f : 0.05f); },
         soft},
        {"hard", 5.0f, 0.0f, 0.0f, 0.0f, organ_c3, hard},
        {"hard chord", 20.0f, -0.3f, 0.0f, -3.0f, chord, hard},
        {"fold", 20.0f, 0.0f, 0.0f, 0.0f, organ_c3, fold},
        {"fold chord", 8.0f, 0.4f, 0.0f, 0.0f, chord, fold},
        {"shape walk", 5.0f, 0.5f, 0.0f, 0.0f, sine_440,
         [](std::size_t n) {
             constexpr DistShape walk[] = {DistShape::Soft, DistShape::Hard, DistShape::Soft,
                                           DistShape::Fold, DistShape::Soft};
             // The shape is asked for at the start of a run. 5000 is a multiple of 200, so changes
             // fall on run borders, and the last start, 23800, gives index 4.
             return walk[n / 5000];
         }},
    };
    // The chain's path: runs of both channels, the right one at half the level.
    constexpr std::size_t run = 200;
    for (const Case& c : cases) {
        StereoDistortion effect(FS);
        ExactDistortion exact_left;
        ExactDistortion exact_right;
        FxSettings s;
        s.dist_mix = 1.0f;
        s.dist_drive = c.drive;
        s.dist_bias = c.bias;
        s.dist_keep = c.keep;
        s.dist_presence = c.presence;
        double error = 0.0;
        double peak = 0.0;
        for (std::size_t start = 0; start < 24000; start += run) {
            s.dist_shape = c.shape(start);
            std::array<float, run> in_l, in_r, out_l, out_r;
            for (std::size_t i = 0; i < run; ++i) {
                in_l[i] = c.input(start + i);
                in_r[i] = 0.5f * in_l[i];
            }
            effect.process_run(in_l.data(), in_r.data(), out_l.data(), out_r.data(), run, s);
            for (std::size_t i = 0; i < run; ++i) {
                // The reference takes the same settings through dist_values one sample at a time,
                // so the comparison also covers splitting the signal into runs.
                const float want_l = exact_left.process(dist_values(s), in_l[i], FS);
                const float want_r = exact_right.process(dist_values(s), in_r[i], FS);
                error = std::fmax(error, std::fabs(out_l[i] - want_l));
                error = std::fmax(error, std::fabs(out_r[i] - want_r));
                peak = std::fmax(peak, std::fabs(want_l));
            }
        }
        ASSERT_GT(peak, 0.0) << c.name;
        // −120 dB is a ratio of one millionth, between the largest error on either channel and the
        // left reference peak.
        EXPECT_LT(testing::db(error / peak), -120.0) << c.name;
    }
}

// Both forms of the stereo step (plain and AVX2) give each channel exactly
// what its own dist_sample gives, through shape fades, presence, bias, keep
// and a moving drive.
TEST(StereoDistortion, ChannelsRunIndependently) {
    // The path is forced through set_simd_path, and both passes are held to the same
    // single-channel results.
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
            // The shape changes are 800 samples apart, longer than the 480 of a fade, so each fade
            // ends before the next begins.
            if (n == 800) s.dist_shape = DistShape::Hard;
            if (n == 1600) {
                s.dist_shape = DistShape::Fold;
                s.dist_presence = 4.0f;
                s.dist_keep = 0.3f;
                s.dist_bias = 0.2f;
            }
            if (n == 2400) s.dist_shape = DistShape::Soft;
            // Drive climbs from 1 to about 17 over the loop and so differs on every sample, fades
            // included.
            s.dist_drive = 1.0f + 0.004f * static_cast<float>(n);
            const StereoFrame in{noise.next(), 0.2f * noise.next()};
            const StereoFrame out = stereo.process(in, s);
            // Comparing bit patterns is stricter than comparing floats: 0 and -0 count as
            // different.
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
