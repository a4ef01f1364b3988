// One instance of the instrument as the framework drives it: construction, the editor
// handle, activation at the host's rate, reset, and one audio block at a time. It owns
// the audio-side state and holds one reference to each of the seven objects it shares
// with the editor and the framework.
#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <utility>

#include "editor.h"
#include "editor_state.h"
#include "osc_buffer.h"
#include "params/mod_types.h"
#include "params/organ_params.h"
#include "plugin.h"
#include "plugin/key_slots.h"
#include "plugin/note_queue.h"
#include "plugin/organ_engine_adapter.h"
#include "plugin/performance_state.h"
#include "shared_values.h"
#include "synthesis/busbar.h"

namespace ravelino {

// The one-pole smoother of the Pedal and Pedal latch modulation sources (5 ms).
struct PedalSmoother {
    float coefficient;
    float pedal = 0.0f;
    float latch = 0.0f;

    static PedalSmoother make(float sample_rate);
    void retune(float sample_rate);
};

// 1 - exp(-1 / (0.005 fs)); a rate that is not finite and above 0 counts as 48000 Hz.
[[nodiscard]] float smoothing_coeff_5ms(float sample_rate);

// The handle the framework keeps for the editor: the shared objects a window needs.
class OrganEditorHandle final : public framework::Editor {
public:
    std::shared_ptr<OrganParams> params;
    std::shared_ptr<NoteQueue> note_queue;
    std::shared_ptr<tessel::OscBuffer> osc_buffer;
    std::shared_ptr<tessel::SharedValues> mod_source_values;
    std::shared_ptr<tessel::SharedValues> mod_offsets;
    std::shared_ptr<tessel::SharedValues> host_tempo;
    std::shared_ptr<framework::EditorState> editor_state;
    std::shared_ptr<std::atomic<bool>> redraw_flag;

    void param_values_changed() override { redraw_flag->store(true, std::memory_order_relaxed); }
    [[nodiscard]] bool can_open() const override { return true; }
    [[nodiscard]] std::shared_ptr<framework::EditorState> state() const override { return editor_state; }
    std::unique_ptr<framework::EditorWindow> open(const framework::WindowParent& parent,
                                                  std::shared_ptr<framework::GuiContext> context,
                                                  float scale) override;
};

class OrganPlugin {
public:
    static const framework::PluginInfo& info();

    OrganPlugin();

    [[nodiscard]] std::shared_ptr<framework::params::Params> params() const { return params_; }
    std::unique_ptr<framework::Editor> editor();
    bool initialize(float sample_rate);
    void reset();
    framework::ProcessStatus process(framework::AudioBuffer& buffer, framework::ProcessContext& context);

    // Inspection for tests and benchmarks.
    [[nodiscard]] OrganParams& organ_params() const { return *params_; }
    [[nodiscard]] NoteQueue& note_queue() const { return *note_queue_; }
    [[nodiscard]] tessel::OscBuffer& osc_buffer() const { return *osc_buffer_; }
    [[nodiscard]] const tessel::SharedValues& mod_source_values() const { return *mod_source_values_; }
    [[nodiscard]] const tessel::SharedValues& mod_offsets() const { return *mod_offsets_; }
    [[nodiscard]] const tessel::SharedValues& host_tempo() const { return *host_tempo_; }
    [[nodiscard]] bool redraw_requested() const { return redraw_flag_->load(std::memory_order_relaxed); }
    void clear_redraw() { redraw_flag_->store(false, std::memory_order_relaxed); }
    [[nodiscard]] const PerformanceState& performance() const { return performance_; }
    [[nodiscard]] const PedalSmoother& pedal_smoother() const { return pedal_smoother_; }
    [[nodiscard]] const KeySlots& key_slots() const { return key_slots_; }
    [[nodiscard]] float sample_rate() const { return sample_rate_; }

private:
    void apply_key_action(const KeyAction& action);
    void press_note(unsigned note, float velocity);
    void release_note(unsigned note);
    void drain_gui_keys();
    void free_keys_and_release_all();
    // A sample in two halves: the organ and the effect settings (the slots
    // run over a chunk of such samples at once), then the output stage.
    void render_dry_sample(std::size_t index, float tempo);
    std::pair<float, float> output_sample(StereoSample wet);
    void update_mod_sources();

    PerformanceState performance_;
    std::shared_ptr<OrganParams> params_;
    std::shared_ptr<framework::EditorState> editor_state_;
    std::shared_ptr<std::atomic<bool>> redraw_flag_;
    std::shared_ptr<NoteQueue> note_queue_;
    std::shared_ptr<tessel::OscBuffer> osc_buffer_;
    // None until the first activation builds it at the host's rate: state, parameters and
    // the editor never need it, and the wrappers reset and process only an active instance.
    std::unique_ptr<OrganEngineAdapter> engine_;
    KeySlots key_slots_;
    PedalSmoother pedal_smoother_;
    std::shared_ptr<tessel::SharedValues> mod_source_values_;
    std::shared_ptr<tessel::SharedValues> mod_offsets_;
    // The tempo the last block ran at, in BPM (the default when the host gave none).
    std::shared_ptr<tessel::SharedValues> host_tempo_;
    std::array<float, tessel::MOD_OFFSET_COUNT> current_mod_offsets_{};
    std::array<float, tessel::MOD_SOURCE_COUNT> current_mod_values_{};
    float sample_rate_ = 44100.0f;
    tessel::ContactTiming contact_timing_{};
    bool last_model_compact_ = false;
    bool block_compact_ = false;  // the model read once at the block start
};

}  // namespace ravelino
