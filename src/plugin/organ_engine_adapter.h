// The sound-making side of the plug-in as OrganPlugin drives it: the organ engine
// with its key operations, and the effect slots its signal passes through. It reads
// the parameters into the engine's plain inputs once per sample.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <span>

#include "effects/chain.h"
#include "engine/organ_engine.h"
#include "params/organ_params.h"
#include "plugin/key_slots.h"
#include "plugin/performance_state.h"
#include "synthesis/busbar.h"

namespace ravelino {

// The parameter values the engine reads, as plain inputs; the model is the block's.
[[nodiscard]] EngineInputs engine_inputs(const OrganParams& params,
                                         const PerformanceState& performance, bool compact);

class OrganEngineAdapter {
  public:
    explicit OrganEngineAdapter(float sample_rate);

    void press_key(const KeySlot& key, const tessel::ContactTiming& timing, float velocity);
    void release_key(const KeySlot& key, const tessel::ContactTiming& timing);
    void release_all_continental(const tessel::ContactTiming& timing);
    void release_all_compact(const tessel::ContactTiming& timing);
    void reset();

    // Once per block: chain order, effect switches and pre-delay from the parameters;
    // also starts the block's reuse of a resting settings snapshot and of the
    // engine inputs read from the parameters.
    void update_effects(OrganParams& params);

    // One sample of the organ signal (voice × swell) for the block's model. Called first
    // for each sample: a parameter written since the last one (not through the host's
    // block split) drops the values held for the block, so it is heard from this sample.
    float render_organ(const OrganParams& params, const PerformanceState& performance,
                       bool compact);

    // The organ through the effect slots, before the output stage: this sample's
    // effect settings (smoothed, tempo-synced, then moved by the modulation matrix,
    // whose offsets land in `offsets`) and the eight slots in chain order.
    StereoSample render_effects(float organ, OrganParams& params, float tempo,
                                std::span<const float, tessel::MOD_SOURCE_COUNT> sources,
                                std::span<float, tessel::MOD_OFFSET_COUNT> offsets);

    // The longest run queue_effects holds: a block goes through in chunks of
    // at most this many samples.
    static constexpr std::size_t effects_chunk = 64;

    // render_effects for sample `index` of a chunk (0, 1, ... up to
    // effects_chunk − 1, in order): its settings and offsets are worked out now
    // exactly as render_effects works them out, but a run of samples that
    // share the block's resting snapshot goes through the slots together,
    // slot after slot. finish_effects runs what waits; wet(index) then holds
    // each sample's output.
    void queue_effects(std::size_t index, float organ, OrganParams& params, float tempo,
                       std::span<const float, tessel::MOD_SOURCE_COUNT> sources,
                       std::span<float, tessel::MOD_OFFSET_COUNT> offsets);
    void finish_effects();
    [[nodiscard]] StereoSample wet(std::size_t index) const {
        return {wet_left_[index], wet_right_[index]};
    }

    [[nodiscard]] const OrganEngine& engine() const { return *engine_; }

  private:
    // Drops the snapshot and the engine inputs held for the block.
    void forget_block_values();
    // This sample's settings and offsets: the block's resting snapshot itself
    // when the matrix leaves it as it is, else `sample_settings_`. Sets
    // `resting` in the first case.
    const tessel::FxSettings& effect_settings(
        OrganParams& params, float tempo, std::span<const float, tessel::MOD_SOURCE_COUNT> sources,
        std::span<float, tessel::MOD_OFFSET_COUNT> offsets, bool& resting);

    std::unique_ptr<OrganEngine> engine_;
    std::unique_ptr<tessel::FxChain> fx_chain_;
    // The unmodulated snapshot reused for the rest of a block once every
    // smoother rests at its first sample.
    tessel::FxSettings block_settings_{};
    bool block_settings_checked_ = false;
    bool block_settings_resting_ = false;
    // The engine's inputs read from the parameters once per block.
    EngineInputs block_inputs_{};
    bool block_inputs_ready_ = false;
    // The parameters' write count the held values were read at.
    std::uint32_t block_writes_ = 0;
    tessel::FxSettings sample_settings_{};

    // The run waiting for the slots: samples run_start_ .. run_start_ +
    // run_count_ − 1 of the chunk, all with block_settings_ (a new snapshot
    // is taken only after the run went through).
    std::array<float, effects_chunk> run_input_{};
    std::size_t run_start_ = 0;
    std::size_t run_count_ = 0;
    std::array<float, effects_chunk> wet_left_{};
    std::array<float, effects_chunk> wet_right_{};
};

}  // namespace ravelino
