/*
 * Turns key presses into gates and mixes the generator's notes onto busbars through them.
 * build_contact_bank wires contacts to (busbar, note) cells and lays these out for the product. A
 * press or release draws the motion of the key's contacts and puts them on the active list;
 * step_moving_contacts then advances that list, recomputes the gates it feeds and refreshes the
 * live terms, and sum_busbars or busbar_product reads the result. The same gates are held in
 * several layouts, so a change to one must reach them all.
 */
#include "synthesis/busbar.h"

#include <algorithm>
#include <bit>
#include <cmath>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
// Only lets the AVX2 code be compiled on x86; whether it runs is decided at run time by the
// callers of product_into.
#define TESSEL_BUSBAR_AVX2 1
#endif

#include "synthesis/numeric.h"

namespace tessel {
namespace {

constexpr std::uint32_t MAX_CONTACTS_PER_KEY = 16;
constexpr float BOUNCE_THRESHOLD = 0.01f;
// Kept below 4 because unit_draw can return exactly 1: the floor then gives 3, the number of
// windows a contact can hold.
constexpr float BOUNCE_COUNT_SCALE = 3.999f;
constexpr float BOUNCE_START_SPAN = 0.0011f;
constexpr float BOUNCE_LENGTH_SPAN = 0.00037f;
constexpr float BOUNCE_MIN_LENGTH = 0.00003f;
constexpr float TRAVEL_JITTER = 0.1f;
// The smoothing time falls in a line from 0.003 at no bounce to about 0.000045 at full bounce,
// which is also the lower limit used for the coefficient.
constexpr float SMOOTHING_SLOPE = -0.002955f;
constexpr float SMOOTHING_AT_ZERO = 0.003f;
constexpr float MIN_SMOOTHING_TIME = 0.000045f;
constexpr float SETTLE_AFTER = 0.0016f;
constexpr float SETTLE_DISTANCE = 0.0001f;
constexpr float RELEASE_VELOCITY = 0.5f;
// Stands in for a state of 0, from which next_draw would return 0 for ever.
constexpr std::uint32_t BAD_STATE_REPLACEMENT = 0xDEADBEEF;

struct RoutingItem {
    std::uint8_t busbar;
    std::uint8_t note;
    float gain;
    std::uint16_t contact;
};

// Lanes of the widest product.
constexpr std::uint32_t MAX_LANES = 256;
// The number of floats in one AVX2 vector. The run tables use it as well: a run's gates form an 8
// by 8 block, one row for each lane.
constexpr std::uint32_t GROUP = 8;

// The place of lane b's term t: its group of eight lanes, the term, the lane.
std::size_t term_slot(const ContactBank& bank, std::uint32_t term, std::uint32_t lane) {
    // With 10 terms to a group, term 3 of lane 9 lies in group 1 at lane 1 of it: (1 * 10 + 3) * 8
    // + 1 = 105. Dividing a slot by 8 gives back its term, and the remainder its lane.
    return (static_cast<std::size_t>(lane / GROUP) * bank.term_count + term) * GROUP + lane % GROUP;
}

// The live terms go by runs of this many consecutive terms of a group: a run
// with any gate not 0 is live whole. Held keys then cost by how far they
// spread, and all keys held cost no more than a few.
constexpr std::uint32_t TERM_RUN = 8;

std::size_t runs_per_group(const ContactBank& bank) {
    // Rounds up, so 10 terms make two runs, the second with only two terms in use.
    return (bank.term_count + TERM_RUN - 1) / TERM_RUN;
}

std::size_t term_run(const ContactBank& bank, std::size_t term) {
    // Takes a term index counted across all groups. With 10 terms to a group, term 13 is the
    // fourth of group 1 and falls in run 1 * 2 + 3 / 8 = 2. Routed cells exist wherever this is
    // called for a gate, so term_count is not 0 there.
    return term / bank.term_count * runs_per_group(bank) + term % bank.term_count / TERM_RUN;
}

// Writes one gate of the product and keeps the live terms in step: a run of
// terms that turns live or silent marks them for a rebuild.
void set_slot_gate(ContactBank& bank, std::size_t slot, float gate) {
    const std::size_t term = slot / GROUP;
    float& old = bank.terms[term].gates[slot % GROUP];
    const bool was_on = old != 0.0f;
    const bool on = gate != 0.0f;
    old = gate;
    // Only a change between zero and non-zero moves the count. The live set changes just when a
    // count rises to 1 or falls to 0; other changes keep the list as it is and need no rebuild.
    if (was_on != on) {
        std::uint16_t& count = bank.run_gates_on[term_run(bank, term)];
        count = static_cast<std::uint16_t>(on ? count + 1 : count - 1);
        if (count == (on ? 1 : 0)) bank.live_terms_stale = true;
    }
    const std::int32_t live = bank.live_term_of_term[term];
    // The live list holds copies, so a listed term needs the new gate here as well. A term not
    // listed yet gets its gates from `terms` at the next rebuild.
    if (live >= 0) bank.live_terms[static_cast<std::size_t>(live)].gates[slot % GROUP] = gate;
    const std::size_t in_group = term % bank.term_count;
    // The same gate in the row layout, where the lane is the major index: lane 2, term 5 of its
    // run goes to 2 * 8 + 5 = 21.
    bank.run_gates[term_run(bank, term)][slot % GROUP * TERM_RUN + in_group % TERM_RUN] = gate;
}

// Gathers the terms of the live runs, group by group, in their order.
void rebuild_live_terms(ContactBank& bank) {
    const std::uint32_t groups = bank.term_lanes / GROUP;
    for (std::uint32_t g = 0; g < groups; ++g) {
        const std::size_t first = static_cast<std::size_t>(g) * bank.term_count;
        std::uint32_t live = 0;
        for (std::uint32_t t = 0; t < bank.term_count; ++t) {
            const std::size_t term = first + t;
            // The test is on the whole run, so a silent term next to a sounding one is taken
            // along; its gates of 0 add nothing.
            if (bank.run_gates_on[term_run(bank, term)] == 0) {
                bank.live_term_of_term[term] = -1;
                continue;
            }
            // Each group packs its live terms from its own fixed start, so groups do not move when
            // a neighbour's count changes. Ascending order is kept because the order of additions
            // affects the rounding of the sum.
            bank.live_terms[first + live] = bank.terms[term];
            bank.live_term_of_term[term] = static_cast<std::int32_t>(first + live);
            ++live;
        }
        bank.live_term_counts[g] = live;
        const std::size_t runs = runs_per_group(bank);
        std::uint32_t live_runs = 0;
        for (std::size_t r = 0; r < runs; ++r) {
            if (bank.run_gates_on[g * runs + r] == 0) continue;
            // Holds run numbers counted across all groups, in ascending order, so that the row
            // path adds terms in the same order as the list above.
            bank.live_runs[g * runs + live_runs++] = static_cast<std::uint16_t>(g * runs + r);
        }
        bank.live_run_counts[g] = live_runs;
    }
    bank.live_terms_stale = false;
}

// Places every routed (busbar, note) cell in the fixed product: busbar b's
// cells in ascending note order down lane b.
void lay_out_terms(ContactBank& bank) {
    // Taps name busbars 0..255, so no lane beyond those can carry anything.
    const std::uint32_t busbars = std::min<std::uint32_t>(bank.busbars, MAX_LANES);
    // Rounds up to whole groups: 7 busbars get 8 lanes, the last being padding.
    bank.term_lanes = (busbars + GROUP - 1) / GROUP * GROUP;
    std::vector<std::uint32_t> counts(busbars, 0);
    for (std::uint32_t b = 0; b < busbars; ++b) {
        for (std::uint32_t n = 0; n < GENERATOR_NOTES; ++n) {
            if (bank.gate_ranges[b * GENERATOR_NOTES + n].count > 0) ++counts[b];
        }
    }
    // The busbar with the most routed notes sets the depth for every lane; shorter lanes are
    // filled up with padding terms.
    bank.term_count = counts.empty() ? 0 : *std::max_element(counts.begin(), counts.end());
    bank.terms.assign(static_cast<std::size_t>(bank.term_lanes / GROUP) * bank.term_count,
                      BusbarTerms{});
    bank.term_of_cell.assign(static_cast<std::size_t>(bank.busbars) * GENERATOR_NOTES, 0);
    bank.live_terms.assign(bank.terms.size(), BusbarTerms{});
    bank.live_term_counts.assign(bank.term_lanes / GROUP, 0);
    bank.live_term_of_term.assign(bank.terms.size(), -1);
    bank.run_gates_on.assign(static_cast<std::size_t>(bank.term_lanes / GROUP) *
                                 ((bank.term_count + TERM_RUN - 1) / TERM_RUN),
                             0);
    bank.live_terms_stale = false;
    // A lane without notes reads notes 0.. through gates that stay 0.
    bank.lane_first_notes.assign(bank.term_lanes, 0);
    for (std::uint32_t b = 0; b < busbars; ++b) {
        std::uint32_t term = 0;
        for (std::uint32_t n = 0; n < GENERATOR_NOTES; ++n) {
            const std::size_t cell = b * GENERATOR_NOTES + n;
            if (bank.gate_ranges[cell].count == 0) continue;
            const std::size_t slot = term_slot(bank, term, b);
            bank.terms[slot / GROUP].notes[slot % GROUP] = static_cast<std::int32_t>(n);
            // Lets recompute_gates go from a cell straight to its slot in the product, without a
            // search, while contacts move.
            bank.term_of_cell[cell] = static_cast<std::uint32_t>(slot);
            const auto note = static_cast<std::ptrdiff_t>(n);
            if (term == 0) {
                // Records whether the lane's notes are consecutive: the first note if so, else -1.
                // The -1 sticks, since notes ascend and the note at term t is at least t, so it
                // cannot equal -1 + t.
                bank.lane_first_notes[b] = note;
            } else if (note != bank.lane_first_notes[b] + static_cast<std::ptrdiff_t>(term)) {
                bank.lane_first_notes[b] = -1;
            }
            ++term;
        }
        if (term == 0) bank.lane_first_notes[b] = 0;
    }
    // A run goes by rows when every lane of its group is consecutive; rows
    // that reach past the notes load only the notes there are.
    const std::size_t runs = runs_per_group(bank);
    bank.run_rows.assign(bank.run_gates_on.size(), 0);
    bank.run_row_notes.assign(bank.run_gates_on.size(), std::array<std::uint8_t, 8>{});
    bank.run_gates.assign(bank.run_gates_on.size(), std::array<float, 64>{});
    bank.live_runs.assign(bank.run_gates_on.size(), 0);
    bank.live_run_counts.assign(bank.term_lanes / GROUP, 0);
    for (std::size_t run = 0; run < bank.run_rows.size(); ++run) {
        const std::size_t g = run / runs;
        const auto t0 = static_cast<std::ptrdiff_t>(run % runs * TERM_RUN);
        bool rows = true;
        bool whole = true;
        for (std::size_t b = 0; b < GROUP; ++b) {
            const std::ptrdiff_t first = bank.lane_first_notes[g * GROUP + b];
            // How many notes remain from this lane's place at the start of the run. With 112
            // notes, a first note of 60 and a run starting at term 48, 112 - 108 = 4 are left to
            // load.
            const std::ptrdiff_t left = std::ptrdiff_t(GENERATOR_NOTES) - (first + t0);
            rows = rows && first >= 0;
            whole = whole && left >= std::ptrdiff_t(TERM_RUN);
            bank.run_row_notes[run][b] =
                static_cast<std::uint8_t>(std::clamp<std::ptrdiff_t>(left, 0, TERM_RUN));
        }
        // 1 means full rows of eight notes for every lane, 2 means at least one lane needs a
        // masked load, and 0 sends the group to the gather path.
        bank.run_rows[run] = rows ? (whole ? 1 : 2) : 0;
    }
}

// The product lane by lane. A lane adds its terms in ascending note order, the
// order of the plain sum over all 112 notes; the padding and the gates at 0
// add exact zeros (the sum starts at +0 and never becomes -0), so it gives
// that sum bit for bit.
void product_plain(const ContactBank& bank, const float* notes, float* lanes) {
    std::fill(lanes, lanes + bank.term_lanes, 0.0f);
    for (std::uint32_t g = 0; g < bank.term_lanes / GROUP; ++g) {
        // A group's live terms start at its fixed offset, however few of them are live.
        const BusbarTerms* terms =
            bank.live_terms.data() + static_cast<std::size_t>(g) * bank.term_count;
        for (std::uint32_t t = 0; t < bank.live_term_counts[g]; ++t, ++terms) {
            for (std::uint32_t b = 0; b < GROUP; ++b) {
                lanes[g * GROUP + b] += terms->gates[b] * notes[terms->notes[b]];
            }
        }
    }
}

#ifdef TESSEL_BUSBAR_AVX2
__attribute__((target("avx2"))) inline __m256 add_term(__m256 sum, const float* notes,
                                                       const BusbarTerms& term) {
    const __m256i index = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(term.notes.data()));
    // The indexes count floats, and the scale of 4 turns them into byte offsets. Padding terms are
    // gathered too, so their notes must also be valid indexes.
    const __m256 n = _mm256_i32gather_ps(notes, index, 4);
    return _mm256_add_ps(sum, _mm256_mul_ps(_mm256_loadu_ps(term.gates.data()), n));
}

// The first min(count, 8) lanes of `sum` to `out`.
__attribute__((target("avx2"))) inline void store_lanes(float* out, __m256 sum,
                                                        std::uint32_t count) {
    if (count >= GROUP) {
        _mm256_storeu_ps(out, sum);
        return;
    }
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    // Turns on the lanes whose number is below count: a count of 3 sets lanes 0 to 2. The masked
    // store leaves the other floats in memory untouched, so an output shorter than eight lanes is
    // not overrun.
    const __m256i mask = _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(count)), lane);
    _mm256_maskstore_ps(out, mask, sum);
}

