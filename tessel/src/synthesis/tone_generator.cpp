#include "synthesis/tone_generator.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TESSEL_GENERATOR_AVX2 1
#endif

#include "synthesis/numeric.h"

namespace tessel {
namespace {

constexpr float DEFAULT_A4 = 440.0f;
constexpr double TWO_POW_32 = 4294967296.0;

double sanitized_reference_c(double reference_c) {
    if (std::isfinite(reference_c) && reference_c >= 1.0 && reference_c <= 1000.0) {
        return reference_c;
    }
    return GENERATOR_REFERENCE_C;
}

float sanitized_headroom(float headroom) {
    if (!std::isfinite(headroom)) return 0.0f;
    return clamp_value(headroom, 0.0f, 1.0f);
}

std::uint32_t octave_limit(std::uint8_t octaves) {
    return octaves == 0 ? 1u : std::min<std::uint32_t>(octaves, GENERATOR_MAX_OCTAVES);
}

SawTableRead table_read(const SawTable& table) {
    SawTableRead read;
    read.pairs = table.pairs.data();
    read.shift = table.shift;
    read.low_mask = (1u << table.shift) - 1u;
    // 2^-shift, built from its exponent bits: exact, and no libm call per sample.
    read.fraction_scale = std::bit_cast<float>((127u - table.shift) << 23);
    return read;
}

// One octave's twelve pulse outputs: each note reads its phase p and the
// delayed copy p - offset, interpolating linearly between a table entry and
// its successor as entry + fraction x step. The 24 phases are handled in
// separate passes, so the index and interpolation arithmetic vectorises and
// only the table loads stay scalar. Every value is computed with the same
// single-precision operations as one read at a time.
void read_octave(const SawTableRead& table, const std::array<std::uint32_t, 12>& phases,
                 std::uint32_t octave, std::uint32_t offset, float* out) {
    std::array<std::uint32_t, 24> phase{};
    for (std::size_t j = 0; j < 12; ++j) {
        phase[j] = phases[j] << octave;
        phase[12 + j] = phase[j] - offset;
    }
    std::array<std::uint32_t, 24> index{};
    std::array<float, 24> fraction{};
    for (std::size_t k = 0; k < 24; ++k) {
        index[k] = phase[k] >> table.shift;
        fraction[k] = static_cast<float>(static_cast<std::int32_t>(phase[k] & table.low_mask)) *
                      table.fraction_scale;
    }
    std::array<float, 24> a{}, step{};
    for (std::size_t k = 0; k < 24; ++k) {
        a[k] = table.pairs[2 * index[k]];
        step[k] = table.pairs[2 * index[k] + 1];
    }
    std::array<float, 24> value{};
    for (std::size_t k = 0; k < 24; ++k) value[k] = a[k] + fraction[k] * step[k];
    for (std::size_t j = 0; j < 12; ++j) out[j] = value[j] - value[12 + j];
}

#ifdef TESSEL_GENERATOR_AVX2
// The same octave eight reads at a time: its 24 reads (12 phases p, then the
// 12 delayed copies q) fill three groups of eight lanes. Separate multiply,
// add and subtract (no fused forms: the target enables AVX2 only) give the
// plain path's results bit for bit.
struct OctaveLanes {
    __m256i low_mask;
    __m256 scale;
    __m128i shift;
};

// Eight lanes' interpolated reads. A 32-bit phase shifted right by the
// table's shift is already below the table size. An entry and its step sit
// side by side, so each lane's pair comes in as one 64-bit element: two
// four-lane gathers cost fewer cycles than two eight-lane ones. The pairs of
// lanes 0, 1, 4, 5 and 2, 3, 6, 7 are gathered together, so splitting them
// into entries and steps puts both back in lane order.
__attribute__((target("avx2"))) inline __m256 read_lanes8(const float* pairs, const OctaveLanes& k,
                                                          __m256i phase) {
    const __m256i index = _mm256_permute4x64_epi64(_mm256_srl_epi32(phase, k.shift), 0xD8);
    const auto* base = reinterpret_cast<const long long*>(pairs);
    const __m256 low =
        _mm256_castsi256_ps(_mm256_i32gather_epi64(base, _mm256_castsi256_si128(index), 8));
    const __m256 high =
        _mm256_castsi256_ps(_mm256_i32gather_epi64(base, _mm256_extracti128_si256(index, 1), 8));
    const __m256 a = _mm256_shuffle_ps(low, high, 0x88);
    const __m256 step = _mm256_shuffle_ps(low, high, 0xDD);
    const __m256 fraction =
        _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_and_si256(phase, k.low_mask)), k.scale);
    return _mm256_add_ps(a, _mm256_mul_ps(fraction, step));
}

