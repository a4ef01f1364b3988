/*
 * Drives a CLAP plug-in from both sides: forwards calls into its function tables, and supplies the
 * host callbacks, event lists and state streams it calls back into. Control starts at
 * PluginLibrary::open, goes through HostedPlugin::create, then activate, process and deactivate;
 * the library must outlive every plug-in made from it, since closing it unloads their code.
 * Callbacks are captureless lambdas that recover their object from a ctx or host_data pointer, so
 * those objects must stay at one address. process() and flush() share one set of encoded event
 * buffers and therefore must not overlap, while what the plug-in sends back is collected under a
 * mutex.
 */
#include "host/plugin_host.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>

#include "host/clap_gui_host.h"

namespace ravelino::host {

namespace {

// Encoded events start at multiples of 8 because the plug-in reads them in place as structs
// holding doubles and pointers.
constexpr std::size_t EVENT_ALIGN = 8;

// The cast is unchecked, so T must be the struct that belongs to `id`. A null result means the
// plug-in does not offer the extension, and callers test for it before use.
template <class T>
const T* plugin_ext(const clap_plugin_t* plugin, const char* id) {
    return static_cast<const T*>(plugin->get_extension(plugin, id));
}

// Collects what the plug-in writes. `stream.ctx` points at the object itself, so an instance must
// not be copied or moved once built.
struct OutStream {
    std::string bytes;
    std::size_t chunk;
    clap_ostream_t stream{};
    // The chunk is raised to at least 1; with 0, write would accept no bytes and a plug-in that
    // loops until everything is written could never advance.
    explicit OutStream(std::size_t chunk_size) : chunk(std::max<std::size_t>(chunk_size, 1)) {
        stream.ctx = this;
        stream.write = [](const clap_ostream_t* s, const void* buffer,
                          std::uint64_t size) -> std::int64_t {
            auto* self = static_cast<OutStream*>(s->ctx);
            // Accepts at most one chunk and reports the count, so the plug-in has to handle short
            // writes. With a chunk of 4, a 10-byte write takes 4 bytes and the plug-in must offer
            // the other 6 again.
            const std::size_t n = std::min<std::uint64_t>(size, self->chunk);
            self->bytes.append(static_cast<const char*>(buffer), n);
            return static_cast<std::int64_t>(n);
        };
    }
};

// Serves saved bytes back to the plug-in. It keeps a reference to the caller's string, which must
// outlive the stream, and like OutStream it must stay where it was built.
struct InStream {
    const std::string& bytes;
    std::size_t position = 0;
    std::size_t chunk;
    clap_istream_t stream{};
    InStream(const std::string& data, std::size_t chunk_size)
        : bytes(data), chunk(std::max<std::size_t>(chunk_size, 1)) {
        stream.ctx = this;
        stream.read = [](const clap_istream_t* s, void* buffer,
                         std::uint64_t size) -> std::int64_t {
            auto* self = static_cast<InStream*>(s->ctx);
            // The smallest of the request, the chunk and the remaining bytes wins. For 10 bytes
            // with a chunk of 4 and large requests, successive reads return 4, 4, 2 and then 0,
            // which CLAP defines as end of stream.
            const std::size_t n =
                std::min<std::uint64_t>({size, self->chunk, self->bytes.size() - self->position});
            std::memcpy(buffer, self->bytes.data() + self->position, n);
            self->position += n;
            return static_cast<std::int64_t>(n);
        };
    }
};

}  // namespace

// Each early return destroys the half-built library, so the destructor does the cleanup for every
// failure. `entry_` may stay set only once init has succeeded, because the destructor takes a
// non-null entry as the sign that deinit is owed.
std::unique_ptr<PluginLibrary> PluginLibrary::open(const std::string& path, std::string& error) {
    std::unique_ptr<PluginLibrary> library(new PluginLibrary());
    // RTLD_NOW resolves all undefined symbols here, so a missing one is reported as a load error
    // instead of surfacing at some later call. RTLD_LOCAL keeps the plug-in's symbols from being
    // used to resolve those of libraries loaded afterwards.
    library->handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library->handle_ == nullptr) {
        const char* reason = dlerror();
        error = "cannot load " + path + ": " + (reason ? reason : "unknown error");
        return nullptr;
    }
    library->entry_ =
        static_cast<const clap_plugin_entry_t*>(dlsym(library->handle_, "clap_entry"));
    if (library->entry_ == nullptr) {
        error = path + " exports no clap_entry";
        return nullptr;
    }
    if (!clap_version_is_compatible(library->entry_->clap_version)) {
        error = path + " speaks an incompatible CLAP version";
        // Cleared so that the destructor closes the library without calling deinit on an entry
        // that was never initialised.
        library->entry_ = nullptr;
        return nullptr;
    }
    if (!library->entry_->init(path.c_str())) {
        error = "clap_entry.init failed for " + path;
        library->entry_ = nullptr;
        return nullptr;
    }
    library->factory_ = static_cast<const clap_plugin_factory_t*>(
        library->entry_->get_factory(CLAP_PLUGIN_FACTORY_ID));
    // Unlike the failures above, `entry_` is kept here: init has already succeeded, so the
    // destructor must pair it with deinit.
    if (library->factory_ == nullptr) {
        error = path + " offers no plug-in factory";
        return nullptr;
    }
    return library;
}

