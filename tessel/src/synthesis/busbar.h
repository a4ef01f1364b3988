// Key contacts and busbars of one manual. Each key carries several contacts;
// a press or release starts a randomised travel, after which the contact
// switches, may bounce a few times and glides to its final conduction. Every
// contact connects generator notes onto busbars through its taps; the gate
// table holds how strongly each note currently feeds each busbar, and the
// busbar values are the gated sums of the note outputs. The bank owns all its
// tables, sized at construction; press, release and step never allocate.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "synthesis/simd_path.h"
#include "synthesis/tone_generator.h"

namespace tessel {

// The feel of the key contacts, passed to every press and release.
struct ContactTiming {
    float bounce_amount = 0.5f;   // the Key Click value, 0..1
    float fast_travel = 0.0005f;  // s, at velocity 1
    float slow_travel = 0.004f;   // s, at velocity 0
};

struct BounceWindow {
    float start = 0.0f;  // s after the switching moment
    float end = 0.0f;
};

struct KeyContact {
    std::array<BounceWindow, 3> windows{};
    float level = 0.0f;
    float weight = 1.0f;
    float tolerance = 0.0f;
    float smoothing_time = 0.003f;
    float elapsed = 0.0f;
    float travel = 0.0f;
    float bounce_depth = 0.0f;
    std::uint8_t bounce_count = 0;
    std::uint8_t target = 0;  // 1 pressed, 0 released
    bool switched = true;
    bool in_active_list = false;
};

struct BusbarTap {
    float gain = 0.0f;
    std::uint8_t note = 0;  // generator note index
    std::uint8_t busbar = 0;
};

struct TapList {
    std::array<BusbarTap, 4> taps{};
    std::uint8_t count = 0;
};

// A tap as a manual's wiring describes it, before the bank drops those that
// cannot sound (no generator note, busbar out of range, gain not finite).
struct TapCandidate {
    float gain = 1.0f;
    std::optional<std::uint8_t> note;
    std::uint8_t busbar = 0;
};

struct TapCandidates {
    std::array<TapCandidate, 4> taps{};
    std::uint8_t count = 0;
};

using TapWiring = TapCandidates (*)(std::uint32_t row, std::uint32_t contact);

struct RoutingEntry {
    float gain = 0.0f;
    std::uint16_t contact = 0;
};

struct GateRange {
    std::uint32_t start = 0;
    std::uint16_t count = 0;
};

// One term of eight busbars of the fixed product.
struct BusbarTerms {
    std::array<std::int32_t, 8> notes{};
    std::array<float, 8> gates{};
};

struct ContactBankLayout {
    std::uint32_t keys = 0;
    std::uint32_t contacts_per_key = 1;  // 0 counts as 1, more than 16 as 16
    std::uint32_t busbars = 1;
};

struct ContactBank {
    std::vector<KeyContact> contacts;  // index = row * contacts_per_key + contact
    std::vector<TapList> taps;
    std::vector<std::uint16_t> active;  // capacity = contacts.size()
    std::uint32_t active_count = 0;
    std::vector<RoutingEntry> routing;  // sorted by (busbar, note)
    std::uint32_t contacts_per_key = 1;
    std::uint32_t keys = 0;
    std::uint32_t busbars = 0;
    std::vector<GateRange> gate_ranges;  // busbars * GENERATOR_NOTES
    std::vector<float> gates;            // busbars * GENERATOR_NOTES
    // The busbar sums as one fixed product, busbars side by side: term t of
    // lane b is the t-th routed note of busbar b in ascending order (for the
    // Continental, key row t). Lanes past the busbars and terms past a
    // busbar's notes read note 0 through a gate that stays 0.
    // Stored by groups of eight lanes, then by term: the eight note indices,
    // then their eight gates.
    std::uint32_t term_count = 0;
    std::uint32_t term_lanes = 0;  // busbars rounded up to whole groups of 8
    std::vector<BusbarTerms> terms;
    std::vector<std::uint32_t> term_of_cell;  // busbars * GENERATOR_NOTES -> gate slot
    // The terms that can add anything: the runs of consecutive terms with a
    // gate not 0, in their order, group g's from g * term_count on
    // (live_term_counts[g] of them). A term whose gates are all 0 adds exact
    // zeros, so the product over the live terms gives the same bits as over
    // all of them, and costs by how far the sounding keys spread.
    std::vector<BusbarTerms> live_terms;
    std::vector<std::uint32_t> live_term_counts;  // per group of eight lanes
    std::vector<std::int32_t> live_term_of_term;  // term -> its live copy, or -1
    std::vector<std::uint16_t> run_gates_on;      // per run of terms: gates not 0
    bool live_terms_stale = false;
    // Where lane b's terms are consecutive notes (term t reads note
    // lane_first_notes[b] + t, as on every manual of both organs), a run of
    // terms is a row of consecutive notes per lane: the product loads the
    // rows and turns them into terms in registers instead of gathering each
    // term. -1 for a lane whose notes are not consecutive.
    std::vector<std::ptrdiff_t> lane_first_notes;  // per lane
    // Per run: 0 gathers its terms, 1 goes by rows, 2 goes by rows of which
    // some reach past the notes and load only their notes (run_row_notes).
    std::vector<std::uint8_t> run_rows;
    std::vector<std::array<std::uint8_t, 8>> run_row_notes;  // per run and lane
    // Per run, the gates lane by lane: lane b's eight terms from 8 b.
    std::vector<std::array<float, 64>> run_gates;
    // The live runs of each group in their order, group g's from
    // g * runs per group on (live_run_counts[g] of them).
    std::vector<std::uint16_t> live_runs;
    std::vector<std::uint32_t> live_run_counts;
    // For each busbar, bit n set while gate n is not zero. The busbar sums
    // visit only these notes.
    std::vector<std::array<std::uint64_t, 2>> live_gates;
    // Their union over the busbars: the notes the sums read.
    NoteMask live_notes{0, 0};
    std::uint32_t held_count = 0;
    std::uint32_t random_state = 0;
    float cached_dt = 0.0f;
    float cached_smoothing_time = 0.0f;
    float cached_coefficient = 1.0f;
    std::vector<std::uint8_t> held;  // one flag per key row

