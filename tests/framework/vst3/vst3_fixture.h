// Creates a fake plug-in instance through the VST3 factory, as a host would, hands it the
// host-side objects of the test host, and tears it down.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "../../../tools/host/vst3_host.h"
#include "framework/vst3/vst3_fake_plugin.h"
#include "vst3/wrapper.h"

namespace vst3_fake {

namespace sb = Steinberg;
namespace sv = Steinberg::Vst;
using ravelino::host::vst3::ComponentHandler;
using ravelino::host::vst3::EventList;
using ravelino::host::vst3::HostApplication;
using ravelino::host::vst3::MemoryStream;
using ravelino::host::vst3::ParameterChanges;
using Channels = std::vector<std::vector<float>>;

template <class I>
I* query(sb::FUnknown* object, const sb::TUID iid) {
    void* out = nullptr;
    if (object == nullptr || object->queryInterface(iid, &out) != sb::kResultOk) return nullptr;
    return static_cast<I*>(out);
}

// Owns one initialized instance per test together with the host objects it talks to. The order is
// SetUp, then optionally start(), then process() as often as needed. The protected pointers each
// hold a reference that TearDown gives back.
class Vst3Instance : public ::testing::Test {
  protected:
    void SetUp() override {
        factory = framework::vst3::make_factory<FakePlugin>();
        ASSERT_NE(factory, nullptr);
        void* object = nullptr;
        ASSERT_EQ(factory->createInstance(
                      reinterpret_cast<const char*>(FakePlugin::info().vst3_class_id.data()),
                      sv::IComponent_iid, &object),
                  sb::kResultOk);
        component = static_cast<sv::IComponent*>(object);
        // Comes before the other interfaces are used, as VST3 requires of a host.
        ASSERT_EQ(component->initialize(&host), sb::kResultOk);
        processor = query<sv::IAudioProcessor>(component, sv::IAudioProcessor_iid);
        controller = query<sv::IEditController>(component, sv::IEditController_iid);
        ASSERT_NE(processor, nullptr);
        ASSERT_NE(controller, nullptr);
        controller->setComponentHandler(&handler);
    }
    void TearDown() override {
        // Terminates while all references are still held, then drops them. The null checks matter
        // because a failed assertion in SetUp returns early, and TearDown still runs. The
        // handler's count is read last, when the instance has had every chance to let go.
        if (component != nullptr) component->terminate();
        if (controller != nullptr) controller->release();
        if (processor != nullptr) processor->release();
        if (component != nullptr) component->release();
        if (factory != nullptr) factory->release();
        EXPECT_EQ(handler.extra_refs(), 0) << "the instance kept its component handler";
    }

    framework::vst3::Component& wrapper() {
        // Goes down one base at a time so the compiler can adjust the address at each step; a
        // direct reinterpretation of the interface pointer would miss those offsets.
        return *static_cast<framework::vst3::Component*>(
            static_cast<framework::vst3::ComponentFacet*>(component));
    }
    FakePlugin& fake() {
        // Valid because SetUp creates the instance from make_factory<FakePlugin>().
        return static_cast<framework::vst3::Wrapper<FakePlugin>&>(wrapper()).plugin();
    }
    FakeParams& params() { return *fake().params_; }

    // Follows the order VST3 prescribes: set-up, activation, processing on. A failed assertion
    // leaves only this helper, so the calling test carries on.
    void start(double rate = 48000.0, sb::int32 max_block = 4096) {
        sv::ProcessSetup setup{sv::kRealtime, sv::kSample32, max_block, rate};
        ASSERT_EQ(processor->setupProcessing(setup), sb::kResultOk);
        ASSERT_EQ(component->setActive(true), sb::kResultOk);
        ASSERT_EQ(processor->setProcessing(true), sb::kResultOk);
    }

    // One block of `frames` into two channels; `outputs` false sends no output bus.
    sb::tresult process(sb::int32 frames, EventList* events = nullptr,
                        ParameterChanges* changes = nullptr, sv::ProcessContext* context = nullptr,
                        bool outputs = true) {
        // Starts each block from silence, so samples from an earlier call cannot pass for new
        // output. A negative count gives empty channels, while the processor still receives the
        // original number.
        out.assign(2, std::vector<float>(static_cast<std::size_t>(std::max(frames, 0)), 0.0f));
        float* channels[2] = {out[0].data(), out[1].data()};
        sv::AudioBusBuffers bus{};
        bus.numChannels = 2;
        bus.channelBuffers32 = channels;
        sv::ProcessData data;
        data.processMode = sv::kRealtime;
        data.symbolicSampleSize = sv::kSample32;
        data.numSamples = frames;
        data.numOutputs = outputs ? 1 : 0;
        data.outputs = outputs ? &bus : nullptr;
        // Null pointers are passed on as they are, which is how a host says that a block has no
        // events, changes or context.
        data.inputEvents = events;
        data.inputParameterChanges = changes;
        data.processContext = context;
        return processor->process(data);
    }

    // Host and handler are members of the fixture, so they outlive the instance, which TearDown
    // releases before they are destroyed.
    HostApplication host;
    ComponentHandler handler;
    sb::IPluginFactory* factory = nullptr;
    sv::IComponent* component = nullptr;
    sv::IAudioProcessor* processor = nullptr;
    sv::IEditController* controller = nullptr;
    Channels out;
};

}  // namespace vst3_fake
