// The plug-in factory a VST3 host gets from GetPluginFactory: vendor information and the one
// audio-module class, through IPluginFactory, IPluginFactory2 and IPluginFactory3. Every
// GetPluginFactory call makes a new, reference-counted factory.
#pragma once

#include <atomic>

#include "plugin.h"
#include "vst3/sdk.h"

namespace framework::vst3 {

class Factory final : public Steinberg::IPluginFactory3 {
  public:
    // Makes one new instance with a reference count of 1, or nullptr.
    using CreateFn = Steinberg::FUnknown* (*)();

    Factory(const PluginInfo& info, CreateFn create) : info_(info), create_(create) {}
    Factory(const Factory&) = delete;
    Factory& operator=(const Factory&) = delete;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

    Steinberg::tresult PLUGIN_API getFactoryInfo(Steinberg::PFactoryInfo* info) override;
    Steinberg::int32 PLUGIN_API countClasses() override { return 1; }
    Steinberg::tresult PLUGIN_API getClassInfo(Steinberg::int32 index,
                                               Steinberg::PClassInfo* info) override;
    Steinberg::tresult PLUGIN_API createInstance(Steinberg::FIDString cid, Steinberg::FIDString iid,
                                                 void** obj) override;
    Steinberg::tresult PLUGIN_API getClassInfo2(Steinberg::int32 index,
                                                Steinberg::PClassInfo2* info) override;
    Steinberg::tresult PLUGIN_API getClassInfoUnicode(Steinberg::int32 index,
                                                      Steinberg::PClassInfoW* info) override;
    Steinberg::tresult PLUGIN_API setHostContext(Steinberg::FUnknown* context) override;

  private:
    ~Factory() = default;

    const PluginInfo& info_;
    CreateFn create_;
    std::atomic<Steinberg::uint32> refs_{1};
};

}  // namespace framework::vst3