// deinit has to come first, as its code lives in the library that dlclose may unmap.
PluginLibrary::~PluginLibrary() {
    if (entry_ != nullptr) entry_->deinit();
    if (handle_ != nullptr) dlclose(handle_);
}

// `factory_` needs no null check, since open() hands out a library only after finding one.
std::uint32_t PluginLibrary::plugin_count() const {
    return factory_->get_plugin_count(factory_);
}

const clap_plugin_descriptor_t* PluginLibrary::descriptor(std::uint32_t index) const {
    return factory_->get_plugin_descriptor(factory_, index);
}

// The base for note_off and choke too, which reuse its fields and change only the kind. Key and
// channel are narrowed to 16 bits without a range check; -1 survives and is CLAP's wildcard.
HostEvent HostEvent::note_on(std::uint32_t time, int key, double velocity, int channel) {
    HostEvent e;
    e.kind = Kind::NoteOn;
    e.time = time;
    e.key = static_cast<std::int16_t>(key);
    e.velocity = velocity;
    e.channel = static_cast<std::int16_t>(channel);
    return e;
}

HostEvent HostEvent::note_off(std::uint32_t time, int key, double velocity, int channel) {
    HostEvent e = note_on(time, key, velocity, channel);
    e.kind = Kind::NoteOff;
    return e;
}

HostEvent HostEvent::choke(std::uint32_t time, int key, int channel) {
    HostEvent e = note_on(time, key, 0.0, channel);
    e.kind = Kind::Choke;
    return e;
}

HostEvent HostEvent::midi_message(std::uint32_t time, std::uint8_t status, std::uint8_t data1,
                                  std::uint8_t data2) {
    HostEvent e;
    e.kind = Kind::Midi;
    e.time = time;
    e.midi[0] = status;
    e.midi[1] = data1;
    e.midi[2] = data2;
    return e;
}

HostEvent HostEvent::param(std::uint32_t time, clap_id id, double value) {
    HostEvent e;
    e.kind = Kind::Param;
    e.time = time;
    e.param_id = id;
    e.value = value;
    return e;
}

