/*
 * Sets two bits of the SSE control register while a guard object lives; without SSE the guard does
 * nothing and the query answers false.
 */
#include "clap/denormals.h"

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#define FRAMEWORK_HAS_MXCSR 1
#endif

namespace framework::clap {

#ifdef FRAMEWORK_HAS_MXCSR
namespace {
constexpr std::uint32_t FTZ_BIT = 0x8000;
constexpr std::uint32_t DAZ_BIT = 0x0040;
}  // namespace

ScopedFlushDenormals::ScopedFlushDenormals() : saved_(_mm_getcsr()) {
    _mm_setcsr(saved_ | FTZ_BIT | DAZ_BIT);
}
ScopedFlushDenormals::~ScopedFlushDenormals() {
    // Restores the whole saved word, so any other control bits changed inside the scope revert
    // too.
    _mm_setcsr(saved_);
}
bool flush_denormals_active() {
    return (_mm_getcsr() & (FTZ_BIT | DAZ_BIT)) == (FTZ_BIT | DAZ_BIT);
}
#else
ScopedFlushDenormals::ScopedFlushDenormals() = default;
ScopedFlushDenormals::~ScopedFlushDenormals() = default;
bool flush_denormals_active() {
    return false;
}
#endif

}  // namespace framework::clap
