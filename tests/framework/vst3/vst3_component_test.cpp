/*
 * Drives one fake plug-in instance through its VST3 interfaces and compares the answers with what
 * FakeParams and FakePlugin declare. Each test starts from the Vst3Instance fixture, which has
 * created, initialized and queried the instance but not set up or activated it, so a test that
 * needs audio calls start() or makes those calls itself. Host-side calls go in through component,
 * processor and controller, and their effects are read back from the plug-in's own records through
 * fake() and params(). The editor test runs the other way, from the wrapper out to the recording
 * handler.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>

#include "framework/vst3/vst3_fixture.h"
#include "params/param_map.h"
#include "vst3/utf16.h"

namespace vst3_fake {
namespace {

using framework::params::vst3_param_id;

// The 128 limit is the size of a String128, the type of every text field passed here, so a field
// without a terminator cannot be read past its end.
std::string utf8(const sb::char16* text) {
    return framework::vst3::to_utf8(text, 128);
}

// Each successful query adds a reference, so every round of the loop drops two: the one for the
// interface and the one for the way back. A missed release would keep the instance alive after
// TearDown.
TEST_F(Vst3Instance, OneObjectAnswersEveryInterface) {
    const sb::int8* iids[] = {
        sb::FUnknown_iid,        sb::IPluginBase_iid,      sv::IComponent_iid,
        sv::IAudioProcessor_iid, sv::IEditController_iid,  sv::IMidiMapping_iid,
        sv::IUnitInfo_iid,       sv::IConnectionPoint_iid, sv::IProcessContextRequirements_iid};
    for (const sb::int8* iid : iids) {
        auto* unknown = query<sb::FUnknown>(component, iid);
        ASSERT_NE(unknown, nullptr);
        // Whatever interface was asked for, asking it for the component gives this instance.
        auto* back = query<sv::IComponent>(unknown, sv::IComponent_iid);
        // Compares addresses, so a second object that merely behaves like the component would
        // fail.
        EXPECT_EQ(back, component);
        back->release();
        unknown->release();
    }
    // Starts from a non-null value so that the null check below proves the refused query cleared
    // the pointer, and did not just leave it alone.
    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(component->queryInterface(sb::IPluginFactory_iid, &none), sb::kNoInterface);
    EXPECT_EQ(none, nullptr);
    // There is no separate controller class to create.
    sb::TUID cid{};
    EXPECT_NE(component->getControllerClassId(cid), sb::kResultOk);
}

TEST_F(Vst3Instance, BusesAreStereoOutAndOneNoteInput) {
    EXPECT_EQ(component->getBusCount(sv::kAudio, sv::kInput), 0);
    EXPECT_EQ(component->getBusCount(sv::kAudio, sv::kOutput), 1);
    EXPECT_EQ(component->getBusCount(sv::kEvent, sv::kInput), 1);
    EXPECT_EQ(component->getBusCount(sv::kEvent, sv::kOutput), 0);

    sv::BusInfo bus{};
    ASSERT_EQ(component->getBusInfo(sv::kAudio, sv::kOutput, 0, bus), sb::kResultOk);
    EXPECT_EQ(bus.channelCount, 2);
    EXPECT_EQ(bus.busType, sv::kMain);
    EXPECT_EQ(bus.flags, static_cast<sb::uint32>(sv::BusInfo::kDefaultActive));
    EXPECT_EQ(utf8(bus.name), "Output");
    ASSERT_EQ(component->getBusInfo(sv::kEvent, sv::kInput, 0, bus), sb::kResultOk);
    EXPECT_EQ(utf8(bus.name), "Note Input");
    EXPECT_EQ(bus.mediaType, sv::kEvent);
    // For an event bus the channel count means note channels, here the 16 of MIDI, not audio
    // channels.
    EXPECT_EQ(bus.channelCount, 16);
    // Refusal is checked for both ways of missing a bus: a direction that has none, and an index
    // one past the single output.
    EXPECT_NE(component->getBusInfo(sv::kAudio, sv::kInput, 0, bus), sb::kResultOk);
    EXPECT_NE(component->getBusInfo(sv::kAudio, sv::kOutput, 1, bus), sb::kResultOk);
    EXPECT_EQ(component->activateBus(sv::kAudio, sv::kOutput, 0, true), sb::kResultOk);
    EXPECT_NE(component->activateBus(sv::kAudio, sv::kInput, 0, true), sb::kResultOk);

    sv::SpeakerArrangement stereo = sv::SpeakerArr::kStereo;
    sv::SpeakerArrangement mono = sv::SpeakerArr::kMono;
    // Only the exact layout is accepted: no inputs and one stereo output. Mono output fails on the
    // speaker arrangement, and the third call fails on its input, although its output is right.
    EXPECT_EQ(processor->setBusArrangements(nullptr, 0, &stereo, 1), sb::kResultTrue);
    EXPECT_EQ(processor->setBusArrangements(nullptr, 0, &mono, 1), sb::kResultFalse);
    EXPECT_EQ(processor->setBusArrangements(&stereo, 1, &stereo, 1), sb::kResultFalse);
    sv::SpeakerArrangement arrangement = 0;
    ASSERT_EQ(processor->getBusArrangement(sv::kOutput, 0, arrangement), sb::kResultOk);
    EXPECT_EQ(arrangement, sv::SpeakerArr::kStereo);

    EXPECT_EQ(processor->canProcessSampleSize(sv::kSample32), sb::kResultTrue);
    EXPECT_EQ(processor->canProcessSampleSize(sv::kSample64), sb::kResultFalse);
    EXPECT_EQ(processor->getLatencySamples(), 0u);
    EXPECT_EQ(processor->getTailSamples(), sv::kInfiniteTail);
}

TEST_F(Vst3Instance, ActivationInitializesAtTheSetUpRateAndProcessingStartResets) {
    // The fixture has only initialized the component, so both processing calls must be refused
    // until set-up and activation have happened.
    EXPECT_EQ(process(64), sb::kNotInitialized);
    EXPECT_EQ(processor->setProcessing(true), sb::kNotInitialized);

    // Non-finite rates and 64-bit processing are refused at set-up.
    for (double rate : {std::numeric_limits<double>::quiet_NaN(),
                        std::numeric_limits<double>::infinity(), 1e300}) {
        // 1e300 is a finite double but far beyond the range of float, the type
        // FakePlugin::initialize takes, so it is refused together with NaN and infinity.
        sv::ProcessSetup setup{sv::kRealtime, sv::kSample32, 512, rate};
        EXPECT_EQ(processor->setupProcessing(setup), sb::kResultFalse) << rate;
    }
    sv::ProcessSetup wide{sv::kRealtime, sv::kSample64, 512, 48000.0};
    EXPECT_EQ(processor->setupProcessing(wide), sb::kResultFalse);

    // The set-up rate reaches initialize on every activation; below the engine's floor it
    // counts as the floor.
    for (double rate : {96000.0, 1234.5, 0.0, 44100.0}) {
        // Set-up belongs to the inactive state in VST3, which is why each round ends by
        // deactivating before the next rate is tried.
        sv::ProcessSetup setup{sv::kRealtime, sv::kSample32, 512, rate};
        ASSERT_EQ(processor->setupProcessing(setup), sb::kResultOk);
        ASSERT_EQ(component->setActive(true), sb::kResultOk);
        // With a floor of 8000, the rates 96000 and 44100 arrive unchanged, while 1234.5 and 0.0
        // both arrive as 8000.
        EXPECT_EQ(fake().initialized_rates.back(), static_cast<float>(std::fmax(rate, 8000.0)));
        ASSERT_EQ(component->setActive(false), sb::kResultOk);
    }
    // Four accepted set-ups and four activations give four entries, so the refused set-ups above
    // never reached the plug-in. The reset count is still zero because activation alone does not
    // reset.
    EXPECT_EQ(fake().initialized_rates.size(), 4u);
    EXPECT_EQ(fake().resets, 0);

    // start() repeats set-up and activation and then turns processing on, which is the step that
    // resets. Turning it off adds nothing, and turning it on again brings the count to two without
    // a new activation.
    start();
    EXPECT_EQ(fake().resets, 1);
    EXPECT_EQ(processor->setProcessing(false), sb::kResultOk);
    EXPECT_EQ(processor->setProcessing(true), sb::kResultOk);
    EXPECT_EQ(fake().resets, 2);
    EXPECT_EQ(process(16), sb::kResultOk);
    // Deactivates while processing is still on; the block sent afterwards must be refused all the
    // same.
    ASSERT_EQ(component->setActive(false), sb::kResultOk);
    EXPECT_EQ(process(16), sb::kNotInitialized);
}

TEST_F(Vst3Instance, ParametersCarryIdsTitlesUnitsStepsDefaultsAndFlags) {
    struct Expected {
        const char* id;
        const char* title;
        const char* units;
        sb::int32 steps;
        double default_normalized;
        sb::int32 flags;
        const char* unit_path;
    };
    constexpr sb::int32 AUTOMATE = sv::ParameterInfo::kCanAutomate;
    // Rows follow the order of FakeParams::param_map(), because the loop below matches them by
    // index. The defaults are normalized: gain 0.5 in 0..2 is a quarter of the range, and the 0.5
    // skew makes that 0.25^0.5 = 0.5; octave 0 in -2..2 is (0 + 2) / 4 = 0.5; model defaults to
    // index 1 of two variants, so 1.0. The step count is one less than the number of values.
    const Expected expected[] = {
        {"gain", "Gain", "dB", 0, std::pow(0.25, 0.5), AUTOMATE, ""},
        {"octave", "Octave", "", 4, 0.5, AUTOMATE, "Voice"},
        {"hold", "Hold", "", 1, 1.0, 0, "Voice"},
        {"model", "Model", "", 1, 1.0, AUTOMATE | sv::ParameterInfo::kIsList, "Voice/Model"},
        {"secret", "Secret", "", 0, 0.25, AUTOMATE | sv::ParameterInfo::kIsHidden, ""},
    };
    const sb::int32 count = controller->getParameterCount();
    // The five map parameters come first and one parameter per entry of MIDI_CONTROLLERS follows,
    // so index 5 is the first that is not in the map.
    ASSERT_EQ(count, 5 + static_cast<sb::int32>(framework::vst3::MIDI_CONTROLLERS.size()));

    auto* units = query<sv::IUnitInfo>(component, sv::IUnitInfo_iid);
    ASSERT_NE(units, nullptr);
    std::set<sv::ParamID> ids;
    for (sb::int32 i = 0; i < count; ++i) {
        sv::ParameterInfo info{};
        ASSERT_EQ(controller->getParameterInfo(i, info), sb::kResultOk);
        EXPECT_LT(info.id, 0x8000'0000u) << "host-reserved range";
        // insert() reports false for an id already in the set, so this covers collisions between
        // map ids and controller ids as well as within each group.
        EXPECT_TRUE(ids.insert(info.id).second) << "repeated id " << info.id;
        if (i >= 5) {
            // The MIDI controller parameters: hidden from lists and automation, after the map.
            EXPECT_EQ(info.flags, sv::ParameterInfo::kIsHidden) << i;
            EXPECT_EQ(info.unitId, sv::kRootUnitId);
            continue;
        }
        const Expected& e = expected[i];
        SCOPED_TRACE(e.id);
        EXPECT_EQ(info.id, vst3_param_id(e.id));
        EXPECT_EQ(utf8(info.title), e.title);
        EXPECT_EQ(utf8(info.units), e.units);
        EXPECT_EQ(info.stepCount, e.steps);
        EXPECT_NEAR(info.defaultNormalizedValue, e.default_normalized, 1e-6);
        EXPECT_EQ(info.flags, e.flags);
        // The parameter's unit is the unit of its group path.
        std::string path;
        // Climbs from the parameter's own unit to the root, so names turn up innermost first and
        // each one is put in front of the path so far. For "model" the path is "Model" after one
        // round and "Voice/Model" after two. A top-level parameter starts at the root, skips the
        // loop and keeps an empty path.
        for (sv::UnitID unit = info.unitId; unit != sv::kRootUnitId;) {
            sv::UnitInfo unit_info{};
            ASSERT_EQ(units->getUnitInfo(unit, unit_info),
                      sb::kResultOk);  // ids equal indexes here
            ASSERT_EQ(unit_info.id, unit);
            path = utf8(unit_info.name) + (path.empty() ? "" : "/" + path);
            unit = unit_info.parentUnitId;
        }
        EXPECT_EQ(path, e.unit_path);
    }
    sv::ParameterInfo info{};
    // The first index past the end and a negative index are both refused.
    EXPECT_NE(controller->getParameterInfo(count, info), sb::kResultOk);
    EXPECT_NE(controller->getParameterInfo(-1, info), sb::kResultOk);
    EXPECT_EQ(units->getUnitCount(), 3);  // root, "Voice", "Voice/Model"
    sv::UnitInfo root{};
    ASSERT_EQ(units->getUnitInfo(0, root), sb::kResultOk);
    EXPECT_EQ(root.id, sv::kRootUnitId);
    EXPECT_EQ(root.parentUnitId, sv::kNoParentUnitId);
    units->release();
}

TEST_F(Vst3Instance, ValueTextsUseTheParameterFormattersBothWays) {
    const sv::ParamID gain = vst3_param_id("gain");
    const sv::ParamID octave = vst3_param_id("octave");
    const sv::ParamID model = vst3_param_id("model");
    struct Case {
        sv::ParamID id;
        framework::params::Param* param;
        double normalized;
    };
    // The values include some that fall between steps, such as 0.6 for octave, whose steps are
    // 0.25 apart, and 0.2 for the two-valued model.
    const Case cases[] = {{gain, &params().gain, 0.0},     {gain, &params().gain, 0.7},
                          {octave, &params().octave, 0.0}, {octave, &params().octave, 0.6},
                          {model, &params().model, 1.0},   {model, &params().model, 0.2}};
    for (const Case& c : cases) {
        sv::String128 text{};
        ASSERT_EQ(controller->getParamStringByValue(c.id, c.normalized, text), sb::kResultOk);
        // Going to plain and back moves the value onto the nearest one the parameter can hold.
        // Text and read-back are compared with this snapped value, since 0.6 for octave cannot
        // survive the trip through text unchanged.
        const float snapped =
            c.param->preview_normalized(c.param->preview_plain(static_cast<float>(c.normalized)));
        EXPECT_EQ(utf8(text), c.param->normalized_to_text(snapped, true)) << c.normalized;
        // The text reads back to the value it came from.
        sv::ParamValue back = -1.0;
        ASSERT_EQ(controller->getParamValueByString(c.id, text, back), sb::kResultOk) << utf8(text);
        EXPECT_NEAR(back, snapped, 1e-4) << utf8(text);
    }
    sv::String128 text{};
    EXPECT_NE(controller->getParamStringByValue(12345, 0.5, text), sb::kResultOk);
    // Matches neither variant name, "Continental" nor "Compact", so the text cannot be turned into
    // a value.
    framework::vst3::copy_utf16(text, "not a model");
    sv::ParamValue value = 0.5;
    EXPECT_EQ(controller->getParamValueByString(model, text, value), sb::kResultFalse);

    // Plain values: octave -2..2 over 0..1 in four steps.
    EXPECT_DOUBLE_EQ(controller->normalizedParamToPlain(octave, 0.75), 1.0);
    // The inverse of the line above: (-1 + 2) / 4 = 0.25, just as 0.75 gives -2 + 0.75 * 4 = 1.
    EXPECT_DOUBLE_EQ(controller->plainParamToNormalized(octave, -1.0), 0.25);

    // The controller reads and writes the same values the processor uses.
    ASSERT_EQ(controller->setParamNormalized(octave, 1.0), sb::kResultOk);
    // Reads the plug-in's own parameter object, where the top of the range, normalized 1.0, is
    // octave 2.
    EXPECT_EQ(params().octave.value(), 2);
    EXPECT_DOUBLE_EQ(controller->getParamNormalized(octave), 1.0);
    EXPECT_NE(controller->setParamNormalized(12345, 1.0), sb::kResultOk);
}

TEST_F(Vst3Instance, MidiControllersMapToHiddenParametersOutsideTheMap) {
    auto* mapping = query<sv::IMidiMapping>(component, sv::IMidiMapping_iid);
    ASSERT_NE(mapping, nullptr);
    std::set<sv::ParamID> map_ids;
    // Collects the ids a host sees for the declared parameters, so that the controller ids can be
    // checked against them.
    for (const auto& entry : params().param_map()) map_ids.insert(vst3_param_id(entry.id));

    std::set<sv::ParamID> seen;
    const sv::CtrlNumber controllers[] = {
        sv::kCtrlModWheel,    sv::kCtrlExpression, sv::kCtrlSustainOnOff, sv::kCtrlAllSoundsOff,
        sv::kCtrlAllNotesOff, sv::kAfterTouch,     sv::kPitchBend};
    for (const sv::CtrlNumber cc : controllers) {
        sv::ParamID first = 0;
        ASSERT_EQ(mapping->getMidiControllerAssignment(0, 0, cc, first), sb::kResultTrue) << cc;
        EXPECT_EQ(map_ids.count(first), 0u);
        // Each controller needs a parameter of its own; a shared one would mix, say, pitch bend
        // with the mod wheel.
        EXPECT_TRUE(seen.insert(first).second);
        // Every channel shares the controller's parameter.
        sv::ParamID last = 0;
        // Channels count from zero, so 15 is the last of the sixteen.
        ASSERT_EQ(mapping->getMidiControllerAssignment(0, 15, cc, last), sb::kResultTrue);
        EXPECT_EQ(last, first);
        // A host shows it like any other parameter: a 7-bit value.
        sv::String128 text{};
        ASSERT_EQ(controller->getParamStringByValue(first, 1.0, text), sb::kResultOk);
        EXPECT_EQ(utf8(text), "127");
    }
    sv::ParamID id = 0;
    // Controllers 2 and 7 have no assignment. The next two calls use a mapped controller but leave
    // the valid range, with bus 1 where only bus 0 exists and channel 16 just past the last.
    EXPECT_EQ(mapping->getMidiControllerAssignment(0, 0, 2, id), sb::kResultFalse);
    EXPECT_EQ(mapping->getMidiControllerAssignment(0, 0, 7, id), sb::kResultFalse);
    EXPECT_EQ(mapping->getMidiControllerAssignment(1, 0, sv::kCtrlModWheel, id), sb::kResultFalse);
    EXPECT_EQ(mapping->getMidiControllerAssignment(0, 16, sv::kCtrlModWheel, id), sb::kResultFalse);
    mapping->release();
}

TEST_F(Vst3Instance, EditorEditsReachTheHostAsAGesture) {
    // Uses the wrapper's C++ side directly, since an editor edit starts inside the plug-in and has
    // no VST3 call that a host could make.
    framework::vst3::Component& instance = wrapper();
    // Takes a baseline because the counter belongs to the instance and may have moved already. It
    // rises only when a FakeEditor is told that values changed.
    const int notified = fake().editor_changes->load();
    ASSERT_TRUE(instance.begin_set_parameter(params().octave));
    ASSERT_TRUE(instance.set_parameter_normalized(params().octave, 0.75f));
    ASSERT_TRUE(instance.end_set_parameter(params().octave));
    EXPECT_EQ(params().octave.value(), 1);
    EXPECT_GT(fake().editor_changes->load(), notified);
    const sv::ParamID id = vst3_param_id("octave");
    // The host must hear the gesture in the order it was made: begin, one change, end, all for the
    // same id. The change carries the normalized 0.75, while the parameter itself holds the plain
    // value -2 + 0.75 * 4 = 1.
    ASSERT_EQ(handler.edits.size(), 3u);
    EXPECT_EQ(handler.edits[0].kind, 'b');
    EXPECT_EQ(handler.edits[1].kind, 'p');
    EXPECT_DOUBLE_EQ(handler.edits[1].value, 0.75);
    EXPECT_EQ(handler.edits[2].kind, 'e');
    for (const auto& edit : handler.edits) EXPECT_EQ(edit.id, id);

    // Not part of the instance's param_map(), so there is no id to report it under. The edit is
    // refused and the handler's record stays at three.
    framework::params::BoolParam stranger("Stranger", false);
    EXPECT_FALSE(instance.begin_set_parameter(stranger));
    EXPECT_EQ(handler.edits.size(), 3u);
}

}  // namespace
}  // namespace vst3_fake
