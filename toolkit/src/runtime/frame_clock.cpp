/*
 * Keeps one process-wide clock function that frame_now calls each time, reading the steady clock
 * instead while that function is empty.
 */
#include "runtime/frame_clock.h"

#include <utility>

namespace toolkit {
namespace {

std::function<FrameClock::time_point()>& own_clock() {
    static std::function<FrameClock::time_point()> clock;
    return clock;
}

}  // namespace

FrameClock::time_point frame_now() {
    const auto& clock = own_clock();
    return clock ? clock() : FrameClock::now();
}

void set_frame_clock(std::function<FrameClock::time_point()> clock) {
    own_clock() = std::move(clock);
}

}  // namespace toolkit