// One run of eight terms by rows: lane b's products with its eight
// consecutive notes (from rows + first_notes[b], `rows` being the notes moved
// on by the run's first term), turned in registers so that vector t holds
// term t of every lane, then added in term order. Contiguous loads and
// shuffles cost far less time than a gather per term.
__attribute__((target("avx2"), always_inline)) inline __m256 add_rows(__m256 sum,
                                                                      const __m256 (&r)[GROUP]) {
    // First step of turning the 8 by 8 block. Unpacking works within each 128-bit half, so from
    // lanes a and b this one gives a0 b0 a1 b1 in the lower half and a4 b4 a5 b5 in the upper.
    const __m256 t0_1 = _mm256_unpacklo_ps(r[0], r[1]);
    const __m256 t1_1 = _mm256_unpackhi_ps(r[0], r[1]);
    const __m256 t2_1 = _mm256_unpacklo_ps(r[2], r[3]);
    const __m256 t3_1 = _mm256_unpackhi_ps(r[2], r[3]);
    const __m256 t4_1 = _mm256_unpacklo_ps(r[4], r[5]);
    const __m256 t5_1 = _mm256_unpackhi_ps(r[4], r[5]);
    const __m256 t6_1 = _mm256_unpacklo_ps(r[6], r[7]);
    const __m256 t7_1 = _mm256_unpackhi_ps(r[6], r[7]);
    // Joins pairs of lanes into fours. This one holds term 0 of lanes 0 to 3 in its lower half and
    // term 4 in its upper; the next three hold terms 1 and 5, 2 and 6, 3 and 7.
    const __m256 u0 = _mm256_shuffle_ps(t0_1, t2_1, 0x44);
    const __m256 u1 = _mm256_shuffle_ps(t0_1, t2_1, 0xEE);
    const __m256 u2 = _mm256_shuffle_ps(t1_1, t3_1, 0x44);
    const __m256 u3 = _mm256_shuffle_ps(t1_1, t3_1, 0xEE);
    const __m256 u4 = _mm256_shuffle_ps(t4_1, t6_1, 0x44);
    const __m256 u5 = _mm256_shuffle_ps(t4_1, t6_1, 0xEE);
    const __m256 u6 = _mm256_shuffle_ps(t5_1, t7_1, 0x44);
    const __m256 u7 = _mm256_shuffle_ps(t5_1, t7_1, 0xEE);
    // Selector 0x20 joins the two lower halves, which gives terms 0 to 3 in turn; 0x31 joins the
    // upper halves for terms 4 to 7. Reordering these additions could change the rounding and
    // break the match with product_plain.
    sum = _mm256_add_ps(sum, _mm256_permute2f128_ps(u0, u4, 0x20));
    sum = _mm256_add_ps(sum, _mm256_permute2f128_ps(u1, u5, 0x20));
    sum = _mm256_add_ps(sum, _mm256_permute2f128_ps(u2, u6, 0x20));
    sum = _mm256_add_ps(sum, _mm256_permute2f128_ps(u3, u7, 0x20));
    sum = _mm256_add_ps(sum, _mm256_permute2f128_ps(u0, u4, 0x31));
    sum = _mm256_add_ps(sum, _mm256_permute2f128_ps(u1, u5, 0x31));
    sum = _mm256_add_ps(sum, _mm256_permute2f128_ps(u2, u6, 0x31));
    return _mm256_add_ps(sum, _mm256_permute2f128_ps(u3, u7, 0x31));
}

