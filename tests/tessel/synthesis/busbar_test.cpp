/*
 * Checks the key contacts of an organ manual and the busbars they feed. A ContactBank holds a
 * fixed wiring of taps (note, busbar, gain), a state per contact and the resulting gates. Pressing
 * or releasing a key starts its contacts, step_contacts moves them on until they settle, and
 * sum_busbars adds up the notes weighted by the gates. Random draws come from a state inside the
 * bank, so equal seeds and equal calls give equal results, which several tests rely on. The sums
 * are compared bit for bit with a plain loop over the notes on each SIMD path the machine has.
 */
#include "synthesis/busbar.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <map>
#include <vector>

namespace tessel {
namespace {

constexpr float DT = 1.0f / 48000.0f;

ContactBank continental() {
    return build_continental_bank(CONTINENTAL_SEED, 4);
}

// The two times bound a contact's travel: 0.5 ms at velocity 1 and 4 ms at velocity 0, before
// tolerance and random spread.
ContactTiming timing(float click) {
    return {click, 0.0005f, 0.004f};
}

// Steps a single contact until it settles; returns the time from its
// switching moment to settling, or a negative value if it never settles.
float settle_time_after_switch(KeyContact contact, float dt) {
    // One-pole smoothing factor for a step of dt; the floor of 45 µs keeps the division valid for
    // a zero time. contact is a copy, so the bank's own contact doesn't advance. The loop gives up
    // after 48000 steps, one second at DT.
    const float coefficient = 1.0f - std::exp(-dt / std::fmax(contact.smoothing_time, 0.000045f));
    for (int n = 0; n < 48000; ++n) {
        if (contact_step(contact, dt, coefficient)) return contact.elapsed - contact.travel;
    }
    return -1.0f;
}

TEST(ContinentalTaps, FootagesLandOnTheirBusbars) {
    struct Case {
        std::uint32_t row, contact;
        std::vector<std::pair<std::uint8_t, std::uint8_t>> taps;  // (note index, busbar)
    };
    const std::vector<Case> cases = {
        {0, 0, {{1, 0}}},                              // 16': C1
        {0, 1, {{13, 1}}},                             // 8': C2
        {0, 2, {{25, 2}}},                             // 4'
        {0, 3, {{32, 3}, {37, 4}, {41, 5}, {49, 6}}},  // IV: G, C, E, C above
        {60, 1, {{73, 1}}},                            // top key 8': C7
        {60, 3, {{92, 3}, {97, 4}, {101, 5}}},         // its 1' lies beyond the generator
    };
    const ContactBank bank = continental();
    for (const Case& c : cases) {
        const TapList& list = bank.taps[c.row * 4 + c.contact];
        ASSERT_EQ(list.count, c.taps.size()) << c.row << "/" << c.contact;
        for (std::size_t t = 0; t < c.taps.size(); ++t) {
            EXPECT_EQ(list.taps[t].note, c.taps[t].first);
            EXPECT_EQ(list.taps[t].busbar, c.taps[t].second);
            EXPECT_EQ(list.taps[t].gain, 1.0f);
        }
    }
}

TEST(ContinentalTaps, RoutingIsSortedAndEachGateHasOneContact) {
    const ContactBank bank = continental();
    // Each of the 61 keys has 1 + 1 + 1 + 4 = 7 taps, less the top key's highest, which would be
    // note 60 + 49 = 109 and is dropped. That leaves 426 entries.
    EXPECT_EQ(bank.routing.size(), 61u * 7u - 1u);
    std::size_t covered = 0;
    for (std::uint32_t b = 0; b < 7; ++b) {
        for (std::uint32_t n = 0; n < GENERATOR_NOTES; ++n) {
            const GateRange r = bank.gate_ranges[b * GENERATOR_NOTES + n];
            EXPECT_LE(r.count, 1u);
            if (r.count == 0) continue;
            EXPECT_EQ(r.start, covered);  // runs follow each other in (busbar, note) order
            covered += r.count;
            const std::uint16_t contact = bank.routing[r.start].contact;
            const TapList& list = bank.taps[contact];
            bool found = false;
            for (int t = 0; t < list.count; ++t) {
                found |= list.taps[t].busbar == b && list.taps[t].note == n;
            }
            EXPECT_TRUE(found) << b << "/" << n;
        }
    }
    EXPECT_EQ(covered, bank.routing.size());
}

TEST(ContactBank, SeedsGiveFixedRandomStatesAndTolerances) {
    // Tolerances and bounces are drawn from these starting states, so a change to how a seed is
    // mixed would alter them all.
    EXPECT_EQ(bank_random_state(0x636f6d70), 0x850f525eu);
    EXPECT_EQ(bank_random_state(0x626f7373), 0x47d0f8e7u);
    const ContactBank a = continental(), b = continental();
    EXPECT_EQ(a.random_state, b.random_state);
    float lo = 1.0f, hi = 0.0f;
    for (std::size_t i = 0; i < a.contacts.size(); ++i) {
        EXPECT_EQ(a.contacts[i].tolerance, b.contacts[i].tolerance);
        lo = std::fmin(lo, a.contacts[i].tolerance);
        hi = std::fmax(hi, a.contacts[i].tolerance);
    }
    EXPECT_GE(lo, 0.0f);
    EXPECT_LE(hi, 1.0f);
    EXPECT_LT(lo, 0.1f);  // spread over the unit interval
    EXPECT_GT(hi, 0.9f);
    // Contacts per key: 0 counts as 1, more than 16 as 16.
    EXPECT_EQ(build_continental_bank(1, 0).contacts.size(), 61u);
    EXPECT_EQ(build_continental_bank(1, 40).contacts.size(), 61u * 16u);
}

TEST(KeyContact, NoBouncesAtLowKeyClick) {
    for (float velocity : {0.0f, 0.7f, 1.0f}) {
        ContactBank bank = continental();
        press_bank_key(bank, 10, timing(0.01f), velocity);
        for (std::uint32_t c = 0; c < 4; ++c) {
            const KeyContact& k = bank.contacts[10 * 4 + c];
            EXPECT_EQ(k.bounce_count, 0);
            const float nominal = (0.004f - velocity * 0.0035f) * k.tolerance;
            // Velocity 0.7 gives 0.004 - 0.00245 = 0.00155 s, times the contact's tolerance. A
            // press may stray by 10% of that; the 1e-9 covers tolerances so near 0 that the margin
            // vanishes.
            EXPECT_NEAR(k.travel, nominal, 0.1f * nominal + 1e-9f);
            // The formula runs from 3 ms at click 0 to 45 µs at click 1; a click of 0.01 gives
            // 2.97045 ms.
            EXPECT_NEAR(k.smoothing_time, 0.003f - 0.01f * 0.002955f, 1e-9f);
            EXPECT_EQ(k.target, 1);
            EXPECT_FALSE(k.switched);
        }
    }
}

TEST(KeyContact, BouncesAtFullKeyClickStayEarlyAndSettleLate) {
    ContactBank bank = continental();
    std::map<int, int> counts;
    const int presses = 4000;
    for (int p = 0; p < presses; ++p) {
        const std::uint32_t row = p % 61;
        // Called directly because press_bank_key ignores a key that is already held, and here a
        // row is pressed again after 61 rounds without a release.
        press_contact(bank, row, 1, true, timing(1.0f), 0.8f);
        const KeyContact& k = bank.contacts[row * 4 + 1];
        ++counts[k.bounce_count];
        for (int w = 0; w < k.bounce_count; ++w) {
            EXPECT_GE(k.windows[w].start, 0.0f);
            EXPECT_LT(k.windows[w].end, 0.0015f);
            EXPECT_GE(k.windows[w].end - k.windows[w].start, 0.00003f - 1e-9f);
        }
        EXPECT_GE(k.bounce_depth, 0.5f);
        EXPECT_LE(k.bounce_depth, 1.0f);
        if (p < 200) {
            const float settled = settle_time_after_switch(k, DT);
            // Bounce windows end before 1.5 ms and no contact may settle before 1.6 ms, so
            // settling can't cut off a bounce that is still due.
            EXPECT_GE(settled, 0.0016f);
            EXPECT_LT(settled, 0.01f);
        }
    }
    ASSERT_EQ(counts.size(), 4u);
    // Zero to three bounces are equally likely. With 4000 presses the standard deviation of a
    // share is about 0.007, so the margin is over four of them.
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(counts[c] / double(presses), 0.25, 0.03) << c;
}

TEST(KeyContact, ReleaseIsFasterAndBouncesTowardClosed) {
    ContactBank pressed = continental(), released = continental();
    press_bank_key(pressed, 5, timing(1.0f), 0.5f);
    // Same draws, so the two banks differ only by the direction.
    released.held[5] = 1;
    // The count must agree with the held flags, so both are set by hand. A real press would use up
    // random draws, and the banks would no longer match.
    released.held_count = 1;
    release_bank_key(released, 5, timing(1.0f));
    for (std::uint32_t c = 0; c < 4; ++c) {
        const KeyContact& p = pressed.contacts[5 * 4 + c];
        const KeyContact& r = released.contacts[5 * 4 + c];
        // A release takes no velocity; its travel and bounce depth are half those of a press at
        // velocity 0.5 with the same draws.
        EXPECT_FLOAT_EQ(r.travel, 0.5f * p.travel);
        EXPECT_FLOAT_EQ(r.bounce_depth, 0.5f * p.bounce_depth);
        EXPECT_EQ(r.target, 0);
    }
    // A release bounce lifts the level to the depth, not toward 0.
    KeyContact k;
    k.level = 0.0f;
    k.target = 0;
    k.switched = true;
    k.bounce_count = 1;
    // The window covers the first step of about 0.02 ms, and the coefficient of 1 passed below
    // removes the smoothing, so the level shows the bounce depth at once.
    k.windows[0] = {0.0f, 0.001f};
    k.bounce_depth = 0.3f;
    (void)contact_step(k, DT, 1.0f);
    EXPECT_EQ(k.level, 0.3f);
}

TEST(ContactBank, RepeatedPressAndStrayReleaseChangeNothing) {
    ContactBank bank = continental();
    press_bank_key(bank, 20, timing(0.5f), 0.8f);
    const std::uint32_t state = bank.random_state;
    const std::uint32_t active = bank.active_count;
    press_bank_key(bank, 20, timing(0.5f), 0.8f);
    release_bank_key(bank, 21, timing(0.5f));
    // Row 61 is one past the last key. The unchanged random state shows that ignored calls use up
    // no draws and so can't alter later presses.
    press_bank_key(bank, 61, timing(0.5f), 0.8f);
    EXPECT_EQ(bank.random_state, state);
    EXPECT_EQ(bank.active_count, active);
    EXPECT_EQ(bank.held_count, 1u);
}

TEST(ContactBank, BusbarsCarryHeldNotesAndFallToExactZero) {
    ContactBank bank = continental();
    std::array<float, GENERATOR_NOTES> notes{};
    // The values differ from note to note, and this key puts one note on each busbar, so a sum
    // tells which note arrived: 0.13 on busbar 0 is note 13.
    for (std::size_t n = 1; n < 109; ++n) notes[n] = 0.01f * static_cast<float>(n);
    std::array<float, 7> bus{};
    sum_busbars(bank, notes, bus);
    for (float b : bus) EXPECT_EQ(b, 0.0f);

    press_bank_key(bank, 12, timing(0.4f), 1.0f);
    for (int n = 0; n < 960; ++n) step_contacts(bank, DT);  // 20 ms
    // The contacts have settled and left the active list although the key is still held; the sums
    // below rest on the gates they left behind.
    EXPECT_EQ(bank.active_count, 0u);
    sum_busbars(bank, notes, bus);
    EXPECT_FLOAT_EQ(bus[0], notes[13]);  // 16' of row 12 is MIDI 36
    EXPECT_FLOAT_EQ(bus[1], notes[25]);
    EXPECT_FLOAT_EQ(bus[2], notes[37]);
    EXPECT_FLOAT_EQ(bus[6], notes[61]);

    release_bank_key(bank, 12, timing(0.4f));
    for (int n = 0; n < 960; ++n) step_contacts(bank, DT);
    EXPECT_EQ(bank.active_count, 0u);
    sum_busbars(bank, notes, bus);
    for (float b : bus) EXPECT_EQ(b, 0.0f);
    for (float g : bank.gates) EXPECT_EQ(g, 0.0f);
}

// A wiring that shares cells between contacts, spreads them over nine
// busbars (so the product has padding lanes), with uneven gains and a
// dropped tap.
TapCandidates shared_wiring(std::uint32_t row, std::uint32_t contact) {
    TapCandidates result;
    const auto note = [&](std::uint32_t n) { return std::optional<std::uint8_t>(30 + row + n); };
    const auto busbar = [&](std::uint32_t b) { return static_cast<std::uint8_t>((row + b) % 9); };
    if (contact == 0) {
        result.taps[0] = {0.5f, note(0), busbar(0)};
        result.taps[1] = {1.5f, note(1), busbar(4)};
        result.count = 2;
    } else {
        // Both contacts feed note 30 + row on busbar row % 9, with gains 0.5 and -0.25, so with
        // both closed that gate is 0.25.
        result.taps[0] = {-0.25f, note(0), busbar(0)};
        result.taps[1] = {1.0f, std::nullopt, busbar(2)};
        result.taps[2] = {2.0f, note(40), busbar(7)};
        result.count = 3;
    }
    return result;
}

// Twelve busbars whose notes are consecutive, as on the organs' manuals: a
// busbar per contact and group of ten keys. The top group's highest notes lie
// beyond the generator (their taps are dropped), so its rows reach the end of
// the notes.
TapCandidates consecutive_wiring(std::uint32_t row, std::uint32_t contact) {
    TapCandidates result;
    // Row 39 of contact 2 would reach note 30 + 39 + 48 = 117. The last of the 112 notes is 111,
    // at row 33, so rows 34 to 39 get no tap there.
    const std::uint32_t note = 30 + row + 24 * contact;
    result.taps[0] = {0.75f,
                      note < GENERATOR_NOTES ? std::optional<std::uint8_t>(note) : std::nullopt,
                      static_cast<std::uint8_t>(4 * contact + row / 10)};
    result.count = 1;
    return result;
}

// The busbar sums against their definition, the sum over all 112 notes in
// ascending order, bit for bit on every path, while keys bounce, sound and
// fall silent.
TEST(BusbarSums, EveryPathGivesTheFullSumBitForBit) {
    std::vector<ContactBank> banks;
    banks.push_back(continental());
    banks.push_back(build_contact_bank({20, 2, 9}, 77, &shared_wiring));
    banks.push_back(build_contact_bank({40, 3, 12}, 78, &consecutive_wiring));
    // Picks keys, velocities and note values, separately from the random state inside each bank.
    std::uint32_t dice = 0x2545F491;
    for (ContactBank& bank : banks) {
        std::array<float, GENERATOR_NOTES> notes{};
        std::vector<float> expected(bank.busbars), got(bank.busbars);
        for (int step = 0; step < 3000; ++step) {
            // A key every 40 steps: chords thick enough that neighbouring
            // keys sound together, so the order of the additions shows.
            if (step % 40 == 0) {
                const std::uint32_t row = next_draw(dice) % bank.keys;
                if (bank.held[row]) {
                    release_bank_key(bank, row, timing(1.0f));
                } else {
                    press_bank_key(bank, row, timing(1.0f), unit_draw(next_draw(dice)));
                }
            }
            // Drops all held keys at once; the random presses go on from step 2040.
            if (step == 2000) release_all_bank_keys(bank, timing(0.3f));
            step_contacts(bank, DT);
            for (float& n : notes) n = unit_draw(next_draw(dice)) * 2.0f - 1.0f;
            // A held key sounds after its contacts have settled, and a released one until they
            // settle, so both counts must be 0 for silence.
            const bool sounding = bank.held_count > 0 || bank.active_count > 0;
            for (std::uint32_t b = 0; b < bank.busbars; ++b) {
                float sum = 0.0f;
                for (std::uint32_t n = 0; n < GENERATOR_NOTES; ++n)
                    sum += bank.gate(b, n) * notes[n];
                expected[b] = sounding ? sum : 0.0f;
            }
            for (SimdPath path : {SimdPath::Plain, SimdPath::Avx2}) {
                // A path the processor lacks is skipped, since its instructions couldn't run.
                if (!simd_path_available(path)) continue;
                sum_busbars(bank, notes, got, path);
                for (std::uint32_t b = 0; b < bank.busbars; ++b) {
                    // Comparing bits also tells 0 from -0, which == would let pass.
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(got[b]),
                              std::bit_cast<std::uint32_t>(expected[b]))
                        << "busbar " << b << " step " << step << " path " << int(path);
                }
            }
        }
    }
}

TEST(ContactBank, ClearSilencesButKeepsTheDice) {
    ContactBank bank = continental();
    press_bank_key(bank, 3, timing(0.5f), 0.5f);
    for (int n = 0; n < 400; ++n) step_contacts(bank, DT);
    const std::uint32_t state = bank.random_state;
    const float tolerance = bank.contacts[7].tolerance;
    // Tolerances belong to the bank as built, and the random state carries on, so presses after a
    // clear don't repeat the draws of earlier ones.
    clear_contact_bank(bank);
    EXPECT_EQ(bank.random_state, state);
    EXPECT_EQ(bank.contacts[7].tolerance, tolerance);
    EXPECT_EQ(bank.held_count, 0u);
    EXPECT_EQ(bank.active_count, 0u);
    EXPECT_FALSE(bank.held[3]);
    for (const KeyContact& k : bank.contacts) {
        EXPECT_EQ(k.level, 0.0f);
        EXPECT_TRUE(k.switched);
        EXPECT_FALSE(k.in_active_list);
    }
}

TEST(BusbarLoading, FollowsTheTableScaledByTheAmount) {
    struct Case {
        std::uint32_t held;
        float db;
    };
    for (const Case& c : {Case{0, 0.0f}, Case{1, 0.0f}, Case{2, -1.1598f}, Case{3, -2.0291f},
                          Case{10, -4.9998f}, Case{20, -4.9998f}}) {
        // The table's dB value is scaled by the amount before it becomes a factor: two held keys
        // at 0.4 give -1.1598 * 0.4 = -0.4639 dB, a factor of about 0.948. Ten and twenty keys
        // lose the same.
        EXPECT_FLOAT_EQ(busbar_loading_target(c.held, 0.4f), std::pow(10.0f, c.db * 0.4f / 20.0f))
            << c.held;
    }
    // An amount of 2 acts like 1.
    EXPECT_FLOAT_EQ(busbar_loading_target(10, 2.0f), std::pow(10.0f, -4.9998f / 20.0f));
}

}  // namespace
}  // namespace tessel
