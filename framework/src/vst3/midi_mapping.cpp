/*
 * Links the entries of MIDI_CONTROLLERS to parameter ids and controller numbers, and turns a
 * normalized value into the matching event.
 */
#include "vst3/midi_mapping.h"

#include <cmath>

#include "params/param_map.h"

namespace framework::vst3 {

Steinberg::Vst::ParamID midi_param_id(std::size_t index) {
    return params::vst3_param_id(MIDI_CONTROLLERS[index].text_id);
}

std::optional<std::size_t> midi_controller_index(Steinberg::int16 controller) {
    for (std::size_t i = 0; i < MIDI_CONTROLLERS.size(); ++i) {
        if (MIDI_CONTROLLERS[i].controller == controller) return i;
    }
    return std::nullopt;
}

NoteEvent midi_controller_event(std::size_t index, double value, std::uint32_t timing) {
    NoteEvent event;
    event.timing = timing;
    // fmax drops NaN.
    event.value = static_cast<float>(std::fmin(std::fmax(value, 0.0), 1.0));
    const Steinberg::int16 controller = MIDI_CONTROLLERS[index].controller;
    // kAfterTouch and kPitchBend are numbered above the CC range of 0..127, so they get event
    // kinds of their own and are sorted out before the number is narrowed to eight bits.
    if (controller == Steinberg::Vst::kAfterTouch) {
        event.kind = EventKind::ChannelPressure;
    } else if (controller == Steinberg::Vst::kPitchBend) {
        event.kind = EventKind::PitchBend;
    } else {
        event.kind = EventKind::MidiCC;
        event.cc = static_cast<std::uint8_t>(controller);
    }
    return event;
}

}  // namespace framework::vst3
