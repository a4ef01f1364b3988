// The colour of each modulation source, shared by the slot rows and the
// modulated knobs' rings and tooltips, and the sources that swing both ways
// by nature, which decide a route's polarity together with its flip switch.
#pragma once

#include <array>

#include "params/mod_types.h"
#include "theme.h"

namespace trellis {

// Indexed by ModSource.
inline constexpr std::array<Color, tessel::MOD_SOURCE_COUNT> SOURCE_COLOURS = {
    ACCENT,                      // Env 1
    Color::rgb8(34, 201, 220),   // Env 2
    Color::rgb8(203, 99, 182),   // LFO 1
    Color::rgb8(94, 206, 109),   // LFO 2
    Color::rgb8(106, 157, 234),  // Velocity
    Color::rgb8(77, 187, 187),   // Key track
    Color::rgb8(230, 196, 74),   // Mod wheel
    Color::rgb8(169, 139, 232),  // Pitch bend
    Color::rgb8(232, 105, 122),  // Aftertouch
    Color::rgb8(176, 182, 190),  // Random
    Color::rgb8(199, 210, 107),  // Breath
    Color::rgb8(127, 214, 176),  // Pedal
    Color::rgb8(63, 168, 134),   // Pedal latch
};

inline constexpr std::array<tessel::ModSource, 5> BIPOLAR_SOURCES = {
    tessel::ModSource::Lfo1, tessel::ModSource::Lfo2, tessel::ModSource::KeyTrack,
    tessel::ModSource::PitchBend, tessel::ModSource::Random};

// The source's colour; a value outside the sources gives the first entry.
[[nodiscard]] Color source_colour(tessel::ModSource source);
[[nodiscard]] bool is_bipolar_source(tessel::ModSource source);
// A route swings both ways when exactly one of "flipped" and "bipolar
// source" holds.
[[nodiscard]] bool swings_both_ways(tessel::ModSource source, bool flip);

}  // namespace trellis
