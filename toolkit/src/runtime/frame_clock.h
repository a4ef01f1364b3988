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

}  // namespace toolkit
