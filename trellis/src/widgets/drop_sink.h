// A widget state can be dropped in the middle of a gesture (a model change
// rebuilds the panel, the window closes) or while it holds a note. The host
// must still see the gesture's end and the audio thread the note-off, so the
// drop hook reports what it left open here, and the editor that installed the
// sink closes it. Per thread, like the cursor services: the editor's thread.
#pragma once

#include <cstdint>

#include "params/param.h"

namespace trellis {

class DropSink {
  public:
    virtual ~DropSink() = default;
    virtual void gesture_dropped(framework::params::Param& param) = 0;
    virtual void note_dropped(std::uint8_t note) = 0;
};

// Installs the sink for the calling thread; null removes it (reports are then
// ignored: nothing is left to close them).
void set_drop_sink(DropSink* sink);
[[nodiscard]] DropSink* drop_sink();

void report_dropped_gesture(framework::params::Param& param);
void report_dropped_note(std::uint8_t note);

// Installs a sink for its own lifetime and puts the previous one back.
class DropSinkScope {
  public:
    explicit DropSinkScope(DropSink* sink) : previous_(drop_sink()) { set_drop_sink(sink); }
    ~DropSinkScope() { set_drop_sink(previous_); }
    DropSinkScope(const DropSinkScope&) = delete;
    DropSinkScope& operator=(const DropSinkScope&) = delete;

  private:
    DropSink* previous_;
};

}  // namespace trellis