    [[nodiscard]] float gate(std::uint32_t busbar, std::uint32_t note) const {
        return gates[busbar * GENERATOR_NOTES + note];
    }
};

// Held-key loading of a manual's busbars in dB, by held-key count 0..10.
inline constexpr std::array<float, 11> BUSBAR_LOADING_DB = {0.0f,     0.0f,     -1.1598f, -2.0291f,
                                                            -2.4987f, -2.9952f, -3.5218f, -4.0823f,
                                                            -4.6815f, -4.9975f, -4.9998f};

inline constexpr std::uint64_t CONTINENTAL_SEED = 0x636F6E74;
inline constexpr std::uint32_t CONTINENTAL_KEYS = 61;
inline constexpr std::uint32_t CONTINENTAL_BUSBARS = 7;

// xorshift32 step; returns the new state.
[[nodiscard]] std::uint32_t next_draw(std::uint32_t& state);
// A draw as a fraction of 2^32, in single precision.
[[nodiscard]] float unit_draw(std::uint32_t draw);
// The per-contact tolerance that scales the travel time, fixed by the seed.
[[nodiscard]] float contact_tolerance(std::uint64_t seed, std::uint32_t contact);
// The bank's first xorshift state for a seed (never 0).
[[nodiscard]] std::uint32_t bank_random_state(std::uint64_t seed);

[[nodiscard]] ContactBank build_contact_bank(const ContactBankLayout& layout, std::uint64_t seed,
                                             TapWiring wiring);
[[nodiscard]] TapCandidates continental_taps(std::uint32_t row, std::uint32_t contact);
[[nodiscard]] ContactBank build_continental_bank(std::uint64_t seed,
                                                 std::uint32_t contacts_per_key);

// Starts the travel of one contact toward pressed or released.
void press_contact(ContactBank& bank, std::uint32_t row, std::uint32_t contact, bool pressed,
                   const ContactTiming& timing, float velocity);

// Key down / key up on one manual. An out-of-range row, a press of a held key
// and a release of a key not held change nothing.
void press_bank_key(ContactBank& bank, std::uint32_t row, const ContactTiming& timing,
                    float velocity);
void release_bank_key(ContactBank& bank, std::uint32_t row, const ContactTiming& timing);
// release_bank_key for every held row, in row order.
void release_all_bank_keys(ContactBank& bank, const ContactTiming& timing);

// Silences the bank at once: levels 0, nothing moving, nothing held, gates 0.
// Tolerances and the random state survive.
void clear_contact_bank(ContactBank& bank);

// One sample of one contact; returns true once it has settled.
[[nodiscard]] bool contact_step(KeyContact& contact, float dt, float coefficient);

// Steps the moving contacts and rebuilds the gates their taps reach.
void step_moving_contacts(ContactBank& bank, float dt);
inline void step_contacts(ContactBank& bank, float dt) {
    if (bank.active_count != 0) step_moving_contacts(bank, dt);
}

// busbars[b] = sum over notes of gate[b][n] * notes[n], added in ascending
// note order; all 0 while no key is held and nothing moves. busbars.size()
// must be the bank's busbar count. Uses AVX2 where the processor has it.
void busbar_product(const ContactBank& bank, std::span<const float, GENERATOR_NOTES> notes,
                    std::span<float> busbars);
inline void sum_busbars(const ContactBank& bank, std::span<const float, GENERATOR_NOTES> notes,
                        std::span<float> busbars) {
    if (bank.held_count == 0 && bank.active_count == 0) {
        for (float& b : busbars) b = 0.0f;
    } else {
        busbar_product(bank, notes, busbars);
    }
}

// sum_busbars on a given path (an unavailable one runs plain), for tests:
// every path gives the same bits.
void sum_busbars(const ContactBank& bank, std::span<const float, GENERATOR_NOTES> notes,
                 std::span<float> busbars, SimdPath path);

// The notes sum_busbars reads in the bank's present state: none while no key
// is held and nothing moves, else every note with a live gate.
[[nodiscard]] inline NoteMask busbar_notes(const ContactBank& bank) {
    if (bank.held_count == 0 && bank.active_count == 0) return {0, 0};
    return bank.live_notes;
}

// The loading gain a manual's busbars aim for with `held` keys down and the
// model's loading amount (0..1); the voices glide toward it.
[[nodiscard]] float busbar_loading_target(std::uint32_t held, float amount);

}  // namespace tessel
