#include "synthesis/saw_table.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <mutex>
#include <numbers>
#include <utility>

#include "synthesis/numeric.h"

namespace tessel {
namespace {

constexpr double BAND_LIMIT_HZ = 20000.0;
constexpr double BAND_LIMIT_FRACTION = 0.45;
// Keeps the top harmonic of an octave's highest note, raised by the vibrato's
// headroom, under the band limit.
constexpr double GUARD_FACTOR = 1.1228751682139324;
constexpr std::uint32_t MAX_HARMONICS = 4096;
constexpr std::uint32_t MIN_TABLE_SIZE = 2048;
constexpr std::uint32_t MAX_TABLE_SIZE = 65536;
// Sets of tables no generator holds that stay cached for the next one.
constexpr std::size_t KEPT_UNUSED_SETS = 4;

constexpr double TWO_PI = 2.0 * std::numbers::pi;

// Entry i summed term by term: the value every entry must round to.
float direct_sample(std::uint32_t harmonics, std::uint32_t size, std::uint32_t i) {
    const double x = static_cast<double>(i) / static_cast<double>(size);
    double sum = 0.0;
    for (std::uint32_t k = 1; k <= harmonics; ++k) {
        sum += std::sin(TWO_PI * static_cast<double>(k) * x) / static_cast<double>(k);
    }
    return static_cast<float>(-(2.0 / std::numbers::pi) * sum);
}

// A bound on how far the transformed sum and the term-by-term sum (each before
// rounding to float) can lie apart. The term-by-term sum dominates: term k's
// angle carries a relative rounding error of about 3 x 2^-53, i.e. an absolute
// one of about 2 pi k x 2^-51.4 (k cancels against the 1/k), and the additions
// add 2^-52 each, so about 2^-48.5 per term. Twice that per term plus a floor
// for the transform's own error leaves a margin over what is seen.
double sum_tolerance(std::uint32_t harmonics) {
    return std::ldexp(static_cast<double>(harmonics), -47) + std::ldexp(1.0, -40);
}

// cos and sin of 2 pi j / size for j = 0..size - 1, size a power of two: the
// first eighth of the circle from libm, the rest through its symmetries, which
// are exact.
struct UnitCircle {
    std::vector<double> re;
    std::vector<double> im;
};

UnitCircle unit_circle(std::uint32_t size) {
    UnitCircle c{std::vector<double>(size), std::vector<double>(size)};
    const auto angle = [size](std::uint32_t j) {
        return TWO_PI * static_cast<double>(j) / static_cast<double>(size);
    };
    if (size < 8) {
        for (std::uint32_t j = 0; j < size; ++j) {
            c.re[j] = std::cos(angle(j));
            c.im[j] = std::sin(angle(j));
        }
        return c;
    }
    const std::uint32_t eighth = size / 8, quarter = size / 4, half = size / 2;
    for (std::uint32_t j = 0; j <= eighth; ++j) {
        c.re[j] = std::cos(angle(j));
        c.im[j] = std::sin(angle(j));
    }
    for (std::uint32_t j = eighth + 1; j <= quarter; ++j) {
        c.re[j] = c.im[quarter - j];
        c.im[j] = c.re[quarter - j];
    }
    for (std::uint32_t j = quarter + 1; j <= half; ++j) {
        c.re[j] = -c.re[half - j];
        c.im[j] = c.im[half - j];
    }
    for (std::uint32_t j = half + 1; j < size; ++j) {
        c.re[j] = c.re[size - j];
        c.im[j] = -c.im[size - j];
    }
    return c;
}

// In-place transform of length `count` (a power of two dividing the circle's
// size) with the positive exponent, by decimation in frequency: the input in
// natural order, the output in bit-reversed order.
void transform(std::vector<double>& re, std::vector<double>& im, std::uint32_t count,
               const UnitCircle& circle) {
    const auto size = static_cast<std::uint32_t>(circle.re.size());
    for (std::uint32_t length = count; length >= 2; length /= 2) {
        const std::uint32_t half = length / 2;
        const std::uint32_t stride = size / length;
        for (std::uint32_t start = 0; start < count; start += length) {
            for (std::uint32_t j = 0; j < half; ++j) {
                const std::uint32_t p = start + j, q = p + half;
                const double dr = re[p] - re[q], di = im[p] - im[q];
                re[p] += re[q];
                im[p] += im[q];
                const double wr = circle.re[j * stride], wi = circle.im[j * stride];
                re[q] = dr * wr - di * wi;
                im[q] = dr * wi + di * wr;
            }
        }
    }
}

// sum_{k=1..harmonics} sin(2 pi k i / size) / k for every i, size a power of
// two. The series has no harmonic at or above P = bit_ceil(harmonics + 1)
// (those at or above the size fold onto k mod size), so with M = size / P the
// entries a + M b for b = 0..P - 1 are the imaginary parts of one length-P
// transform of (1/k) e^{2 pi i k a / size}. The series is odd, so only
// a = 0..M/2 are transformed and the rest mirrored. The circle's size is a
// multiple of the table's.
std::vector<double> transformed_sums(std::uint32_t harmonics, std::uint32_t size,
                                     const UnitCircle& circle) {
    const std::uint32_t bins =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(std::bit_ceil(harmonics + 1ull), size));
    const std::uint32_t columns = size / bins;
    std::vector<double> coefficients(bins, 0.0);
    for (std::uint32_t k = 1; k <= harmonics; ++k) {
        coefficients[k % bins] += 1.0 / static_cast<double>(k);
    }
    const auto bits = static_cast<std::uint32_t>(std::countr_zero(bins));
    std::vector<std::uint32_t> reversed(bins, 0);
    for (std::uint32_t b = 1; b < bins; ++b) {
        reversed[b] = (reversed[b >> 1] >> 1) | ((b & 1u) << (bits - 1));
    }
    const auto scale = static_cast<std::uint32_t>(circle.re.size()) / size;
    std::vector<double> sums(size, 0.0);
    std::vector<double> re(bins), im(bins);
    for (std::uint32_t a = 0; a <= columns / 2; ++a) {
        for (std::uint32_t k = 0; k < bins; ++k) {
            re[k] = coefficients[k] * circle.re[k * a * scale];
            im[k] = coefficients[k] * circle.im[k * a * scale];
        }
        transform(re, im, bins, circle);
        for (std::uint32_t b = 0; b < bins; ++b) sums[a + columns * reversed[b]] = im[b];
    }
    for (std::uint32_t a = columns / 2 + 1; a < columns; ++a) {
        for (std::uint32_t b = 0; b < bins; ++b) {
            const std::uint32_t i = a + columns * b;
            sums[i] = -sums[size - i];
        }
    }
    return sums;
}

struct TableCache {
    std::mutex mutex;
    // Least recently asked for first.
    std::vector<std::pair<std::vector<SawTableShape>, std::shared_ptr<const SawTables>>> entries;
};

TableCache& table_cache() {
    static TableCache cache;
    return cache;
}

// Drops the least recently asked-for sets no generator holds beyond the few
// kept for later.
void trim(TableCache& cache) {
    std::size_t unused = 0;
    for (auto it = cache.entries.rbegin(); it != cache.entries.rend(); ++it) {
        if (it->second.use_count() == 1 && ++unused > KEPT_UNUSED_SETS) it->second.reset();
    }
    std::erase_if(cache.entries, [](const auto& entry) { return entry.second == nullptr; });
}

// The transformed sums land within sum_tolerance of the term-by-term ones, so
// an entry whose whole tolerance interval rounds to one float takes that
// float; the few that straddle a rounding boundary (and those near zero, where
// floats are dense) are summed term by term. Every entry is therefore the
// term-by-term sum's float. A power-of-two size takes the circle of a size it
// divides.
std::vector<float> samples_from(std::uint32_t harmonics, std::uint32_t size,
                                const UnitCircle* circle) {
    std::vector<float> samples(size);
    if (!std::has_single_bit(size)) {
        for (std::uint32_t i = 0; i < size; ++i) samples[i] = direct_sample(harmonics, size, i);
        return samples;
    }
    const UnitCircle own = circle ? UnitCircle{} : unit_circle(size);
    const std::vector<double> sums = transformed_sums(harmonics, size, circle ? *circle : own);
    const double tolerance = sum_tolerance(harmonics);
    for (std::uint32_t i = 0; i < size; ++i) {
        const double value = -(2.0 / std::numbers::pi) * sums[i];
        const auto low = static_cast<float>(value - tolerance);
        const auto high = static_cast<float>(value + tolerance);
        samples[i] = low == high ? low : direct_sample(harmonics, size, i);
    }
    return samples;
}

SawTable table_from(std::uint32_t harmonics, std::uint32_t size, const UnitCircle* circle) {
    SawTable table;
    table.samples = samples_from(harmonics, size, circle);
    const std::size_t count = table.samples.size();
    table.pairs.resize(2 * count);
    for (std::size_t i = 0; i < count; ++i) {
        const float a = table.samples[i];
        table.pairs[2 * i] = a;
        table.pairs[2 * i + 1] = table.samples[(i + 1) % count] - a;
    }
    table.shift = 32u - static_cast<std::uint32_t>(std::countr_zero(size));
    return table;
}

}  // namespace

