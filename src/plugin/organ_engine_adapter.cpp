/*
 * Drives the organ engine and the effect chain one sample at a time while avoiding repeated
 * parameter reads. update_effects() starts a block by dropping the cached values; render_organ()
 * then yields the dry sample, and also watches the write counter on behalf of the effect settings.
 * The dry sample goes to render_effects(), or to queue_effects(), which gathers samples with
 * unchanging settings into a run. finish_effects() must follow the last queued sample, since the
 * wet buffers lack a waiting run's output until then.
 */
#include "plugin/organ_engine_adapter.h"

namespace ravelino {

namespace {
// A free slot would count as Continental, so pass only slots that hold a key.
EngineModel model_of(const KeySlot& key) {
    return key.state == KeySlot::Compact ? EngineModel::Compact : EngineModel::Continental;
}
}  // namespace

// Octave is left out because key_for_note() has already applied it to the row. The loops are sized
// by the engine's arrays, which therefore must not be longer than the parameter vectors of 6, 7
// and 5.
EngineInputs engine_inputs(const OrganParams& p, const PerformanceState& performance,
                           bool compact) {
    EngineInputs in;
    in.model = compact ? EngineModel::Compact : EngineModel::Continental;
    for (std::size_t i = 0; i < in.sliders.size(); ++i) in.sliders[i] = p.sliders[i].value();
    for (std::size_t i = 0; i < in.tabs.size(); ++i) in.tabs[i] = p.tabs[i].value();
    for (std::size_t i = 0; i < in.booster_tabs.size(); ++i) in.booster_tabs[i] = p.mtbs[i].value();
    in.bass_level = static_cast<EngineBassLevel>(p.bass_level.index());
    in.vib_fast = p.vib_fast.value();
    in.vib_heavy = p.vib_heavy.value();
    in.vib_on = p.vib_on.value();
    in.vib_rate = p.vib_rate.value();
    in.vib_depth = p.vib_depth.value();
    in.flute_hz = p.flute_hz.value();
    in.reed_tilt = p.reed_tilt.value();
    in.oct_tone = p.oct_tone.value();
    in.pulse = p.pulse.value();
    in.low_cut = p.low_cut.value();
    in.c_round = p.c_round.value();
    in.c_sharp_shift = p.c_sharp_shift.value();
    in.c_pulse = p.c_pulse.value();
    in.c_mtb_sharp = p.c_mtb_sharp.value();
    in.tuning = p.tuning.value();
    in.mod_wheel = performance.mod_wheel;
    in.expression = performance.expression;
    return in;
}

OrganEngineAdapter::OrganEngineAdapter(float sample_rate)
    : engine_(std::make_unique<OrganEngine>(sample_rate)),
      fx_chain_(std::make_unique<tessel::FxChain>(sample_rate)) {}

void OrganEngineAdapter::press_key(const KeySlot& key, const tessel::ContactTiming& timing,
                                   float velocity) {
    engine_->press_key(model_of(key), key.bass, key.row, timing, velocity);
}

void OrganEngineAdapter::release_key(const KeySlot& key, const tessel::ContactTiming& timing) {
    engine_->release_key(model_of(key), key.bass, key.row, timing);
}

void OrganEngineAdapter::release_all_continental(const tessel::ContactTiming& timing) {
    engine_->release_all_continental(timing);
}

void OrganEngineAdapter::release_all_compact(const tessel::ContactTiming& timing) {
    engine_->release_all_compact(timing);
}

void OrganEngineAdapter::reset() {
    engine_->reset();
    tessel::reset_all_fx(*fx_chain_);
    // Drops samples still waiting in a run without rendering them.
    run_count_ = 0;
}

void OrganEngineAdapter::update_effects(OrganParams& params) {
    tessel::update_fx_chain(params.fx, *fx_chain_);
    // The count is loaded before any value is cached, so a write counted afterwards shows up as a
    // difference in render_organ() and forces a new read.
    block_writes_ = params.value_writes.load(std::memory_order_acquire);
    forget_block_values();
}

void OrganEngineAdapter::forget_block_values() {
    block_settings_checked_ = false;
    block_settings_resting_ = false;
    block_inputs_ready_ = false;
}

float OrganEngineAdapter::render_organ(const OrganParams& params,
                                       const PerformanceState& performance, bool compact) {
    // The host's changes split the block, so the parameters hold still within it unless
    // another thread (the editor, a preset load) writes one: then the values read once
    // per block are read again from this sample on. The performance values (moved by
    // MIDI events between samples) are read every sample.
    const std::uint32_t writes = params.value_writes.load(std::memory_order_acquire);
    // Tested for inequality, not for order, so the 32-bit counter may wrap around.
    if (writes != block_writes_) {
        block_writes_ = writes;
        forget_block_values();
    }
    const EngineModel model = compact ? EngineModel::Compact : EngineModel::Continental;
    // The model arrives as an argument and can change without a parameter write, so it is compared
    // separately.
    if (!block_inputs_ready_ || block_inputs_.model != model) {
        block_inputs_ = engine_inputs(params, performance, compact);
        block_inputs_ready_ = true;
    }
    block_inputs_.mod_wheel = performance.mod_wheel;
    block_inputs_.expression = performance.expression;
    return engine_->render_organ(block_inputs_);
}

// Returns a reference to one of two members, which a later call may overwrite. With `resting` set
// it is block_settings_, the only settings finish_effects() renders with, so only such samples may
// be queued.
const tessel::FxSettings& OrganEngineAdapter::effect_settings(
    OrganParams& params, float tempo, std::span<const float, tessel::MOD_SOURCE_COUNT> sources,
    std::span<float, tessel::MOD_OFFSET_COUNT> offsets, bool& resting) {
    resting = false;
    if (!block_settings_resting_) {
        sample_settings_ = tessel::fx_settings_unmodulated(params.fx, tempo);
        // The smoothers are tested once per block, or again after a write. If they still move at
        // that sample, the rest of the block takes a fresh snapshot for every sample.
        if (!block_settings_checked_) {
            block_settings_checked_ = true;
            // Once every smoother rests, the later snapshots equal this one until
            // a parameter is written (render_organ notices that).
            if (tessel::fx_smoothers_resting(params.fx)) {
                // A run still waiting was queued with the snapshot held so far.
                finish_effects();
                block_settings_ = sample_settings_;
                block_settings_resting_ = true;
            }
        }
    }
    tessel::ModMoves moves;
    // Evaluated for each sample even when the settings rest, because the modulation sources can
    // move on their own.
    const bool moving = tessel::mod_matrix_offsets(params.mod, sources, offsets, moves);
    if (block_settings_resting_) {
        if (!moving) {
            resting = true;
            return block_settings_;
        }
        // The moves are applied to a copy. Applied to block_settings_ itself, they would add up
        // from sample to sample and spoil the resting snapshot.
        sample_settings_ = block_settings_;
    }
    tessel::apply_mod_moves(moves, params.fx, offsets, sample_settings_);
    return sample_settings_;
}

// Renders at once and does not look for a waiting run; call finish_effects() before switching over
// from queue_effects(), or the chain gets its samples out of order.
StereoSample OrganEngineAdapter::render_effects(
    float organ, OrganParams& params, float tempo,
    std::span<const float, tessel::MOD_SOURCE_COUNT> sources,
    std::span<float, tessel::MOD_OFFSET_COUNT> offsets) {
    bool resting = false;
    const tessel::FxSettings& settings = effect_settings(params, tempo, sources, offsets, resting);
    const tessel::StereoFrame out = tessel::run_fx_slots(*fx_chain_, settings, organ);
    return {out.left, out.right};
}

// If samples 0 to 9 rest and sample 10 is modulated, 0 to 9 are rendered as one block when 10
// arrives, then 10 alone; a resting sample 11 starts a new run. Only the run's first index is
// stored, so indices must follow one another without gaps.
void OrganEngineAdapter::queue_effects(std::size_t index, float organ, OrganParams& params,
                                       float tempo,
                                       std::span<const float, tessel::MOD_SOURCE_COUNT> sources,
                                       std::span<float, tessel::MOD_OFFSET_COUNT> offsets) {
    bool resting = false;
    const tessel::FxSettings& settings = effect_settings(params, tempo, sources, offsets, resting);
    if (resting) {
        if (run_count_ == 0) run_start_ = index;
        run_input_[run_count_++] = organ;
        return;
    }
    // The chain carries state from sample to sample, so the earlier ones must pass through it
    // first.
    finish_effects();
    const tessel::StereoFrame out = tessel::run_fx_slots(*fx_chain_, settings, organ);
    wet_left_[index] = out.left;
    wet_right_[index] = out.right;
}

void OrganEngineAdapter::finish_effects() {
    // With nothing waiting this does nothing, so it can be called at any point, also twice in a
    // row.
    if (run_count_ == 0) return;
    tessel::run_fx_slots_block(*fx_chain_, block_settings_, run_input_.data(),
                               wet_left_.data() + run_start_, wet_right_.data() + run_start_,
                               run_count_);
    run_count_ = 0;
}

}  // namespace ravelino
