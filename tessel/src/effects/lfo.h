// LFO pieces the chorus and flanger share: the triangle, in the same phase as
// sin(2π·phase) (0 at phase 0, +1 at a quarter turn, −1 at three quarters), and
// a fixed phase offset applied by rotation.
#pragma once

namespace tessel {

[[nodiscard]] float lfo_triangle(float phase);

// cos and sin of a fixed phase offset (in turns), recomputed only when the
// offset changes: a tap that runs a fixed offset ahead of another gets its sine
// by rotating the other's (sin, cos) instead of calling sin again.
class PhaseOffset {
  public:
    void set(float turns);
    // sin(2π(p + offset)) from sin(2πp) and cos(2πp).
    [[nodiscard]] float rotate(float sin_p, float cos_p) const {
        return sin_p * cos_ + cos_p * sin_;
    }

  private:
    float turns_ = 0.0f;
    float cos_ = 1.0f;
    float sin_ = 0.0f;
};

}  // namespace tessel
