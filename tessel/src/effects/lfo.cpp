/*
 * Recomputes the rotation for a changed phase offset, and sizes and empties the doubled sample
 * ring.
 */
#include "effects/lfo.h"

#include <algorithm>
#include <cmath>

namespace tessel {

void PhaseOffset::update(float turns) {
    turns_ = turns;
    cos_ = std::cos(fx::two_pi_f * turns);
    sin_ = std::sin(fx::two_pi_f * turns);
}

// Lengths below 4 become 4, giving top_ = 1, so a four-sample read still fits.
SweptLine::SweptLine(std::size_t length)
    : data_(2 * std::max<std::size_t>(length, 4)),
      size_(std::max<std::size_t>(length, 4)),
      top_(static_cast<float>(static_cast<std::int64_t>(size_)) - 3.0f),
      linear_top_(static_cast<float>(size_ - 1)) {}

void SweptLine::clear() {
    std::fill(data_.begin(), data_.end(), 0.0f);
    index_ = 0;
}

}  // namespace tessel
