/*
 * Runs one plug-in instance behind the C record that a CLAP host calls. The record's functions
 * recover the Instance from plugin_data, forward to the matching method and turn exceptions into
 * failure results. attach builds the parameter lookup and, where the editor can open, the Gui;
 * activate and then start_processing must succeed before process will run. process walks the
 * host's events in order, storing notes in events_ and cutting the block at parameter and
 * transport changes, so that run_piece renders the frames before a change with the old value and
 * those after it with the new one.
 */
#include "clap/instance.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <optional>

#include "clap/denormals.h"
#include "clap/extensions.h"
#include "clap/gui.h"
#include "log.h"

namespace framework::clap {

namespace {

// Rates below this count as this rate, as the engine builds for no less.
constexpr double MIN_SAMPLE_RATE = 8000.0;

clap_process_status to_clap(ProcessStatus status) {
    switch (status) {
        case ProcessStatus::Error:
            return CLAP_PROCESS_ERROR;
        case ProcessStatus::Continue:
            return CLAP_PROCESS_CONTINUE;
        case ProcessStatus::ContinueIfNotQuiet:
            return CLAP_PROCESS_CONTINUE_IF_NOT_QUIET;
        case ProcessStatus::Tail:
            return CLAP_PROCESS_TAIL;
        case ProcessStatus::Sleep:
            return CLAP_PROCESS_SLEEP;
    }
    // Reached only by a value outside the enumerators, which is reported as an error.
    return CLAP_PROCESS_ERROR;
}

// Marks the span of one process call for a state load waiting on the main thread.

// The clap_plugin record's functions. Nothing throws across the ABI.
bool on_init(const clap_plugin_t* plugin) {
    try {
        return Instance::from(plugin)->init();
    } catch (...) {
        return false;
    }
}
// The record is a member of the Instance, so the host's plugin pointer is dead once this returns.
void on_destroy(const clap_plugin_t* plugin) {
    try {
        delete Instance::from(plugin);
    } catch (...) {
    }
}
bool on_activate(const clap_plugin_t* plugin, double rate, std::uint32_t min_frames,
                 std::uint32_t max_frames) {
    try {
        return Instance::from(plugin)->activate(rate, min_frames, max_frames);
    } catch (...) {
        return false;
    }
}
void on_deactivate(const clap_plugin_t* plugin) {
    try {
        Instance::from(plugin)->deactivate();
    } catch (...) {
    }
}
bool on_start_processing(const clap_plugin_t* plugin) {
    try {
        return Instance::from(plugin)->start_processing();
    } catch (...) {
        return false;
    }
}
void on_stop_processing(const clap_plugin_t* plugin) {
    try {
        Instance::from(plugin)->stop_processing();
    } catch (...) {
    }
}
void on_reset(const clap_plugin_t* plugin) {
    try {
        Instance::from(plugin)->reset();
    } catch (...) {
    }
}
// A throw ends the block here, and any pieces not yet run are skipped.
clap_process_status on_process(const clap_plugin_t* plugin, const clap_process_t* process) {
    try {
        return Instance::from(plugin)->process(process);
    } catch (...) {
        return CLAP_PROCESS_ERROR;
    }
}
const void* on_get_extension(const clap_plugin_t* plugin, const char* id) {
    try {
        return Instance::from(plugin)->get_extension(id);
    } catch (...) {
        return nullptr;
    }
}
void on_on_main_thread(const clap_plugin_t* plugin) {
    try {
        Instance::from(plugin)->on_main_thread();
    } catch (...) {
    }
}

}  // namespace

// The host block being processed: its outputs, tempo and where the current piece starts.
struct Instance::Block {
    // Borrowed from the host's process struct, so valid only during that call.
    float* const* outputs = nullptr;
    std::uint32_t channels = 0;
    std::uint32_t frames = 0;
    // Frames before this one are already rendered. Later events are moved up to it if they carry
    // an earlier time.
    std::uint32_t start = 0;
    bool ran_piece = false;
    // Stays set once a piece fails, whereas status is overwritten by each piece.
    bool failed = false;
    ProcessStatus status = ProcessStatus::Continue;
    std::optional<double> tempo;
};

// plugin_data points back at this object, so its address must not change while the host holds the
// record. The event store gets room for at least one event: process empties a full store and then
// pushes, which needs a slot.
Instance::Instance(const clap_host_t* host, const PluginInfo& info, std::size_t event_capacity)
    : host_(host),
      info_(info),
      descriptor_(info),
      events_(std::max<std::size_t>(event_capacity, 1)) {
    plugin_.desc = descriptor_.get();
    plugin_.plugin_data = this;
    plugin_.init = on_init;
    plugin_.destroy = on_destroy;
    plugin_.activate = on_activate;
    plugin_.deactivate = on_deactivate;
    plugin_.start_processing = on_start_processing;
    plugin_.stop_processing = on_stop_processing;
    plugin_.reset = on_reset;
    plugin_.process = on_process;
    plugin_.get_extension = on_get_extension;
    plugin_.on_main_thread = on_on_main_thread;
}

Instance::~Instance() {
    // A host that destroys the instance with the editor open still gets its timer and fd
    // back, and a window that outlives us edits nothing.
    gui_.reset();
    if (gui_context_) gui_context_->detach();
}

// Expects a non-null record filled in by the constructor; neither the pointer nor plugin_data is
// checked.
Instance* Instance::from(const clap_plugin_t* plugin) {
    return static_cast<Instance*>(plugin->plugin_data);
}

// Builds params_ in map order and params_by_id_ as sorted pairs of id and index into params_. The
// edit queue and the Gui come last, as the queue is sized by the parameter count and the Gui needs
// the context. Without an editor that can open and has a state, gui_ stays null.
void Instance::attach(std::shared_ptr<params::Params> params, std::unique_ptr<Editor> editor) {
    param_tree_ = std::move(params);
    editor_ = std::move(editor);
    if (param_tree_) param_map_ = param_tree_->param_map();
    params_.reserve(param_map_.size());
    for (const params::ParamMapEntry& entry : param_map_) {
        // Skipped entries make params_ shorter than param_map_, so an index into one must not be
        // used on the other.
        if (entry.param == nullptr) continue;
        params_.push_back({params::clap_param_id(entry.id), entry.param, entry.id, entry.group});
    }
    params_by_id_.reserve(params_.size());
    for (std::uint32_t i = 0; i < params_.size(); ++i) params_by_id_.emplace_back(params_[i].id, i);
    std::sort(params_by_id_.begin(), params_by_id_.end());
    // A collision is logged but does not stop the set-up. Pairs sort by id and then index, so
    // find_param returns the earliest of the parameters sharing an id.
    if (auto collision = params::find_id_collision(param_map_)) {
        log::error("framework::clap", "parameter ids collide: " + *collision);
    }
    build_remote_pages();
    if (editor_ && editor_->can_open()) {
        if (std::shared_ptr<EditorState> state = editor_->state()) {
            edits_ = std::make_unique<ParamEditQueue>(EDIT_CAPACITY, params_.size());
            gui_context_ = std::make_shared<ClapGuiContext>(*this);
            gui_ = std::make_unique<Gui>(host_, *editor_, std::move(state), gui_context_);
        }
    }
}

// CLAP lets a plug-in query host extensions only from init onwards, so this cannot move to the
// constructor. A host without clap.params leaves host_params_ null and init still succeeds.
bool Instance::init() {
    if (host_ != nullptr && host_->get_extension != nullptr) {
        host_params_ =
            static_cast<const clap_host_params_t*>(host_->get_extension(host_, CLAP_EXT_PARAMS));
    }
    return true;
}

// Fails if already active; deactivate has to come first. The frame limits are not used.
bool Instance::activate(double sample_rate, std::uint32_t, std::uint32_t) {
    if (active_) return false;
    // Without a finite rate there is nothing to build for: refuse instead of guessing.
    if (!std::isfinite(sample_rate) || sample_rate > static_cast<double>(FLT_MAX)) {
        log::warn("framework::clap", "activation refused: the sample rate is not a finite number");
        return false;
    }
    // Zero, negative and low rates are raised to the minimum: 4000 becomes 8000, while 44100
    // passes unchanged. The check above already excluded values a float cannot hold.
    const auto rate = static_cast<float>(std::fmax(sample_rate, MIN_SAMPLE_RATE));
    // The parameters' rate and the active flag change only after the plug-in accepts the rate, so
    // a refusal or a throw leaves the instance inactive.
    if (!plugin_initialize(rate)) return false;
    params::set_sample_rate(param_map_, rate);
    sample_rate_ = rate;
    active_ = true;
    return true;
}

void Instance::deactivate() {
    // Cleared as well, so a later activate does not let process run before start_processing is
    // called again.
    processing_ = false;
    active_ = false;
}

// Plug-in and smoothers are reset before processing_ is set, so the first block carries nothing
// over from an earlier run.
bool Instance::start_processing() {
    if (!active_) return false;
    plugin_reset();
    params::reset_smoothers(param_map_);
    processing_ = true;
    return true;
}

void Instance::stop_processing() {
    processing_ = false;
}

// Clears the same state as start_processing but leaves processing_ as it is. Does nothing while
// inactive.
void Instance::reset() {
    if (!active_) return;
    plugin_reset();
    params::reset_smoothers(param_map_);
}

// Binary search over the sorted pairs. Searching for the id with index 0 lands on the first pair
// with that id, or on the next larger id when it is unknown, which the check below turns into
// null.
const ParamEntry* Instance::find_param(clap_id id) const {
    const auto it = std::lower_bound(params_by_id_.begin(), params_by_id_.end(),
                                     std::pair<clap_id, std::uint32_t>{id, 0});
    if (it == params_by_id_.end() || it->first != id) return nullptr;
    return &params_[it->second];
}

bool Instance::apply_param_event(const clap_event_header_t& header) {
    // The header is read as the larger event only after its size shows that the whole struct is
    // there.
    if (header.size < sizeof(clap_event_param_value_t)) return false;
    const auto& event = reinterpret_cast<const clap_event_param_value_t&>(header);
    const ParamEntry* entry = find_param(event.param_id);
    if (entry == nullptr) return false;
    // The setters turn NaN into the default and clamp infinities to the range's ends.
    if (entry->param->kind() == params::ParamKind::Float) {
        entry->param->set_normalized(static_cast<float>(event.value));
    } else {
        entry->param->set_plain(event.value);
    }
    return true;
}

void Instance::notify_values_changed() const {
    if (editor_) editor_->param_values_changed();
}

// Runs the plug-in on the frames from block.start up to end and then moves block.start to end.
// With take_all every stored event is handed over; otherwise end is passed as the limit. The
// channel pointers are shifted by start, so the plug-in sees each piece as a buffer beginning at
// frame 0.
void Instance::run_piece(Block& block, std::uint32_t end, bool take_all) {
    const std::uint32_t start = std::min(block.start, end);
    for (std::uint32_t c = 0; c < block.channels; ++c)
        piece_channels_[c] = block.outputs[c] + start;
    AudioBuffer buffer{end - start, block.channels, piece_channels_.data()};
    EventQueue queue(
        events_.take(start, take_all ? std::nullopt : std::optional<std::uint32_t>(end)));
    ProcessContext context{Transport{block.tempo}, queue};
    block.status = plugin_process(buffer, context);
    if (block.status == ProcessStatus::Error) block.failed = true;
    // Released only after the plug-in has returned, since it reads these events during the call.
    events_.release_taken();
    block.start = end;
    block.ran_piece = true;
}

// Renders one host block in one or more pieces. With 64 frames and a parameter change at 16, the
// plug-in runs on frames 0 to 15, the value is set, and it runs again on 16 to 63. A second change
// at 16 causes no further cut, because block.start is already there.
clap_process_status Instance::process(const clap_process_t* process) {
    if (process == nullptr || !active_ || !processing_) return CLAP_PROCESS_ERROR;
    // Held until the function returns, so the gate covers every piece and the closing notice to
    // the editor.
    const ProcessGate::Call in_process(process_gate_);
    ScopedFlushDenormals flush_denormals;
    // Editor edits go out before any input event is handled; their values were stored when the
    // edit was made.
    emit_editor_edits(process->out_events);

    Block block;
    block.frames = process->frames_count;
    block.tempo = transport_tempo(process->transport);
    if (process->audio_outputs != nullptr && process->audio_outputs_count > 0 &&
        process->audio_outputs[0].data32 != nullptr) {
        const clap_audio_buffer_t& out = process->audio_outputs[0];
        // Counts usable channels from the front and stops at the first null pointer, so a null
        // second channel leaves one channel even if a third is present.
        const auto limit = std::min<std::uint32_t>(out.channel_count, MAX_CHANNELS);
        while (block.channels < limit && out.data32[block.channels] != nullptr) ++block.channels;
        block.outputs = out.data32;
    }
    // Late events land on the last frame; an event earlier than the piece in progress (after
    // an overflow split) lands on its first frame.
    const std::uint32_t last = block.frames > 0 ? block.frames - 1 : 0;
    // Collected over the block so that the editor gets one notice at the end, however many values
    // arrived.
    bool values_changed = false;
    events_.clear();

    const clap_input_events_t* in = process->in_events;
    const std::uint32_t count =
        (in != nullptr && in->size != nullptr && in->get != nullptr) ? in->size(in) : 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const clap_event_header_t* header = in->get(in, i);
        if (header == nullptr || header->space_id != CLAP_CORE_EVENT_SPACE_ID) continue;
        // In a block of 64 frames, a time of 80 becomes 63. A change already behind block.start
        // takes effect at block.start, as those frames are done.
        const std::uint32_t time = std::max(std::min(header->time, last), block.start);

        if (header->type == CLAP_EVENT_PARAM_VALUE) {
            // Short events and unknown ids are dropped before the cut, so they do not split the
            // block for nothing.
            if (header->size < sizeof(clap_event_param_value_t) ||
                find_param(reinterpret_cast<const clap_event_param_value_t*>(header)->param_id) ==
                    nullptr) {
                continue;
            }
            // The frames before the change must be rendered first; applying the value earlier
            // would alter them too.
            if (time > block.start) run_piece(block, time, false);
            values_changed |= apply_param_event(*header);
            continue;
        }
        if (header->type == CLAP_EVENT_TRANSPORT) {
            if (header->size < sizeof(clap_event_transport_t)) continue;
            // Cut like a parameter change, so the earlier frames keep the old tempo.
            if (time > block.start) run_piece(block, time, false);
            block.tempo = transport_tempo(reinterpret_cast<const clap_event_transport_t*>(header));
            continue;
        }
        const std::optional<NoteEvent> event = translate_note_event(*header, time);
        if (!event) continue;
        if (events_.full()) {
            // Deliver what is stored in a piece that ends just after the newest stored event;
            // in a zero-frame block (or at its very end) that is a zero-frame piece.
            const std::uint32_t end = std::min(events_.latest_timing() + 1, block.frames);
            run_piece(block, end, true);
        }
        NoteEvent stored = *event;
        // The time was worked out before the overflow piece moved block.start. In that example a
        // new event also at frame 10 is moved to 11.
        stored.timing = std::max(stored.timing, block.start);
        events_.push(stored);
    }

    // The rest of the block; a zero-frame block still gets one call so its events arrive.
    if (block.start < block.frames || !events_.empty() || !block.ran_piece) {
        run_piece(block, block.frames, true);
    }
    if (values_changed) notify_values_changed();
    // An error in any piece fails the whole block, even if later pieces succeeded; otherwise the
    // last piece's status stands.
    return block.failed ? CLAP_PROCESS_ERROR : to_clap(block.status);
}

// The null check comes first because find_gui_extension compares the id without testing it. The
// window, timer and descriptor records are looked up only when a Gui exists.
const void* Instance::get_extension(const char* id) const {
    if (id == nullptr) return nullptr;
    if (gui_) {
        if (const void* record = find_gui_extension(id)) return record;
    }
    return find_extension(id);
}

}  // namespace framework::clap
