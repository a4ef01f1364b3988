/*
 * Holds the factory sounds as a constant table in registration notation and expands a row into
 * full preset data on request. Expansion starts from the default preset, copies the plain values,
 * parses the slider digits or the tab and booster flags depending on the model, and finally runs
 * the row's effect changes. A sound's position in the table is its preset index, and the browser's
 * listing order relies on those positions, so inserting or moving rows changes which sound an
 * index means.
 */
#include "presets/preset_data.h"

namespace tessel {
namespace {

// The constants below fill this by position, so the order on, fast, heavy matters: ON_HEAVY has to
// spell out false for fast to reach heavy.
struct Vibrato {
    bool on = false;
    bool fast = false;
    bool heavy = false;
};

constexpr Vibrato OFF{};
constexpr Vibrato ON{true};
constexpr Vibrato ON_FAST{true, true};
constexpr Vibrato ON_HEAVY{true, false, true};
constexpr Vibrato ON_FAST_HEAVY{true, true, true};

using FxChanges = void (*)(FxSettings&);

// One factory sound in registration notation. A Continental row carries its
// six slider digits; a Compact row its tab and booster flags.
struct FactoryRow {
    std::string_view id;
    std::string_view name;
    // Decides which notation fields preset_data reads: sliders for the Continental, tabs and
    // boosters otherwise. The fields of the other model are left empty in the table.
    std::uint8_t model;
    // One digit per slider, first slider first.
    std::string_view sliders;
    // Seven characters, where '1' is on and the table writes '.' for off.
    std::string_view tabs;
    // Five characters in the same notation as the tabs.
    std::string_view boosters;
    Vibrato vibrato;
    std::uint8_t bass_level;
    float click;
    float gain_db;
    // Called for every row without a null check, so a row with no effect changes uses none. The
    // table also needs a full factory_preset_count rows, because an omitted one would be filled
    // with a null pointer here. Being a plain function pointer, it takes only lambdas without
    // captures.
    FxChanges fx;
};

constexpr std::uint8_t CONT = model_continental;
constexpr std::uint8_t COMPACT = model_compact;
constexpr std::uint8_t F = bass_level_f;
constexpr std::uint8_t MF = bass_level_mf;

// Leaves the effects at the defaults of FxSettings.
void none(FxSettings&) {}

// clang-format off
constexpr std::array<FactoryRow, factory_preset_count> FACTORY{{
    {"init", "Init", CONT, "080008", "", "", OFF, F, 0.4f, 0.0f, none},
    {"cont_garage", "Garage", CONT, "088408", "", "", ON, F, 0.6f, -6.4f, none},
    {"cont_flute", "Flute", CONT, "084030", "", "", OFF, F, 0.3f, -5.5f,
     [](FxSettings& s) { s.reverb_mix = 0.15f; }},
    {"cont_reed", "Reed", CONT, "080008", "", "", ON, F, 0.4f, 0.0f, none},
    {"cont_full", "Full Organ", CONT, "555543", "", "", OFF, F, 0.4f, -8.8f,
     [](FxSettings& s) { s.reverb_mix = 0.15f; }},
    {"cont_mellow", "Mellow", CONT, "880030", "", "", ON, F, 0.25f, -7.8f,
     [](FxSettings& s) { s.reverb_mix = 0.2f; }},
    {"cont_bright", "Bright Lead", CONT, "088808", "", "", OFF, F, 0.7f, -8.3f, none},
    {"cont_sub", "Sub Bass", CONT, "880038", "", "", OFF, F, 0.4f, -11.5f,
     [](FxSettings& s) { s.reverb_mix = 0.05f; }},
    {"cont_ballad", "Ballad", CONT, "086030", "", "", ON, F, 0.2f, -5.1f,
     [](FxSettings& s) { s.reverb_mix = 0.3f; }},
    {"cont_doors_riff", "Doors Riff", CONT, "088408", "", "", OFF, F, 0.6f, -6.5f,
     [](FxSettings& s) {
         // An effect change names only what differs from the defaults of FxSettings. Fields left
         // out, such as dist_shape here, follow those defaults if they are ever changed.
         s.dist_drive = 2.5f; s.dist_tone = 0.55f; s.dist_mix = 0.25f; s.reverb_mix = 0.08f;
     }},
    {"cont_doors_lead", "Doors Lead", CONT, "080808", "", "", ON, F, 0.5f, -5.2f,
     [](FxSettings& s) { s.reverb_mix = 0.12f; }},
    {"cont_mover", "Border Town", CONT, "088008", "", "", ON, F, 0.55f, -5.4f,
     [](FxSettings& s) { s.reverb_mix = 0.06f; }},
    {"cont_rising_sun", "Rising Sun", CONT, "488488", "", "", OFF, F, 0.3f, -17.0f,
     [](FxSettings& s) { s.reverb_mix = 0.2f; }},
    {"cont_gadda", "Iron Butterfly", CONT, "888308", "", "", ON, F, 0.5f, -6.7f,
     [](FxSettings& s) { s.dist_drive = 6.0f; s.dist_mix = 0.5f; }},
    {"cont_believer", "Believer", CONT, "088008", "", "", OFF, F, 0.5f, -5.3f,
     [](FxSettings& s) { s.reverb_mix = 0.08f; }},
    {"cont_mysterians", "Mysterians", CONT, "088608", "", "", ON, F, 0.65f, -7.7f,
     [](FxSettings& s) { s.reverb_mix = 0.05f; }},
    {"compact_init", "Compact Init", COMPACT, "", ".1.1...", ".....", OFF, F, 0.4f, -11.2f, none},
    {"compact_surf", "Surf", COMPACT, "", ".1...1.", ".....", ON_FAST, F, 0.3f, -8.2f,
     [](FxSettings& s) { s.reverb_mix = 0.15f; }},
    {"compact_flute", "Compact Flute", COMPACT, "", ".1..1..", ".....", OFF, F, 0.3f, -7.9f,
     [](FxSettings& s) { s.reverb_mix = 0.2f; }},
    {"compact_oboe", "Oboe", COMPACT, "", "..1....", ".....", ON, F, 0.5f, -8.3f, none},
    {"compact_trumpet", "Trumpet", COMPACT, "", "...1...", ".....", OFF, F, 0.5f, -9.2f, none},
    {"compact_strings", "Strings", COMPACT, "", "....1.1", ".....", ON, F, 0.2f, -9.4f,
     [](FxSettings& s) { s.reverb_mix = 0.25f; }},
    {"compact_booster", "Booster", COMPACT, "", ".......", ".11.1", OFF, F, 0.6f, -8.3f, none},
    {"compact_full", "Compact Full", COMPACT, "", "1.1.1.1", ".....", OFF, F, 0.4f, -10.9f,
     [](FxSettings& s) { s.reverb_mix = 0.15f; }},
    {"compact_wooly", "Wooly", COMPACT, "", "..1.1..", ".....", OFF, MF, 0.65f, -6.6f,
     [](FxSettings& s) { s.reverb_mix = 0.05f; }},
    {"compact_incense", "Incense", COMPACT, "", ".1.1...", ".....", ON_FAST, F, 0.55f, -11.2f, none},
    {"compact_church1", "Church Organ 1", COMPACT, "", "1...1..", ".....", OFF, F, 0.3f, -7.6f,
     [](FxSettings& s) { s.reverb_mix = 0.3f; }},
    {"compact_church2", "Church Organ 2", COMPACT, "", "1....1.", ".....", OFF, F, 0.3f, -7.6f,
     [](FxSettings& s) { s.reverb_mix = 0.3f; }},
    {"compact_church3", "Church Organ 3", COMPACT, "", "1...11.", ".....", OFF, F, 0.3f, -8.5f,
     [](FxSettings& s) { s.reverb_mix = 0.3f; }},
    {"compact_church4", "Church Organ 4", COMPACT, "", ".....1.", ".....", OFF, F, 0.3f, -7.6f,
     [](FxSettings& s) { s.reverb_mix = 0.3f; }},
    {"compact_strings_ens", "Strings Ensemble", COMPACT, "", ".1..1.1", ".....", ON, F, 0.2f, -11.6f,
     [](FxSettings& s) { s.reverb_mix = 0.25f; }},
    {"compact_new_wave", "New Wave Organ", COMPACT, "", ".......", "111.1", OFF, F, 0.5f, -10.3f,
     [](FxSettings& s) { s.dist_drive = 4.0f; s.dist_mix = 0.4f; }},
    {"compact_jazz", "Jazz Organ", COMPACT, "", ".......", "1.1.1", OFF, F, 0.5f, -8.3f, none},
    {"compact_carillon", "Carillon", COMPACT, "", ".......", "..1.1", OFF, F, 0.4f, -6.7f,
     [](FxSettings& s) { s.reverb_mix = 0.5f; }},
    {"compact_concert", "Concert Organ", COMPACT, "", ".......", "111.1", ON_FAST_HEAVY, F, 0.3f, -7.9f,
     [](FxSettings& s) { s.reverb_mix = 0.3f; }},
    {"compact_planet_claire", "Planet Claire", COMPACT, "", "..1..1.", ".....", ON_FAST, F, 0.5f, -8.7f,
     none},
    {"compact_double_shot", "Double Shot", COMPACT, "", "...11..", ".....", OFF, F, 0.55f, -12.7f,
     [](FxSettings& s) { s.reverb_mix = 0.08f; }},
    {"cont_f71_1", "71 Preset 1", CONT, "808044", "", "", OFF, F, 0.5f, -9.5f, none},
    {"cont_f71_2", "71 Preset 2", CONT, "800844", "", "", OFF, F, 0.5f, -8.3f, none},
    {"cont_f71_3", "71 Preset 3", CONT, "088044", "", "", OFF, F, 0.5f, -10.6f, none},
    {"cont_f71_4", "71 Preset 4", CONT, "843144", "", "", OFF, F, 0.5f, -10.1f, none},
    {"cont_f71_5", "71 Preset 5", CONT, "134844", "", "", OFF, F, 0.5f, -5.2f, none},
    {"cont_nord_vox", "Nord Vox", CONT, "048208", "", "", ON, F, 0.5f, -4.1f, none},
    {"cont_mod_wash", "Wash", CONT, "088408", "", "", ON, F, 0.2f, 2.5f,
     [](FxSettings& s) {
         s.chorus_depth = 6.0f; s.chorus_mix = 0.5f; s.chorus_voices = 3;
         s.delay_time = 0.45f; s.delay_feedback = 0.55f; s.delay_mix = 0.3f;
         s.delay_type = DelayType::PingPong;
         // A reverb_mix of 0.5 is above the 0.3 limit in preset_tags, but the row's vibrato alone
         // would already make this sound Wide.
         s.reverb_size = 0.9f; s.reverb_mix = 0.5f; s.reverb_type = ReverbType::Hall;
     }},
    {"cont_mod_tape", "Tape Reed", CONT, "084008", "", "", OFF, F, 0.3f, 2.2f,
     [](FxSettings& s) {
         // The chorus rate, depth and voice count are not set, so they stay at their defaults.
         s.chorus_mix = 0.25f; s.chorus_tone = 5000.0f; s.chorus_drift = 0.4f;
         s.delay_time = 0.28f; s.delay_feedback = 0.45f; s.delay_mix = 0.35f;
         s.delay_type = DelayType::Tape; s.delay_high_cut = 4000.0f;
         // With vibrato off and reverb_mix below 0.3, this sound does not get the Wide tag,
         // whatever its chorus does.
         s.reverb_mix = 0.2f; s.reverb_type = ReverbType::Plate;
     }},
    {"cont_mod_indie", "Indie Pump", CONT, "088008", "", "", OFF, F, 0.6f, -2.9f,
     [](FxSettings& s) {
         s.dist_drive = 3.0f; s.dist_tone = 0.6f; s.dist_mix = 0.35f; s.dist_shape = DistShape::Hard;
         // delay_feedback is left at its default here, unlike in the two sounds before.
         s.delay_time = 0.375f; s.delay_mix = 0.2f; s.delay_type = DelayType::PingPong;
         s.reverb_mix = 0.2f; s.reverb_type = ReverbType::Plate;
     }},
    {"cont_mod_phase", "Phase Pad", CONT, "880348", "", "", ON, F, 0.2f, -8.2f,
     [](FxSettings& s) {
         s.chorus_mix = 0.3f;
         s.reverb_size = 0.8f; s.reverb_mix = 0.35f; s.reverb_type = ReverbType::Hall;
         // flanger_delay, flanger_shape, flanger_phase and flanger_damp keep their defaults.
         s.flanger_rate = 0.12f; s.flanger_depth = 3.0f; s.flanger_feedback = 0.6f;
         s.flanger_mix = 0.5f;
     }},
    {"compact_mod_dream", "Dream Strings", COMPACT, "", ".1..1.1", ".....", ON_HEAVY, F, 0.15f, -8.3f,
     [](FxSettings& s) {
         s.chorus_depth = 5.0f; s.chorus_mix = 0.5f; s.chorus_voices = 3;
         // Wide comes from the vibrato as well as from this reverb_mix; the tag looks only at
         // whether vibrato is on, not at the heavy setting.
         s.reverb_size = 0.9f; s.reverb_mix = 0.5f; s.reverb_type = ReverbType::Hall;
     }},
    {"compact_mod_pop", "Synthpop Oboe", COMPACT, "", "..1....", ".....", OFF, F, 0.4f, -5.6f,
     [](FxSettings& s) {
         s.chorus_mix = 0.4f; s.chorus_shape = LfoShape::Triangle;
         s.delay_time = 0.25f; s.delay_feedback = 0.4f; s.delay_mix = 0.25f;
         s.delay_type = DelayType::PingPong;
         // Lifting reverb_mix to 0.3 or more would add the Wide tag and make the sound turn up in
         // searches for "wide".
         s.reverb_mix = 0.2f; s.reverb_type = ReverbType::Plate;
     }},
    {"compact_mod_fuzz", "Fuzz Stab", COMPACT, "", "...1...", ".....", OFF, F, 0.6f, -10.2f,
     [](FxSettings& s) {
         s.dist_drive = 8.0f; s.dist_tone = 0.55f; s.dist_mix = 0.7f; s.dist_shape = DistShape::Fold;
         // Reverb is not touched and vibrato is off, so this sound is not tagged Wide.
         s.dist_keep = 0.3f;
     }},
    {"compact_mod_echo", "Echo Flute", COMPACT, "", ".1..1..", ".....", ON, F, 0.25f, -5.1f,
     [](FxSettings& s) {
         s.delay_time = 0.5f; s.delay_feedback = 0.6f; s.delay_mix = 0.4f;
         s.delay_type = DelayType::Bbd; s.delay_high_cut = 3500.0f;
         // reverb_mix is under the limit, so the Wide tag rests on the row's vibrato alone.
         s.reverb_mix = 0.25f; s.reverb_type = ReverbType::Hall;
     }},
}};
// clang-format on

const FactoryRow& row(FactoryPreset preset) {
    // An index past the table, such as that of a value cast from a bad number, falls back to row
    // 0, the Init sound, so callers always get a valid row. The table has static storage, which
    // keeps the returned reference valid.
    const std::size_t index = preset_index(preset);
    return FACTORY[index < FACTORY.size() ? index : 0];
}

// Only '1' switches a flag on; any other character is off. A short text leaves the remaining flags
// off and extra characters are ignored. ".1.1..." sets flags 1 and 3, counted from 0.
template <std::size_t N>
std::array<bool, N> parse_flags(std::string_view flags) {
    std::array<bool, N> out{};
    for (std::size_t i = 0; i < N && i < flags.size(); ++i) out[i] = flags[i] == '1';
    return out;
}

}  // namespace

// Each digit becomes its plain value without scaling, so "088408" gives 0, 8, 8, 4, 0, 8. A
// character that is not a digit counts as 0, missing positions stay 0 and anything after the sixth
// is ignored.
std::array<float, 6> parse_drawbar_digits(std::string_view digits) {
    std::array<float, 6> out{};
    for (std::size_t i = 0; i < out.size() && i < digits.size(); ++i) {
        const char c = digits[i];
        out[i] = (c >= '0' && c <= '9') ? static_cast<float>(c - '0') : 0.0f;
    }
    return out;
}

// Fixes the length at the seven tabs of a Compact sound, so the template can stay private to this
// source.
std::array<bool, 7> parse_tab_flags(std::string_view flags) {
    return parse_flags<7>(flags);
}

// As parse_tab_flags, for the five boosters: ".11.1" sets flags 1, 2 and 4.
std::array<bool, 5> parse_booster_flags(std::string_view flags) {
    return parse_flags<5>(flags);
}

// The defaults come from the member initialisers of PresetData; preset_data starts from them as
// well, so changing one there also reaches the factory sounds that do not override it.
PresetData init_preset_data() {
    return PresetData{};
}

// Builds a new value on each call, parsing the notation again, so the caller may change the result
// without touching the table.
PresetData preset_data(FactoryPreset preset) {
    const FactoryRow& r = row(preset);
    PresetData data = init_preset_data();
    data.gain_db = r.gain_db;
    data.click = r.click;
    data.vibrato = r.vibrato.on;
    data.vibrato_fast = r.vibrato.fast;
    data.vibrato_heavy = r.vibrato.heavy;
    data.bass_level = r.bass_level;
    data.model = r.model;
    // Only the controls of the row's own model are filled in; the others keep their defaults. Code
    // reading slider, tab or mtb should therefore look at model first, as preset_tags does.
    if (r.model == model_continental) {
        data.slider = parse_drawbar_digits(r.sliders);
    } else {
        data.tab = parse_tab_flags(r.tabs);
        data.mtb = parse_booster_flags(r.boosters);
    }
    // Edits the default effects in place, which is why data has to be initialised before this
    // call.
    r.fx(data.fx);
    return data;
}

// The view points at a string literal and stays valid for the whole run. An index outside the
// table yields the name "Init".
std::string_view preset_display_name(FactoryPreset preset) {
    return row(preset).name;
}

// The id is separate from the shown name and need not resemble it: "cont_mover" is displayed as
// "Border Town". An index outside the table yields "init".
std::string_view preset_id(FactoryPreset preset) {
    return row(preset).id;
}

}  // namespace tessel