// Needs eight notes in every lane's row, as run_rows == 1 promises, because the loads are not
// masked. With a first note of 24 and rows moved on by 8, a lane reads notes 32 to 39.
__attribute__((target("avx2"), always_inline)) inline __m256 add_row_run(
    __m256 sum, const float* rows, const std::ptrdiff_t* first_notes, const float* gates) {
    __m256 r[GROUP];
    for (std::size_t b = 0; b < GROUP; ++b) {
        r[b] = _mm256_mul_ps(_mm256_loadu_ps(gates + b * TERM_RUN),
                             _mm256_loadu_ps(rows + first_notes[b]));
    }
    return add_rows(sum, r);
}

// add_row_run where lane b has only notes[b] notes left in its row: the rest
// load as 0 (their gates are 0) and are never read.
__attribute__((target("avx2"))) inline __m256 add_short_row_run(
    __m256 sum, const float* rows, const std::ptrdiff_t* first_notes, const float* gates,
    const std::array<std::uint8_t, 8>& notes) {
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    __m256 r[GROUP];
    for (std::size_t b = 0; b < GROUP; ++b) {
        // A lane with 0 notes left gets an empty mask. Its row may start at or past the end of the
        // notes, and the masked load then reads nothing from there.
        const __m256i mask = _mm256_cmpgt_epi32(_mm256_set1_epi32(notes[b]), lane);
        r[b] = _mm256_mul_ps(_mm256_loadu_ps(gates + b * TERM_RUN),
                             _mm256_maskload_ps(rows + first_notes[b], mask));
    }
    return add_rows(sum, r);
}

