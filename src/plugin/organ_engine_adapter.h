// The sound-making side of the plug-in as OrganPlugin drives it: the organ engine
// with its key operations, and the effect slots its signal passes through. It reads
// the parameters into the engine's plain inputs once per sample.
#pragma once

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

    [[nodiscard]] const OrganEngine& engine() const { return *engine_; }

  private:
    // Drops the snapshot and the engine inputs held for the block.
    void forget_block_values();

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
};

}  // namespace ravelino
