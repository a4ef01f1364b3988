#pragma once
// The time the window's frames, and the pictures that follow time, run by:
// the steady clock, unless a program that counts or tests frames sets a clock
// of its own (one that moves a frame's period per frame, whatever the frames
// cost to run under a profiler). Set it before any window opens and put it
// back after the last closes; it is read on the thread that runs windows.

#include <chrono>
#include <functional>

namespace toolkit {

using FrameClock = std::chrono::steady_clock;

[[nodiscard]] FrameClock::time_point frame_now();
// An empty function gives the steady clock back.
void set_frame_clock(std::function<FrameClock::time_point()> clock);

// A clock that stands still until told to move, the frame clock while it
// lives: a bench or test runs its frames on it whatever they cost to run.
class HeldFrameClock {
  public:
    HeldFrameClock() {
        set_frame_clock([this] { return now_; });
    }
    ~HeldFrameClock() { set_frame_clock({}); }
    HeldFrameClock(const HeldFrameClock&) = delete;
    HeldFrameClock& operator=(const HeldFrameClock&) = delete;

    void advance(FrameClock::duration step) { now_ += step; }

  private:
    FrameClock::time_point now_ = FrameClock::now();
};

}  // namespace toolkit
