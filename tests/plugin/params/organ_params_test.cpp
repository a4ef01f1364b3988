/*
 * Pins down the organ's parameter set as a host sees it: ids, order, groups, defaults, texts,
 * ranges and automation flags. The fixture owns one OrganParams and the map built from it; tests
 * reach a parameter either as a member or by id through the map, and both lead to the same object.
 * Further tests send shown texts back through the parsers, check which edits a control reset
 * produces, and check how saved fields that nothing claims are reported.
 */
#include "params/organ_params.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "params/persisted_fields.h"
#include "widgets/param_binding.h"

namespace ravelino {
namespace {

namespace fp = framework::params;

// GoogleTest constructs the fixture anew for each test, so values changed in one test do not reach
// the next.
class OrganParamsTest : public ::testing::Test {
protected:
    OrganParams params;
    // Must stay declared after params: members are initialized in declaration order, and the map
    // is built from params.
    fp::ParamMap map = params.param_map();

    const fp::ParamMapEntry& entry(std::string_view id) {
        const auto* e = fp::find_entry(map, id);
        EXPECT_NE(e, nullptr) << id;
        return *e;
    }
    // The host text of a plain value, unit included.
    std::string text(std::string_view id, float plain) {
        // For an id that is not a float parameter the returned words match no expected text, so
        // the comparison fails instead of dereferencing null.
        const auto* p = dynamic_cast<const fp::FloatParam*>(entry(id).param);
        return p ? p->value_to_text(plain, true) : std::string("not a float");
    }
};

// Positions are checked as well as ids: a parameter inserted or removed anywhere before
// "pedal_hold" shifts the indices and fails here, even when the ids themselves are intact.
TEST_F(OrganParamsTest, HostOrderAndGroups) {
    ASSERT_EQ(map.size(), 146u);
    EXPECT_EQ(map.front().id, "preset");
    EXPECT_EQ(map[1].id, "model");
    EXPECT_EQ(map[2].id, "slider_1");
    EXPECT_EQ(map[38].id, "gain");
    EXPECT_EQ(map[39].id, "fx_filter_on");
    EXPECT_EQ(map[39].group, "Effects/Filter");
    EXPECT_EQ(map[133].id, "mod_src_1");
    EXPECT_EQ(map[map.size() - 2].id, "mod_byp_2");
    EXPECT_EQ(map.back().id, "pedal_hold");
    const std::pair<const char*, const char*> groups[] = {
        {"slider_1", "Continental sliders 1"}, {"tab_7", "Compact voice tabs 7"},
        {"mtb_5", "Compact booster tabs 5"},   {"mod_amt_2", "Mod matrix/Mod slot 2"},
        {"mod_src_1", "Mod matrix/Mod slot 1"}, {"gain", ""},
        {"pedal_hold", ""},
    };
    for (auto [id, group] : groups) EXPECT_EQ(entry(id).group, group) << id;
    std::set<std::string> ids;
    // Indices 39 to 132 are the 94 effect parameters, one unbroken run between "gain" and the
    // modulation slots.
    for (std::size_t i = 39; i < 133; ++i) {
        EXPECT_TRUE(map[i].id.starts_with("fx_")) << map[i].id;
        EXPECT_TRUE(map[i].group.starts_with("Effects")) << map[i].id;
    }
    for (const auto& e : map) {
        // insert() reports false in .second for an id already in the set, which exposes
        // duplicates.
        EXPECT_TRUE(ids.insert(e.id).second) << e.id;
        for (char c : e.id) EXPECT_TRUE(std::islower(c) || std::isdigit(c) || c == '_') << e.id;
        // A trailing slash would mean that a nested group had been joined to its parent with an
        // empty name.
        EXPECT_FALSE(e.group.ends_with("/")) << e.id;
    }
    EXPECT_FALSE(fp::find_id_collision(map));
}

TEST_F(OrganParamsTest, DefaultsAreTheInitSound) {
    EXPECT_EQ(params.model.index(), 0);
    // Array indices count from 0 while ids count from 1, so the two sliders at 8 are slider_2 and
    // slider_6, and the tabs that are on are tab_2 and tab_4.
    const float sliders[] = {0, 8, 0, 0, 0, 8};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(params.sliders[i].value(), sliders[i]);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(params.tabs[i].value(), i == 1 || i == 3);
    for (const auto& m : params.mtbs) EXPECT_FALSE(m.value());
    EXPECT_EQ(params.bass_level.index(), 2);
    EXPECT_FALSE(params.vib_on.value());
    EXPECT_FLOAT_EQ(params.click.value(), 0.4f);
    EXPECT_EQ(params.preset.to_text(false), "Init");
    EXPECT_EQ(params.preset.variant_count(), 51u);
}

TEST_F(OrganParamsTest, NamesOfComposedParameters) {
    const std::pair<const char*, const char*> names[] = {
        {"slider_1", "Slider 16'"}, {"slider_6", "Slider M"},
        {"tab_2", "Tab Strings 16' Flute 8'"}, {"mtb_4", "Booster All Booster"},
        {"mod_src_1", "Mod 1 Src"}, {"mod_byp_2", "Mod 2 Bypass"},
        {"oct_tone", "Edge"}, {"pedal_hold", "Pedal Holds Notes"},
    };
    for (auto [id, name] : names) EXPECT_EQ(entry(id).param->name(), name) << id;
}

// Gain shows how a skewed range places its default: its plain values run from 0.001 to 3.981 with
// factor 0.1666, so 1.0 sits at ((1 - 0.001) / 3.980)^0.1666 = 0.251^0.1666 = 0.7943.
TEST_F(OrganParamsTest, NormalizedDefaults) {
    const std::pair<const char*, float> cases[] = {
        {"oct_tone", 0.4532f}, {"low_cut", 0.5123f}, {"flute_hz", 0.1176f}, {"c_round", 0.2683f},
        {"c_sharp_shift", 0.3333f}, {"vib_rate", 0.3478f}, {"tuning", 0.4902f}, {"gain", 0.7943f},
    };
    for (auto [id, n] : cases) EXPECT_NEAR(entry(id).param->default_normalized(), n, 5e-5) << id;
}

TEST_F(OrganParamsTest, ValueTexts) {
    // The cases sit on both sides of each switch to "Off". For oct_tone it lies at 0.05, the point
    // from which one decimal rounds to 0.1, so "0.0x" is not shown. For low_cut it lies at 20. Its
    // unit follows even the word "Off", while oct_tone's "x" does not.
    const std::tuple<const char*, float, const char*> cases[] = {
        {"oct_tone", 0.049f, "Off"},  {"oct_tone", 0.05f, "0.1x"}, {"oct_tone", 2.7f, "2.7x"},
        {"oct_tone", 64.0f, "64.0x"}, {"low_cut", 19.9f, "Off Hz"}, {"low_cut", 20.0f, "20 Hz"},
        {"low_cut", 105.0f, "105 Hz"}, {"gain", 1.0f, "0.00 dB"}, {"gain", 0.001f, "-60.00 dB"},
        {"vib_rate", 4.5f, "4.5 Hz"}, {"reed_tilt", 0.66f, "0.66"},
    };
    for (auto [id, plain, t] : cases) EXPECT_EQ(text(id, plain), t) << id << " " << plain;
}

// Typed input may differ from the shown text in letter case and spacing and may lack the unit;
// "Off" reads as plain 0 whatever unit follows it.
TEST_F(OrganParamsTest, EdgeAndLowCutTakeBackWhatTheyShow) {
    const std::tuple<const char*, const char*, float> cases[] = {
        {"oct_tone", "15.0x", 15.0f},  {"oct_tone", "4.0x", 4.0f}, {"oct_tone", " 2.7 x ", 2.7f},
        {"oct_tone", "2.7", 2.7f},     {"oct_tone", "Off", 0.0f},  {"oct_tone", "oFF", 0.0f},
        {"low_cut", "105 Hz", 105.0f}, {"low_cut", "105", 105.0f}, {"low_cut", "250hz", 250.0f},
        {"low_cut", "Off Hz", 0.0f},   {"low_cut", "off", 0.0f},   {"low_cut", "OFF hz", 0.0f},
    };
    for (auto [id, typed, plain] : cases) {
        const auto* p = dynamic_cast<const fp::FloatParam*>(entry(id).param);
        ASSERT_NE(p, nullptr) << id;
        EXPECT_EQ(p->text_to_value(typed), plain) << id << " '" << typed << "'";
    }
    // Parsing has to consume the whole text: a cut-off word, extra letters, a doubled unit, a unit
    // without a number and a number after "off" all yield no value instead of a partial reading.
    for (const char* refused : {"x", "Offx", "Of", "15.0xx", "Hz", "off 20", ""}) {
        EXPECT_EQ(params.oct_tone.text_to_value(refused), std::nullopt) << refused;
        EXPECT_EQ(params.low_cut.text_to_value(refused), std::nullopt) << refused;
    }
}

// The normalized points a sweep visits: every step of a stepped parameter; for a continuous
// one a fine even grid, the exact ends and the values one float step inside them.
std::vector<float> sweep_points(const fp::Param& p) {
    std::vector<float> points;
    // A step count of N means N + 1 positions, hence the inclusive loop: two steps give 0, 0.5 and
    // 1. Zero steps marks a continuous parameter.
    if (const std::uint32_t steps = p.step_count(); steps > 0) {
        for (std::uint32_t i = 0; i <= steps; ++i) {
            points.push_back(static_cast<float>(i) / static_cast<float>(steps));
        }
        return points;
    }
    // A power of two makes each k / 16384 exact in float. With the two ends and their inner
    // neighbours that is 16387 points.
    constexpr int grid = 1 << 14;
    points.push_back(0.0f);
    points.push_back(std::nextafter(0.0f, 1.0f));
    for (int k = 1; k < grid; ++k) points.push_back(static_cast<float>(k) / grid);
    points.push_back(std::nextafter(1.0f, 0.0f));
    points.push_back(1.0f);
    return points;
}

TEST_F(OrganParamsTest, EveryShownTextReadsBackToTheSameText) {
    // Organ, effect and modulation parameters alike, with and without the unit: whatever a
    // value shows, typed back, shows the same text again (the value lands within the text's
    // printed precision, and a named end such as "Off" is taken only from its own name).
    for (const auto& e : map) {
        const fp::Param& p = *e.param;
        for (const bool unit : {true, false}) {
            // Reading depends on the text alone, so a run of equal texts of a continuous
            // parameter is read once. One report per parameter and format.
            std::string last;
            for (const float n : sweep_points(p)) {
                std::string shown = p.normalized_to_text(n, unit);
                // Steps are not skipped: two neighbouring steps with the same text are just what
                // the step comparison further down has to catch.
                if (p.step_count() == 0 && shown == last) continue;
                const auto back = p.text_to_normalized(shown);
                if (!back) {
                    ADD_FAILURE() << e.id << " refuses its own text '" << shown << "'";
                    // Leaving the sweep at the first failure keeps one broken formatter from
                    // producing thousands of reports; the other format and the remaining
                    // parameters are still checked.
                    break;
                }
                // Texts are compared instead of values because printing rounds: 2.74 shows as
                // "2.7x" and reads back as 2.7, a different value with the same text.
                const std::string again = p.normalized_to_text(*back, unit);
                if (again != shown) {
                    ADD_FAILURE() << e.id << " shows '" << shown << "' at " << n
                                  << ", which reads back as '" << again << "'";
                    break;
                }
                // Equal text is not enough for a stepped parameter: if two steps shared a text,
                // one of them would read back as the other.
                if (p.step_count() > 0 && p.preview_plain(*back) != p.preview_plain(n)) {
                    ADD_FAILURE() << e.id << " '" << shown << "' reads back onto another step";
                    break;
                }
                // Moving is only possible here, after the last use of shown in the checks and
                // their messages.
                last = std::move(shown);
            }
        }
    }
}

// The range runs from -60 dB (10^(-60/20) = 0.001) to +12 dB (10^(12/20) = 3.981), with the
// halfway point at -24 dB. The factor follows from that: -24 dB is a gain of 0.0631, or 0.0156 of
// the span, and ln 0.5 / ln 0.0156 = 0.1666.
TEST_F(OrganParamsTest, GainRange) {
    auto& g = params.gain;
    EXPECT_NEAR(fp::gain_to_db(g.unnormalize(0.5f)), -24.0f, 1e-3);
    EXPECT_NEAR(g.unnormalize(1.0f), 3.9810717f, 1e-6);
    EXPECT_NEAR(g.unnormalize(0.0f), 0.001f, 1e-9);
    EXPECT_NEAR(g.range().factor(), 0.1666068f, 1e-6);
    // Minus infinity lies below the range; it is taken as the lowest position rather than refused.
    const auto n = g.text_to_normalized("-inf");
    ASSERT_TRUE(n);
    EXPECT_EQ(*n, 0.0f);
}

TEST_F(OrganParamsTest, OctaveAndAutomationFlags) {
    for (const auto& e : map) {
        if (e.id.starts_with("fx_")) continue;  // the effect parameters carry their own flags
        const bool fixed = e.id == "preset" || e.id == "model" || e.id == "octave";
        EXPECT_EQ(e.param->is_automatable(), !fixed) << e.id;
    }
    // Plain values beyond the range are clamped, so 7 becomes 2, while -1 is kept as it is.
    params.octave.set_plain(7.0);
    EXPECT_EQ(params.octave.value(), 2);
    params.octave.set_plain(-1.0);
    EXPECT_EQ(params.octave.value(), -1);
}

TEST_F(OrganParamsTest, ModSlotDefaults) {
    // Sources and destinations are compared by id, so reordering the choices does not break these
    // checks; only the position of "None" at index 0 is fixed, by the last line.
    EXPECT_EQ(params.mod.slots[0]->src.variant_id(params.mod.slots[0]->src.index()), "ped_l");
    EXPECT_EQ(params.mod.slots[0]->dst.variant_id(params.mod.slots[0]->dst.index()), "fx_rotary_speed");
    EXPECT_EQ(params.mod.slots[0]->amt.to_text(false), "1.00");
    EXPECT_EQ(params.mod.slots[1]->src.variant_id(params.mod.slots[1]->src.index()), "mw");
    EXPECT_EQ(params.mod.slots[1]->dst.variant_id(params.mod.slots[1]->dst.index()), "none");
    EXPECT_EQ(params.mod.slots[1]->amt.to_text(false), "0.50");
    EXPECT_EQ(params.mod.slots[1]->dst.variant_name(0), "None");
}

// A reset (double click, Control-click) of a control at its default is a
// gesture with no value in it, however the range bends the trip through the
// normalized value; one from elsewhere sets a value the next reset finds home.
TEST_F(OrganParamsTest, ResetOfEveryFloatParameterAtItsDefaultCarriesNoValue) {
    using trellis::EditList;
    using trellis::ParamEdit;
    // Gain's 0 dB comes back as 0.99999994.
    EXPECT_NE(params.gain.unnormalize(params.gain.default_normalized()), 1.0f);
    for (const auto& e : map) {
        auto* p = dynamic_cast<fp::FloatParam*>(e.param);
        if (!p) continue;
        const float d = p->default_value();
        // A gesture without a Set between begin and end tells the host that the control was
        // touched but leaves the value alone.
        const EditList gesture_only = {ParamEdit::begin(*p), ParamEdit::end(*p)};
        EditList out;
        trellis::reset_param(out, *p);
        EXPECT_EQ(out, gesture_only) << e.id;
        // As a host leaves it after setting the default's normalized value.
        p->set_normalized(p->default_normalized());
        out.clear();
        trellis::reset_param(out, *p);
        EXPECT_EQ(out, gesture_only) << e.id << " after the host's round trip";

        // Going to the farther end guarantees a value away from the current one: gain at 0.7943
        // goes to 0, a parameter at 0.3 would go to 1.
        p->set_normalized(p->normalized() < 0.5f ? 1.0f : 0.0f);
        out.clear();
        trellis::reset_param(out, *p);
        // An assertion that stops the test is needed because out[1] is read next; the three edits
        // are begin, Set and end.
        ASSERT_EQ(out.size(), 3u) << e.id;
        EXPECT_EQ(out[1].kind, ParamEdit::Kind::Set) << e.id;
        // Plays the host's part by applying the normalized value the reset produced, which must
        // then count as being at the default.
        p->set_normalized(out[1].value);
        out.clear();
        trellis::reset_param(out, *p);
        EXPECT_EQ(out, gesture_only) << e.id << " after a reset";
        p->set_value(d);
    }
}

TEST(OrganModelNames, AreTheSystemTexts) {
    EXPECT_EQ(fmt(OrganModel::Continental), "Continental");
    EXPECT_EQ(fmt(OrganModel::Compact), "Compact");
    EXPECT_EQ(fmt(BassLevel::P), "P");
    EXPECT_EQ(fmt(BassLevel::Mf), "Mf");
    EXPECT_EQ(fmt(BassLevel::F), "F");
}

TEST(PersistedFields, SavingYieldsNothingAndRestoreReportsByRoute) {
    OrganParams params;
    EXPECT_TRUE(params.save_fields().empty());
    EXPECT_TRUE(unknown_field_reports({}).empty());

    // One key is offered to several groups, and each reports what is left after removing its own
    // prefix or suffix. "fx_dist_1" is reported whole by the organ, as "fx_dist" by three groups
    // numbered 1, and as "dist_1" by the effects, whose members cut it further to "1" and "dist".
    // The comparison covers order and repeats.
    const auto reports = unknown_field_reports({{"fx_dist_1", "x"}});
    const std::vector<FieldReport> expected = {
        {"ravelino::params", "fx_dist_1"}, {"ravelino::params", "fx_dist"},
        {"ravelino::params", "fx_dist"},   {"ravelino::params", "fx_dist"},
        {"tessel::params::fx", "dist_1"},  {"tessel::params::fx", "1"},
        {"tessel::params::fx", "dist"},    {"tessel::params::fx", "dist"},
    };
    EXPECT_EQ(reports, expected);
    // "colour" carries no prefix or number that leads into a nested group, so only the top level
    // reports it.
    EXPECT_EQ(unknown_field_reports({{"colour", "x"}}).size(), 1u);
    // The organ, slider 2, tab 2 and booster 2, the matrix, then slot 2.
    EXPECT_EQ(unknown_field_reports({{"mod_a_2", "x"}}).size(), 6u);
}

}  // namespace
}  // namespace ravelino
