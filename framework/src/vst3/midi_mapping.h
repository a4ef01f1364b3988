// VST3 hosts deliver MIDI controllers only as parameter changes. These are the controllers
// the plug-in listens to, each behind a hidden, non-automatable parameter that is not part of
// the plug-in's map (and so never part of its saved state); a change of one becomes the MIDI
// event it stands for, at the change's sample offset.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "process.h"
#include "vst3/sdk.h"

namespace framework::vst3 {

struct MidiController {
    Steinberg::int16 controller;  // a MIDI CC number, or kAfterTouch / kPitchBend
    const char* text_id;          // hashed into the parameter id like a map id
    const char* title;
    float default_value;  // normalized
};

inline constexpr std::array<MidiController, 7> MIDI_CONTROLLERS = {{
    {Steinberg::Vst::kCtrlModWheel, "midi_cc_1", "MIDI CC 1", 0.0f},
    {Steinberg::Vst::kCtrlExpression, "midi_cc_11", "MIDI CC 11", 0.0f},
    {Steinberg::Vst::kCtrlSustainOnOff, "midi_cc_64", "MIDI CC 64", 0.0f},
    {Steinberg::Vst::kCtrlAllSoundsOff, "midi_cc_120", "MIDI CC 120", 0.0f},
    {Steinberg::Vst::kCtrlAllNotesOff, "midi_cc_123", "MIDI CC 123", 0.0f},
    {Steinberg::Vst::kAfterTouch, "midi_channel_pressure", "MIDI Channel Pressure", 0.0f},
    {Steinberg::Vst::kPitchBend, "midi_pitch_bend", "MIDI Pitch Bend", 0.5f},
}};

// The parameter id of MIDI_CONTROLLERS[index].
[[nodiscard]] Steinberg::Vst::ParamID midi_param_id(std::size_t index);

// The index into MIDI_CONTROLLERS of a controller number, if the plug-in listens to it.
[[nodiscard]] std::optional<std::size_t> midi_controller_index(Steinberg::int16 controller);

// The event a change of MIDI_CONTROLLERS[index] to `value` (normalized) stands for, stamped
// `timing`. Values are clamped to 0..1, NaN counts as 0.
[[nodiscard]] NoteEvent midi_controller_event(std::size_t index, double value,
                                              std::uint32_t timing);

}  // namespace framework::vst3
