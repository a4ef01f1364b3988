/*
 * Picks the AVX2 loops where the processor supports them, else the plain ones.
 */
#include "synthesis/simd_path.h"

namespace tessel {
namespace {

bool cpu_has_avx2() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

}  // namespace

bool simd_path_available(SimdPath path) {
    // Queried on the first call only; concurrent first callers wait for the result.
    static const bool avx2 = cpu_has_avx2();
    return path == SimdPath::Plain || avx2;
}

SimdPath best_simd_path() {
    return simd_path_available(SimdPath::Avx2) ? SimdPath::Avx2 : SimdPath::Plain;
}

}  // namespace tessel