// The callback tables are filled before create() passes `host_` to the factory, so the plug-in can
// call the host as early as its creation. They hold `this`, which is why the object is built on
// the heap and cannot be copied.
HostedPlugin::HostedPlugin() : gui_services_(std::make_unique<ClapHostServices>(*this)) {
    host_.clap_version = CLAP_VERSION_INIT;
    host_.host_data = this;
    host_.name = "ravelino-host";
    host_.vendor = "Ravelino";
    host_.url = "";
    host_.version = "0.1.0";
    // Any id not listed gets null, which tells the plug-in that this host lacks the extension.
    host_.get_extension = [](const clap_host_t* host, const char* id) -> const void* {
        auto* self = static_cast<HostedPlugin*>(host->host_data);
        if (id == nullptr) return nullptr;
        if (std::strcmp(id, CLAP_EXT_PARAMS) == 0) return &self->host_params_;
        if (std::strcmp(id, CLAP_EXT_TIMER_SUPPORT) == 0) return ClapHostServices::timer_support();
        if (std::strcmp(id, CLAP_EXT_POSIX_FD_SUPPORT) == 0) return ClapHostServices::fd_support();
        return nullptr;
    };
    host_.request_restart = [](const clap_host_t*) {};
    host_.request_process = [](const clap_host_t*) {};
    // The request is counted even when the host is set not to answer, so host_calls() still shows
    // it; only the forwarding to the services is skipped.
    host_.request_callback = [](const clap_host_t* host) {
        auto* self = static_cast<HostedPlugin*>(host->host_data);
        ++self->callback_requests_;
        if (self->answers_callbacks_.load()) self->gui_services().request_callback();
    };
    host_params_.rescan = [](const clap_host_t* host, clap_param_rescan_flags flags) {
        auto* self = static_cast<HostedPlugin*>(host->host_data);
        ++self->rescans_;
        self->rescan_flags_.fetch_or(flags);
        // Outside load_state the stored id is the default one, which equals no running thread, so
        // this matches only calls made on the loading thread during a load. A rescan from another
        // thread during that time is not counted as in load.
        if (self->loading_thread_.load() == std::this_thread::get_id()) ++self->rescans_in_load_;
        if (std::this_thread::get_id() != self->main_thread_) ++self->rescans_off_main_thread_;
    };
    host_params_.clear = [](const clap_host_t*, clap_id, clap_param_clear_flags) {};
    host_params_.request_flush = [](const clap_host_t* host) {
        auto* self = static_cast<HostedPlugin*>(host->host_data);
        ++self->flush_requests_;
        self->gui_services().request_flush();
    };
    in_events_.ctx = this;
    in_events_.size = [](const clap_input_events_t* list) -> std::uint32_t {
        return static_cast<std::uint32_t>(
            static_cast<const HostedPlugin*>(list->ctx)->event_offsets_.size());
    };
    // The returned pointer leads into `event_bytes_`, so it is valid only until the next
    // encode_events call. An index past the end yields null.
    in_events_.get = [](const clap_input_events_t* list,
                        std::uint32_t index) -> const clap_event_header_t* {
        const auto* self = static_cast<const HostedPlugin*>(list->ctx);
        if (index >= self->event_offsets_.size()) return nullptr;
        return reinterpret_cast<const clap_event_header_t*>(self->event_bytes_.data() +
                                                            self->event_offsets_[index]);
    };
    out_events_.ctx = this;
    out_events_.try_push = [](const clap_output_events_t* list, const clap_event_header_t* event) {
        return static_cast<HostedPlugin*>(list->ctx)->record_output(event);
    };
    // Reserving the full capacity now lets record_output append without allocating, as it stops
    // adding at that same size.
    param_events_.reserve(PARAM_EVENT_CAPACITY);
}

// Stores parameter gestures and values for take_param_events(). It returns true for everything,
// including ignored and dropped events, so the plug-in never sees a refused push. Once the list is
// full, new events are dropped and the oldest stay.
bool HostedPlugin::record_output(const clap_event_header_t* event) {
    // Event type numbers have their meaning only within an event space, so events of other spaces
    // are left out before the type is looked at.
    if (event == nullptr || event->space_id != CLAP_CORE_EVENT_SPACE_ID) return true;
    HostParamEvent recorded;
    switch (event->type) {
        case CLAP_EVENT_PARAM_GESTURE_BEGIN:
        case CLAP_EVENT_PARAM_GESTURE_END: {
            const auto* gesture = reinterpret_cast<const clap_event_param_gesture_t*>(event);
            recorded.kind = event->type == CLAP_EVENT_PARAM_GESTURE_BEGIN
                                ? HostParamEvent::Kind::Begin
                                : HostParamEvent::Kind::End;
            recorded.id = gesture->param_id;
            break;
        }
        // `recorded.kind` is not set here because it already defaults to Value.
        case CLAP_EVENT_PARAM_VALUE: {
            const auto* value = reinterpret_cast<const clap_event_param_value_t*>(event);
            recorded.id = value->param_id;
            recorded.value = value->value;
            break;
        }
        default:
            return true;
    }
    const std::lock_guard lock(param_events_mutex_);
    if (param_events_.size() < PARAM_EVENT_CAPACITY) param_events_.push_back(recorded);
    return true;
}