// The same products and sums, eight lanes at a time (separate multiply and
// add: no fused forms). Runs that go by rows add the same terms in the same
// order as the live terms. Writes the first `count` lanes (at most the
// bank's lanes) straight to `out`.
__attribute__((target("avx2"))) void product_avx2(const ContactBank& bank, const float* notes,
                                                  float* out, std::uint32_t count) {
    const std::size_t runs = runs_per_group(bank);
    const std::uint32_t groups = (count + GROUP - 1) / GROUP;
    for (std::uint32_t g = 0; g < groups; ++g) {
        const std::size_t group_terms = static_cast<std::size_t>(g) * bank.term_count;
        __m256 sum = _mm256_setzero_ps();
        // Checking the group's first run is enough, as whether rows can be used depends on the
        // lanes and not on the run. A bank without routed notes has no runs and an empty run_rows,
        // hence the test on runs first.
        if (runs > 0 && bank.run_rows[g * runs] != 0) {
            // A group goes by rows when every lane of it is consecutive.
            const std::ptrdiff_t* first_notes = bank.lane_first_notes.data() + g * GROUP;
            const std::uint16_t* live = bank.live_runs.data() + g * runs;
            const std::uint32_t live_count = bank.live_run_counts[g];
            for (std::uint32_t i = 0; i < live_count; ++i) {
                const std::size_t run = live[i];
                const std::size_t t0 = (run - g * runs) * TERM_RUN;
                const float* gates = bank.run_gates[run].data();
                if (bank.run_rows[run] == 1) {
                    sum = add_row_run(sum, notes + t0, first_notes, gates);
                } else {
                    sum = add_short_row_run(sum, notes + t0, first_notes, gates,
                                            bank.run_row_notes[run]);
                }
            }
            // The last group may be partial: a count of 9 makes two groups, and the second stores
            // one lane.
            store_lanes(out + g * GROUP, sum, count - g * GROUP);
            continue;
        }
        const BusbarTerms* terms = bank.live_terms.data() + group_terms;
        const BusbarTerms* end = terms + bank.live_term_counts[g];
        // Four terms to a turn, still added one after another, so the rounding stays that of the
        // simple loop below.
        for (; terms + 4 <= end; terms += 4) {
            sum = add_term(sum, notes, terms[0]);
            sum = add_term(sum, notes, terms[1]);
            sum = add_term(sum, notes, terms[2]);
            sum = add_term(sum, notes, terms[3]);
        }
        for (; terms < end; ++terms) sum = add_term(sum, notes, *terms);
        store_lanes(out + g * GROUP, sum, count - g * GROUP);
    }
}

