/*
 * Opens the plug-in library once per test suite, gives each test its own instance, and supplies
 * the helpers that render audio and measure it. render activates at a chosen rate and hands over
 * to render_blocks, which activates only if that has not been done. Neither deactivates, so tests
 * call deactivate between two renders.
 */
#include "host/host_fixture.h"

#include <algorithm>

namespace host_tests {

// Shared by the tests of a suite. It must outlive every instance made from it, which holds because
// TearDown drops the instance before the suite's tear-down closes the library.
std::unique_ptr<PluginLibrary> RavelinoClap::library;

void RavelinoClap::SetUpTestSuite() {
    std::string error;
    library = PluginLibrary::open(RAVELINO_CLAP_PATH, error);
    ASSERT_NE(library, nullptr) << error;
}

void RavelinoClap::TearDownTestSuite() {
    library.reset();
}

void RavelinoClap::SetUp() {
    ASSERT_NE(library, nullptr);
    std::string error;
    plugin = HostedPlugin::create(*library, "", error);
    ASSERT_NE(plugin, nullptr) << error;
}

Channels RavelinoClap::render(std::uint32_t frames, std::uint32_t blocks,
                              const std::vector<HostEvent>& events, double rate) {
    EXPECT_TRUE(plugin->activate(rate, std::max(frames, 1u)));
    std::vector<std::vector<HostEvent>> per_block(blocks);
    // With zero blocks there is no first entry to write to.
    if (blocks > 0) per_block[0] = events;
    return render_blocks(frames, per_block);
}

Channels RavelinoClap::render_blocks(std::uint32_t frames,
                                     const std::vector<std::vector<HostEvent>>& per_block) {
    // Keeps a rate already set by render or the test.
    if (!plugin->active()) {
        EXPECT_TRUE(plugin->activate(48000.0, std::max(frames, 1u)));
    }
    Channels out(2);
    Channels block(2, std::vector<float>(frames));
    for (const auto& events : per_block) {
        EXPECT_EQ(plugin->process(frames, events, block), CLAP_PROCESS_CONTINUE);
        for (std::size_t c = 0; c < 2; ++c)
            out[c].insert(out[c].end(), block[c].begin(), block[c].begin() + frames);
    }
    return out;
}

void RavelinoClap::set_param(std::string_view text_id, double value) {
    plugin->flush({HostEvent::param(0, fnv1a(text_id), value)});
}

bool all_finite(const Channels& channels) {
    for (const auto& channel : channels) {
        for (float sample : channel) {
            if (!std::isfinite(sample)) return false;
        }
    }
    return true;
}

float peak(const Channels& channels, std::size_t from, std::size_t to) {
    float result = 0.0f;
    for (const auto& channel : channels) {
        // The range excludes to and is cut at the channel's length. A NaN sample leaves the
        // maximum unchanged, so only all_finite reveals it.
        for (std::size_t i = from; i < std::min(to, channel.size()); ++i)
            result = std::max(result, std::fabs(channel[i]));
    }
    return result;
}

std::size_t first_sound(const Channels& channels) {
    std::size_t first = SIZE_MAX;
    for (const auto& channel : channels) {
        for (std::size_t i = 0; i < channel.size(); ++i) {
            if (channel[i] != 0.0f) {
                first = std::min(first, i);
                break;
            }
        }
    }
    return first;
}

}  // namespace host_tests
