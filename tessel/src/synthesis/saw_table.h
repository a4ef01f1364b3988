// The band-limited sawtooth tables the tone generator reads, one per octave.
// A table's samples are the single-precision roundings of a sine series
// summed in double precision; they are built off the audio thread and shared,
// immutable, by every generator whose octaves have the same shapes.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace tessel {

// One octave's band-limited rising sawtooth, one period long.
struct SawTable {
    std::vector<float> samples;  // size is a power of two, 2048..65536
    // Entry i and the step to its successor (wrapping round), side by side, so
    // a read loads both from one place and does not subtract them again.
    std::vector<float> pairs;
    std::uint32_t shift = 0;  // 32 - log2(size)
};

using SawTables = std::vector<SawTable>;

// Samples of -(2/pi) * sum_{k=1..harmonics} sin(2 pi k i/size) / k, summed in
// double precision and rounded to float once.
[[nodiscard]] std::vector<float> saw_table_samples(std::uint32_t harmonics, std::uint32_t size);
[[nodiscard]] SawTable saw_table(std::uint32_t harmonics, std::uint32_t size);

// Harmonic count and table size of one octave, as the tables are built.
struct SawTableShape {
    std::uint32_t harmonics;
    std::uint32_t size;
    bool operator==(const SawTableShape&) const = default;
};
[[nodiscard]] SawTableShape saw_table_shape(double sample_rate, double reference_c, float headroom,
                                            std::uint32_t octave);

// The tables of every octave for a rate. They depend only on the octaves'
// shapes, so every generator whose shapes match shares one immutable copy, and
// the copies of the last few shapes no generator uses are kept for the next
// instance or activation. Takes a lock: never call it on the audio thread.
[[nodiscard]] std::shared_ptr<const SawTables> saw_tables(double sample_rate, double reference_c,
                                                          float headroom, std::uint32_t octaves);

}  // namespace tessel