#endif

// Brings every cell the contact feeds up to date after its level changed. Each gate is summed
// afresh from all contacts routed to the cell instead of adjusted by a difference, so rounding
// errors do not pile up and a cell whose contacts are all at 0 returns to exactly 0.
void recompute_gates(ContactBank& bank, std::uint32_t contact_index) {
    const TapList& list = bank.taps[contact_index];
    for (std::uint8_t t = 0; t < list.count; ++t) {
        const BusbarTap& tap = list.taps[t];
        if (tap.busbar >= bank.busbars || tap.note >= GENERATOR_NOTES) continue;
        const std::size_t cell = tap.busbar * GENERATOR_NOTES + tap.note;
        const GateRange range = bank.gate_ranges[cell];
        float sum = 0.0f;
        for (std::uint32_t r = range.start; r < range.start + range.count; ++r) {
            const RoutingEntry& entry = bank.routing[r];
            if (entry.contact >= bank.contacts.size()) continue;
            const KeyContact& c = bank.contacts[entry.contact];
            sum += c.level * c.weight * entry.gain;
        }
        bank.gates[cell] = sum;
        set_slot_gate(bank, bank.term_of_cell[cell], sum);
        // One bit per note, in two 64-bit words for each busbar: note 70 is bit 6 of word 1.
        // step_moving_contacts merges these words into live_notes.
        std::uint64_t& word = bank.live_gates[tap.busbar][tap.note / 64];
        const std::uint64_t bit = std::uint64_t{1} << (tap.note % 64);
        word = sum != 0.0f ? (word | bit) : (word & ~bit);
    }
}

}  // namespace

// A 32-bit xorshift step: the new state is also the draw. A state other than 0 never reaches 0, so
// only the starting value needs guarding, which bank_random_state does.
std::uint32_t next_draw(std::uint32_t& state) {
    std::uint32_t x = state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    state = x;
    return x;
}

// Ranges from 0 to 1 with both ends included: the largest draws round up to 2^32 when converted to
// float, which gives exactly 1.
float unit_draw(std::uint32_t draw) {
    return static_cast<float>(draw) * 0x1p-32f;
}

// Hashes the seed and the contact's index, so the value does not depend on the order of calls and
// takes nothing from the bank's random state. The + 1 keeps contact 0 from hashing the bare seed,
// which is what bank_random_state does. The top 53 bits fill a double between 0 and 1.
float contact_tolerance(std::uint64_t seed, std::uint32_t contact) {
    const std::uint64_t s = (static_cast<std::uint64_t>(contact) + 1u) * 0x9E3779B9ull ^ seed;
    const std::uint64_t z = splitmix64_mix(s + SPLITMIX64_GAMMA);
    const double unit = static_cast<double>(z >> 11) * 0x1p-53;
    return static_cast<float>(std::min(unit, 1.0));
}

std::uint32_t bank_random_state(std::uint64_t seed) {
    const auto state = static_cast<std::uint32_t>(splitmix64_mix(seed + SPLITMIX64_GAMMA) >> 32);
    return state == 0 ? BAD_STATE_REPLACEMENT : state;
}

