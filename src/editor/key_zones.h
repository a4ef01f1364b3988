// Which on-screen keys reach which manual of the current model, as runs of
// neighbouring notes, and the key-zone bar that labels them; and the letters
// of the computer keys shown on the keys they play.
#pragma once

#include "editor/editor_build.h"
#if RAVELINO_EDITOR

#include <cstdint>
#include <optional>
#include <vector>

#include "computer_keyboard.h"
#include "widgets/keyboard.h"
#include "widgets/zone_bar.h"

namespace ravelino {

inline constexpr std::uint8_t SCREEN_LOW_NOTE = 36;
inline constexpr std::uint8_t SCREEN_HIGH_NOTE = 96;

enum class Manual : std::uint8_t { Bass, Treble, Whole };

struct NoteRun {
    Manual manual = Manual::Whole;
    std::uint8_t low = 0;
    std::uint8_t high = 0;
    friend constexpr bool operator==(const NoteRun&, const NoteRun&) = default;
};

// The runs of on-screen notes 36..96 that sound a manual with the octave
// shift applied (clamped to -2..2); notes that reach none are skipped.
[[nodiscard]] std::vector<NoteRun> key_zone_runs(bool compact, int octave);

// The bar over 36..96 with one labelled zone per run. `bass_on_keys` is
// octave <= 0: the Compact bass manual then lies on the keyboard, otherwise
// the treble zone warns that it lies below.
[[nodiscard]] trellis::ZoneBar zone_labels(const std::vector<NoteRun>& runs, bool compact,
                                           bool bass_on_keys, int octave);

// Each mapped computer key's note and upper-case letter, in key order; none
// without a computer keyboard. Notes above 127 are left out.
[[nodiscard]] std::vector<trellis::KeyLabel> computer_key_labels(
    const std::optional<tessel::ComputerKeyboard>& keyboard);

}  // namespace ravelino

#endif  // RAVELINO_EDITOR
