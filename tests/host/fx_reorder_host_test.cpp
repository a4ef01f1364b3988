// A reorder of the effect chain as a host delivers it: eight "FX Slot" values,
// stamped at different samples of one block (each splits the block), change
// the sound only when the last of them lands, and the crossfade that follows
// allocates nothing.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "host/counting_allocator.h"
#include "host/host_fixture.h"

namespace host_tests {
namespace {

using FxReorderHost = RavelinoClap;

constexpr std::uint32_t FRAMES = 256;

// The distortion dragged from slot 2 to slot 7 of the default order; the
// writes in slot order, as the editor sends them.
constexpr std::array<int, 8> DRAGGED = {1, 7, 3, 4, 5, 8, 2, 6};
constexpr std::uint32_t LAST_CHANGE = 6;  // slot 7's write completes the move

std::string slot_id(std::size_t i) {
    return "fx_kind_" + std::to_string(i + 1);
}

// The eight writes, the i-th stamped at times[i].
std::vector<HostEvent> reorder(const std::array<int, 8>& slots,
                               const std::array<std::uint32_t, 8>& times) {
    std::vector<HostEvent> out;
    for (std::size_t i = 0; i < slots.size(); ++i)
        out.push_back(HostEvent::param(times[i], fnv1a(slot_id(i)), slots[i]));
    return out;
}

constexpr std::array<int, 8> DEFAULTS = {1, 2, 7, 3, 4, 5, 8, 6};

// A chord through distortion, rotary, delay and reverb from the default order;
// `at_block` gets `writes`.
std::vector<std::vector<HostEvent>> session(int at_block, const std::vector<HostEvent>& writes) {
    std::vector<std::vector<HostEvent>> blocks(80);
    blocks[0] = reorder(DEFAULTS, {0, 0, 0, 0, 0, 0, 0, 0});
    for (const char* id : {"fx_dist_on", "fx_rotary_on", "fx_delay_on", "fx_reverb_on"})
        blocks[0].push_back(HostEvent::param(0, fnv1a(id), 1.0));
    for (const char* id : {"fx_dist_mix", "fx_rotary_mix", "fx_delay_mix"})
        blocks[0].push_back(HostEvent::param(0, fnv1a(id), 0.8));
    for (int n : {48, 55, 60, 64}) blocks[0].push_back(HostEvent::note_on(0, n));
    auto& at = blocks[static_cast<std::size_t>(at_block)];
    at.insert(at.end(), writes.begin(), writes.end());
    return blocks;
}

TEST_F(FxReorderHost, WritesAtSeveralSamplesOfABlockSoundAsTheLastOneAlone) {
    // Both renders start from the values the session leaves.
    render_blocks(FRAMES, session(40, reorder(DRAGGED, {0, 0, 0, 0, 0, 0, 0, 0})));
    plugin->deactivate();
    const Channels spread =
        render_blocks(FRAMES, session(40, reorder(DRAGGED, {10, 20, 30, 40, 50, 60, 70, 80})));
    plugin->deactivate();
    const std::uint32_t last = 10 * (LAST_CHANGE + 1);
    const Channels together = render_blocks(
        FRAMES, session(40, reorder(DRAGGED, {last, last, last, last, last, last, last, last})));
    EXPECT_EQ(spread, together);
    EXPECT_TRUE(all_finite(spread));
}

TEST_F(FxReorderHost, ReorderingDuringPlayNeverAllocates) {
    ASSERT_TRUE(plugin->activate(48000.0, FRAMES));
    render_blocks(FRAMES, session(1, {}));
    plugin->set_process_hooks({enter_process, leave_process});
    const std::uint64_t before = allocations_in_process();
    const std::array<int, 8> reversed = {6, 8, 5, 4, 3, 7, 2, 1};
    std::vector<std::vector<HostEvent>> blocks(60);
    blocks[5] = reorder(DRAGGED, {0, 1, 2, 3, 4, 5, 6, 7});
    blocks[6] = reorder(reversed, {0, 0, 0, 0, 0, 0, 0, 0});  // during the fade: waits
    blocks[20] = reorder(DEFAULTS, {0, 30, 60, 90, 120, 150, 180, 210});
    blocks[40] = {HostEvent::param(0, fnv1a("fx_kind_1"), 2)};  // a kind twice, held still
    render_blocks(FRAMES, blocks);
    plugin->set_process_hooks({});
    EXPECT_EQ(allocations_in_process() - before, 0u);
}

}  // namespace
}  // namespace host_tests
