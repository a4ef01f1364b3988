/*
 * Opens both built libraries once for a suite and gives each test a new VST3 and a new CLAP
 * instance. Both render functions activate on demand, process block by block and join the blocks
 * into one stereo result, so the same notes can be compared sample by sample.
 */
#include "host/vst3_fixture.h"

#include <algorithm>

namespace host_tests {

std::unique_ptr<Vst3Library> RavelinoVst3::library;
std::unique_ptr<PluginLibrary> RavelinoVst3::clap_library;

void RavelinoVst3::SetUpTestSuite() {
    std::string error;
    library = Vst3Library::open(RAVELINO_VST3_PATH, error);
    ASSERT_NE(library, nullptr) << error;
    clap_library = PluginLibrary::open(RAVELINO_CLAP_PATH, error);
    ASSERT_NE(clap_library, nullptr) << error;
}

void RavelinoVst3::TearDownTestSuite() {
    // By now TearDown() has destroyed the instances, which have to go before the library whose
    // code they run.
    library.reset();
    clap_library.reset();
}

void RavelinoVst3::SetUp() {
    ASSERT_NE(library, nullptr);
    std::string error;
    plugin = Vst3Plugin::create(*library, error);
    ASSERT_NE(plugin, nullptr) << error;
    clap = HostedPlugin::create(*clap_library, "", error);
    ASSERT_NE(clap, nullptr) << error;
}

void RavelinoVst3::TearDown() {
    plugin.reset();
    clap.reset();
}

Channels RavelinoVst3::render(std::uint32_t frames, std::uint32_t blocks,
                              const BlockScript& script) {
    // An active plug-in is left as it is, so a second render carries on from the first. A test
    // that wants a new start calls deactivate() in between.
    if (!plugin->active()) {
        EXPECT_TRUE(plugin->activate(48000.0, std::max(frames, 1u)));
    }
    Channels out(2);
    Channels block(2, std::vector<float>(frames));
    EventList events;
    ParameterChanges changes;
    for (std::uint32_t b = 0; b < blocks; ++b) {
        // The lists are reused, so without clearing them each block would repeat the events of the
        // ones before.
        events.clear();
        changes.clear();
        if (script) script(b, events, changes);
        EXPECT_EQ(plugin->process(frames, &events, &changes, block), sb::kResultOk);
        for (std::size_t c = 0; c < 2; ++c)
            out[c].insert(out[c].end(), block[c].begin(), block[c].begin() + frames);
    }
    return out;
}

Channels RavelinoVst3::render_clap(std::uint32_t frames,
                                   const std::vector<std::vector<HostEvent>>& per_block) {
    // As in render(), a test may activate first, for example to flush parameters before the notes.
    if (!clap->active()) {
        EXPECT_TRUE(clap->activate(48000.0, std::max(frames, 1u)));
    }
    Channels out(2);
    Channels block(2, std::vector<float>(frames));
    for (const auto& events : per_block) {
        EXPECT_EQ(clap->process(frames, events, block), CLAP_PROCESS_CONTINUE);
        for (std::size_t c = 0; c < 2; ++c)
            out[c].insert(out[c].end(), block[c].begin(), block[c].begin() + frames);
    }
    return out;
}

void RavelinoVst3::set_param(std::string_view text_id, double normalized) {
    ASSERT_EQ(plugin->controller()->setParamNormalized(vst3_id(text_id), normalized), sb::kResultOk)
        << text_id;
}

}  // namespace host_tests
