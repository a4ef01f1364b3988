#include "plugin/organ_plugin.h"

#include <algorithm>
#include <cmath>

#include "plugin/editor_bridge.h"

namespace ravelino {

namespace fw = framework;

namespace {

constexpr float DEFAULT_RATE = 44100.0f;
constexpr float DEFAULT_TEMPO = 120.0f;
constexpr float FAST_TRAVEL = 0.0005f;
constexpr float SLOW_TRAVEL = 0.004f;

constexpr const char* FEATURES[] = {"instrument", "synthesizer", "stereo"};

const fw::PluginInfo INFO = {
    .name = "Ravelino",
    .vendor = "Wendmarsh",
    .url = "https://wendmarsh.com/ravelino",
    .manual_url = "https://wendmarsh.com/ravelino",
    .support_url = nullptr,
    .version = "0.1.0",
    .email = "ravelino@wendmarsh.com",
    .clap_id = "com.wendmarsh.ravelino",
    .clap_description = "Ravelino \u2014 transistor combo organs, computed, no samples",
    .clap_features = FEATURES,
    .vst3_class_id = {'w', 'e', 'n', 'd', 'm', 'a', 'r', 's', 'h', '_', 'r', 'a', 'v', 'e', 'l', 'i'},
    .vst3_subcategories = "Instrument|Synth",
};

// One pole towards the target; a non-finite state or a tiny distance lands exactly.
float follow(float value, float target, float coefficient) {
    value += coefficient * (target - value);
    if (std::fabs(target - value) < 0.00001f || !std::isfinite(value)) value = target;
    return value;
}

}  // namespace

float smoothing_coeff_5ms(float sample_rate) {
    const float f = (sample_rate > 0.0f && std::isfinite(sample_rate)) ? std::max(sample_rate, 1.0f)
                                                                         : 48000.0f;
    return 1.0f - std::exp(-1.0f / (0.005f * f));
}

PedalSmoother PedalSmoother::make(float sample_rate) { return {smoothing_coeff_5ms(sample_rate)}; }

void PedalSmoother::retune(float sample_rate) { coefficient = smoothing_coeff_5ms(sample_rate); }

const fw::PluginInfo& OrganPlugin::info() { return INFO; }

OrganPlugin::OrganPlugin()
    : params_(std::make_shared<OrganParams>()),
      editor_state_(fw::default_editor_state(900.0f, 580.0f)),
      redraw_flag_(std::make_shared<std::atomic<bool>>(true)),
      note_queue_(std::make_shared<NoteQueue>()),
      osc_buffer_(std::make_shared<tessel::OscBuffer>()),
      pedal_smoother_(PedalSmoother::make(DEFAULT_RATE)),
      mod_source_values_(std::make_shared<tessel::SharedValues>(tessel::MOD_SOURCE_COUNT)),
      mod_offsets_(std::make_shared<tessel::SharedValues>(tessel::MOD_OFFSET_COUNT)),
      host_tempo_(std::make_shared<tessel::SharedValues>(1)) {
    const float tempo = DEFAULT_TEMPO;
    host_tempo_->store_all({&tempo, 1});
}

std::unique_ptr<fw::Editor> OrganPlugin::editor() {
    auto handle = std::make_unique<OrganEditorHandle>();
    handle->params = params_;
    handle->note_queue = note_queue_;
    handle->osc_buffer = osc_buffer_;
    handle->mod_source_values = mod_source_values_;
    handle->mod_offsets = mod_offsets_;
    handle->host_tempo = host_tempo_;
    handle->editor_state = editor_state_;
    handle->redraw_flag = redraw_flag_;
    return handle;
}

std::unique_ptr<fw::EditorWindow> OrganEditorHandle::open(const fw::WindowParent& parent,
                                                          std::shared_ptr<fw::GuiContext> context,
                                                          float scale) {
    return open_editor_window(parent, std::move(context), scale,
                              {params, note_queue, osc_buffer, mod_source_values, mod_offsets, host_tempo},
                              editor_state, redraw_flag);
}

bool OrganPlugin::initialize(float sample_rate) {
    sample_rate_ = sample_rate;
    // Built here only, once per activation at the host's rate: construction cannot know the
    // rate, and an engine built there would only be thrown away (its megabytes freed in
    // between also make the allocator keep later large blocks out of the system's reach).
    engine_ = std::make_unique<OrganEngineAdapter>(sample_rate);
    pedal_smoother_.retune(sample_rate);
    // The new engine holds no key: free the slots without releasing anything.
    KeySlots fresh;
    key_slots_ = fresh;
    note_queue_->held_keys.clear_all();
    return true;
}

void OrganPlugin::free_keys_and_release_all() {
    key_slots_.free_all(note_queue_->held_keys);
    engine_->release_all_continental(contact_timing_);
    engine_->release_all_compact(contact_timing_);
}

void OrganPlugin::reset() {
    free_keys_and_release_all();
    engine_->reset();
    performance_.clear_sustain();
    pedal_smoother_.pedal = 0.0f;
    pedal_smoother_.latch = 0.0f;
}

namespace {
// Forwards key operations from the slots to the engine with the block's contact feel.
struct EngineKeys {
    OrganEngineAdapter& engine;
    const tessel::ContactTiming& timing;
    void press_key(const KeySlot& key, float velocity) { engine.press_key(key, timing, velocity); }
    void release_key(const KeySlot& key) { engine.release_key(key, timing); }
};
}  // namespace

void OrganPlugin::press_note(unsigned note, float velocity) {
    EngineKeys keys{*engine_, contact_timing_};
    key_slots_.press_note(keys, note_queue_->held_keys, note, velocity, block_compact_,
                          params_->octave.value());
}

void OrganPlugin::release_note(unsigned note) {
    EngineKeys keys{*engine_, contact_timing_};
    key_slots_.release_note(keys, note_queue_->held_keys, note);
}

void OrganPlugin::drain_gui_keys() {
    note_queue_->drain([this](NoteEvent e) {
        if (e.is_off()) {
            release_note(e.note());
        } else {
            press_note(e.note(), e.velocity());
        }
    });
}

void OrganPlugin::apply_key_action(const KeyAction& action) {
    if (action.kind == KeyAction::Kind::Press) {
        press_note(action.note, action.velocity);
    } else {
        release_note(action.note);
    }
}

void OrganPlugin::update_mod_sources() {
    auto& s = pedal_smoother_;
    s.pedal = follow(s.pedal, performance_.pedal_down ? 1.0f : 0.0f, s.coefficient);
    s.latch = follow(s.latch, performance_.pedal_latch ? 1.0f : 0.0f, s.coefficient);
    current_mod_values_.fill(0.0f);
    current_mod_values_[static_cast<std::size_t>(tessel::ModSource::ModWheel)] = performance_.mod_wheel;
    current_mod_values_[static_cast<std::size_t>(tessel::ModSource::Pedal)] = s.pedal;
    current_mod_values_[static_cast<std::size_t>(tessel::ModSource::PedalLatch)] = s.latch;
}

void OrganPlugin::render_dry_sample(std::size_t index, float tempo) {
    const float organ = engine_->render_organ(*params_, performance_, block_compact_);
    update_mod_sources();
    engine_->queue_effects(index, organ, *params_, tempo, current_mod_values_,
                           current_mod_offsets_);
}

std::pair<float, float> OrganPlugin::output_sample(StereoSample wet) {
    const StereoSample out = output_stage(wet, params_->gain.smoothed.next());
    osc_buffer_->push((out.left + out.right) * 0.5f);
    return {out.left, out.right};
}

fw::ProcessStatus OrganPlugin::process(fw::AudioBuffer& buffer, fw::ProcessContext& context) {
    contact_timing_ = {params_->click.value(), FAST_TRAVEL, SLOW_TRAVEL};

    // The model is read once per block, so a change mid-block never cuts a note
    // pressed later in the same block.
    block_compact_ = params_->compact();
    if (block_compact_ != last_model_compact_) {
        free_keys_and_release_all();
        last_model_compact_ = block_compact_;
    }

    engine_->update_effects(*params_);
    performance_.pedal_holds_notes = params_->pedal_hold.value();
    drain_gui_keys();
    const float tempo = context.transport.tempo && std::isfinite(*context.transport.tempo) &&
                                *context.transport.tempo > 0.0
                            ? static_cast<float>(*context.transport.tempo)
                            : DEFAULT_TEMPO;

    auto apply_event = [this](const fw::NoteEvent& event) {
        auto actions = handle_midi_event(performance_, event);
        while (auto a = actions.next()) apply_key_action(*a);
    };

    // Chunk by chunk: the events, the organ and the settings sample by sample,
    // then the effect slots over the chunk, then the output stage. The effects
    // touch nothing the first pass reads, so each sample sounds as if it went
    // through alone.
    auto& events = context.events;
    constexpr std::uint32_t chunk = OrganEngineAdapter::effects_chunk;
    for (std::uint32_t start = 0; start < buffer.frames; start += chunk) {
        const std::uint32_t n = std::min(chunk, buffer.frames - start);
        for (std::uint32_t j = 0; j < n; ++j) {
            while (const fw::NoteEvent* e = events.peek()) {
                if (e->timing > start + j) break;
                const fw::NoteEvent event = *e;
                events.pop();
                apply_event(event);
            }
            render_dry_sample(j, tempo);
        }
        engine_->finish_effects();
        for (std::uint32_t j = 0; j < n; ++j) {
            const auto [l, r] = output_sample(engine_->wet(j));
            const std::uint32_t i = start + j;
            if (buffer.channel_count >= 1 && buffer.channels[0]) buffer.channels[0][i] = l;
            if (buffer.channel_count >= 2 && buffer.channels[1]) buffer.channels[1][i] = r;
        }
    }
    // Events stamped at or past the block's end still count: apply them after its last
    // sample rather than lose a note-off.
    fw::NoteEvent late;
    while (events.next(late)) apply_event(late);

    mod_source_values_->store_all(current_mod_values_);
    mod_offsets_->store_all(current_mod_offsets_);
    host_tempo_->store_all({&tempo, 1});
    redraw_flag_->store(true, std::memory_order_relaxed);
    return fw::ProcessStatus::Continue;
}

}  // namespace ravelino
