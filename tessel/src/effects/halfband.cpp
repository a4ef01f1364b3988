/*
 * Gives callers a reference to the one kernel built at compile time.
 */
#include "effects/halfband.h"

namespace tessel {

const std::array<float, halfband_taps>& halfband_kernel() {
    return halfband_detail::kernel;
}

}  // namespace tessel