std::vector<HostParamEvent> HostedPlugin::take_param_events() {
    std::vector<HostParamEvent> taken;
    // The replacement buffer is allocated before locking, so the lock covers little more than a
    // swap and a thread inside record_output is not held up by an allocation. The swap also leaves
    // `param_events_` with its full capacity again.
    taken.reserve(PARAM_EVENT_CAPACITY);
    const std::lock_guard lock(param_events_mutex_);
    taken.swap(param_events_);
    return taken;
}

// Returns null with `error` set when there is no plug-in to pick, the factory refuses, or init
// fails. `library` is only borrowed, so the caller must keep it alive longer than the result.
std::unique_ptr<HostedPlugin> HostedPlugin::create(const PluginLibrary& library,
                                                   const std::string& id, std::string& error) {
    std::string plugin_id = id;
    if (plugin_id.empty()) {
        const clap_plugin_descriptor_t* first =
            library.plugin_count() > 0 ? library.descriptor(0) : nullptr;
        if (first == nullptr || first->id == nullptr) {
            error = "the library offers no plug-in";
            return nullptr;
        }
        plugin_id = first->id;
    }
    std::unique_ptr<HostedPlugin> hosted(new HostedPlugin());
    hosted->plugin_ =
        library.factory()->create_plugin(library.factory(), &hosted->host_, plugin_id.c_str());
    if (hosted->plugin_ == nullptr) {
        error = "the factory refused to create " + plugin_id;
        return nullptr;
    }
    // When init fails, `plugin_` is already set, so destroying `hosted` still calls the plug-in's
    // destroy, as CLAP requires.
    if (!hosted->plugin_->init(hosted->plugin_)) {
        error = "init failed for " + plugin_id;
        return nullptr;
    }
    return hosted;
}

// CLAP wants a plug-in deactivated before it is destroyed. The services and callback tables are
// members and outlive this body, so calls the plug-in makes to the host from destroy still find
// them.
HostedPlugin::~HostedPlugin() {
    if (plugin_ == nullptr) return;
    deactivate();
    plugin_->destroy(plugin_);
}

const void* HostedPlugin::extension(const char* id) const {
    return plugin_->get_extension(plugin_, id);
}

// An index the plug-in cannot describe is skipped, so the result can be shorter than the plug-in's
// count and a position in it need not equal the port index. Without the extension the list is
// empty.
std::vector<PortInfo> HostedPlugin::audio_ports(bool input) const {
    std::vector<PortInfo> ports;
    const auto* ext = plugin_ext<clap_plugin_audio_ports_t>(plugin_, CLAP_EXT_AUDIO_PORTS);
    if (ext == nullptr) return ports;
    for (std::uint32_t i = 0; i < ext->count(plugin_, input); ++i) {
        clap_audio_port_info_t info{};
        if (!ext->get(plugin_, i, input, &info)) continue;
        // The port type may be null in CLAP, and a std::string must not be built from a null
        // pointer.
        ports.push_back({info.id, info.name, info.channel_count, info.flags,
                         info.port_type ? info.port_type : ""});
    }
    return ports;
}

