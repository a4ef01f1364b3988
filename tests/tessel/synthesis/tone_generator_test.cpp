/*
 * Checks the tone generator from its note numbering and wave tables through to its output samples.
 * Twelve 32-bit phases, one per semitone, advance on each tick by increments set from tuning and
 * detune, and a full turn of 2^32 is one period of the lowest octave. Outputs are indexed 1 to 108
 * across nine octaves. The setters are called between ticks, and the tests read back increments,
 * pulse offsets, phases and outputs to see how limits and non-finite arguments are handled.
 */
#include "synthesis/tone_generator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <optional>

namespace tessel {
namespace {

constexpr std::uint64_t SEED = 0x1234567890ABCDEFull;
const ToneGeneratorConfig CONFIG{};

// Index 0 means no note, so the first C is 1 and index = note - 23: note 69 gives 46. Notes
// outside the configured octaves give nullopt rather than a clamped index.
TEST(ToneGenerator, NoteIndexCoversNineOctavesFromC1) {
    struct Case {
        std::int32_t note;
        std::optional<std::uint8_t> index;
    };
    for (const Case& c :
         {Case{23, std::nullopt}, Case{24, 1}, Case{35, 12}, Case{36, 13}, Case{69, 46},
          Case{131, 108}, Case{132, std::nullopt}, Case{-5, std::nullopt}}) {
        EXPECT_EQ(ToneGenerator::note_index(CONFIG, c.note), c.index) << c.note;
    }
    // A non-finite reference falls back to C1; fewer octaves end sooner.
    EXPECT_EQ(ToneGenerator::note_index({std::nan(""), 0.1f, 9}, 24), 1);
    EXPECT_EQ(ToneGenerator::note_index({GENERATOR_REFERENCE_C, 0.1f, 2}, 47), 24);
    // Two octaves hold 24 notes, so 47 is the last one and 48 is already outside.
    EXPECT_EQ(ToneGenerator::note_index({GENERATOR_REFERENCE_C, 0.1f, 2}, 48), std::nullopt);
}

TEST(ToneGenerator, TableShapesAt44100) {
    // Each octave up doubles the frequency and so halves the harmonics that fit under the band
    // limit, rounding down: 65 becomes 32. From 32 harmonics down the table size stays at 2048.
    const std::uint32_t harmonics[9] = {260, 130, 65, 32, 16, 8, 4, 2, 1};
    const std::uint32_t sizes[9] = {16384, 8192, 4096, 2048, 2048, 2048, 2048, 2048, 2048};
    ToneGenerator gen(CONFIG, SEED, 44100.0f);
    ASSERT_EQ(gen.tables().size(), 9u);
    for (std::uint32_t o = 0; o < 9; ++o) {
        const SawTableShape shape = saw_table_shape(44100.0, GENERATOR_REFERENCE_C, 0.1f, o);
        EXPECT_EQ(shape.harmonics, harmonics[o]) << o;
        EXPECT_EQ(shape.size, sizes[o]) << o;
        EXPECT_EQ(gen.tables()[o].samples.size(), sizes[o]);
        // Shifting a 32-bit phase right by this much leaves exactly a table index: 16384 entries
        // need 14 bits, so the shift is 18.
        EXPECT_EQ(gen.tables()[o].shift, 32u - static_cast<std::uint32_t>(std::log2(sizes[o])));
    }
    // The top octave holds one harmonic: its pulses are pure sines.
    const SawTable& top = gen.tables()[8];
    for (std::size_t i = 0; i < top.samples.size(); i += 97) {
        const double x = static_cast<double>(i) / top.samples.size();
        EXPECT_NEAR(top.samples[i], -(2.0 / std::numbers::pi) * std::sin(2 * std::numbers::pi * x),
                    1e-6);
    }
}

TEST(ToneGenerator, InstancesAtOneRateShareTheirTables) {
    ToneGenerator a(CONFIG, SEED, 48000.0f), b(CONFIG, 7, 48000.0f), c(CONFIG, SEED, 44100.0f);
    // Addresses are compared, not contents, so equal but separate copies would fail. The different
    // seed of b must not matter, while another sample rate needs other tables.
    EXPECT_EQ(&a.tables(), &b.tables());
    EXPECT_NE(&a.tables(), &c.tables());
}

TEST(ToneGenerator, UnusableRatesBuildAsFor8000) {
    ToneGenerator reference(CONFIG, SEED, 8000.0f);
    // Infinity also falls back to 8000 instead of being limited to some highest rate.
    for (float rate : {0.0f, -44100.0f, 4000.0f, std::numeric_limits<float>::quiet_NaN(),
                       std::numeric_limits<float>::infinity()}) {
        ToneGenerator gen(CONFIG, SEED, rate);
        EXPECT_EQ(gen.sample_rate(), 8000.0) << rate;
        EXPECT_EQ(gen.increments(), reference.increments()) << rate;
        EXPECT_EQ(&gen.tables(), &reference.tables()) << rate;
    }
}

TEST(ToneGenerator, StartPhasesComeFromTheSeed) {
    ToneGenerator a(CONFIG, SEED, 48000.0f), b(CONFIG, SEED, 48000.0f),
        c(CONFIG, SEED + 1, 48000.0f);
    EXPECT_EQ(a.phases(), b.phases());
    EXPECT_NE(a.phases(), c.phases());
    for (int j = 1; j < 12; ++j) EXPECT_NE(a.phases()[j], a.phases()[0]);
}

TEST(ToneGenerator, IncrementsFollowTuning) {
    ToneGenerator gen(CONFIG, SEED, 48000.0f);
    // Converts a phase step per sample into hertz. 55 Hz at 48000 Hz is a step of about 4921317,
    // and one unit is about 0.00001 Hz, so the 1e-4 tolerance leaves room for rounding to an
    // integer.
    auto increment_hz = [&](int j) { return gen.increments()[j] * 48000.0 / 4294967296.0; };
    EXPECT_NEAR(increment_hz(9), 55.0, 1e-4);  // A1 = A4 / 8
    gen.set_tuning(466.0f);
    EXPECT_EQ(gen.a4(), 466.0);
    EXPECT_NEAR(increment_hz(9), 466.0 / 8.0, 1e-4);
    // The tuning is held within 400 to 480 Hz, and NaN leaves the previous value in place, which
    // is why the order of these calls matters.
    gen.set_tuning(500.0f);
    EXPECT_EQ(gen.a4(), 480.0);
    gen.set_tuning(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(gen.a4(), 480.0);
    gen.set_tuning(100.0f);
    EXPECT_EQ(gen.a4(), 400.0);
    // Detunes clamp to +-50 cents; non-finite ones count as 0.
    std::array<float, 12> detune{};
    // 1200 cents is cut to 50, so A1 rises from 55 Hz to about 56.6 Hz, not to the next octave.
    detune[9] = 1200.0f;
    detune[0] = std::numeric_limits<float>::infinity();
    gen.set_tuning(440.0f);
    // Read after the tuning is back at 440, since the tuning moves the increments too; only the
    // detune may then make a difference.
    const std::uint32_t c_plain = gen.increments()[0];
    gen.set_detune(detune);
    EXPECT_NEAR(increment_hz(9), 55.0 * std::exp2(50.0 / 1200.0), 1e-4);
    EXPECT_EQ(gen.increments()[0], c_plain);
}

TEST(ToneGenerator, PulseWidthsPerOctave) {
    ToneGenerator gen(CONFIG, SEED, 48000.0f);
    auto width = [&](int k) { return gen.pulse_offsets()[k] / 4294967296.0; };
    gen.set_pulse_width(0.02f, 0.0f);
    for (int k = 0; k < 9; ++k) EXPECT_NEAR(width(k), 0.05, 1e-7);
    gen.set_pulse_width(0.5f, 0.4f);
    // The spread is centred on the middle octave: 0.5 + 0.4 * (k - 4) / 8, so 0.3 at k = 0, 0.5 at
    // k = 4 and 0.7 at k = 8.
    for (int k = 0; k < 9; ++k) EXPECT_NEAR(width(k), 0.3 + 0.05 * k, 1e-6) << k;
    gen.set_pulse_width(std::numeric_limits<float>::quiet_NaN(), 0.0f);
    EXPECT_NEAR(width(0), 0.3, 1e-6);
}

TEST(ToneGenerator, UnusedIndicesStaySilent) {
    ToneGenerator gen(CONFIG, SEED, 44100.0f);
    for (int n = 0; n < 2000; ++n) {
        // Switching the edge on halfway checks the unused slots both with and without smoothing.
        if (n == 1000) gen.set_edge(2.7f);
        gen.tick(0.0f);
        ASSERT_EQ(gen.outputs()[0], 0.0f);
        for (int i = 109; i < 112; ++i) ASSERT_EQ(gen.outputs()[i], 0.0f);
    }
}

// The pulse of width w sits at 2w for 1 - w of the period and at 2w - 2 for
// w: mean zero, peak-to-peak 2.
TEST(ToneGenerator, PulseOutputHasZeroMeanAndFullSwing) {
    ToneGenerator gen(CONFIG, SEED, 48000.0f);
    // With w = 0.25 the levels are 0.5 for three quarters of the period and -1.5 for one quarter,
    // and 0.75 * 0.5 - 0.25 * 1.5 = 0.
    gen.set_pulse_width(0.25f, 0.0f);
    const int index = 1 + 12 * 3 + 9;  // A4
    double sum = 0.0;
    float lo = 1e9f, hi = -1e9f;
    const int count = 48000;  // 440 whole periods
    for (int n = 0; n < count; ++n) {
        gen.tick(0.0f);
        const float y = gen.outputs()[index];
        sum += y;
        lo = std::fmin(lo, y);
        hi = std::fmax(hi, y);
    }
    EXPECT_NEAR(sum / count, 0.0, 2e-3);
    // The step is 2 high, so 9 % ringing is about 0.18, just inside the tolerance of 0.2.
    EXPECT_NEAR(hi, 0.5, 0.2);   // 2w, with the band limit's ringing (about 9 % of the step)
    EXPECT_NEAR(lo, -1.5, 0.2);  // 2w - 2
}

TEST(ToneGenerator, EdgeSwitchesOnWithoutAJump) {
    // Equal seeds keep both generators identical until the edge is switched on, so raw later shows
    // where the smoothed outputs are heading.
    ToneGenerator smooth(CONFIG, SEED, 44100.0f), raw(CONFIG, SEED, 44100.0f);
    for (int n = 0; n < 500; ++n) {
        smooth.tick(0.0f);
        raw.tick(0.0f);
    }
    smooth.set_edge(0.0f);
    EXPECT_FALSE(smooth.edge_on());
    const auto before = smooth.outputs();
    std::array<float, GENERATOR_NOTES> held{};
    // held is a separate copy, so the next tick cannot change the values it is compared with.
    std::copy(before.begin(), before.end(), held.begin());
    smooth.set_edge(2.7f);
    EXPECT_TRUE(smooth.edge_on());
    smooth.tick(0.0f);
    raw.tick(0.0f);
    // Each smoothed output moves from where it was toward the raw output.
    for (std::size_t i = 1; i < 109; ++i) {
        // Either value may be the larger one, so the range is ordered first. An output outside it
        // would have jumped or overshot.
        const float a = std::fmin(held[i], raw.outputs()[i]);
        const float b = std::fmax(held[i], raw.outputs()[i]);
        EXPECT_GE(smooth.outputs()[i], a - 1e-6f) << i;
        EXPECT_LE(smooth.outputs()[i], b + 1e-6f) << i;
    }
    // Tiny ratios still smooth; only exactly 0 switches off.
    smooth.set_edge(0.01f);
    EXPECT_TRUE(smooth.edge_on());
    EXPECT_FLOAT_EQ(smooth.edge_ratio(), 0.01f);
    smooth.set_edge(1e-9f);
    // A positive ratio below 0.001 is raised to 0.001 rather than treated as off.
    EXPECT_FLOAT_EQ(smooth.edge_ratio(), 0.001f);
}

TEST(ToneGenerator, DeviationIsLimitedToTheHeadroom) {
    for (float deviation : {0.5f, 0.1f, -0.5f, std::numeric_limits<float>::quiet_NaN()}) {
        ToneGenerator gen(CONFIG, SEED, 48000.0f);
        const auto start = gen.phases();
        gen.tick(deviation);
        // NaN needs its own branch because fmin and fmax ignore a NaN argument: the limits alone
        // would turn it into 0.1, not 0.
        const float d = std::isnan(deviation) ? 0.0f : std::fmax(std::fmin(deviation, 0.1f), -0.1f);
        for (int j = 0; j < 12; ++j) {
            // Unsigned subtraction wraps modulo 2^32, so the advance is right even when the phase
            // passes the end of its period during the tick.
            const std::uint32_t advance = gen.phases()[j] - start[j];
            const double expected = gen.increments()[j] * (1.0 + d);
            EXPECT_NEAR(advance, expected, 2.0) << deviation << " semitone " << j;
        }
    }
}

}  // namespace
}  // namespace tessel
