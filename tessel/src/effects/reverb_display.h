// The two steps the editor's echo display takes on its own reverb, on the
// editor's thread: the cubic fractional read of a delay line, and one step of
// the plate tank's modulated delay element (its first allpass). They compute
// exactly what the audio path computes, so the picture is the sound's.
#pragma once

#include "effects/delay.h"
#include "effects/reverb_plate.h"

namespace tessel {

// The 4-point cubic read d + 1 writes ago, d held to 1 .. length − 3 (NaN
// reads as 1): the same value delay_read_cubic gives.
[[nodiscard]] float delay_read_cubic_display(const DelayLine& line, float d);

// One step of a tank half's modulated delay element (line_a, base_a, g1):
// reads the signal base_a + offset writes ago, writes input + g1 × read into
// the ring (zero, subnormal, infinite and NaN values as 0) and advances it.
// Returns the read.
float echo_step(PlateTank& element, float input, float offset);

}  // namespace tessel
