/*
 * Follows a sound into the organ's parameters and back. preset_param_writes turns a PresetData
 * into an ordered list of parameter and normalized value, Organ::apply sets them one after
 * another, and preset_data_from_params reads the sound back. params_differ_from_writes then tells
 * whether the parameters still match a list, and the text tests run the same data through a
 * FakeClipboard. The lists hold addresses of the Organ's own members, so an Organ must outlive the
 * lists made from it.
 */
#include "presets/preset_params.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "params/param_map.h"
#include "presets/preset_text_reader.h"
#include "presets/preset_text_writer.h"
#include "tessel/presets/fake_clipboard.h"

namespace tessel {
namespace {

namespace fp = framework::params;
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// The organ parameters a sound touches, shaped like the plug-in's own (Init
// defaults, sliders 0..8 in steps of 1, a skewed linear gain from -60 dB).
struct Organ {
    // Option i is the id of factory sound i, so the parameter's index is the preset index. Members
    // are initialised in declaration order, so this must stay above the preset parameter that uses
    // it.
    std::vector<fp::EnumVariant> preset_variants = [] {
        std::vector<fp::EnumVariant> v;
        for (std::size_t i = 0; i < factory_preset_count; ++i) {
            v.push_back({std::string(preset_id(factory_preset(i))), ""});
        }
        return v;
    }();
    fp::EnumParam preset{"Preset", 0, preset_variants};
    fp::EnumParam model{"Model", 0, {{"continental", "Continental"}, {"compact", "Compact"}}};
    std::vector<fp::FloatParam> sliders;
    std::vector<fp::BoolParam> tabs;
    std::vector<fp::BoolParam> mtbs;
    fp::BoolParam vib_fast{"Vibrato Fast", false};
    fp::BoolParam vib_heavy{"Vibrato Heavy", false};
    // Index 2 is F, the bass level that Init has.
    fp::EnumParam bass_level{"Bass Level", 2, {{"p", "P"}, {"mf", "Mf"}, {"f", "F"}}};
    fp::BoolParam vib_on{"Vibrato", false};
    fp::FloatParam click{"Key Click", 0.4f, fp::FloatRange::linear(0.0f, 1.0f)};
    // The range is in linear gain: 0.001 is -60 dB, 1 is 0 dB and 3.981 is about +12 dB.
    fp::FloatParam gain{"Gain", 1.0f, fp::FloatRange::skewed(0.001f, 3.981f, 0.3f)};
    FxParams fx{FxSettings{}, default_fx_order_word};
    ModMatrixParams mod;
    PresetTargets targets;

    Organ() {
        const PresetData init = init_preset_data();
        sliders.reserve(6);
        for (int i = 0; i < 6; ++i) {
            sliders.push_back(fp::FloatParam("Slider", init.slider[i], fp::FloatRange::linear(0, 8))
                                  .with_step_size(1.0f));
        }
        tabs.reserve(7);
        for (int i = 0; i < 7; ++i) tabs.emplace_back("Tab", init.tab[i]);
        mtbs.reserve(5);
        for (int i = 0; i < 5; ++i) mtbs.emplace_back("Booster", false);
        // Taken last, once the vectors are full. The targets refer to their elements, so adding an
        // element later could move them and leave the targets pointing at freed memory.
        targets = preset_targets(*this, fx, mod);
    }

