/*
 * Compares the labels above the keyboard with tables of expected values. One test feeds the runs
 * from key_zone_runs into zone_labels, for both models and several octave shifts, and compares the
 * resulting bar. The other reads the letters computer_key_labels gives for a default
 * ComputerKeyboard. Both work on plain values, with no window or fixture.
 */
#include "editor/editor_build.h"
#if RAVELINO_EDITOR

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/key_zones.h"
#include "theme.h"

namespace ravelino {
namespace {

using trellis::Zone;

Zone zone(std::uint8_t low, std::uint8_t high, std::string label) {
    return trellis::zone_new(low, high, std::move(label));
}

// A shift moves one edge of the labelled range by 12 keys an octave: at -1 the first zone starts
// at 36 + 12 = 48, at 1 the last ends at 96 - 12 = 84.
TEST(KeyZones, EachModelAndOctaveLabelsTheKeysThatReachAManual) {
    const Zone bass_0 = zone(36, 47, "Manual bass").with_colour(trellis::ACCENT);
    const Zone bass_down = zone(48, 59, "Manual bass").with_colour(trellis::ACCENT);
    const std::string swell = "CC 11 is the swell pedal";
    const struct {
        bool compact;
        int octave;
        std::vector<Zone> zones;
    } rows[] = {
        {true, 0, {bass_0, zone(48, 96, "Treble")}},
        {true, -1, {bass_down, zone(60, 96, "Treble")}},
        {true,
         1,
         {zone(36, 84, "Treble")
              .with_sub_label("bass is below the keyboard (C1\u2013B1)")
              .with_out_of_range(true)}},
        {true,
         2,
         {zone(36, 72, "Treble")
              .with_sub_label("bass is below the keyboard (C0\u2013B0)")
              .with_out_of_range(true)}},
        {false, 0, {zone(36, 96, "Manual").with_sub_label(swell)}},
        {false, 1, {zone(36, 84, "Manual").with_sub_label(swell)}},
        {false, -1, {zone(48, 96, "Manual").with_sub_label(swell)}},
        // Beyond two octaves the shift stops growing.
        {false, -5, {zone(60, 96, "Manual").with_sub_label(swell)}},
    };
    for (const auto& row : rows) {
        const trellis::ZoneBar bar = zone_labels(key_zone_runs(row.compact, row.octave),
                                                 row.compact, row.octave <= 0, row.octave);
        // The bar keeps its range at every shift; only the zones inside it move.
        EXPECT_EQ(bar.low, 36);
        EXPECT_EQ(bar.high, 96);
        EXPECT_EQ(bar.zones, row.zones)
            << (row.compact ? "Compact" : "Continental") << " octave " << row.octave;
    }
}

TEST(KeyZones, ComputerKeysLabelTheNotesTheyPlay) {
    EXPECT_TRUE(computer_key_labels(std::nullopt).empty());
    // The 18 labels run from 60 to 60 + 17 = 77, the last pair below.
    const std::vector<trellis::KeyLabel> labels = computer_key_labels(tessel::ComputerKeyboard{});
    ASSERT_EQ(labels.size(), 18u);
    // Octave 4: "a" plays 60, then a semitone per key in key order.
    const std::pair<std::uint8_t, char> expected[] = {{60, 'A'}, {61, 'W'}, {62, 'S'}, {63, 'E'},
                                                      {72, 'K'}, {76, ';'}, {77, '\''}};
    for (const auto& [note, letter] : expected) {
        const auto it = std::find_if(labels.begin(), labels.end(),
                                     [&](const trellis::KeyLabel& l) { return l.note == note; });
        // Stops the test before the end iterator could be dereferenced.
        ASSERT_NE(it, labels.end()) << int(note);
        EXPECT_EQ(it->letter, letter) << int(note);
    }
}

}  // namespace
}  // namespace ravelino

#endif  // RAVELINO_EDITOR
