// A tick told which notes are read must leave those notes, the phases and any
// later edge seeding exactly as a full tick does.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>

#include "synthesis/busbar.h"
#include "synthesis/tone_generator.h"

namespace tessel {
namespace {

constexpr std::uint64_t SEED = 0x1234567890ABCDEFull;

NoteMask mask_of(std::initializer_list<std::uint32_t> notes) {
    NoteMask mask{0, 0};
    for (std::uint32_t n : notes) mask[n / 64] |= std::uint64_t{1} << (n % 64);
    return mask;
}

TEST(ToneGeneratorWanted, WantedNotesPhasesAndEdgeSeedMatchAFullTick) {
    // Notes in the first, a middle and the last octave; an octave boundary
    // that straddles the two mask words (notes 61..72).
    const NoteMask wanted = mask_of({1, 40, 64, 108});
    ToneGenerator full({}, SEED, 48000.0f);
    ToneGenerator lazy({}, SEED, 48000.0f);
    for (ToneGenerator* g : {&full, &lazy}) g->set_pulse_width(0.3f, 0.2f);

    for (int n = 0; n < 500; ++n) {
        const float deviation = 0.05f * static_cast<float>(n % 7 - 3);
        full.tick(deviation);
        lazy.tick(deviation, wanted);
        for (std::uint32_t note : {1u, 40u, 64u, 108u}) {
            ASSERT_EQ(lazy.outputs()[note], full.outputs()[note]) << note << " at " << n;
        }
    }
    EXPECT_EQ(lazy.phases(), full.phases());

    // The pulse width moves before the edge switches on: the seed must still
    // be the outputs the last tick stood for, skipped octaves included.
    for (ToneGenerator* g : {&full, &lazy}) {
        g->set_pulse_width(0.6f, 0.0f);
        g->set_edge(2.0f);
        g->tick(0.0f, NoteMask{0, 0});  // the edge smoothers need every note
    }
    for (std::size_t note = 0; note < GENERATOR_NOTES; ++note) {
        EXPECT_EQ(lazy.outputs()[note], full.outputs()[note]) << note;
    }
}

// The AVX2 tick against the plain one, bit for bit, through vibrato,
// retuning, pulse-width moves, skipped octaves and the edge switching on and
// off, at a rate with small tables and one with large ones.
TEST(ToneGeneratorPaths, AvxAndPlainTicksGiveTheSameBits) {
    if (!simd_path_available(SimdPath::Avx2)) GTEST_SKIP() << "no AVX2 here";
    for (float rate : {8000.0f, 96000.0f}) {
        ToneGenerator plain({}, SEED, rate);
        ToneGenerator avx({}, SEED, rate);
        plain.set_simd_path(SimdPath::Plain);
        avx.set_simd_path(SimdPath::Avx2);
        for (int n = 0; n < 4000; ++n) {
            for (ToneGenerator* g : {&plain, &avx}) {
                if (n == 500) g->set_pulse_width(0.3f, 0.4f);
                if (n == 1000) g->set_edge(3.0f);
                if (n == 1500) g->set_tuning(466.0f);
                if (n == 2500) g->set_edge(0.0f);
            }
            const float deviation = 0.09f * static_cast<float>(n % 13 - 6) / 6.0f;
            const NoteMask wanted = n < 2500 ? ALL_GENERATOR_NOTES : mask_of({5, 50, 100});
            plain.tick(deviation, wanted);
            avx.tick(deviation, wanted);
            for (std::size_t note = 0; note < GENERATOR_NOTES; ++note) {
                ASSERT_EQ(std::bit_cast<std::uint32_t>(avx.outputs()[note]),
                          std::bit_cast<std::uint32_t>(plain.outputs()[note]))
                    << "note " << note << " tick " << n << " at " << rate;
            }
        }
        EXPECT_EQ(avx.phases(), plain.phases());
    }
}

TEST(BusbarNotes, NamesTheNotesWithLiveGatesOnlyWhileSomethingSounds) {
    ContactBank bank = build_continental_bank(CONTINENTAL_SEED, 4);
    EXPECT_EQ(busbar_notes(bank), (NoteMask{0, 0}));

    const ContactTiming timing{};
    press_bank_key(bank, 12, timing, 1.0f);
    for (int n = 0; n < 480; ++n) step_contacts(bank, 1.0f / 48000.0f);
    const NoteMask notes = busbar_notes(bank);
    for (std::uint32_t b = 0; b < bank.busbars; ++b) {
        for (std::uint32_t n = 0; n < GENERATOR_NOTES; ++n) {
            if (bank.gate(b, n) != 0.0f) {
                EXPECT_TRUE(notes[n / 64] >> (n % 64) & 1u) << n;
            }
        }
    }
    EXPECT_NE(notes, (NoteMask{0, 0}));

    clear_contact_bank(bank);
    EXPECT_EQ(busbar_notes(bank), (NoteMask{0, 0}));
}

}  // namespace
}  // namespace tessel
