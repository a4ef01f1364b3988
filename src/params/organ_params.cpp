/*
 * Builds the parameters one instance offers its host, with their ranges, defaults and value texts,
 * and lists them in a fixed order. The constructor sets up the single members first and fills the
 * slider and tab vectors in its body, taking the registration defaults from the cached Init sound.
 * param_map() hands out raw pointers to these members, and the constructor passes that map to the
 * write counter, so the vectors must be full by then and must not reallocate later. The text
 * helpers work in pairs: what edge_text and low_cut_text show, edge_value and low_cut_value accept
 * again.
 */
#include "params/organ_params.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "params/formatters.h"
#include "params/persisted_fields.h"
#include "presets/preset_data.h"

namespace ravelino {

namespace fp = framework::params;

namespace {

// Index i names slider i, whose default is init.slider[i] and whose value engine_inputs() copies
// to the engine's slider i. Reordering the names alone would mislabel the sliders.
constexpr std::array<std::string_view, 6> SLIDER_FOOTAGES = {"16'", "8'", "4'", "IV", "~", "M"};
constexpr std::array<std::string_view, 7> TAB_NAMES = {
    "Bass 16'", "Strings 16' Flute 8'", "Oboe 8'", "Trumpet 8'", "Strings 8' Flute 4'",
    "Piccolo 4'", "Strings 4'"};
constexpr std::array<std::string_view, 5> BOOSTER_NAMES = {"16'", "8'", "4'", "All Booster",
                                                           "MTB On"};

// An entry's position is its OrganModel value: compact() compares the parameter's index with
// OrganModel::Compact, so "compact" has to stay at 1. The names below follow the same order.
constexpr std::array<std::string_view, 2> MODEL_IDS = {"continental", "compact"};
constexpr std::array<std::string_view, 2> MODEL_NAMES = {"Continental", "Compact"};
// Kept in BassLevel order, because engine_inputs() casts the chosen index straight to the engine's
// own level type.
constexpr std::array<std::string_view, 3> BASS_IDS = {"p", "mf", "f"};
constexpr std::array<std::string_view, 3> BASS_NAMES = {"P", "Mf", "F"};

// Appends in two steps because C++20 has no operator+ between a std::string and a string_view.
std::string joined(std::string_view a, std::string_view b) {
    std::string s(a);
    s += b;
    return s;
}

// Variant i is factory preset i, so the parameter's index picks a preset by its place in the
// factory list, and the default 0 is the first entry.
fp::EnumParam preset_param() {
    std::vector<fp::EnumVariant> variants;
    for (std::size_t i = 0; i < tessel::factory_preset_count; ++i) {
        const auto p = tessel::factory_preset(i);
        variants.push_back({std::string(tessel::preset_id(p)), std::string(tessel::preset_display_name(p))});
    }
    return fp::EnumParam("Preset", 0, std::move(variants)).non_automatable();
}

fp::FloatParam linear(std::string name, float def, float min, float max, int digits,
                      std::string unit = "") {
    return fp::FloatParam(std::move(name), def, fp::FloatRange::linear(min, max))
        .with_unit(std::move(unit))
        .with_value_to_string(fp::v2s_rounded(digits));
}

// A factor f puts the point 0.5^(1/f) of the range at half travel, so factors below 1 give the low
// end more room. Flute Corner, with 0.5 on 40 to 8000, stands at 40 + 7960 * 0.25 = 2030 Hz
// halfway; a factor of 1 is linear.
fp::FloatParam skewed(std::string name, float def, float min, float max, float factor, int digits,
                      std::string unit = "") {
    return fp::FloatParam(std::move(name), def, fp::FloatRange::skewed(min, max, factor))
        .with_unit(std::move(unit))
        .with_value_to_string(fp::v2s_rounded(digits));
}

// Built once from the Init sound, read by the member initialisers below.
const tessel::PresetData& init_sound() {
    // A function-local static is built on the first call, and a second thread arriving meanwhile
    // waits for it, so the returned reference stays valid for every instance.
    static const tessel::PresetData init = tessel::preset_data(tessel::FactoryPreset::Init);
    return init;
}

}  // namespace

// Any value but Compact reads as Continental, so the index stays within the two names.
std::string_view fmt(OrganModel model) { return MODEL_NAMES[model == OrganModel::Compact ? 1 : 0]; }

// A value beyond the three levels falls back to the last name, "F", instead of reading past the
// array.
std::string_view fmt(BassLevel level) {
    const auto i = static_cast<std::size_t>(level);
    return BASS_NAMES[i < BASS_NAMES.size() ? i : 2];
}

fp::FloatParam gain_db_param(float default_db, float max_db) {
    constexpr float MIN_GAIN = 0.001f;  // -60 dB
    const float max_gain = fp::db_to_gain(max_db);
    const float center_db = (max_db - 60.0f) / 2.0f;
    // Solves 0.5^(1/factor) = (center - min) / (max - min) for the factor. With max_db = 12 the
    // centre is -24 dB, a gain of 0.0631; the ratio is 0.0621 / 3.980 = 0.0156 and the factor
    // about 0.167. max_db has to lie above -60, or the range is empty.
    const float factor = -std::log(2.0f) /
                         std::log((fp::db_to_gain(center_db) - MIN_GAIN) / (max_gain - MIN_GAIN));
    return fp::FloatParam("Gain", fp::db_to_gain(default_db),
                          fp::FloatRange::skewed(MIN_GAIN, max_gain, factor))
        .with_smoother(fp::Smoothing::logarithmic(50.0f))
        .with_unit(" dB")
        .with_value_to_string(fp::v2s_gain_to_db(2))
        .with_string_to_value(fp::s2v_db_to_gain());
}

// Below 0.05 one decimal would show "0.0x", hence "Off". The "x" is added here and not as a unit,
// so that "Off" stands without it.
std::string edge_text(float value) {
    if (value < 0.05f) return "Off";
    return fp::format_rounded(value, 1) + "x";
}

// Returns the bare number, since the parameter adds " Hz" as its unit.
std::string low_cut_text(float value) {
    if (value < 20.0f) return "Off";
    return fp::format_rounded(value, 0);
}

namespace {

char lower(char c) {
    // std::tolower is undefined for negative values other than EOF, which a plain char above 127
    // can be, so the character passes through unsigned char.
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    // The sizes are compared first because this form of std::equal reads as many characters from b
    // as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return lower(x) == lower(y); });
}

// Drops `suffix` (any case) and the white space before it, when the text ends with it.
std::string_view without_suffix(std::string_view text, std::string_view suffix) {
    // The size test keeps the subtraction from wrapping when the text is shorter than the suffix.
    // "105 Hz" with "hz" gives "105"; a text without the suffix comes back unchanged.
    if (text.size() >= suffix.size() &&
        equals_ignoring_case(text.substr(text.size() - suffix.size()), suffix)) {
        return fp::trim(text.substr(0, text.size() - suffix.size()));
    }
    return text;
}

// Hosts send the shown text back from their text fields, so each of the two takes its own
// "Off" and suffix besides a plain number. "Off" is the bottom of the range.
std::optional<float> edge_value(std::string_view text) {
    const std::string_view t = fp::trim(text);
    if (equals_ignoring_case(t, "off")) return 0.0f;
    return fp::parse_float(without_suffix(t, "x"));
}

std::optional<float> low_cut_value(std::string_view text) {
    // The suffix goes first here, because the unit may follow the word as well: "Off Hz" becomes
    // "Off" and then 0, while "105 Hz" is parsed as 105.
    const std::string_view t = without_suffix(fp::trim(text), "hz");
    if (equals_ignoring_case(t, "off")) return 0.0f;
    return fp::parse_float(t);
}

}  // namespace

// Members are initialised in the header's declaration order, whatever order is written here. The
// sliders, tabs and mtbs vectors start out empty and are filled in the body.
OrganParams::OrganParams()
    : preset(preset_param()),
      model(fp::EnumParam("Model", init_sound().model, MODEL_IDS, MODEL_NAMES).non_automatable()),
      bass_level("Bass Level", init_sound().bass_level, BASS_IDS, BASS_NAMES),
      vib_fast("Vibrato Fast", init_sound().vibrato_fast),
      vib_heavy("Vibrato Heavy", init_sound().vibrato_heavy),
      vib_on("Vibrato", init_sound().vibrato),
      vib_rate(linear("Vibrato Rate", 4.5f, 0.5f, 12.0f, 1, " Hz")),
      vib_depth(linear("Vibrato Depth", 6.8f, 0.0f, 100.0f, 1, " ct")),
      flute_hz(skewed("Flute Corner", 150.0f, 40.0f, 8000.0f, 0.5f, 0, " Hz")),
      reed_tilt(linear("Reed Tilt", 0.66f, 0.0f, 1.0f, 2)),
      oct_tone(fp::FloatParam("Edge", 2.7f, fp::FloatRange::skewed(0.0f, 64.0f, 0.25f))
                   .with_value_to_string(edge_text)
                   .with_string_to_value(edge_value)),
      pulse(linear("Pulse Width", 0.49f, 0.05f, 0.95f, 2)),
      low_cut(fp::FloatParam("Low Cut", 105.0f, fp::FloatRange::skewed(0.0f, 400.0f, 0.5f))
                  .with_unit(" Hz")
                  .with_value_to_string(low_cut_text)
                  .with_string_to_value(low_cut_value)),
      c_round(skewed("Round Filter Scale", 0.52f, 0.25f, 4.0f, 0.5f, 2, " x")),
      c_sharp_shift(skewed("Sharp Voices", 1.0f, 0.5f, 2.0f, 1.0f, 2, " x")),
      c_pulse(linear("Compact Pulse Width", 0.7f, 0.05f, 0.95f, 2)),
      c_mtb_sharp(linear("Booster Sharpness", 0.0f, 0.0f, 1.0f, 2)),
      octave(fp::IntParam("Octave", 0, fp::IntRange::linear(-2, 2)).non_automatable()),
      tuning(linear("Tuning", 440.0f, 415.0f, 466.0f, 1, " Hz")),
      click(linear("Key Click", init_sound().click, 0.0f, 1.0f, 2)
                .with_smoother(fp::Smoothing::linear(20.0f))),
      gain(gain_db_param(0.0f, 12.0f)),
      fx(init_sound().fx, tessel::default_fx_order_word),
      pedal_hold("Pedal Holds Notes", false) {
    const auto& init = init_sound();
    // Reserved up front: parameters are never moved once the map hands out pointers.
    sliders.reserve(6);
    for (std::size_t i = 0; i < 6; ++i) {
        sliders.push_back(linear(joined("Slider ", SLIDER_FOOTAGES[i]), init.slider[i], 0.0f, 8.0f, 1));
    }
    tabs.reserve(7);
    for (std::size_t i = 0; i < 7; ++i) tabs.emplace_back(joined("Tab ", TAB_NAMES[i]), init.tab[i]);
    mtbs.reserve(5);
    for (std::size_t i = 0; i < 5; ++i) {
        mtbs.emplace_back(joined("Booster ", BOOSTER_NAMES[i]), init.mtb[i]);
    }
    // Comes last because the map lists only the vector elements that exist by now. A parameter
    // missed here could change without moving value_writes, and OrganEngineAdapter would go on
    // using the values it read earlier in the block.
    fp::count_writes_in(param_map(), &value_writes);
}

// The entries point into p.sliders, so the map is valid only while p lives and the vector keeps
// its storage. Numbering starts at 1: sliders[0] is element 1, as unknown_field_reports() counts
// too.
fp::ParamMap slider_array_param_map(OrganParams& p) {
    fp::ParamMap out;
    for (std::size_t i = 0; i < p.sliders.size(); ++i) {
        fp::append_array_element(out, {{"slider", &p.sliders[i], ""}}, "Continental sliders", i + 1);
    }
    return out;
}

fp::ParamMap voice_tab_array_param_map(OrganParams& p) {
    fp::ParamMap out;
    for (std::size_t i = 0; i < p.tabs.size(); ++i) {
        fp::append_array_element(out, {{"tab", &p.tabs[i], ""}}, "Compact voice tabs", i + 1);
    }
    return out;
}

fp::ParamMap booster_tab_array_param_map(OrganParams& p) {
    fp::ParamMap out;
    for (std::size_t i = 0; i < p.mtbs.size(); ++i) {
        fp::append_array_element(out, {{"mtb", &p.mtbs[i], ""}}, "Compact booster tabs", i + 1);
    }
    return out;
}

// Builds a fresh map on each call, in host order: 2 + 6 + 7 + 5 + 19 = 39 entries come before the
// effects. Inserting one in the middle moves all that follow it.
fp::ParamMap OrganParams::param_map() {
    fp::ParamMap map{{"preset", &preset, ""}, {"model", &model, ""}};
    for (auto* part : {&slider_array_param_map, &voice_tab_array_param_map, &booster_tab_array_param_map}) {
        const auto entries = part(*this);
        map.insert(map.end(), entries.begin(), entries.end());
    }
    const fp::ParamMap rest = {
        {"bass_level", &bass_level, ""}, {"vib_fast", &vib_fast, ""},
        {"vib_heavy", &vib_heavy, ""},   {"vib_on", &vib_on, ""},
        {"vib_rate", &vib_rate, ""},     {"vib_depth", &vib_depth, ""},
        {"flute_hz", &flute_hz, ""},     {"reed_tilt", &reed_tilt, ""},
        {"oct_tone", &oct_tone, ""},     {"pulse", &pulse, ""},
        {"low_cut", &low_cut, ""},       {"c_round", &c_round, ""},
        {"c_sharp_shift", &c_sharp_shift, ""}, {"c_pulse", &c_pulse, ""},
        {"c_mtb_sharp", &c_mtb_sharp, ""}, {"octave", &octave, ""},
        {"tuning", &tuning, ""},         {"click", &click, ""},
        {"gain", &gain, ""},
    };
    map.insert(map.end(), rest.begin(), rest.end());
    // The group names "fx" and "mod" have counterparts in the "fx_" and "mod_" prefixes that
    // unknown_field_reports() strips, so the two places must change together.
    fp::append_nested(map, tessel::fx_chain_param_map(fx), "fx", "Effects");
    fp::append_nested(map, mod.param_map(), "mod", "Mod matrix");
    map.push_back({"pedal_hold", &pedal_hold, ""});
    return map;
}

std::map<std::string, std::string> OrganParams::save_fields() const { return {}; }

void OrganParams::restore_fields(const std::map<std::string, std::string>& fields) {
    report_unknown_fields(fields);
}

}  // namespace ravelino