// Builds the whole bank in dependent steps: sizes and tolerances, the accepted taps, the routing
// sorted by cell, the gate ranges over it, and last the product layout, which reads those ranges.
// The same seed, layout and wiring give the same bank.
ContactBank build_contact_bank(const ContactBankLayout& layout, std::uint64_t seed,
                               TapWiring wiring) {
    ContactBank bank;
    // Zero contacts per key becomes 1, and more than 16 becomes 16; the later index arithmetic
    // uses this adjusted number, not the one in the layout.
    bank.contacts_per_key =
        layout.contacts_per_key == 0 ? 1u : std::min(layout.contacts_per_key, MAX_CONTACTS_PER_KEY);
    bank.keys = layout.keys;
    bank.busbars = layout.busbars;
    const std::uint32_t count = bank.keys * bank.contacts_per_key;
    bank.contacts.assign(count, KeyContact{});
    bank.taps.assign(count, TapList{});
    for (std::uint32_t o = 0; o < count; ++o)
        bank.contacts[o].tolerance = contact_tolerance(seed, o);

    std::vector<RoutingItem> items;
    for (std::uint32_t k = 0; k < bank.keys; ++k) {
        for (std::uint32_t c = 0; c < bank.contacts_per_key; ++c) {
            const std::uint32_t index = k * bank.contacts_per_key + c;
            const TapCandidates candidates = wiring(k, c);
            TapList& list = bank.taps[index];
            for (std::uint8_t t = 0; t < candidates.count && t < candidates.taps.size(); ++t) {
                const TapCandidate& tap = candidates.taps[t];
                // Skipped candidates leave no gap, as list.count advances only for accepted ones.
                // The tap list and the routing items are filled together, so each tap has a
                // routing entry for its cell.
                if (!tap.note || *tap.note >= GENERATOR_NOTES || tap.busbar >= bank.busbars ||
                    !std::isfinite(tap.gain) || list.count >= list.taps.size()) {
                    continue;
                }
                list.taps[list.count++] = {tap.gain, *tap.note, tap.busbar};
                items.push_back(
                    {tap.busbar, *tap.note, tap.gain, static_cast<std::uint16_t>(index)});
            }
        }
    }
    // Brings the items of one cell together, so a start and a count can describe them. The stable
    // sort leaves them in contact order, which fixes the order in which recompute_gates adds them.
    std::stable_sort(items.begin(), items.end(), [](const RoutingItem& a, const RoutingItem& b) {
        return a.busbar != b.busbar ? a.busbar < b.busbar : a.note < b.note;
    });

    const std::size_t cells = static_cast<std::size_t>(bank.busbars) * GENERATOR_NOTES;
    bank.gate_ranges.assign(cells, GateRange{});
    bank.routing.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        const RoutingItem& item = items[i];
        bank.routing.push_back({item.gain, item.contact});
        GateRange& range = bank.gate_ranges[item.busbar * GENERATOR_NOTES + item.note];
        // The first item of a cell sets the start. With items for cells A, A and B, A gets start 0
        // and count 2, and B gets start 2 and count 1.
        if (range.count == 0) range.start = static_cast<std::uint32_t>(i);
        ++range.count;
    }
    bank.gates.assign(cells, 0.0f);
    bank.live_gates.assign(bank.busbars, {0, 0});
    lay_out_terms(bank);
    bank.held.assign(bank.keys, 0);
    // Room for every contact once, which suffices because in_active_list keeps a contact from
    // being entered twice.
    bank.active.assign(count, 0);
    bank.active_count = 0;
    bank.random_state = bank_random_state(seed);
    return bank;
}

// Row 0 asks for note 24 on busbar 0, 36 on busbar 1 and 48 on busbar 2, and for 55, 60, 64 and 72
// on busbars 3 to 6. A candidate for which note_index gives no usable note is dropped by
// build_contact_bank.
TapCandidates continental_taps(std::uint32_t row, std::uint32_t contact) {
    const ToneGeneratorConfig config{};
    const auto k = static_cast<std::int32_t>(row);
    auto tap = [&](std::int32_t note, std::uint8_t busbar) {
        return TapCandidate{1.0f, ToneGenerator::note_index(config, note), busbar};
    };
    TapCandidates result;
    switch (contact) {
        case 0:
            result.taps[0] = tap(k + 24, 0);
            result.count = 1;
            break;
        case 1:
            result.taps[0] = tap(k + 36, 1);
            result.count = 1;
            break;
        case 2:
            result.taps[0] = tap(k + 48, 2);
            result.count = 1;
            break;
        // Takes every contact from 3 up, so a bank with more than four contacts per key wires the
        // mixture once for each further contact.
        default:
            // The IV mixture: a twelfth, two octaves, a seventeenth and three octaves
            // up.
            result.taps = {tap(k + 55, 3), tap(k + 60, 4), tap(k + 64, 5), tap(k + 72, 6)};
            result.count = 4;
            break;
    }
    return result;
}

ContactBank build_continental_bank(std::uint64_t seed, std::uint32_t contacts_per_key) {
    return build_contact_bank({CONTINENTAL_KEYS, contacts_per_key, CONTINENTAL_BUSBARS}, seed,
                              &continental_taps);
}

