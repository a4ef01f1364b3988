// A reorder of the effect chain during a held chord, as the instrument renders
// it: the eight "FX Slot" writes crossfade from the old order to the new one
// without a step larger than the chord's own, however the writes are spread
// over blocks, and only the final order is ever heard.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "plugin/organ_plugin.h"

namespace ravelino {
namespace {

namespace fw = framework;
using tessel::FxKind;

constexpr float RATE = 48000.0f;
constexpr std::uint32_t FRAMES = 64;
constexpr int WARM_BLOCKS = 300;    // 400 ms: the chord and every effect settled
constexpr int STEADY_BLOCKS = 150;  // 200 ms of the old order measured before the writes
constexpr int REORDER_BLOCKS = 30;  // 40 ms from the first write: the writes and the fade
constexpr int AFTER_BLOCKS = 150;   // then 200 ms of the new order
constexpr int TOTAL_BLOCKS = WARM_BLOCKS + STEADY_BLOCKS + REORDER_BLOCKS + AFTER_BLOCKS;

using Slots = std::array<std::int32_t, tessel::fx_kind_count>;

// Filter, EQ, distortion, rotary, then the rest.
constexpr Slots START = {1, 7, 2, 8, 3, 4, 5, 6};

struct Render {
    std::vector<float> left, right;
};

// The eight slot writes of one reorder, written in slot order as the editor
// writes them: all before one block, or one before each of eight blocks.
struct Reorder {
    std::string name;
    Slots slots;
    bool one_per_block;
};

// The held chord with distortion and rotary on; `writes_at` is the block before
// which the first slot write lands (or -1 for none).
Render render(const Slots& start, const Slots& target, int writes_at, bool one_per_block) {
    OrganPlugin plugin;
    auto& fx = plugin.organ_params().fx;
    for (std::size_t k = 0; k < tessel::fx_kind_count; ++k)
        fx.on_param(static_cast<FxKind>(k)).set_value(false);
    // A dark chord (the filter first, a low-pass) through an EQ cut, the
    // distortion, the rotary and the reverb.
    fx.filter.on.set_value(true);
    fx.filter.mix.set_value(1.0f);
    fx.filter.cutoff.set_value(250.0f);
    fx.filter.res.set_value(0.0f);
    fx.eq.on.set_value(true);
    fx.eq.mix.set_value(1.0f);
    fx.eq.lgain.set_value(-12.0f);
    fx.eq.mgain.set_value(-12.0f);
    fx.eq.hgain.set_value(-12.0f);
    fx.dist.on.set_value(true);
    fx.dist.mix.set_value(1.0f);
    fx.dist.drive.set_value(8.0f);
    fx.dist.tone.set_value(0.1f);
    fx.rotary.on.set_value(true);
    fx.rotary.mix.set_value(1.0f);
    fx.rotary.speed.set_index(static_cast<std::int32_t>(tessel::RotarySpeed::Fast));
    fx.reverb.on.set_value(true);
    for (std::size_t i = 0; i < start.size(); ++i) fx.kind[i].set_value(start[i]);
    plugin.initialize(RATE);
    plugin.reset();

    std::vector<float> left(FRAMES), right(FRAMES);
    float* channels[2] = {left.data(), right.data()};
    fw::AudioBuffer buffer{FRAMES, 2, channels};
    std::vector<fw::NoteEvent> chord;
    for (int n : {48, 55, 60, 64}) {
        chord.push_back({0, fw::EventKind::NoteOn, 0, static_cast<std::int16_t>(n), 0.8f, 0, 0});
    }
    Render out;
    for (int block = 0; block < TOTAL_BLOCKS; ++block) {
        if (writes_at >= 0) {
            for (int i = 0; i < 8; ++i) {
                const int at = one_per_block ? writes_at + i : writes_at;
                if (block == at) fx.kind[static_cast<std::size_t>(i)].set_value(target[i]);
            }
        }
        fw::EventQueue queue(block == 0 ? std::span<const fw::NoteEvent>(chord)
                                        : std::span<const fw::NoteEvent>());
        fw::ProcessContext ctx{{}, queue};
        plugin.process(buffer, ctx);
        out.left.insert(out.left.end(), left.begin(), left.end());
        out.right.insert(out.right.end(), right.begin(), right.end());
    }
    return out;
}

std::size_t sample_of(int block) {
    return static_cast<std::size_t>(block) * FRAMES;
}

// The largest sample-to-sample step of either channel over [from, to).
float largest_step(const Render& r, std::size_t from, std::size_t to) {
    float largest = 0.0f;
    for (std::size_t i = from + 1; i < to; ++i) {
        largest = std::fmax(largest, std::fabs(r.left[i] - r.left[i - 1]));
        largest = std::fmax(largest, std::fabs(r.right[i] - r.right[i - 1]));
    }
    return largest;
}

float peak(const Render& r, std::size_t from, std::size_t to) {
    float p = 0.0f;
    for (std::size_t i = from; i < to; ++i)
        p = std::fmax(p, std::fmax(std::fabs(r.left[i]), std::fabs(r.right[i])));
    return p;
}

const std::vector<Reorder>& reorders() {
    static const std::vector<Reorder> table = {
        {"adjacent swap", {1, 2, 7, 8, 3, 4, 5, 6}, false},
        {"adjacent swap, one write per block", {1, 2, 7, 8, 3, 4, 5, 6}, true},
        {"first and last exchanged", {6, 7, 2, 8, 3, 4, 5, 1}, false},
        {"distortion dragged from slot 3 to slot 1", {2, 1, 7, 8, 3, 4, 5, 6}, false},
        {"distortion dragged from slot 3 to slot 1, one write per block",
         {2, 1, 7, 8, 3, 4, 5, 6},
         true},
        {"rotary dragged from slot 4 to slot 1, one write per block",
         {8, 1, 7, 2, 3, 4, 5, 6},
         true},
    };
    return table;
}

TEST(FxReorder, AReorderDuringAChordStepsNoMoreThanTheChordItself) {
    const Render old_order = render(START, START, -1, false);
    const std::size_t first_write = sample_of(WARM_BLOCKS + STEADY_BLOCKS);
    const std::size_t after = sample_of(WARM_BLOCKS + STEADY_BLOCKS + REORDER_BLOCKS);
    const std::size_t end = sample_of(TOTAL_BLOCKS);
    for (const Reorder& r : reorders()) {
        SCOPED_TRACE(r.name);
        const Render heard = render(START, r.slots, WARM_BLOCKS + STEADY_BLOCKS, r.one_per_block);
        const float steady = std::fmax(largest_step(heard, sample_of(WARM_BLOCKS), first_write),
                                       largest_step(heard, after, end));
        // While the fade runs, each sample mixes two continuous signals with a
        // weight that moves by 1/480 per sample: beyond their own steps, the
        // weight's move adds at most 1/480 of their difference, itself at most
        // twice the peak.
        const float margin = 2.0f * peak(heard, sample_of(WARM_BLOCKS), end) / 480.0f;
        EXPECT_LE(largest_step(heard, first_write - 1, after), steady + margin)
            << "steady " << steady << " margin " << margin;
        EXPECT_NE(heard.left, old_order.left);  // the reorder was heard at all
    }
}

TEST(FxReorder, WritesSpreadOverBlocksSoundAsTheirLastOneAlone) {
    // The intermediate slot values are never heard: spreading the eight writes
    // over eight blocks renders exactly what all eight render when written
    // together before the block of the last write that changes a value.
    for (const Reorder& r : reorders()) {
        if (!r.one_per_block) continue;
        SCOPED_TRACE(r.name);
        int last_change = 0;
        for (int i = 0; i < 8; ++i) {
            if (r.slots[static_cast<std::size_t>(i)] != START[static_cast<std::size_t>(i)])
                last_change = i;
        }
        ASSERT_GT(last_change, 0);
        const Render spread = render(START, r.slots, WARM_BLOCKS, true);
        const Render at_once = render(START, r.slots, WARM_BLOCKS + last_change, false);
        EXPECT_EQ(spread.left, at_once.left);
        EXPECT_EQ(spread.right, at_once.right);
    }
}

}  // namespace
}  // namespace ravelino