std::vector<NotePortInfo> HostedPlugin::note_ports(bool input) const {
    std::vector<NotePortInfo> ports;
    const auto* ext = plugin_ext<clap_plugin_note_ports_t>(plugin_, CLAP_EXT_NOTE_PORTS);
    if (ext == nullptr) return ports;
    for (std::uint32_t i = 0; i < ext->count(plugin_, input); ++i) {
        clap_note_port_info_t info{};
        if (!ext->get(plugin_, i, input, &info)) continue;
        ports.push_back({info.id, info.name, info.supported_dialects, info.preferred_dialect});
    }
    return ports;
}

// Copies the names out of the temporary info struct, so the result stays usable after the call. As
// with the ports, entries that cannot be read are skipped.
std::vector<ParamInfo> HostedPlugin::params() const {
    std::vector<ParamInfo> params;
    const auto* ext = plugin_ext<clap_plugin_params_t>(plugin_, CLAP_EXT_PARAMS);
    if (ext == nullptr) return params;
    for (std::uint32_t i = 0; i < ext->count(plugin_); ++i) {
        clap_param_info_t info{};
        if (!ext->get_info(plugin_, i, &info)) continue;
        params.push_back({info.id, info.name, info.module, info.min_value, info.max_value,
                          info.default_value, info.flags});
    }
    return params;
}

// An empty optional covers both a missing extension and an id the plug-in rejects, which keeps a
// real value of 0.0 distinguishable from failure.
std::optional<double> HostedPlugin::param_value(clap_id id) const {
    const auto* ext = plugin_ext<clap_plugin_params_t>(plugin_, CLAP_EXT_PARAMS);
    double value = 0.0;
    if (ext == nullptr || !ext->get_value(plugin_, id, &value)) return std::nullopt;
    return value;
}

std::optional<std::string> HostedPlugin::value_to_text(clap_id id, double value) const {
    const auto* ext = plugin_ext<clap_plugin_params_t>(plugin_, CLAP_EXT_PARAMS);
    char text[256] = {};
    if (ext == nullptr || !ext->value_to_text(plugin_, id, value, text, sizeof(text)))
        return std::nullopt;
    // strnlen stops at the buffer's end, so text that fills all 256 bytes without a terminator is
    // still read within bounds.
    return std::string(text, strnlen(text, sizeof(text)));
}

std::optional<double> HostedPlugin::text_to_value(clap_id id, const std::string& text) const {
    const auto* ext = plugin_ext<clap_plugin_params_t>(plugin_, CLAP_EXT_PARAMS);
    double value = 0.0;
    if (ext == nullptr || !ext->text_to_value(plugin_, id, text.c_str(), &value))
        return std::nullopt;
    return value;
}

// Overwrites the same buffers process() uses, so it must not run while another thread is
// processing. Parameter events the plug-in answers with land in the list read by
// take_param_events().
void HostedPlugin::flush(const std::vector<HostEvent>& events) {
    const auto* ext = plugin_ext<clap_plugin_params_t>(plugin_, CLAP_EXT_PARAMS);
    if (ext == nullptr) return;
    encode_events(events);
    ext->flush(plugin_, &in_events_, &out_events_);
}

// False can mean two states: if the plug-in refuses activation, it stays inactive; if it only
// refuses to start processing, active() is true and deactivate() is still owed.
bool HostedPlugin::activate(double sample_rate, std::uint32_t max_frames) {
    // CLAP allows activate only on a deactivated plug-in, so a change of rate or block size first
    // ends the current activation.
    if (active_) deactivate();
    if (!plugin_->activate(plugin_, sample_rate, 1, max_frames)) return false;
    // Both limits matter for a block. With 64-bit pointers a note event takes 40 bytes, so 65536
    // bytes hold 1638 notes, well before the 4096 offsets run out; beyond that the vectors grow
    // and allocate.
    event_bytes_.reserve(64 * 1024);
    event_offsets_.reserve(4096);
    channel_pointers_.reserve(8);
    active_ = true;
    processing_ = plugin_->start_processing(plugin_);
    return processing_;
}