// Starts a new motion for one contact without touching its level, so a contact caught halfway goes
// on from where it is. The draws come before the index check: a call for a contact out of range
// still advances the random state. With two bounce windows a call uses 1 + 1 + 4 + 1 = 7 draws.
void press_contact(ContactBank& bank, std::uint32_t row, std::uint32_t contact, bool pressed,
                   const ContactTiming& timing, float velocity) {
    const std::uint32_t d = next_draw(bank.random_state);
    std::array<BounceWindow, 3> windows{};
    std::uint8_t count = 0;
    if (timing.bounce_amount > BOUNCE_THRESHOLD) {
        const std::uint32_t u = next_draw(bank.random_state);
        count = saturate_u8(std::floor(unit_draw(u) * BOUNCE_COUNT_SCALE));
        for (std::uint8_t w = 0; w < count && w < windows.size(); ++w) {
            // Window times count from the moment the contact switches, not from the key event, and
            // windows may overlap.
            const float start = unit_draw(next_draw(bank.random_state)) * BOUNCE_START_SPAN;
            const float length =
                unit_draw(next_draw(bank.random_state)) * BOUNCE_LENGTH_SPAN + BOUNCE_MIN_LENGTH;
            windows[w] = {start, start + length};
        }
    }
    const std::uint32_t r = next_draw(bank.random_state);

    const std::uint32_t index = row * bank.contacts_per_key + contact;
    if (index >= bank.contacts.size()) return;
    KeyContact& c = bank.contacts[index];

    const float bounce = clamp_value(timing.bounce_amount, 0.0f, 1.0f);
    // Velocity moves the travel time in a line from slow to fast, so 0.5 lies halfway between
    // them. A release takes half the time so found.
    float t = timing.slow_travel +
              clamp_value(velocity, 0.0f, 1.0f) * (timing.fast_travel - timing.slow_travel);
    if (!pressed) t *= 0.5f;
    // The draw read as a signed number gives -1 to 1, so the jitter lies between 0.9 and 1.1.
    const float jitter =
        1.0f + static_cast<float>(static_cast<std::int32_t>(d)) * 0x1p-31f * TRAVEL_JITTER;
    c.travel = jitter * std::fmax(t, 0.0f) * c.tolerance;
    // Half to all of the bounce amount: at an amount of 0.8 the depth lies between 0.4 and 0.8,
    // and a release halves that.
    float depth = (unit_draw(r) * 0.5f + 0.5f) * bounce;
    if (!pressed) depth *= 0.5f;

    c.target = pressed ? 1 : 0;
    c.elapsed = 0.0f;
    c.bounce_depth = depth;
    c.windows = windows;
    c.bounce_count = count;
    // Makes contact_step hold the present level until the travel time has passed.
    c.switched = false;
    c.smoothing_time = bounce * SMOOTHING_SLOPE + SMOOTHING_AT_ZERO;
    // A contact that is still moving keeps its place in the list and just follows the new target.
    if (!c.in_active_list && bank.active_count < bank.active.size()) {
        c.in_active_list = true;
        bank.active[bank.active_count++] = static_cast<std::uint16_t>(index);
    }
}

// A second press of a held row does nothing, so held_count stays equal to the number of held rows
// and the contacts do not bounce again.
void press_bank_key(ContactBank& bank, std::uint32_t row, const ContactTiming& timing,
                    float velocity) {
    if (row >= bank.keys || bank.held[row]) return;
    bank.held[row] = 1;
    ++bank.held_count;
    for (std::uint32_t c = 0; c < bank.contacts_per_key; ++c) {
        press_contact(bank, row, c, true, timing, velocity);
    }
}

// Lowers held_count at once, while the contacts stay on the active list until they settle; the
// sound fades through step_moving_contacts.
void release_bank_key(ContactBank& bank, std::uint32_t row, const ContactTiming& timing) {
    if (row >= bank.keys || !bank.held[row]) return;
    bank.held[row] = 0;
    if (bank.held_count > 0) --bank.held_count;
    for (std::uint32_t c = 0; c < bank.contacts_per_key; ++c) {
        press_contact(bank, row, c, false, timing, RELEASE_VELOCITY);
    }
}

// Each held key goes through a normal release with its travel and bounce, unlike
// clear_contact_bank, which silences the bank at once.
void release_all_bank_keys(ContactBank& bank, const ContactTiming& timing) {
    for (std::uint32_t row = 0; row < bank.keys; ++row) {
        if (bank.held[row]) release_bank_key(bank, row, timing);
    }
}

// Resets contacts, held keys and every copy of the gates together: run counts left above 0 over
// gates of 0 would upset the on and off counting in set_slot_gate. Wiring, layout, tolerances and
// the random state stay, so later presses continue the same sequence of draws.
void clear_contact_bank(ContactBank& bank) {
    for (KeyContact& c : bank.contacts) {
        c.level = 0.0f;
        c.switched = true;
        c.in_active_list = false;
    }
    bank.active_count = 0;
    std::fill(bank.held.begin(), bank.held.end(), 0);
    bank.held_count = 0;
    std::fill(bank.gates.begin(), bank.gates.end(), 0.0f);
    for (BusbarTerms& term : bank.terms) term.gates.fill(0.0f);
    std::fill(bank.run_gates_on.begin(), bank.run_gates_on.end(), 0);
    std::fill(bank.live_term_of_term.begin(), bank.live_term_of_term.end(), -1);
    std::fill(bank.live_term_counts.begin(), bank.live_term_counts.end(), 0);
    for (auto& gates : bank.run_gates) gates.fill(0.0f);
    std::fill(bank.live_run_counts.begin(), bank.live_run_counts.end(), 0);
    bank.live_terms_stale = false;
    std::fill(bank.live_gates.begin(), bank.live_gates.end(), std::array<std::uint64_t, 2>{0, 0});
    bank.live_notes = {0, 0};
}

// Advances one contact by dt and returns true once it rests at its target, which lets the caller
// drop it from the active list. Nothing moves until the travel time is over.
bool contact_step(KeyContact& contact, float dt, float coefficient) {
    contact.elapsed += dt;
    const float since = contact.elapsed - contact.travel;
    if (!contact.switched) {
        if (contact.elapsed < contact.travel) return false;
        contact.switched = true;
    }
    const bool pressed = contact.target != 0;
    const float final_level = pressed ? 1.0f : 0.0f;
    float goal = final_level;
    for (std::uint8_t w = 0; w < contact.bounce_count && w < contact.windows.size(); ++w) {
        const BounceWindow& window = contact.windows[w];
        if (window.start <= since && since < window.end) {
            // A bounce pulls the contact back from its target: with a depth of 0.75, a pressed
            // contact heads for 0.25 and a released one for 0.75 while the window lasts.
            goal = pressed ? 1.0f - contact.bounce_depth : contact.bounce_depth;
        }
    }
    contact.level = contact.level + coefficient * (goal - contact.level);
    if (since > SETTLE_AFTER && std::fabs(contact.level - final_level) < SETTLE_DISTANCE) {
        // Snaps to exactly 0 or 1. The smoothing alone only approaches the target, and a released
        // contact must reach 0 for its gates and runs to count as silent.
        contact.level = final_level;
        return true;
    }
    return false;
}