    // What the editor does with a list: each entry through the host, in order.
    static void apply(const std::vector<ParamWrite>& writes) {
        // Values are normalized, so each parameter applies its own range and stepping as it is
        // set.
        for (const ParamWrite& w : writes) w.param->set_normalized(w.normalized);
    }
};

// Picks out the parameters of one stretch of a list, so order can be compared by address. It does
// no bounds check, so callers assert the size of the list first.
std::vector<const fp::Param*> params_of(const std::vector<ParamWrite>& writes, std::size_t from,
                                        std::size_t count) {
    std::vector<const fp::Param*> out;
    for (std::size_t i = from; i < from + count; ++i) out.push_back(writes[i].param);
    return out;
}

TEST(PresetParamWrites, InitListHasEveryEntryInOrder) {
    Organ o;
    const auto writes = preset_param_writes(init_preset_data(), o.targets, 0);
    // The 89 entries are 10 for the organ, 58 effect fields, 8 On switches, 12 effect parameters
    // that a sound does not store, and the Preset parameter. The offsets 10, 68, 76 and 88 used
    // below follow from these sizes.
    ASSERT_EQ(writes.size(), 89u);
    const std::vector<const fp::Param*> head{
        &o.model,      &o.sliders[0], &o.sliders[1], &o.sliders[2], &o.sliders[3],
        &o.sliders[4], &o.sliders[5], &o.vib_on,     &o.click,      &o.gain};
    EXPECT_EQ(params_of(writes, 0, 10), head);
    EXPECT_EQ(writes[0].kind, fp::ParamKind::Enum);
    EXPECT_EQ(writes[2].normalized, 1.0f);  // slider 2 at 8 of 0..8
    EXPECT_EQ(writes[7].kind, fp::ParamKind::Bool);
    // The sound stores 0 dB, but the parameter holds linear gain, so 1 is what gets normalized.
    EXPECT_EQ(writes[9].normalized, o.gain.normalize(1.0f));

    const auto fields = fx_field_params(o.fx);
    EXPECT_EQ(params_of(writes, 10, 58),
              std::vector<const fp::Param*>(fields.begin(), fields.end()));
    const std::vector<const fp::Param*> on{&o.fx.filter.on,  &o.fx.dist.on,  &o.fx.chorus.on,
                                           &o.fx.flanger.on, &o.fx.delay.on, &o.fx.reverb.on,
                                           &o.fx.eq.on,      &o.fx.rotary.on};
    EXPECT_EQ(params_of(writes, 68, 8), on);
    // These have no field in a sound but are written all the same, so that settings left from
    // earlier do not survive a load.
    std::vector<const fp::Param*> unsaved;
    for (auto& k : o.fx.kind) unsaved.push_back(&k);
    for (const fp::Param* p : std::initializer_list<const fp::Param*>{
             &o.fx.chorus.sync, &o.fx.flanger.sync, &o.fx.delay.sync, &o.fx.reverb.pre}) {
        unsaved.push_back(p);
    }
    EXPECT_EQ(params_of(writes, 76, 12), unsaved);
    // The Preset parameter comes after everything else.
    EXPECT_EQ(writes[88].param, &o.preset);
    EXPECT_EQ(writes[88].normalized, 0.0f);

    const auto without = preset_param_writes(init_preset_data(), o.targets, no_preset);
    ASSERT_EQ(without.size(), 88u);
    // Without a preset index only the last entry goes; all the others stay the same and in the
    // same order.
    EXPECT_EQ(without, std::vector<ParamWrite>(writes.begin(), writes.end() - 1));
}

TEST(PresetParamWrites, CompactListCarriesOnlyTheCompactRegistration) {
    Organ o;
    const auto writes = preset_param_writes(preset_data(FactoryPreset::ConcertOrgan), o.targets,
                                            preset_index(FactoryPreset::ConcertOrgan));
    // A compact sound has 19 organ entries in place of 10, hence 98: 19 + 58 + 8 + 12 + 1.
    ASSERT_EQ(writes.size(), 98u);
    std::vector<const fp::Param*> head{&o.model};
    for (auto& t : o.tabs) head.push_back(&t);
    for (auto& m : o.mtbs) head.push_back(&m);
    for (const fp::Param* p : std::initializer_list<const fp::Param*>{
             &o.vib_fast, &o.vib_heavy, &o.bass_level, &o.vib_on, &o.click, &o.gain}) {
        head.push_back(p);
    }
    EXPECT_EQ(params_of(writes, 0, 19), head);
    EXPECT_EQ(writes[0].normalized, 1.0f);
    EXPECT_EQ(writes[13].normalized, 1.0f);  // vibrato fast
    EXPECT_EQ(writes[15].normalized, 1.0f);  // bass level F, the last of three
    // Sliders belong to the other model, so loading a compact sound must leave them untouched.
    for (const ParamWrite& w : writes) {
        for (const auto& s : o.sliders) EXPECT_NE(w.param, &s);
    }
    EXPECT_EQ(writes.back().param, &o.preset);
    // 34 is the table index of ConcertOrgan.
    EXPECT_EQ(writes.back().normalized, o.preset.range().normalize(34));
}

TEST(PresetParamWrites, GainFromDecibels) {
    Organ o;
    // At -100 dB and below, and for NaN, the result is exactly zero. Above that it is 10^(dB/20),
    // so 6 dB gives 10^0.3, about 1.995.
    const struct {
        float db;
        float linear;
    } cases[] = {
        {-100.0f, 0.0f}, {-200.0f, 0.0f}, {NaN, 0.0f}, {0.0f, 1.0f}, {6.0f, std::pow(10.0f, 0.3f)}};
    for (const auto& c : cases) {
        EXPECT_EQ(linear_gain_from_db(c.db), c.linear) << c.db;
        PresetData sound = init_preset_data();
        sound.gain_db = c.db;
        const auto writes = preset_param_writes(sound, o.targets, no_preset);
        EXPECT_EQ(writes[9].normalized, o.gain.normalize(c.linear)) << c.db;
    }
    // Just above the cutoff the gain is tiny, about 0.00001, but no longer zero.
    EXPECT_GT(linear_gain_from_db(-99.9f), 0.0f);
    PresetData silent = init_preset_data();
    silent.gain_db = -100.0f;
    // Zero lies below the parameter's minimum of 0.001, so it ends up at the bottom of the range.
    EXPECT_EQ(preset_param_writes(silent, o.targets, no_preset)[9].normalized, 0.0f);
}

// The eight On values of the effect part, in FxKind order.
std::vector<float> on_values(FxParams& fx, const FxSettings& settings,
                             std::array<ModRoute, 2> routes) {
    const auto writes = preset_fx_param_writes(fx, settings, routes);
    // This list is the effect part alone, 58 + 8 + 12 entries, so the On switches start at 58 and
    // not at 68.
    EXPECT_EQ(writes.size(), 78u);
    std::vector<float> out;
    for (std::size_t i = 58; i < 66; ++i) out.push_back(writes[i].normalized);
    return out;
}

ModRoute route_to(ModDestination d, float amount, bool bypass = false) {
    ModRoute r;
    r.destination = d;
    r.amount = amount;
    r.bypass = bypass;
    return r;
}

TEST(PresetParamWrites, EffectsSwitchOnByMixOrByLiveRoute) {
    Organ o;
    using D = ModDestination;
    const ModRoute off{};
    const FxSettings init{};
    // Position 5 is the Reverb, the one effect that Init's own mixes switch on; the EQ follows at
    // position 6.
    const std::vector<float> reverb_only{0, 0, 0, 0, 0, 1, 0, 0};
    const std::vector<float> reverb_and_eq{0, 0, 0, 0, 0, 1, 1, 0};

    // A route switches its effect on if it is not bypassed and its amount is finite and not zero;
    // sign and size do not matter, so even 1e-40 counts. The two rotary destinations here do not
    // switch the Rotary on, and a destination number past the last one is ignored.
    const struct {
        const char* label;
        ModRoute route;
        std::vector<float> on;
    } routes[] = {
        {"no route", off, reverb_only},
        {"eq low gain", route_to(D::FxEqLowGain, 0.5f), reverb_and_eq},
        {"eq high gain, negative", route_to(D::FxEqHighGain, -1.0f), reverb_and_eq},
        {"subnormal amount", route_to(D::FxEqMidFreq, 1e-40f), reverb_and_eq},
        {"zero amount", route_to(D::FxEqLowGain, 0.0f), reverb_only},
        {"bypassed", route_to(D::FxEqLowGain, 0.5f, true), reverb_only},
        {"nan amount", route_to(D::FxEqLowGain, NaN), reverb_only},
        {"infinite amount", route_to(D::FxEqLowGain, INFINITY), reverb_only},
        {"rotary speed", route_to(D::FxRotarySpeed, 1.0f), reverb_only},
        {"rotary brake", route_to(D::FxRotaryBrake, 1.0f), reverb_only},
        {"filter cutoff", route_to(D::FxFilterCutoff, 0.2f), {1, 0, 0, 0, 0, 1, 0, 0}},
        {"dist mix", route_to(D::FxDistMix, 0.2f), {0, 1, 0, 0, 0, 1, 0, 0}},
        {"chorus rate", route_to(D::FxChorusRate, 0.2f), {0, 0, 1, 0, 0, 1, 0, 0}},
        {"flanger feedback", route_to(D::FxFlangerFeedback, 0.2f), {0, 0, 0, 1, 0, 1, 0, 0}},
        {"delay time", route_to(D::FxDelayTime, 0.2f), {0, 0, 0, 0, 1, 1, 0, 0}},
        {"past the last destination", route_to(static_cast<D>(40), 1.0f), reverb_only},
    };
    for (const auto& r : routes) {
        // The live route is tried in both slots, because either one alone must be enough.
        EXPECT_EQ(on_values(o.fx, init, {off, r.route}), r.on) << r.label;
        EXPECT_EQ(on_values(o.fx, init, {r.route, off}), r.on) << r.label;
    }

    // The default slots (slot 1 on the rotary speed) leave Init with the Reverb alone.
    Organ fresh;
    const auto writes = preset_param_writes(init_preset_data(), fresh.targets, 0);
    // In the full list the On switches start at 68, so the Reverb is 68 + 5 = 73.
    for (std::size_t i = 68; i < 76; ++i) EXPECT_EQ(writes[i].normalized, i == 73 ? 1.0f : 0.0f);

    // The mix has to be above zero, however slightly. Negative values and NaN leave the effect
    // off.
    const struct {
        float mix;
        float on;
    } mixes[] = {{0.0f, 0}, {-0.5f, 0}, {NaN, 0}, {1e-30f, 1}, {0.5f, 1}};
    for (const auto& m : mixes) {
        FxSettings s;
        s.rotary_mix = m.mix;
        s.reverb_mix = m.mix;
        // Positions 7 and 5 are the Rotary and the Reverb, the two mixes set above.
        EXPECT_EQ(on_values(o.fx, s, {off, off})[7], m.on) << m.mix;
        EXPECT_EQ(on_values(o.fx, s, {off, off})[5], m.on) << m.mix;
        // A route turns an effect on but never off.
        EXPECT_EQ(on_values(o.fx, s, {route_to(D::FxReverbMix, 0.0f), off})[5], m.on);
    }
}

TEST(PresetParamWrites, OnWritesFollowTheOrderAndFlagsFollowTheKind) {
    Organ o;
    // The reverse of the FxKind order, so no effect sits at the position of its own number and
    // mixing up position and kind shows in the writes below.
    const std::array<FxKind, 8> order{FxKind::Rotary,     FxKind::EQ,      FxKind::Reverb,
                                      FxKind::Delay,      FxKind::Flanger, FxKind::Chorus,
                                      FxKind::Distortion, FxKind::Filter};
    FxSettings s;
    // Init's reverb mix is above zero, so it has to be cleared to leave just the EQ and the
    // Distortion on.
    s.reverb_mix = 0.0f;
    s.eq_mix = 0.3f;
    s.dist_mix = 0.1f;
    EXPECT_EQ(fx_enabled_mask(order, s),
              (std::array<bool, 8>{false, true, false, false, false, false, true, false}));

    // The flags are indexed by kind, but the writes come out in chain order. Chorus is kind 2 and
    // stands at position 5, so only writes[5] carries a 1.
    std::array<bool, 8> by_kind{};
    by_kind[static_cast<std::size_t>(FxKind::Chorus)] = true;
    const auto writes = fx_on_param_writes(order, o.fx, by_kind);
    ASSERT_EQ(writes.size(), 8u);
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(writes[i].param, &o.fx.on_param(order[i]));
        EXPECT_EQ(writes[i].normalized, order[i] == FxKind::Chorus ? 1.0f : 0.0f);
    }
}

TEST(PresetParamWrites, FieldParametersMatchTheirIdsAndKinds) {
    Organ o;
    // Three descriptions of the effect fields have to agree: the id map, the list from
    // fx_field_params, and the field table walked by visit_fx_fields. If one of them were
    // reordered alone, sounds would load values into the wrong parameters.
    const fp::ParamMap map = fx_chain_param_map(o.fx);
    const auto params = fx_field_params(o.fx);
    FxSettings s;
    visit_fx_fields(s, [&](const FxField& field, auto&& member) {
        using Member = std::remove_cvref_t<decltype(member)>;
        const fp::Param* p = params[field.index];
        // Looked up by address, so the id found belongs to the very parameter that the field's
        // index selects.
        const auto entry = std::find_if(map.begin(), map.end(),
                                        [p](const fp::ParamMapEntry& e) { return e.param == p; });
        ASSERT_NE(entry, map.end()) << field.key;
        // Some ids in the map may lack the fx_ prefix that param_id carries, so it is added where
        // it is missing. rfind with position 0 only tests the start of the string.
        const std::string id = entry->id.rfind("fx_", 0) == 0 ? entry->id : "fx_" + entry->id;
        EXPECT_EQ(id, field.param_id) << field.key;
        // Enum is the answer for member types that none of the checks below name. The wrapper
        // types tell a voice count and a flag apart, though both are stored as a byte.
        fp::ParamKind kind = fp::ParamKind::Enum;
        if constexpr (std::is_same_v<Member, float>) kind = fp::ParamKind::Float;
        if constexpr (std::is_same_v<Member, VoiceCountRef<std::uint8_t>>)
            kind = fp::ParamKind::Int;
        if constexpr (std::is_same_v<Member, FlagRef<std::uint8_t>>) kind = fp::ParamKind::Bool;
        EXPECT_EQ(p->kind(), kind) << field.key;
    });
}

// Compares two sounds by way of their preset text, so the fields need not be listed here and a
// failure names the key that is off.
void expect_sound_near(const PresetData& got, const PresetData& want, const std::string& label) {
    // Float values pass through the parameter ranges, so they come back within rounding.
    const auto near = [](float a, float b) {
        // The tolerance is absolute up to 1 and relative beyond it: 0.00001 for a mix of 0.3, but
        // about 0.00017 for a gain of -17 dB.
        return std::fabs(a - b) <= 1e-5f * std::fmax(1.0f, std::fabs(b));
    };
    const std::string a = format_preset_text(got), b = format_preset_text(want);
    const auto fields_a = parse_preset_text(a), fields_b = parse_preset_text(b);
    ASSERT_TRUE(fields_a.ok() && fields_b.ok());
    // Starts after the first line, which is not a key. The text has to end with a newline: without
    // one, find returns npos, adding 1 wraps to 0, and the loop would begin again.
    for (std::size_t at = b.find('\n') + 1; at < b.size(); at = b.find('\n', at) + 1) {
        const std::string line = b.substr(at, b.find('\n', at) - at);
        const std::string key = line.substr(0, line.find(" = "));
        const std::string& va = *fields_a.value().find(key);
        const std::string& vb = *fields_b.value().find(key);
        const auto fa = parse_f32_field(fields_a.value(), key);
        const auto fb = parse_f32_field(fields_b.value(), key);
        // Words such as the model name do not parse as numbers and are compared as text. The voice
        // count does parse, but it is a whole number and has to match exactly.
        if (fa.ok() && fb.ok() && key != "chorus_voices") {
            EXPECT_TRUE(near(fa.value(), fb.value()))
                << label << " " << key << ": " << va << " vs " << vb;
        } else {
            EXPECT_EQ(va, vb) << label << " " << key;
        }
    }
}

TEST(PresetParamWrites, EveryFactorySoundLoadsAndReadsBack) {
    for (std::size_t i = 0; i < factory_preset_count; ++i) {
        Organ o;
        const PresetData sound = preset_data(factory_preset(i));
        const auto writes = preset_param_writes(sound, o.targets, static_cast<std::uint8_t>(i));
        // A new Organ starts out as Init, so any other sound must differ before it is loaded. This
        // also shows that the check after the load can fail at all.
        EXPECT_TRUE(params_differ_from_writes(writes) || i == 0) << i;
        Organ::apply(writes);
        EXPECT_FALSE(params_differ_from_writes(writes)) << i;
        EXPECT_EQ(o.preset.index(), static_cast<std::int32_t>(i));
        // Reads back from the parameters themselves and not from the list, so a value spoilt by a
        // range or a step is noticed.
        expect_sound_near(preset_data_from_params(o.targets), sound, std::to_string(i));

        // Moving any loaded value marks the sound as modified.
        o.click.set_value(o.click.value() > 0.5f ? 0.1f : 0.9f);
        EXPECT_TRUE(params_differ_from_writes(writes)) << i;
    }
}

TEST(PresetParamWrites, LoadingRestoresTheUnsavedEffectParameters) {
    Organ o;
    // The pointer difference is the position i, so the kinds are set to 8 - i, running from 8 down
    // to 1.
    for (auto& k : o.fx.kind) k.set_value(8 - static_cast<std::int32_t>(&k - &o.fx.kind[0]));
    o.fx.delay.sync.set_index(5);
    o.fx.reverb.pre.set_value(0.2f);
    o.mod.slots[1]->amt.set_value(0.7f);
    Organ::apply(preset_param_writes(preset_data(FactoryPreset::Wash), o.targets, 43));
    // The sound says nothing about these, so the value to return to is the parameter's own
    // default.
    for (auto& k : o.fx.kind) EXPECT_EQ(k.value(), k.default_value());
    EXPECT_EQ(o.fx.delay.sync.index(), o.fx.delay.sync.default_index());
    EXPECT_EQ(o.fx.reverb.pre.value(), o.fx.reverb.pre.default_value());
    EXPECT_EQ(o.mod.slots[1]->amt.value(), 0.7f);  // a sound changes no modulation slot
}

TEST(PresetParamWrites, PastedNanBecomesTheParameterDefault) {
    Organ o;
    // Moved away from their defaults first; otherwise the checks at the end would pass even if
    // nothing had been written.
    o.sliders[0].set_value(5.0f);
    o.fx.eq.mgain.set_value(6.0f);
    FakeClipboard clipboard;
    clipboard.text = format_preset_text(init_preset_data());
    // Each replacement covers exactly one key and its value, so the length must match the text
    // searched for: slider1 = 0 has 11 characters. If Init's values change, these strings and
    // lengths must change too.
    clipboard.text->replace(clipboard.text->find("slider1 = 0"), 11, "slider1 = nan");
    clipboard.text->replace(clipboard.text->find("eq_mid_gain = 0"), 15, "eq_mid_gain = NaN");
    clipboard.text->replace(clipboard.text->find("reverb_mix = 0.1"), 16, "reverb_mix = nan");
    clipboard.text->replace(clipboard.text->find("gain_db = 0"), 11, "gain_db = nan");
    const Result<PresetData> pasted = read_preset_text(clipboard);
    ASSERT_TRUE(pasted.ok()) << pasted.error();
    // Reading lets the NaN through; it is replaced only when the list of writes is built.
    EXPECT_TRUE(std::isnan(pasted.value().slider[0]));

    const auto writes = preset_param_writes(pasted.value(), o.targets, no_preset);
    for (const ParamWrite& w : writes) EXPECT_FALSE(std::isnan(w.normalized));
    Organ::apply(writes);
    EXPECT_EQ(o.sliders[0].value(), o.sliders[0].default_value());
    EXPECT_EQ(o.fx.eq.mgain.value(), o.fx.eq.mgain.default_value());
    EXPECT_EQ(o.fx.reverb.mix.value(), o.fx.reverb.mix.default_value());
    EXPECT_FALSE(o.fx.reverb.on.value());             // a NaN mix does not switch the effect on
    EXPECT_EQ(o.gain.value(), o.gain.range().min());  // a NaN level is the floor, as the text says
}

TEST(ParamsDifferFromWrites, ComparesAfterSnappingWithATolerance) {
    Organ o;
    // With nothing to compare, nothing differs.
    EXPECT_FALSE(params_differ_from_writes({}));
    o.click.set_value(0.5f);
    const float n = o.click.normalized();
    // Offsets are taken from the value the parameter really holds. 0.00009 still counts as equal
    // and 0.0002 does not, so the tolerance lies between them.
    const struct {
        float value;
        bool differs;
    } cases[] = {{n, false},
                 {n + 0.5e-4f, false},
                 {n - 0.9e-4f, false},
                 {n + 2e-4f, true},
                 {n - 0.01f, true}};
    for (const auto& c : cases) {
        const ParamWrite w{fp::ParamKind::Float, &o.click, c.value};
        EXPECT_EQ(params_differ_from_writes(std::span(&w, 1)), c.differs) << c.value;
    }
    // Slider 2 holds 8; 0.97 of the travel snaps to 8 as well.
    const ParamWrite between{fp::ParamKind::Float, &o.sliders[1], 0.97f};
    EXPECT_FALSE(params_differ_from_writes(std::span(&between, 1)));
    // 0.9 of 8 is 7.2, which snaps to 7, a full step away from the 8 that is held.
    const ParamWrite next_step{fp::ParamKind::Float, &o.sliders[1], 0.9f};
    EXPECT_TRUE(params_differ_from_writes(std::span(&next_step, 1)));
}

TEST(PresetTextFromParams, WritesTheCurrentSound) {
    Organ o;
    FakeClipboard clipboard;
    ASSERT_TRUE(write_preset_text(o.targets, clipboard).ok());
    EXPECT_EQ(*clipboard.text, format_preset_text(init_preset_data()));

    o.gain.set_value(0.0f);  // clamps to -60 dB
    o.model.set_index(1);
    o.fx.chorus.voices.set_value(4);
    o.fx.rotary.brake.set_value(true);
    ASSERT_TRUE(write_preset_text(o.targets, clipboard).ok());
    // The newline at the end makes each value match in full, so -60 cannot pass as the start of a
    // longer number. slider2 is there although the model is Compact, because the text carries both
    // registrations.
    for (const char* line : {"model = Compact\n", "slider2 = 8\n", "chorus_voices = 4\n",
                             "rotary_brake = true\n", "gain_db = -60\n"}) {
        EXPECT_NE(clipboard.text->find(line), std::string::npos) << line;
    }

    // While fail is set the fake returns before storing anything, so only the error comes back,
    // with the stage put in front of the reason.
    clipboard.fail = ClipboardError{ClipboardStage::Open, ClipboardFailure::ClipboardOccupied, {}};
    EXPECT_EQ(write_preset_text(o.targets, clipboard).error(),
              "clipboard open failed: The native clipboard is not accessible due to being held by "
              "another party.");
}

}  // namespace
}  // namespace tessel