// Undoes activate in reverse order, each half only if it took effect, so calling it twice or on an
// inactive plug-in is harmless to the plug-in's state. resume_flush is called every time, after
// `active_` is cleared.
void HostedPlugin::deactivate() {
    if (processing_) plugin_->stop_processing(plugin_);
    processing_ = false;
    if (active_) plugin_->deactivate(plugin_);
    active_ = false;
    gui_services_->resume_flush();
}

// Turns the events into CLAP structs packed into one byte buffer, with the start of each in
// `event_offsets_`. Order is kept as given; CLAP expects events sorted by time, so the caller must
// supply them that way. Clearing keeps the capacity reserved by activate().
void HostedPlugin::encode_events(const std::vector<HostEvent>& events) {
    event_bytes_.clear();
    event_offsets_.clear();
    auto push = [this](const auto& event) {
        // An offset is stored, not a pointer, because a growing `event_bytes_` may move and leave
        // earlier pointers dangling.
        event_offsets_.push_back(static_cast<std::uint32_t>(event_bytes_.size()));
        const auto* raw = reinterpret_cast<const std::uint8_t*>(&event);
        event_bytes_.insert(event_bytes_.end(), raw, raw + sizeof(event));
        // Rounds the length up to the next multiple of 8 so the following event starts aligned: 44
        // would become (44 + 7) / 8 * 8 = 48, while 40 stays 40.
        event_bytes_.resize((event_bytes_.size() + EVENT_ALIGN - 1) / EVENT_ALIGN * EVENT_ALIGN);
    };
    for (const HostEvent& e : events) {
        switch (e.kind) {
            case HostEvent::Kind::NoteOn:
            case HostEvent::Kind::NoteOff:
            case HostEvent::Kind::Choke: {
                clap_event_note_t note{};
                const std::uint16_t type = e.kind == HostEvent::Kind::NoteOn ? CLAP_EVENT_NOTE_ON
                                           : e.kind == HostEvent::Kind::NoteOff
                                               ? CLAP_EVENT_NOTE_OFF
                                               : CLAP_EVENT_NOTE_CHOKE;
                note.header = {sizeof(note), e.time, CLAP_CORE_EVENT_SPACE_ID, type, 0};
                // -1 tells the plug-in that no note id is given, so it identifies the note by
                // port, channel and key.
                note.note_id = -1;
                note.port_index = 0;
                note.channel = e.channel;
                note.key = e.key;
                note.velocity = e.velocity;
                push(note);
                break;
            }
            case HostEvent::Kind::Midi: {
                clap_event_midi_t midi{};
                midi.header = {sizeof(midi), e.time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_MIDI, 0};
                midi.port_index = 0;
                std::memcpy(midi.data, e.midi, 3);
                push(midi);
                break;
            }
            case HostEvent::Kind::Param: {
                clap_event_param_value_t param{};
                param.header = {sizeof(param), e.time, CLAP_CORE_EVENT_SPACE_ID,
                                CLAP_EVENT_PARAM_VALUE, 0};
                param.param_id = e.param_id;
                // CLAP permits a null cookie; the plug-in then has to look the parameter up by its
                // id.
                param.cookie = nullptr;
                // With note, port, channel and key all at -1, the value addresses the parameter as
                // a whole and not a single voice.
                param.note_id = -1;
                param.port_index = -1;
                param.channel = -1;
                param.key = -1;
                param.value = e.value;
                push(param);
                break;
            }
        }
    }
}