void step_moving_contacts(ContactBank& bank, float dt) {
    // Written as !(dt > 0) so that a NaN step is refused along with zero and negative ones.
    if (bank.active_count == 0 || !(dt > 0.0f) || !std::isfinite(dt)) return;
    std::uint32_t f = 0;
    while (f < bank.active_count) {
        const std::uint32_t i = bank.active[f];
        // Starts as true so that an index outside the contacts is removed from the list instead of
        // being met again at every step.
        bool settled = true;
        if (i < bank.contacts.size()) {
            KeyContact& c = bank.contacts[i];
            // Contacts set moving with the same bounce amount share a smoothing time, so the
            // exponential is worked out again only when that time or dt differs from the last one
            // used.
            if (c.smoothing_time != bank.cached_smoothing_time || dt != bank.cached_dt) {
                bank.cached_smoothing_time = c.smoothing_time;
                bank.cached_dt = dt;
                bank.cached_coefficient =
                    1.0f - std::exp(-dt / std::fmax(c.smoothing_time, MIN_SMOOTHING_TIME));
            }
            settled = contact_step(c, dt, bank.cached_coefficient);
            if (settled) c.in_active_list = false;
            recompute_gates(bank, i);
        }
        if (settled) {
            // The last entry fills the gap and f stays where it is, so the moved contact is still
            // stepped in this pass. The order of the list is not kept.
            bank.active[f] = bank.active[bank.active_count - 1];
            --bank.active_count;
        } else {
            ++f;
        }
    }
    // Done once after all contacts have moved, however many runs changed, and before the next
    // product reads the live terms.
    if (bank.live_terms_stale) rebuild_live_terms(bank);
    NoteMask notes{0, 0};
    for (const auto& live : bank.live_gates) {
        notes[0] |= live[0];
        notes[1] |= live[1];
    }
    bank.live_notes = notes;
}

namespace {

inline void product_into(const ContactBank& bank, const float* notes, std::span<float> busbars,
                         bool avx2) {
    // Writes no more busbars than both the bank and the caller's span have.
    const std::uint32_t count = std::min<std::uint32_t>(bank.busbars, busbars.size());
    alignas(32) std::array<float, MAX_LANES> lanes;
#ifdef TESSEL_BUSBAR_AVX2
    if (avx2) {
        // Busbars that all have a lane are written in place.
        if (count <= bank.term_lanes) {
            product_avx2(bank, notes, busbars.data(), count);
            return;
        }
        product_avx2(bank, notes, lanes.data(), bank.term_lanes);
    } else {
        product_plain(bank, notes, lanes.data());
    }
#else
    (void)avx2;
    product_plain(bank, notes, lanes.data());
#endif
    const std::uint32_t carried = std::min(count, bank.term_lanes);
    std::copy_n(lanes.begin(), carried, busbars.begin());
    std::fill(busbars.begin() + carried, busbars.begin() + count, 0.0f);
}

}  // namespace

void busbar_product(const ContactBank& bank, std::span<const float, GENERATOR_NOTES> notes,
                    std::span<float> busbars) {
    // Looked up on the first call and kept for all later ones.
    static const bool avx2 = best_simd_path() == SimdPath::Avx2;
    product_into(bank, notes.data(), busbars, avx2);
}

void sum_busbars(const ContactBank& bank, std::span<const float, GENERATOR_NOTES> notes,
                 std::span<float> busbars, SimdPath path) {
    // Both counts must be 0: after the last key is released, its contacts still sound until they
    // leave the active list.
    if (bank.held_count == 0 && bank.active_count == 0) {
        std::fill(busbars.begin(), busbars.end(), 0.0f);
        return;
    }
    // A request for AVX2 is met only where the processor offers it, since those instructions would
    // otherwise fault; the plain product serves as the fallback.
    product_into(bank, notes.data(), busbars,
                 path == SimdPath::Avx2 && simd_path_available(SimdPath::Avx2));
}

// Returns a linear gain for the number of held keys, with counts above 10 sharing entry 10. The
// amount scales the decibels, not the gain: an entry of -6 at amount 0.5 would give -3 dB, about
// 0.71. An amount of 0, or one that is not finite, gives 1.
float busbar_loading_target(std::uint32_t held, float amount) {
    const float m = std::isfinite(amount) ? clamp_value(amount, 0.0f, 1.0f) : 0.0f;
    const float db = BUSBAR_LOADING_DB[std::min<std::uint32_t>(held, 10)];
    const float target = std::pow(10.0f, db * m / 20.0f);
    return std::isfinite(target) ? target : 0.0f;
}

}  // namespace tessel
