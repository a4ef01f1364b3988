/*
 * Stores the host's modulation offset apart from the value and adds the two when read.
 */
#include "params/param.h"

#include <cmath>

namespace framework::params {

void Param::set_modulation_offset(float normalized_offset) {
    modulation_.store(std::isfinite(normalized_offset) ? normalized_offset : 0.0f,
                      std::memory_order_relaxed);
}

float Param::modulated_normalized() const {
    const float n = normalized() + modulation_offset();
    // The negated test sends NaN to 0 as well.
    if (!(n > 0.0f)) return 0.0f;
    return n < 1.0f ? n : 1.0f;
}

}  // namespace framework::params