// One octave's twelve outputs, notes 0..7 and 8..11.
struct OctaveNotes {
    __m256 low;
    __m128 high;
};

// `first` holds the octave's phases of semitones 0..7, `last` those of 4..11.
__attribute__((target("avx2"))) inline OctaveNotes read_octave_avx2(const SawTableRead& table,
                                                                    __m256i p_first, __m256i p_last,
                                                                    std::uint32_t offset) {
    const OctaveLanes k{_mm256_set1_epi32(static_cast<int>(table.low_mask)),
                        _mm256_set1_ps(table.fraction_scale),
                        _mm_cvtsi32_si128(static_cast<int>(table.shift))};
    const __m256i delay = _mm256_set1_epi32(static_cast<int>(offset));
    const __m256i q_first = _mm256_sub_epi32(p_first, delay);  // q 0..7
    const __m256i q_last = _mm256_sub_epi32(p_last, delay);    // q 4..11
    // p 8..11 and q 0..3
    const __m256i middle = _mm256_permute2x128_si256(p_last, q_first, 0x21);
    const __m256 a = read_lanes8(table.pairs, k, p_first);
    const __m256 b = read_lanes8(table.pairs, k, middle);
    const __m256 c = read_lanes8(table.pairs, k, q_last);
    // Notes 0..7: p 0..7 less q 0..7 (the upper half of b, the lower of c);
    // notes 8..11: p 8..11 less q 8..11.
    return {_mm256_sub_ps(a, _mm256_permute2f128_ps(b, c, 0x21)),
            _mm_sub_ps(_mm256_castps256_ps128(b), _mm256_extractf128_ps(c, 1))};
}

// The edge smoothers of one octave's notes: state + coefficient x (output -
// state), the new state being the output.
__attribute__((target("avx2"))) inline OctaveNotes smooth_edges(OctaveNotes x, float* states,
                                                                const float* coefficients) {
    const __m256 s = _mm256_loadu_ps(states);
    const __m128 s_high = _mm_loadu_ps(states + 8);
    const __m256 y =
        _mm256_add_ps(s, _mm256_mul_ps(_mm256_loadu_ps(coefficients), _mm256_sub_ps(x.low, s)));
    const __m128 y_high =
        _mm_add_ps(s_high, _mm_mul_ps(_mm_loadu_ps(coefficients + 8), _mm_sub_ps(x.high, s_high)));
    _mm256_storeu_ps(states, y);
    _mm_storeu_ps(states + 8, y_high);
    return {y, y_high};
}

// Eight phases one sample on: phase + increment + saturated (deviation x
// increment), the increment taken as its float value.
__attribute__((target("avx2"))) inline __m256i advanced_phases(const std::uint32_t* phases,
                                                               const std::uint32_t* increments,
                                                               const float* increment_reals,
                                                               float deviation) {
    const __m256i inc = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(increments));
    const __m256 delta_real =
        _mm256_mul_ps(_mm256_set1_ps(deviation), _mm256_loadu_ps(increment_reals));
    // 2^31 and above saturate to INT32_MAX and NaN gives 0; below -2^31 the
    // conversion itself gives INT32_MIN.
    __m256i delta = _mm256_cvttps_epi32(delta_real);
    const __m256 too_high = _mm256_cmp_ps(delta_real, _mm256_set1_ps(2147483648.0f), _CMP_GE_OQ);
    delta = _mm256_blendv_epi8(delta, _mm256_set1_epi32(0x7FFFFFFF), _mm256_castps_si256(too_high));
    const __m256 ordered = _mm256_cmp_ps(delta_real, delta_real, _CMP_ORD_Q);
    delta = _mm256_and_si256(delta, _mm256_castps_si256(ordered));
    const __m256i phase = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(phases));
    return _mm256_add_epi32(_mm256_add_epi32(phase, inc), delta);
}

#endif

}  // namespace

ToneGenerator::ToneGenerator(const ToneGeneratorConfig& config, std::uint64_t seed,
                             float sample_rate)
    : sample_rate_(static_cast<double>(floor_sample_rate(sample_rate))),
      reference_c_(sanitized_reference_c(config.reference_c)),
      headroom_(sanitized_headroom(config.headroom)),
      configured_octaves_(config.octaves),
      octave_count_(octave_limit(config.octaves)) {
    set_simd_path(best_simd_path());
    edge_coefficients_.fill(1.0f);
    for (std::uint64_t j = 0; j < 12; ++j) {
        const std::uint64_t z = splitmix64_mix((seed ^ (j + 1)) + SPLITMIX64_GAMMA);
        phases_[j] = static_cast<std::uint32_t>(z >> 32);
    }
    set_pulse_width(0.5f, 0.0f);
    build_tables();
}

