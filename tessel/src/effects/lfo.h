// The LFO waveforms the chorus and flanger share: a sine and a triangle in the
// same phase (0 at phase 0, +1 at a quarter turn, −1 at three quarters).
#pragma once

namespace tessel {

[[nodiscard]] float lfo_sine(float phase);
[[nodiscard]] float lfo_triangle(float phase);

// morph ≤ 0 is the sine, ≥ 1 the triangle, in between a linear blend.
[[nodiscard]] float lfo_morph(float phase, float morph);

}  // namespace tessel
