/*
 * Forwards dropped gestures and notes to the sink set on the calling thread; without one, the
 * report is discarded.
 */
#include "widgets/drop_sink.h"

namespace trellis {
namespace {
// Not owned: the sink must outlive its registration.
thread_local DropSink* current_sink = nullptr;
}

void set_drop_sink(DropSink* sink) {
    current_sink = sink;
}
DropSink* drop_sink() {
    return current_sink;
}

void report_dropped_gesture(framework::params::Param& param) {
    if (current_sink) current_sink->gesture_dropped(param);
}

void report_dropped_note(std::uint8_t note) {
    if (current_sink) current_sink->note_dropped(note);
}

}  // namespace trellis