std::optional<std::uint8_t> ToneGenerator::note_index(const ToneGeneratorConfig& config,
                                                      std::int32_t note) {
    const double reference_c = sanitized_reference_c(config.reference_c);
    const double base_real = std::round(12.0 * std::log2(reference_c / 440.0) + 69.0);
    const std::int64_t base = std::max<std::int64_t>(static_cast<std::int64_t>(base_real), 0);
    const std::int64_t d = static_cast<std::int64_t>(note) - base;
    if (d < 0) return std::nullopt;
    const std::int64_t octave = d / 12;
    const std::int64_t semitone = d % 12;
    if (octave >= static_cast<std::int64_t>(octave_limit(config.octaves))) return std::nullopt;
    return static_cast<std::uint8_t>(1 + 12 * octave + semitone);
}

void ToneGenerator::build_tables() {
    tables_ = saw_tables(sample_rate_, reference_c_, headroom_, octave_count_);
    table_octaves_ = std::min<std::uint32_t>(octave_count_, tables_->size());
    for (std::uint32_t o = 0; o < table_octaves_; ++o) table_reads_[o] = table_read((*tables_)[o]);
    edge_states_.fill(0.0f);
    update_increments();
}

double ToneGenerator::semitone_frequency(std::uint32_t semitone, std::uint32_t octave) const {
    const double exponent = static_cast<double>(semitone) / 12.0 + static_cast<double>(octave);
    return reference_c_ * std::exp2(exponent) * a4_ / 440.0 *
           std::exp2(static_cast<double>(detune_[semitone]) / 1200.0);
}

void ToneGenerator::update_increments() {
    for (std::uint32_t j = 0; j < 12; ++j) {
        const double f = semitone_frequency(j, 0);
        increments_[j] = saturate_u32(f * TWO_POW_32 / sample_rate_);
        increment_reals_[j] = static_cast<float>(increments_[j]);
    }
    if (edge_on_) update_edge_coefficients();
}

void ToneGenerator::set_tuning(float a4) {
    if (!std::isfinite(a4)) return;
    a4_ = static_cast<double>(clamp_value(a4, 400.0f, 480.0f));
    update_increments();
}

void ToneGenerator::set_detune(std::span<const float, 12> cents) {
    for (std::size_t j = 0; j < 12; ++j) {
        detune_[j] = std::isfinite(cents[j]) ? clamp_value(cents[j], -50.0f, 50.0f) : 0.0f;
    }
    update_increments();
}

void ToneGenerator::set_pulse_width(float width, float slope) {
    if (!std::isfinite(width) || !std::isfinite(slope)) return;
    const float d = static_cast<float>(std::max<std::uint32_t>(octave_count_, 2u) - 1u);
    for (std::uint32_t k = 0; k < GENERATOR_MAX_OCTAVES; ++k) {
        const float w =
            clamp_value(width + (static_cast<float>(k) / d - 0.5f) * slope, 0.05f, 0.95f);
        pulse_offsets_[k] = saturate_u32(static_cast<double>(w) * TWO_POW_32);
    }
}

void ToneGenerator::set_edge(float ratio) {
    if (!std::isfinite(ratio)) return;
    if (ratio <= 0.0f) {
        edge_on_ = false;
        edge_ratio_ = 0.0f;
        return;
    }
    // Seeding the smoothers with the current outputs makes switching on silent.
    if (!edge_on_) {
        refresh_skipped_outputs();
        edge_states_ = outputs_;
    }
    edge_ratio_ = clamp_value(ratio, 0.001f, 1000.0f);
    edge_on_ = true;
    update_edge_coefficients();
}

void ToneGenerator::refresh_skipped_outputs() {
    if (!stale_) return;
    // The octaves the last tick skipped, read as it would have read them.
    for (std::uint32_t o = 0; o < table_octaves_; ++o) {
        read_octave(table_reads_[o], phases_, o, tick_offsets_[o], &outputs_[1 + 12 * o]);
    }
    stale_ = false;
}

void ToneGenerator::update_edge_coefficients() {
    const double two_pi = 2.0 * std::numbers::pi;
    for (std::uint32_t o = 0; o < octave_count_; ++o) {
        for (std::uint32_t j = 0; j < 12; ++j) {
            const std::uint32_t index = 1 + 12 * o + j;
            if (index >= GENERATOR_NOTES) continue;
            const double f = semitone_frequency(j, o);
            const double c =
                -std::expm1(-two_pi * static_cast<double>(edge_ratio_) * f / sample_rate_);
            edge_coefficients_[index] = static_cast<float>(clamp_value(c, 0.0, 1.0));
        }
    }
}

