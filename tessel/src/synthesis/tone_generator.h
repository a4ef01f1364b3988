// The single tone source both organ models share: a top-octave generator with
// divider octaves. Twelve 32-bit phase accumulators run at the semitones of the
// lowest octave; octave o reads the same phase shifted left by o bits, so all
// octaves of a semitone stay phase-locked. Every note output is a pulse wave
// formed as the difference of two reads of its octave's band-limited sawtooth.
// The generator owns (a share of) its tables; only construction allocates.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "synthesis/saw_table.h"
#include "synthesis/simd_path.h"

namespace tessel {

inline constexpr std::size_t GENERATOR_NOTES = 112;
inline constexpr std::size_t GENERATOR_MAX_OCTAVES = 9;
inline constexpr double GENERATOR_REFERENCE_C = 32.70319566257483;

// One bit per generator note index (bit n % 64 of word n / 64).
using NoteMask = std::array<std::uint64_t, 2>;
inline constexpr NoteMask ALL_GENERATOR_NOTES = {~std::uint64_t{0}, ~std::uint64_t{0}};

struct ToneGeneratorConfig {
    double reference_c = GENERATOR_REFERENCE_C;
    float headroom = 0.1f;
    std::uint8_t octaves = 9;
};

// What a read of one table needs: the phase's top `shift` bits index the
// pairs, the low bits times 2^-shift are the fraction.
struct SawTableRead {
    const float* pairs = nullptr;
    std::uint32_t shift = 0;
    std::uint32_t low_mask = 0;
    float fraction_scale = 0.0f;
};

class ToneGenerator {
  public:
    ToneGenerator(const ToneGeneratorConfig& config, std::uint64_t seed, float sample_rate);

    // MIDI note number to generator note index (1 + 12 octave + semitone), or
    // none below the reference C or beyond the configured octaves.
    [[nodiscard]] static std::optional<std::uint8_t> note_index(const ToneGeneratorConfig& config,
                                                                std::int32_t note);

    // The AVX2 path where the processor has it (the default), else plain;
    // both give the same bits.
    void set_simd_path(SimdPath path);

    void set_tuning(float a4);
    void set_pulse_width(float width, float slope);
    void set_edge(float ratio);
    void set_detune(std::span<const float, 12> cents);

    // One sample: advances every phase by its increment scaled by
    // (1 + deviation) and recomputes the 112 note outputs.
    void tick(float deviation);
    // The same tick when only the notes in `wanted` are read this sample: every
    // phase advances, but while the edge smoothers are off an octave none of
    // whose notes is wanted keeps its older outputs.
    void tick(float deviation, const NoteMask& wanted);

    [[nodiscard]] std::span<const float, GENERATOR_NOTES> outputs() const { return outputs_; }

    [[nodiscard]] double sample_rate() const { return sample_rate_; }
    [[nodiscard]] double a4() const { return a4_; }
    [[nodiscard]] std::uint32_t octave_count() const { return octave_count_; }
    [[nodiscard]] float headroom() const { return headroom_; }
    [[nodiscard]] bool edge_on() const { return edge_on_; }
    [[nodiscard]] float edge_ratio() const { return edge_ratio_; }
    [[nodiscard]] const SawTables& tables() const { return *tables_; }
    [[nodiscard]] const std::array<std::uint32_t, 12>& increments() const { return increments_; }
    [[nodiscard]] const std::array<std::uint32_t, 12>& phases() const { return phases_; }
    [[nodiscard]] const std::array<std::uint32_t, GENERATOR_MAX_OCTAVES>& pulse_offsets() const {
        return pulse_offsets_;
    }
    [[nodiscard]] const std::array<float, GENERATOR_NOTES>& edge_coefficients() const {
        return edge_coefficients_;
    }

  private:
    void build_tables();
    void update_increments();
    void update_edge_coefficients();
    void tick_avx2(float deviation, std::uint32_t octaves);
    // Bit o set when octave o is read this tick.
    [[nodiscard]] std::uint32_t read_octaves(const NoteMask& wanted) const;
    void refresh_skipped_outputs();
    [[nodiscard]] double semitone_frequency(std::uint32_t semitone, std::uint32_t octave) const;

    std::shared_ptr<const SawTables> tables_;
    double sample_rate_;
    double reference_c_;
    float headroom_;
    std::uint8_t configured_octaves_;
    std::uint32_t octave_count_;
    double a4_ = 440.0;
    std::array<float, 12> detune_{};
    std::array<std::uint32_t, 12> phases_{};
    std::array<std::uint32_t, 12> increments_{};
    std::array<float, 12> increment_reals_{};  // the increments as floats
    std::array<float, GENERATOR_NOTES> edge_coefficients_{};
    std::array<float, GENERATOR_NOTES> edge_states_{};
    std::array<float, GENERATOR_NOTES> outputs_{};
    std::array<std::uint32_t, GENERATOR_MAX_OCTAVES> pulse_offsets_{};
    std::array<SawTableRead, GENERATOR_MAX_OCTAVES> table_reads_{};
    std::uint32_t table_octaves_ = 0;  // octaves with a table
    float edge_ratio_ = 0.0f;
    bool edge_on_ = false;
    // The table reads gather eight lanes at once where the processor allows.
    bool use_avx2_ = false;
    // The pulse offsets the last tick read with, and whether it skipped an octave.
    std::array<std::uint32_t, GENERATOR_MAX_OCTAVES> tick_offsets_{};
    bool stale_ = false;
};

}  // namespace tessel