std::vector<float> saw_table_samples(std::uint32_t harmonics, std::uint32_t size) {
    return samples_from(harmonics, size, nullptr);
}

SawTable saw_table(std::uint32_t harmonics, std::uint32_t size) {
    return table_from(harmonics, size, nullptr);
}

SawTableShape saw_table_shape(double sample_rate, double reference_c, float headroom,
                              std::uint32_t octave) {
    const double band_limit = std::min(BAND_LIMIT_FRACTION * sample_rate, BAND_LIMIT_HZ);
    const double guard = (1.0 + static_cast<double>(headroom)) * GUARD_FACTOR;
    const double highest = reference_c * std::exp2(static_cast<double>(octave) + 11.0 / 12.0);
    const double harmonics_real = std::floor(band_limit / (highest * guard));
    const std::uint32_t harmonics =
        std::clamp<std::uint32_t>(saturate_u32(harmonics_real), 1u, MAX_HARMONICS);
    const std::uint32_t size =
        std::clamp<std::uint32_t>(std::bit_ceil(32u * harmonics), MIN_TABLE_SIZE, MAX_TABLE_SIZE);
    return {harmonics, size};
}

std::shared_ptr<const SawTables> saw_tables(double sample_rate, double reference_c, float headroom,
                                            std::uint32_t octaves) {
    std::vector<SawTableShape> shapes;
    shapes.reserve(octaves);
    for (std::uint32_t o = 0; o < octaves; ++o) {
        shapes.push_back(saw_table_shape(sample_rate, reference_c, headroom, o));
    }
    TableCache& cache = table_cache();
    // Held while building too: two instances created at once build one set.
    std::lock_guard lock(cache.mutex);
    const auto found = std::find_if(cache.entries.begin(), cache.entries.end(),
                                    [&](const auto& entry) { return entry.first == shapes; });
    if (found != cache.entries.end()) {
        std::rotate(found, found + 1, cache.entries.end());
        return cache.entries.back().second;
    }
    // Every shape's size is a power of two, so the largest one's circle serves all.
    std::uint32_t largest = 1;
    for (const SawTableShape& shape : shapes) largest = std::max(largest, shape.size);
    const UnitCircle circle = unit_circle(largest);
    auto tables = std::make_shared<SawTables>();
    tables->reserve(octaves);
    for (const SawTableShape& shape : shapes) {
        tables->push_back(table_from(shape.harmonics, shape.size, &circle));
    }
    std::shared_ptr<const SawTables> result = std::move(tables);
    cache.entries.emplace_back(std::move(shapes), result);
    trim(cache);
    return result;
}

}  // namespace tessel