void ToneGenerator::set_simd_path(SimdPath path) {
#ifdef TESSEL_GENERATOR_AVX2
    use_avx2_ = path == SimdPath::Avx2 && simd_path_available(SimdPath::Avx2);
#else
    (void)path;
#endif
}

void ToneGenerator::tick(float deviation) {
    tick(deviation, ALL_GENERATOR_NOTES);
}

std::uint32_t ToneGenerator::read_octaves(const NoteMask& wanted) const {
    const std::uint32_t all = (1u << table_octaves_) - 1u;
    if (edge_on_) return all;
    // Octave o holds notes 1 + 12 o .. 12 + 12 o.
    const unsigned __int128 notes =
        (static_cast<unsigned __int128>(wanted[1]) << 64 | wanted[0]) >> 1;
    std::uint32_t octaves = 0;
    for (std::uint32_t o = 0; o < table_octaves_; ++o) {
        if (static_cast<std::uint32_t>(notes >> (12 * o)) & 0xFFFu) octaves |= 1u << o;
    }
    return octaves;
}

void ToneGenerator::tick(float deviation, const NoteMask& wanted) {
    if (!std::isfinite(deviation)) deviation = 0.0f;
    deviation = clamp_value(deviation, -headroom_, headroom_);
    tick_offsets_ = pulse_offsets_;
    const std::uint32_t octaves = read_octaves(wanted);
    stale_ = octaves != (1u << table_octaves_) - 1u;
#ifdef TESSEL_GENERATOR_AVX2
    if (use_avx2_) {
        tick_avx2(deviation, octaves);
        return;
    }
#endif
    for (std::size_t j = 0; j < 12; ++j) {
        const float delta_real = deviation * increment_reals_[j];
        const auto delta = static_cast<std::uint32_t>(saturate_i32(delta_real));
        phases_[j] = phases_[j] + increments_[j] + delta;
    }
    for (std::uint32_t o = 0; o < table_octaves_; ++o) {
        if ((octaves >> o & 1u) == 0) continue;
        read_octave(table_reads_[o], phases_, o, pulse_offsets_[o], &outputs_[1 + 12 * o]);
    }
    if (edge_on_) {
        for (std::size_t n = 0; n < GENERATOR_NOTES; ++n) {
            edge_states_[n] =
                edge_states_[n] + edge_coefficients_[n] * (outputs_[n] - edge_states_[n]);
            outputs_[n] = edge_states_[n];
        }
    }
}

#ifdef TESSEL_GENERATOR_AVX2
// tick() eight lanes at a time: the same operations in the same order for
// every value.
__attribute__((target("avx2"))) void ToneGenerator::tick_avx2(float deviation,
                                                              std::uint32_t octaves) {
    // Lanes 0..7 and 4..11, both from the phases as they were; the shared
    // lanes 4..7 come out the same in either.
    const __m256i first =
        advanced_phases(&phases_[0], &increments_[0], &increment_reals_[0], deviation);
    const __m256i last =
        advanced_phases(&phases_[4], &increments_[4], &increment_reals_[4], deviation);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(&phases_[4]), last);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(&phases_[0]), first);

    // Octave o reads the phases shifted left by o bits. Unrolled, every
    // octave's offsets and shifts are constants. The edge smoothers take each
    // octave's notes while they are in registers; the notes outside the
    // octaves stay 0 with or without them. The stores of the outputs may alias
    // any member, so the loop reads what it needs into locals first.
    const bool edge = edge_on_;
    const SawTableRead* reads = table_reads_.data();
    const std::uint32_t* offsets = pulse_offsets_.data();
    float* states = edge_states_.data();
    const float* coefficients = edge_coefficients_.data();
    float* outputs = outputs_.data();
#pragma GCC unroll 9
    for (std::uint32_t o = 0; o < GENERATOR_MAX_OCTAVES; ++o) {
        if ((octaves >> o & 1u) == 0) continue;
        const std::size_t note = 1 + 12 * o;
        OctaveNotes x = read_octave_avx2(reads[o], _mm256_slli_epi32(first, static_cast<int>(o)),
                                         _mm256_slli_epi32(last, static_cast<int>(o)), offsets[o]);
        if (edge) x = smooth_edges(x, states + note, coefficients + note);
        _mm256_storeu_ps(outputs + note, x.low);
        _mm_storeu_ps(outputs + note + 8, x.high);
    }
}
#endif

}  // namespace tessel
