/*
 * Plays the host's side of CLAP for the tests: it answers a plug-in's callbacks, packs input
 * events, runs a process call and moves stream bytes. The C callbacks capture nothing and find
 * their C++ object again through host_data or ctx, so a host, event list or stream must stay at
 * its address while its C record is in use. Events pass from the builder calls through push into
 * one byte buffer, which run_process offers to the plug-in by way of size_of and get.
 */
#include "framework/clap/clap_driver.h"

#include <algorithm>

namespace fake {

TestHost::TestHost() {
    params_.rescan = [](const clap_host_t* host, clap_param_rescan_flags flags) {
        auto* self = static_cast<TestHost*>(host->host_data);
        ++self->rescans;
        self->last_rescan_flags = flags;
    };
    // These do nothing, but they must be set because a plug-in may call them without checking for
    // null.
    params_.clear = [](const clap_host_t*, clap_id, clap_param_clear_flags) {};
    params_.request_flush = [](const clap_host_t*) {};
    host_.clap_version = CLAP_VERSION_INIT;
    // A copied TestHost would still send its callbacks to the original through this pointer.
    host_.host_data = this;
    host_.name = "test host";
    host_.vendor = "tests";
    host_.url = "";
    host_.version = "0";
    // Params is the one extension offered; other ids get null, which tells the plug-in to do
    // without.
    host_.get_extension = [](const clap_host_t* host, const char* id) -> const void* {
        auto* self = static_cast<TestHost*>(host->host_data);
        return std::strcmp(id, CLAP_EXT_PARAMS) == 0 ? &self->params_ : nullptr;
    };
    host_.request_restart = [](const clap_host_t*) {};
    host_.request_process = [](const clap_host_t*) {};
    host_.request_callback = [](const clap_host_t* host) {
        ++static_cast<TestHost*>(host->host_data)->callback_requests;
    };
}

// The list does not sort, so add events in ascending time, as CLAP expects. The type must be one
// that uses the note struct, such as CLAP_EVENT_NOTE_ON.
EventList& EventList::note(std::uint16_t type, std::uint32_t time, int key, double velocity,
                           int channel) {
    clap_event_note_t event{};
    event.header = {sizeof(event), time, CLAP_CORE_EVENT_SPACE_ID, type, 0};
    event.note_id = -1;
    event.port_index = 0;
    event.channel = static_cast<std::int16_t>(channel);
    event.key = static_cast<std::int16_t>(key);
    event.velocity = velocity;
    push(event);
    return *this;
}

EventList& EventList::midi(std::uint32_t time, std::uint8_t status, std::uint8_t data1,
                           std::uint8_t data2) {
    clap_event_midi_t event{};
    event.header = {sizeof(event), time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_MIDI, 0};
    event.port_index = 0;
    event.data[0] = status;
    event.data[1] = data1;
    event.data[2] = data2;
    push(event);
    return *this;
}

EventList& EventList::param(std::uint32_t time, clap_id id, double value) {
    clap_event_param_value_t event{};
    event.header = {sizeof(event), time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
    event.param_id = id;
    // In CLAP, -1 is a wildcard: with all four set, the value addresses the parameter as a whole,
    // not a single voice.
    event.note_id = -1;
    event.port_index = -1;
    event.channel = -1;
    event.key = -1;
    event.value = value;
    push(event);
    return *this;
}

EventList& EventList::transport(std::uint32_t time, double tempo) {
    clap_event_transport_t event{};
    event.header = {sizeof(event), time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0};
    // Only the tempo is flagged as present; beat position and time signature stay zero and
    // unannounced.
    event.flags = CLAP_TRANSPORT_HAS_TEMPO;
    event.tempo = tempo;
    push(event);
    return *this;
}

std::uint32_t EventList::size_of(const clap_input_events_t* list) {
    return static_cast<std::uint32_t>(static_cast<const EventList*>(list->ctx)->offsets_.size());
}

// The pointer lasts until the next push, which may reallocate the bytes. Padding in push keeps
// offsets at multiples of 8: a 24-byte MIDI event followed by a note event gives offsets 0 and 24.
const clap_event_header_t* EventList::get(const clap_input_events_t* list, std::uint32_t index) {
    const auto* self = static_cast<const EventList*>(list->ctx);
    if (index >= self->offsets_.size()) return nullptr;
    return reinterpret_cast<const clap_event_header_t*>(self->bytes_.data() +
                                                        self->offsets_[index]);
}

ProcessRun run_process(const clap_plugin_t* plugin, std::uint32_t frames, std::uint32_t channels,
                       const EventList& events, const clap_event_transport_t* transport) {
    ProcessRun run;
    // Size the channels before taking their data pointers, since a later resize would leave the
    // pointers dangling.
    run.outputs.assign(channels, std::vector<float>(frames, 0.0f));
    std::vector<float*> pointers;
    for (auto& channel : run.outputs) pointers.push_back(channel.data());
    clap_audio_buffer_t output{};
    output.data32 = pointers.data();
    output.channel_count = channels;
    // Output events are accepted and discarded, so the plug-in never sees a full queue.
    clap_output_events_t out_events{
        nullptr, [](const clap_output_events_t*, const clap_event_header_t*) { return true; }};
    clap_process_t process{};
    process.steady_time = -1;
    process.frames_count = frames;
    process.transport = transport;
    process.audio_outputs = &output;
    process.audio_outputs_count = 1;
    process.in_events = events.input();
    process.out_events = &out_events;
    run.status = plugin->process(plugin, &process);
    return run;
}

MemoryOut::MemoryOut(std::size_t chunk_size) : chunk(chunk_size) {
    stream.ctx = this;
    stream.write = [](const clap_ostream_t* s, const void* buffer,
                      std::uint64_t size) -> std::int64_t {
        auto* self = static_cast<MemoryOut*>(s->ctx);
        // A short write makes the plug-in loop: with a chunk of 4, saving 10 bytes takes writes of
        // 4, 4 and 2.
        const std::size_t n = std::min<std::uint64_t>(size, self->chunk);
        self->bytes.append(static_cast<const char*>(buffer), n);
        return static_cast<std::int64_t>(n);
    };
}

MemoryIn::MemoryIn(std::string data, std::size_t chunk_size)
    : bytes(std::move(data)), chunk(chunk_size) {
    stream.ctx = this;
    stream.read = [](const clap_istream_t* s, void* buffer, std::uint64_t size) -> std::int64_t {
        auto* self = static_cast<MemoryIn*>(s->ctx);
        // Capping at the bytes left keeps position within the data, and at the end yields 0, which
        // CLAP reads as end of stream.
        const std::size_t n =
            std::min<std::uint64_t>({size, self->chunk, self->bytes.size() - self->position});
        std::memcpy(buffer, self->bytes.data() + self->position, n);
        self->position += n;
        return static_cast<std::int64_t>(n);
    };
}

}  // namespace fake
