/*
 * Checks what the VST3 build tells a host about itself before any audio runs: its factory, buses,
 * parameters, units and value texts. The CLAP instance that the fixture creates beside it serves
 * as the reference, so most parameter expectations are read from there and not written out. The
 * two formats use different scales, normalized 0..1 in VST3 and plain values in CLAP, and the
 * comparisons have to pair them accordingly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>

#include "host/vst3_fixture.h"

namespace host_tests {
namespace {

// Stops at the first zero or after max units, so a fixed array that is full and has no terminator
// is not read past its end. Each UTF-16 unit is cut down to one char, which keeps the text intact
// only for ASCII.
std::string narrow(const sb::char16* text, std::size_t max) {
    std::string out;
    for (std::size_t i = 0; i < max && text[i] != 0; ++i) out += static_cast<char>(text[i]);
    return out;
}

TEST_F(RavelinoVst3, FactoryDescribesWendmarshAndTheRavelinoClass) {
    sb::IPluginFactory* factory = library->factory();
    sb::PFactoryInfo info{};
    ASSERT_EQ(factory->getFactoryInfo(&info), sb::kResultOk);
    EXPECT_STREQ(info.vendor, "Wendmarsh");
    EXPECT_GT(std::strlen(info.url), 0u);
    EXPECT_NE(std::strchr(info.email, '@'), nullptr);
    EXPECT_NE(info.flags & sb::PFactoryInfo::kUnicode, 0);
    ASSERT_EQ(factory->countClasses(), 1);

    sb::PClassInfo basic{};
    ASSERT_EQ(factory->getClassInfo(0, &basic), sb::kResultOk);
    // A class id is 16 raw bytes without a terminator, hence memcmp and not a string comparison.
    // Hosts find the class again by this id, so all three descriptions have to carry the same one.
    EXPECT_EQ(std::memcmp(basic.cid, "wendmarsh_raveli", 16), 0);
    EXPECT_STREQ(basic.category, "Audio Module Class");
    EXPECT_STREQ(basic.name, "Ravelino");
    EXPECT_EQ(basic.cardinality, sb::PClassInfo::kManyInstances);

    // The pointers from factory2() and factory3() are references the test gives back with
    // release() once it has read the class data. The one from factory() is used without a release.
    sb::IPluginFactory2* factory2 = library->factory2();
    ASSERT_NE(factory2, nullptr);
    sb::PClassInfo2 second{};
    ASSERT_EQ(factory2->getClassInfo2(0, &second), sb::kResultOk);
    EXPECT_EQ(std::memcmp(second.cid, "wendmarsh_raveli", 16), 0);
    EXPECT_STREQ(second.subCategories, "Instrument|Synth");
    EXPECT_STREQ(second.vendor, "Wendmarsh");
    EXPECT_STREQ(second.version, "0.1.0");
    EXPECT_STREQ(second.sdkVersion, "VST 3.6.14");
    factory2->release();

    sb::IPluginFactory3* factory3 = library->factory3();
    ASSERT_NE(factory3, nullptr);
    sb::PClassInfoW wide{};
    ASSERT_EQ(factory3->getClassInfoUnicode(0, &wide), sb::kResultOk);
    EXPECT_EQ(std::memcmp(wide.cid, "wendmarsh_raveli", 16), 0);
    EXPECT_EQ(narrow(wide.name, 64), "Ravelino");
    EXPECT_EQ(narrow(wide.vendor, 64), "Wendmarsh");
    EXPECT_EQ(narrow(wide.version, 64), "0.1.0");
    EXPECT_EQ(narrow(wide.sdkVersion, 64), "VST 3.6.14");
    factory3->release();
}

TEST_F(RavelinoVst3, BusesAreStereoOutAndNoteInput) {
    sv::IComponent* component = plugin->component();
    // The sound comes from notes alone, so there is no audio input bus, only the event input
    // checked below.
    EXPECT_EQ(component->getBusCount(sv::kAudio, sv::kInput), 0);
    ASSERT_EQ(component->getBusCount(sv::kAudio, sv::kOutput), 1);
    ASSERT_EQ(component->getBusCount(sv::kEvent, sv::kInput), 1);
    sv::BusInfo bus{};
    ASSERT_EQ(component->getBusInfo(sv::kAudio, sv::kOutput, 0, bus), sb::kResultOk);
    EXPECT_EQ(bus.channelCount, 2);
    EXPECT_EQ(bus.busType, sv::kMain);
    // The same BusInfo is filled again, so the checks on the audio bus have to come before this
    // call.
    ASSERT_EQ(component->getBusInfo(sv::kEvent, sv::kInput, 0, bus), sb::kResultOk);
    EXPECT_EQ(narrow(bus.name, 128), "Note Input");
    EXPECT_EQ(plugin->processor()->getLatencySamples(), 0u);
    // Hosts ask this before choosing a sample format. The refusal means that they must pass 32-bit
    // float buffers.
    EXPECT_EQ(plugin->processor()->canProcessSampleSize(sv::kSample64), sb::kResultFalse);
}

TEST_F(RavelinoVst3, ParametersMatchTheClapListWithThirtyOneBitIds) {
    const auto vst3_params = plugin->params();
    const auto clap_params = clap->params();
    // The map in the same order, then the hidden MIDI controller parameters.
    ASSERT_EQ(vst3_params.size(), clap_params.size() + 7);
    std::set<sv::ParamID> ids;
    for (std::size_t i = 0; i < vst3_params.size(); ++i) {
        const auto& v = vst3_params[i];
        // VST3 leaves ids from 0x80000000 up to the host, which is why the top bit of the hash is
        // cleared.
        EXPECT_LT(v.id, 0x8000'0000u) << v.title;
        // Clearing that bit can make two different hashes equal: 0x80000005 and 0x00000005 both
        // become 5. insert() reports such a clash by returning false in second.
        EXPECT_TRUE(ids.insert(v.id).second) << "repeated id " << v.id;
        // The last seven parameters have no CLAP partner, so the loop has to leave them before it
        // indexes clap_params. Their flags must be exactly hidden, which also rules out
        // automation.
        if (i >= clap_params.size()) {
            EXPECT_EQ(v.flags, sv::ParameterInfo::kIsHidden) << v.title;
            continue;
        }
        const auto& c = clap_params[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(v.id, c.id & 0x7fff'ffffu);
        EXPECT_EQ(v.title, c.name);
        EXPECT_EQ((v.flags & sv::ParameterInfo::kCanAutomate) != 0,
                  (c.flags & CLAP_PARAM_IS_AUTOMATABLE) != 0);
        EXPECT_EQ((v.flags & sv::ParameterInfo::kIsHidden) != 0,
                  (c.flags & CLAP_PARAM_IS_HIDDEN) != 0);
        // The same value texts for the default, through the same formatters.
        const auto text = plugin->value_to_text(v.id, v.default_normalized);
        ASSERT_TRUE(text);
        // Each side gets its default on its own scale: in a range of -2 to 2, a default of 0 is
        // 0.5 here and 0.0 in CLAP. The texts agree only if both convert alike.
        EXPECT_EQ(text, clap->value_to_text(c.id, c.default_value));
        if (c.flags & CLAP_PARAM_IS_STEPPED) {
            // Counts the steps between values, not the values: -2 to 2 holds five values and gives
            // 4.
            EXPECT_EQ(v.step_count, static_cast<sb::int32>(c.max - c.min));
        } else {
            EXPECT_EQ(v.step_count, 0);
        }
    }
    // Expectations written out by hand, so that a mistake shared by both formats still shows for
    // these parameters.
    struct Known {
        const char* id;
        sb::int32 steps;
        bool list;
    };
    // model and vib_on both have one step but only model is a list, so the list flag cannot be
    // derived from the step count.
    const Known known[] = {{"model", 1, true},
                           {"octave", 4, false},
                           {"vib_on", 1, false},
                           {"gain", 0, false},
                           {"bass_level", 2, true}};
    for (const Known& k : known) {
        const auto it = std::find_if(vst3_params.begin(), vst3_params.end(),
                                     [&](const auto& p) { return p.id == vst3_id(k.id); });
        ASSERT_NE(it, vst3_params.end()) << k.id;
        EXPECT_EQ(it->step_count, k.steps) << k.id;
        EXPECT_EQ((it->flags & sv::ParameterInfo::kIsList) != 0, k.list) << k.id;
    }
    // Texts read back to values.
    const auto octave =
        plugin->text_to_value(vst3_id("octave"), *plugin->value_to_text(vst3_id("octave"), 0.75));
    ASSERT_TRUE(octave);
    // On four steps 0.75 is the fourth of five values, so the trip through the text has to return
    // it without rounding.
    EXPECT_DOUBLE_EQ(*octave, 0.75);
    const auto model = plugin->text_to_value(vst3_id("model"), "Compact");
    ASSERT_TRUE(model);
    EXPECT_DOUBLE_EQ(*model, 1.0);
    // An unknown name must give no value at all, not a fallback to some entry of the list.
    EXPECT_FALSE(plugin->text_to_value(vst3_id("model"), "Harmonium"));

    // The groups come as units: "Mod matrix/Mod slot 2" is "Mod slot 2" inside "Mod matrix".
    sv::IUnitInfo* units = plugin->unit_info();
    ASSERT_NE(units, nullptr);
    // Unit id to name and parent id, so that the test can climb from a parameter's unit to the
    // group around it.
    std::map<sv::UnitID, std::pair<std::string, sv::UnitID>> tree;
    for (sb::int32 i = 0; i < units->getUnitCount(); ++i) {
        sv::UnitInfo info{};
        ASSERT_EQ(units->getUnitInfo(i, info), sb::kResultOk);
        tree[info.id] = {narrow(info.name, 128), info.parentUnitId};
    }
    const auto amt = std::find_if(vst3_params.begin(), vst3_params.end(),
                                  [](const auto& p) { return p.id == vst3_id("mod_amt_2"); });
    ASSERT_NE(amt, vst3_params.end());
    // Checked first because operator[] would add an empty entry for an unknown id.
    ASSERT_TRUE(tree.count(amt->unit));
    EXPECT_EQ(tree[amt->unit].first, "Mod slot 2");
    // The inner lookup yields the parent's id and the outer one its name. A parent missing from
    // the tree would come out as an empty name and fail here.
    EXPECT_EQ(tree[tree[amt->unit].second].first, "Mod matrix");
}

TEST_F(RavelinoVst3, ValueTextsRoundTripForEveryParameter) {
    const std::size_t mapped = clap->params().size();  // the MIDI controllers come after
    const auto params = plugin->params();
    ASSERT_GT(params.size(), mapped);
    for (std::size_t i = 0; i < mapped; ++i) {
        const auto& info = params[i];
        for (const double position : text_sweep_positions()) {
            const auto text = plugin->value_to_text(info.id, position);
            ASSERT_TRUE(text.has_value()) << info.title;
            const auto back = plugin->text_to_value(info.id, *text);
            ASSERT_TRUE(back.has_value())
                << info.title << " refuses its own text '" << *text << "'";
            // Compares texts, not positions, because a text may carry fewer digits than the value:
            // if 0.123 shows as "0.12", it reads back as 0.12, and that must show as "0.12" again.
            EXPECT_EQ(plugin->value_to_text(info.id, *back), text)
                << info.title << " at " << position;
        }
    }
}

}  // namespace
}  // namespace host_tests
