/*
 * Checks the built-in sound table against expected values written out by hand. Init is the base
 * record, and other sounds are described by how they differ from it, so a test copies
 * init_preset_data, changes a few fields and compares the whole struct. Further tests look at the
 * table as a whole, at ids and names, and at the short strings that encode a registration.
 */
#include "presets/preset_data.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>

namespace tessel {
namespace {

// Positions count from zero here, while the preset text counts from one: the 8 at position 1 is
// slider2.
constexpr std::array<float, 6> INIT_SLIDERS{0, 8, 0, 0, 0, 8};
constexpr std::array<bool, 7> INIT_TABS{false, true, false, true, false, false, false};
constexpr std::array<bool, 5> NO_BOOSTERS{};

TEST(PresetData, InitIsTheInitRecord) {
    const PresetData init = preset_data(FactoryPreset::Init);
    EXPECT_EQ(init.slider, INIT_SLIDERS);
    EXPECT_EQ(init.click, 0.4f);
    EXPECT_EQ(init.gain_db, 0.0f);
    EXPECT_EQ(init.tab, INIT_TABS);
    EXPECT_EQ(init.mtb, NO_BOOSTERS);
    EXPECT_FALSE(init.vibrato || init.vibrato_fast || init.vibrato_heavy);
    EXPECT_EQ(init.bass_level, bass_level_f);
    EXPECT_EQ(init.model, model_continental);
    EXPECT_EQ(init.fx, FxSettings{});
    // The table's first row and the base record must agree, since the tests below build their
    // expectations from init_preset_data.
    EXPECT_EQ(init, init_preset_data());
}

TEST(PresetData, SoundsDifferFromInitOnlyWhereTheirRowSays) {
    // Comparing the full struct also catches a field that changed without being named here.
    PresetData reed = init_preset_data();
    reed.vibrato = true;
    EXPECT_EQ(preset_data(FactoryPreset::Reed), reed);

    PresetData compact = init_preset_data();
    compact.model = model_compact;
    compact.gain_db = -11.2f;
    EXPECT_EQ(preset_data(FactoryPreset::CompactInit), compact);

    PresetData wash = init_preset_data();
    wash.slider = {0, 8, 8, 4, 0, 8};
    wash.vibrato = true;
    wash.click = 0.2f;
    wash.gain_db = 2.5f;
    wash.fx.chorus_depth = 6.0f;
    wash.fx.chorus_mix = 0.5f;
    wash.fx.chorus_voices = 3;
    wash.fx.delay_time = 0.45f;
    wash.fx.delay_feedback = 0.55f;
    wash.fx.delay_mix = 0.3f;
    wash.fx.delay_type = DelayType::PingPong;
    wash.fx.reverb_size = 0.9f;
    wash.fx.reverb_mix = 0.5f;
    wash.fx.reverb_type = ReverbType::Hall;
    EXPECT_EQ(preset_data(FactoryPreset::Wash), wash);

    PresetData concert = init_preset_data();
    concert.model = model_compact;
    // Init has two tabs on, so they must be cleared explicitly for a sound that uses boosters
    // alone.
    concert.tab = {};
    concert.mtb = {true, true, true, false, true};
    concert.vibrato = concert.vibrato_fast = concert.vibrato_heavy = true;
    concert.click = 0.3f;
    concert.gain_db = -7.9f;
    concert.fx.reverb_mix = 0.3f;
    EXPECT_EQ(preset_data(FactoryPreset::ConcertOrgan), concert);
}

TEST(PresetData, EachSoundKeepsTheOtherModelsRegistrationAtInit) {
    for (std::size_t i = 0; i < factory_preset_count; ++i) {
        const PresetData p = preset_data(factory_preset(i));
        // A sound registers only its own model; the settings of the other one must stay as in
        // Init.
        if (p.model == model_compact) {
            EXPECT_EQ(p.slider, INIT_SLIDERS) << i;
        } else {
            EXPECT_EQ(p.tab, INIT_TABS) << i;
            EXPECT_EQ(p.mtb, NO_BOOSTERS) << i;
        }
    }
}

TEST(PresetData, TableWideFacts) {
    // A set drops duplicates, so its size equals the number of sounds only if each id is unique.
    std::set<std::string> ids;
    std::size_t compact = 0;
    float lowest_gain = 0.0f;
    std::size_t lowest = 0;
    std::vector<std::size_t> mf, loud;
    for (std::size_t i = 0; i < factory_preset_count; ++i) {
        const FactoryPreset p = factory_preset(i);
        const PresetData d = preset_data(p);
        ids.insert(std::string(preset_id(p)));
        EXPECT_FALSE(preset_display_name(p).empty());
        // The comparison adds 1 or 0, which counts the compact sounds.
        compact += d.model == model_compact;
        // The comma keeps both assignments under the one if, so the index always belongs to the
        // stored gain. With the strict comparison the first of several equal minimums wins.
        if (d.gain_db < lowest_gain) lowest_gain = d.gain_db, lowest = i;
        if (d.bass_level == bass_level_mf) mf.push_back(i);
        if (d.gain_db > 0.0f) loud.push_back(i);
    }
    EXPECT_EQ(ids.size(), factory_preset_count);
    EXPECT_EQ(compact, 21u + 4u);  // 16..36 and 47..50
    EXPECT_EQ(lowest, 12u);
    EXPECT_EQ(lowest_gain, -17.0f);
    EXPECT_EQ(mf, std::vector<std::size_t>{24});
    // Only these two sounds are raised above 0 dB; sound 43 is Wash at 2.5 dB.
    EXPECT_EQ(loud, (std::vector<std::size_t>{43, 44}));
}

TEST(PresetData, NamesAndIds) {
    // Id and display name are independent: Border Town has the id cont_mover, so neither can be
    // derived from the other.
    const struct {
        FactoryPreset preset;
        const char* id;
        const char* name;
    } cases[] = {
        {FactoryPreset::Init, "init", "Init"},
        {FactoryPreset::BorderTown, "cont_mover", "Border Town"},
        {FactoryPreset::IronButterfly, "cont_gadda", "Iron Butterfly"},
        {FactoryPreset::CompactInit, "compact_init", "Compact Init"},
        {FactoryPreset::DoubleShot, "compact_double_shot", "Double Shot"},
        {FactoryPreset::Preset71_1, "cont_f71_1", "71 Preset 1"},
        {FactoryPreset::NordVox, "cont_nord_vox", "Nord Vox"},
        {FactoryPreset::EchoFlute, "compact_mod_echo", "Echo Flute"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(preset_id(c.preset), c.id);
        EXPECT_EQ(preset_display_name(c.preset), c.name);
    }
    // A stray parameter value beyond the table reads as Init.
    EXPECT_EQ(preset_display_name(factory_preset(51)), "Init");
    // The last valid index is 50; one just past it and one far past it must both fall back to
    // Init.
    EXPECT_EQ(preset_data(factory_preset(200)), init_preset_data());
}

TEST(PresetData, RegistrationStrings) {
    // One digit per slider, from left to right.
    EXPECT_EQ(parse_drawbar_digits("555543"), (std::array<float, 6>{5, 5, 5, 5, 4, 3}));
    EXPECT_EQ(parse_tab_flags("1.1.1.1"),
              (std::array<bool, 7>{true, false, true, false, true, false, true}));
    // Only the character 1 switches a booster on, so the x reads as off, just like a dot.
    EXPECT_EQ(parse_booster_flags(".11x1"), (std::array<bool, 5>{false, true, true, false, true}));
}

}  // namespace
}  // namespace tessel