// Sends one block through the plug-in with a single output port and no audio inputs, and returns
// its status unchanged. Everything that may allocate on the host side happens before the hooks, so
// they enclose the plug-in's own work alone.
clap_process_status HostedPlugin::process(std::uint32_t frames,
                                          const std::vector<HostEvent>& events,
                                          std::vector<std::vector<float>>& outputs,
                                          std::optional<double> tempo) {
    encode_events(events);
    channel_pointers_.clear();
    for (auto& channel : outputs) {
        // Short channels are grown before their data pointer is taken, since resizing may move the
        // samples. Longer ones keep their size, so a caller that reuses its buffers avoids
        // allocation.
        if (channel.size() < frames) channel.resize(frames);
        channel_pointers_.push_back(channel.data());
    }
    clap_event_transport_t transport{};
    transport.header = {sizeof(transport), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0};
    // Without a tempo the flag stays off, which tells the plug-in to disregard the 0.0 in the
    // tempo field.
    transport.flags = tempo ? CLAP_TRANSPORT_HAS_TEMPO : 0;
    transport.tempo = tempo.value_or(0.0);
    transport.tsig_num = 4;
    transport.tsig_denom = 4;

    clap_audio_buffer_t output{};
    output.data32 = channel_pointers_.data();
    output.channel_count = static_cast<std::uint32_t>(channel_pointers_.size());
    clap_process_t process{};
    // -1 is CLAP's way of saying that no steady sample clock is available.
    process.steady_time = -1;
    process.frames_count = frames;
    process.transport = &transport;
    process.audio_outputs = &output;
    process.audio_outputs_count = 1;
    process.in_events = &in_events_;
    process.out_events = &out_events_;

    if (hooks_.enter) hooks_.enter();
    const clap_process_status status = plugin_->process(plugin_, &process);
    if (hooks_.leave) hooks_.leave();
    return status;
}

// If the plug-in reports failure, bytes it had already written are discarded, so a returned string
// is always one the plug-in declared complete.
std::optional<std::string> HostedPlugin::save_state(std::size_t chunk) const {
    const auto* ext = plugin_ext<clap_plugin_state_t>(plugin_, CLAP_EXT_STATE);
    if (ext == nullptr) return std::nullopt;
    OutStream out(chunk);
    if (!ext->save(plugin_, &out.stream)) return std::nullopt;
    // `bytes` is a member of a local object, so without the explicit move it would be copied.
    return std::move(out.bytes);
}

// False stands for both a missing state extension and a load the plug-in rejected.
bool HostedPlugin::load_state(const std::string& bytes, std::size_t chunk) {
    const auto* ext = plugin_ext<clap_plugin_state_t>(plugin_, CLAP_EXT_STATE);
    if (ext == nullptr) return false;
    InStream in(bytes, chunk);
    // Marks this thread for the duration of the load so the rescan callback can tell which rescans
    // come from inside it; the id is reset directly afterwards.
    loading_thread_.store(std::this_thread::get_id());
    const bool loaded = ext->load(plugin_, &in.stream);
    loading_thread_.store(std::thread::id());
    return loaded;
}

// Each counter is read on its own, so calls arriving from another thread meanwhile can leave the
// figures slightly out of step. The order must match the fields of HostCalls, as they are filled
// by position.
HostCalls HostedPlugin::host_calls() const {
    return {rescans_.load(),      rescans_in_load_.load(), rescans_off_main_thread_.load(),
            rescan_flags_.load(), flush_requests_.load(),  callback_requests_.load()};
}

bool HostedPlugin::run_main_thread_callback() {
    if (!gui_services_->take_callback_request()) return false;
    plugin_->on_main_thread(plugin_);
    return true;
}

// The list is built on the first call and lives until the program ends, so callers may keep the
// reference.
const std::vector<std::string>& known_extension_ids() {
    static const std::vector<std::string> ids = {
        CLAP_EXT_AUDIO_PORTS, CLAP_EXT_AUDIO_PORTS_CONFIG,
        CLAP_EXT_NOTE_PORTS,  CLAP_EXT_PARAMS,
        CLAP_EXT_STATE,       "clap.gui",
        CLAP_EXT_LATENCY,     CLAP_EXT_TAIL,
        CLAP_EXT_RENDER,      CLAP_EXT_REMOTE_CONTROLS,
        CLAP_EXT_TRACK_INFO,  CLAP_EXT_VOICE_INFO,
        "clap.timer-support", "clap.posix-fd-support",
        "clap.thread-check",
    };
    return ids;
}

}  // namespace ravelino::host
