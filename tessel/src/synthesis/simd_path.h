// Which instruction set the per-sample loops of the synthesis use. Each loop
// with an AVX2 form keeps a plain one that gives the same bits; the AVX2 form
// is chosen at run time where the processor has it, and tests run both.
#pragma once

#include <cstdint>

namespace tessel {

enum class SimdPath : std::uint8_t { Plain, Avx2 };

// Plain is always available; Avx2 where the build targets x86 and the
// processor has AVX2.
[[nodiscard]] bool simd_path_available(SimdPath path);

// Avx2 where available, else Plain.
[[nodiscard]] SimdPath best_simd_path();

}  // namespace tessel
