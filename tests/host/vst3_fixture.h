// Loads the built Ravelino.vst3 bundle through the test host, as a VST3 host does, and the
// built Ravelino.clap beside it, so that tests can hold the two formats side by side.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/host_fixture.h"
#include "host/vst3_host.h"

namespace host_tests {

namespace sb = Steinberg;
namespace sv = Steinberg::Vst;
using ravelino::host::vst3::EventList;
using ravelino::host::vst3::ParameterChanges;
using ravelino::host::vst3::Vst3Library;
using ravelino::host::vst3::Vst3Plugin;

// VST3 ids: the same hash with the top bit cleared.
constexpr std::uint32_t vst3_id(std::string_view text) {
    return fnv1a(text) & 0x7fff'ffffu;
}

// Fills the events and parameter points of block `index`.
using BlockScript =
    std::function<void(std::uint32_t index, EventList& events, ParameterChanges& changes)>;

class RavelinoVst3 : public ::testing::Test {
  protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    // Activates (at 48 kHz, unless active) and processes `blocks` blocks of `frames`.
    Channels render(std::uint32_t frames, std::uint32_t blocks, const BlockScript& script = {});
    // The same through the CLAP build of the plug-in, for side-by-side checks.
    Channels render_clap(std::uint32_t frames,
                         const std::vector<std::vector<HostEvent>>& per_block);
    void set_param(std::string_view text_id, double normalized);

    static std::unique_ptr<Vst3Library> library;
    static std::unique_ptr<PluginLibrary> clap_library;
    std::unique_ptr<Vst3Plugin> plugin;
    std::unique_ptr<HostedPlugin> clap;
};

}  // namespace host_tests
