#include "synthesis/saw_table.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "synthesis/tone_generator.h"

namespace tessel {
namespace {

// The series summed term by term in double precision and rounded to float once.
std::vector<float> direct_sum(std::uint32_t harmonics, std::uint32_t size) {
    std::vector<float> samples(size);
    for (std::uint32_t i = 0; i < size; ++i) {
        const double x = static_cast<double>(i) / static_cast<double>(size);
        double sum = 0.0;
        for (std::uint32_t k = 1; k <= harmonics; ++k) {
            sum += std::sin(2.0 * std::numbers::pi * static_cast<double>(k) * x) /
                   static_cast<double>(k);
        }
        samples[i] = static_cast<float>(-(2.0 / std::numbers::pi) * sum);
    }
    return samples;
}

// Bit for bit, so a zero's sign counts too.
void expect_direct_sum(const std::vector<float>& samples, std::uint32_t harmonics,
                       std::uint32_t size) {
    const std::vector<float> expected = direct_sum(harmonics, size);
    ASSERT_EQ(samples.size(), expected.size());
    std::size_t differing = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (std::bit_cast<std::uint32_t>(samples[i]) != std::bit_cast<std::uint32_t>(expected[i])) {
            if (differing++ == 0) {
                ADD_FAILURE() << harmonics << " harmonics, size " << size << ": entry " << i
                              << " is " << samples[i] << ", the direct sum " << expected[i];
            }
        }
    }
    EXPECT_EQ(differing, 0u) << harmonics << " harmonics, size " << size;
}

TEST(SawTable, EveryOctaveAtSeveralRatesIsTheDirectSum) {
    for (double rate : {8000.0, 44100.0, 48000.0}) {
        const auto tables = saw_tables(rate, GENERATOR_REFERENCE_C, 0.1f, 9);
        ASSERT_EQ(tables->size(), 9u);
        for (std::uint32_t o = 0; o < 9; ++o) {
            const SawTableShape shape = saw_table_shape(rate, GENERATOR_REFERENCE_C, 0.1f, o);
            SCOPED_TRACE(testing::Message() << rate << " Hz, octave " << o);
            expect_direct_sum((*tables)[o].samples, shape.harmonics, shape.size);
        }
    }
}

TEST(SawTable, UnusualShapesAreTheDirectSum) {
    struct Case {
        std::uint32_t harmonics;
        std::uint32_t size;
    };
    // Harmonics at and beyond the size, a size that is no power of two, tiny
    // sizes, and no harmonics at all (every entry -0).
    for (const Case& c : {Case{3000, 2048}, Case{2048, 2048}, Case{5, 1000}, Case{3, 4}, Case{1, 1},
                          Case{0, 64}, Case{600, 32768}}) {
        expect_direct_sum(saw_table_samples(c.harmonics, c.size), c.harmonics, c.size);
    }
}

TEST(SawTable, PairsHoldEachEntryAndTheStepToItsSuccessor) {
    const SawTable table = saw_table(16, 2048);
    ASSERT_EQ(table.pairs.size(), 2 * table.samples.size());
    EXPECT_EQ(table.shift, 21u);
    for (std::size_t i = 0; i < table.samples.size(); ++i) {
        const float next = table.samples[(i + 1) % table.samples.size()];
        ASSERT_EQ(table.pairs[2 * i], table.samples[i]) << i;
        ASSERT_EQ(table.pairs[2 * i + 1], next - table.samples[i]) << i;
    }
}

TEST(SawTable, SetsAreSharedByShapeAndKeptForTheNextUser) {
    const auto at_48k = saw_tables(48000.0, GENERATOR_REFERENCE_C, 0.1f, 9);
    // Above 44444 Hz the band limit no longer moves, nor do the shapes.
    EXPECT_EQ(saw_tables(96000.0, GENERATOR_REFERENCE_C, 0.1f, 9), at_48k);
    EXPECT_NE(saw_tables(44100.0, GENERATOR_REFERENCE_C, 0.1f, 9), at_48k);

    // Released by every user, a set is still there for the next one ...
    const std::weak_ptr<const SawTables> first = saw_tables(8000.0, GENERATOR_REFERENCE_C, 0.1f, 9);
    ASSERT_FALSE(first.expired());
    EXPECT_EQ(saw_tables(8000.0, GENERATOR_REFERENCE_C, 0.1f, 9), first.lock());
    // ... until enough other sets nobody uses push it out.
    for (double rate : {9000.0, 10000.0, 11000.0, 12000.0, 13000.0, 14000.0}) {
        (void)saw_tables(rate, GENERATOR_REFERENCE_C, 0.1f, 9);
    }
    EXPECT_TRUE(first.expired());
}

}  // namespace
}  // namespace tessel
