// The VST3 wrapper of one plug-in type: builds the plug-in and hands it to the shared
// Component machinery, and the module's exported entry points with the factory.
//
// src/entry.cpp exports them with
//   FRAMEWORK_VST3_ENTRY(MyPlugin)
#pragma once

#include "log.h"
#include "plugin.h"
#include "vst3/component.h"
#include "vst3/factory.h"
#include "vst3/sdk.h"

namespace framework::vst3 {

template <Plugin P>
class Wrapper final : public Component {
  public:
    Wrapper() : Component(P::info()) { attach(plugin_.params(), plugin_.editor()); }

    [[nodiscard]] P& plugin() { return plugin_; }

    // A new instance with one reference, for the factory.
    static Steinberg::FUnknown* create() {
        return static_cast<Steinberg::Vst::IComponent*>(new Wrapper());
    }

  private:
    ~Wrapper() override = default;

    bool plugin_initialize(float sample_rate) override { return plugin_.initialize(sample_rate); }
    void plugin_reset() override { plugin_.reset(); }
    ProcessStatus plugin_process(AudioBuffer& buffer, ProcessContext& context) override {
        return plugin_.process(buffer, context);
    }

    P plugin_;
};

// A new factory for plug-in type P, with one reference for the caller; nullptr when it
// cannot be made.
template <Plugin P>
Steinberg::IPluginFactory* make_factory() {
    try {
        return new Factory(P::info(), &Wrapper<P>::create);
    } catch (...) {
        return nullptr;
    }
}

// Module entry: sets up logging once and succeeds.
inline bool module_entry() {
    try {
        log::setup_logging();
    } catch (...) {
    }
    return true;
}

}  // namespace framework::vst3

// Defines the exported VST3 entry points for plug-in type P: GetPluginFactory, the Linux
// module entry and exit, and the bundle entry and exit.
#define FRAMEWORK_VST3_ENTRY(P)                                                  \
    extern "C" {                                                                 \
    __attribute__((visibility("default"))) Steinberg::IPluginFactory* PLUGIN_API \
    GetPluginFactory() {                                                         \
        return ::framework::vst3::make_factory<P>();                             \
    }                                                                            \
    __attribute__((visibility("default"))) bool ModuleEntry(void*) {             \
        return ::framework::vst3::module_entry();                                \
    }                                                                            \
    __attribute__((visibility("default"))) bool ModuleExit() {                   \
        return true;                                                             \
    }                                                                            \
    __attribute__((visibility("default"))) bool bundleEntry(void*) {             \
        return ::framework::vst3::module_entry();                                \
    }                                                                            \
    __attribute__((visibility("default"))) bool bundleExit() {                   \
        return true;                                                             \
    }                                                                            \
    }
