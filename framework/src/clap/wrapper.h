// The CLAP wrapper of one plug-in type: builds the plug-in and hands it to the shared
// Instance machinery, and the clap_entry record with its one-plug-in factory.
//
// src/entry.cpp exports the entry with
//   FRAMEWORK_CLAP_ENTRY(MyPlugin)
#pragma once

#include <cstring>
#include <span>

#include "clap/clap_ext_extra.h"
#include "clap/descriptor.h"
#include "clap/instance.h"
#include "log.h"
#include "plugin.h"

namespace framework::clap {

template <Plugin P>
class Wrapper final : public Instance {
  public:
    explicit Wrapper(const clap_host_t* host) : Instance(host, P::info()) {
        attach(plugin_.params(), plugin_.editor());
    }

    [[nodiscard]] P& plugin() { return plugin_; }

  private:
    bool plugin_initialize(float sample_rate) override { return plugin_.initialize(sample_rate); }
    void plugin_reset() override { plugin_.reset(); }
    ProcessStatus plugin_process(AudioBuffer& buffer, ProcessContext& context) override {
        return plugin_.process(buffer, context);
    }
    [[nodiscard]] std::span<const RemoteControlsPage> plugin_remote_controls() const override {
        if constexpr (requires { P::remote_controls(); }) {
            return P::remote_controls();
        } else {
            return {};
        }
    }

    P plugin_;
};

// clap_entry and the plug-in factory for one plug-in type.
template <Plugin P>
struct Entry {
    // The factory's descriptor, built when the host first asks for it.
    static const Descriptor& descriptor() {
        static const Descriptor built(P::info());
        return built;
    }

    static bool init(const char*) {
        try {
            log::setup_logging();
        } catch (...) {
        }
        return true;
    }
    static void deinit() {}
    static const void* get_factory(const char* factory_id) {
        if (factory_id == nullptr || std::strcmp(factory_id, CLAP_PLUGIN_FACTORY_ID) != 0)
            return nullptr;
        return &FACTORY;
    }

    static std::uint32_t plugin_count(const clap_plugin_factory_t*) { return 1; }
    static const clap_plugin_descriptor_t* plugin_descriptor(const clap_plugin_factory_t*,
                                                             std::uint32_t index) {
        try {
            return index == 0 ? descriptor().get() : nullptr;
        } catch (...) {
            return nullptr;
        }
    }
    static const clap_plugin_t* create_plugin(const clap_plugin_factory_t*, const clap_host_t* host,
                                              const char* plugin_id) {
        if (host == nullptr || plugin_id == nullptr || P::info().clap_id == nullptr ||
            std::strcmp(plugin_id, P::info().clap_id) != 0) {
            return nullptr;
        }
        try {
            return (new Wrapper<P>(host))->clap_plugin();
        } catch (...) {
            log::error("framework::clap", "creating the plug-in failed");
            return nullptr;
        }
    }

    static constexpr clap_plugin_factory_t FACTORY = {plugin_count, plugin_descriptor,
                                                      create_plugin};
    static constexpr clap_plugin_entry_t RECORD = {REPORTED_VERSION, init, deinit, get_factory};
};

template <Plugin P>
const clap_plugin_entry_t* entry() {
    return &Entry<P>::RECORD;
}

}  // namespace framework::clap

// Defines the exported clap_entry for plug-in type P (constant-initialised, so it is ready
// the moment the library is loaded).
#define FRAMEWORK_CLAP_ENTRY(P)                                   \
    extern "C" CLAP_EXPORT const clap_plugin_entry_t clap_entry = \
        ::framework::clap::Entry<P>::RECORD;
