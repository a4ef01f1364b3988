/*
 * Works out which manual each on-screen key sounds and turns the result into labelled zones.
 * key_zone_runs shifts every screen note by the octave and merges neighbours on the same manual;
 * zone_labels then makes one zone per run. Both need the same model and octave, or the labels will
 * not match the keys. The computer-key letters are computed separately, from the keyboard's own
 * octave.
 */
#include "editor/key_zones.h"

#if RAVELINO_EDITOR

#include <algorithm>
#include <cctype>
#include <string>

#include "theme.h"

namespace ravelino {
namespace {

constexpr int BASS_LOW = 36;    // the Compact bass manual: one octave
constexpr int TREBLE_LOW = 48;  // the Compact treble manual: four octaves and a C
constexpr int TREBLE_SPAN = 48;
constexpr int WHOLE_SPAN = 60;  // the Continental manual: five octaves and a C

std::optional<Manual> manual_of(bool compact, int sounding) {
    if (!compact) {
        const int k = sounding - BASS_LOW;
        return k >= 0 && k <= WHOLE_SPAN ? std::optional(Manual::Whole) : std::nullopt;
    }
    // Compact splits at 48: sounding notes 36 to 47 are bass and 48 to 96 treble, so the two
    // ranges meet without overlapping.
    if (sounding - BASS_LOW >= 0 && sounding - BASS_LOW < 12) return Manual::Bass;
    const int k = sounding - TREBLE_LOW;
    return k >= 0 && k <= TREBLE_SPAN ? std::optional(Manual::Treble) : std::nullopt;
}

// Above octave 0 the Compact bass manual's keys lie below the on-screen
// keyboard; the treble zone names where.
trellis::Zone treble_zone(const NoteRun& run, bool bass_below, int octave) {
    trellis::Zone zone = trellis::zone_new(run.low, run.high, "Treble");
    if (!bass_below) return zone;
    // The same clamp as in key_zone_runs, so the named keys agree with the runs. The shift is
    // subtracted to get from sounding notes back to keys: at octave 1 the bass lies on keys 24 to
    // 35, just under the lowest screen key, 36.
    const int shift = 12 * std::clamp(octave, -2, 2);
    const auto low = static_cast<unsigned>(BASS_LOW - shift);
    const auto high = static_cast<unsigned>(BASS_LOW + 11 - shift);
    return std::move(zone)
        .with_sub_label("bass is below the keyboard (" + trellis::note_name(low) + "\u2013" +
                        trellis::note_name(high) + ")")
        .with_out_of_range(true);
}

}  // namespace

std::vector<NoteRun> key_zone_runs(bool compact, int octave) {
    const int shift = 12 * std::clamp(octave, -2, 2);
    std::vector<NoteRun> runs;
    for (int n = SCREEN_LOW_NOTE; n <= SCREEN_HIGH_NOTE; ++n) {
        // The manual is chosen by the shifted note, but the run stores the unshifted key. For
        // Compact at octave -1, keys 36 to 47 reach nothing, 48 to 59 play bass and 60 to 96
        // treble.
        const auto manual = manual_of(compact, n + shift);
        if (!manual) continue;
        const auto note = static_cast<std::uint8_t>(n);
        // A run grows only while the manual is the same and no key was skipped, so runs come out
        // in ascending order without overlaps.
        if (!runs.empty() && runs.back().manual == *manual && runs.back().high + 1 == n) {
            runs.back().high = note;
        } else {
            runs.push_back({*manual, note, note});
        }
    }
    return runs;
}

trellis::ZoneBar zone_labels(const std::vector<NoteRun>& runs, bool compact, bool bass_on_keys,
                             int octave) {
    trellis::ZoneBar bar = trellis::zone_bar_new(SCREEN_LOW_NOTE, SCREEN_HIGH_NOTE);
    // The bar is moved into each push and replaced by what comes back, so the result has to be
    // assigned every time.
    for (const NoteRun& run : runs) {
        switch (run.manual) {
            case Manual::Bass:
                bar = trellis::zone_bar_push(std::move(bar),
                                             trellis::zone_new(run.low, run.high, "Manual bass")
                                                 .with_colour(trellis::ACCENT));
                break;
            case Manual::Whole:
                bar = trellis::zone_bar_push(std::move(bar),
                                             trellis::zone_new(run.low, run.high, "Manual")
                                                 .with_sub_label("CC 11 is the swell pedal"));
                break;
            case Manual::Treble:
                bar = trellis::zone_bar_push(std::move(bar),
                                             treble_zone(run, compact && !bass_on_keys, octave));
                break;
        }
    }
    return bar;
}

std::vector<trellis::KeyLabel> computer_key_labels(
    const std::optional<tessel::ComputerKeyboard>& keyboard) {
    std::vector<trellis::KeyLabel> labels;
    if (!keyboard) return labels;
    for (std::size_t semitone = 0; semitone < tessel::ComputerKeyboard::KEYS.size(); ++semitone) {
        // Semitones count up from the octave's C: octave 4 and semitone 0 give note 60. The range
        // check has to come before the cast to eight bits, which would wrap a note such as 260 to
        // 4.
        const int note = keyboard->octave() * 12 + static_cast<int>(semitone) + 12;
        if (note < 0 || note > 127) continue;
        const char c = tessel::ComputerKeyboard::KEYS[semitone];
        // toupper is undefined for negative values other than EOF, hence the cast to unsigned char
        // first.
        labels.push_back({static_cast<std::uint8_t>(note),
                          static_cast<char>(std::toupper(static_cast<unsigned char>(c)))});
    }
    return labels;
}

}  // namespace ravelino

#endif  // RAVELINO_EDITOR
