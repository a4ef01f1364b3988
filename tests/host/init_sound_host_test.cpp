// The Init sound as a host hears it through both formats: a held chord, and after
// its release the reverb's tail, which is gone when the reverb is switched off.
#include <gtest/gtest.h>

#include "host/vst3_fixture.h"

namespace host_tests {
namespace {

constexpr std::uint32_t FRAMES = 480;      // 10 ms at 48 kHz
constexpr std::uint32_t HELD_BLOCKS = 30;  // 300 ms of chord
constexpr std::uint32_t BLOCKS = 80;

// The loudest sample between 150 ms and 250 ms after the release: the organ's
// contacts are quiet by then, so what sounds is the effects' tail.
float tail(const Channels& out) {
    const std::size_t release = HELD_BLOCKS * FRAMES;
    return peak(out, release + 7200, release + 12000);
}

std::vector<std::vector<HostEvent>> chord_then_release() {
    std::vector<std::vector<HostEvent>> blocks(BLOCKS);
    for (int n : {48, 60, 67}) {
        blocks[0].push_back(HostEvent::note_on(0, n));
        blocks[HELD_BLOCKS].push_back(HostEvent::note_off(0, n));
    }
    return blocks;
}

TEST_F(RavelinoClap, InitSoundRingsOnThroughItsReverb) {
    const Channels with_reverb = render_blocks(FRAMES, chord_then_release());
    ASSERT_TRUE(all_finite(with_reverb));
    EXPECT_GT(peak(with_reverb), 1e-2f);
    EXPECT_GT(tail(with_reverb), 1e-4f);

    plugin.reset();
    std::string error;
    plugin = ravelino::host::HostedPlugin::create(*library, "", error);
    ASSERT_NE(plugin, nullptr) << error;
    set_param("fx_reverb_on", 0.0);
    const Channels dry = render_blocks(FRAMES, chord_then_release());
    EXPECT_LT(tail(dry), tail(with_reverb) * 0.01f);
}

TEST_F(RavelinoVst3, InitSoundRingsOnThroughItsReverb) {
    const Channels out = render(FRAMES, BLOCKS, [](std::uint32_t index, EventList& events, ParameterChanges&) {
        for (sb::int16 n : {48, 60, 67}) {
            if (index == 0) events.note_on(0, n, 1.0f);
            if (index == HELD_BLOCKS) events.note_off(0, n);
        }
    });
    ASSERT_TRUE(all_finite(out));
    EXPECT_GT(peak(out), 1e-2f);
    EXPECT_GT(tail(out), 1e-4f);
}

}  // namespace
}  // namespace host_tests
