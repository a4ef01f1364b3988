/*
 * Wraps the cubic delay read and steps one modulated plate allpass.
 */
#include "effects/reverb_display.h"

namespace tessel {

float delay_read_cubic_display(const DelayLine& line, float d) {
    return delay_read_cubic(line, d);
}

float echo_step(PlateTank& element, float input, float offset) {
    // The read counts d + 1 writes back, hence the minus 1.
    const float v = delay_read_cubic_display(element.line_a,
                                             offset + static_cast<float>(element.base_a) - 1.0f);
    element.line_a.write(flush_denormal(input + element.g1 * v));
    return v;
}

}  // namespace tessel
